/*
 * Stores and loads values, strings and object graphs through a buffer over a CFile. The direction
 * is fixed at construction: storing gathers bytes in m_buffer until FlushBuffer writes them, while
 * loading has FillBuffer read ahead and m_bufPos mark the next unread byte. Classes and objects
 * share one run of numbers, given in the same order by WriteObject and ReadObject, so a repeated
 * one is stored as a number only. Errors found here are thrown as CArchiveException by Fail. Close
 * must be called to learn of a failure in the last write, as the destructor swallows it.
 */
#include "platform/CArchive.h"

#include "platform/CFile.h"
#include "platform/Cp1251.h"

#include <cstring>

CArchive::CArchive(CFile* file, UINT mode, int bufferSize)
    : m_file(file), m_loading((mode & load) != 0), m_bufferSize(bufferSize < 512 ? 512 : bufferSize)
{
    if (m_file)
        m_strFileName = m_file->GetFilePath();
    if (m_loading)
        m_loadMap.push_back({}); // number 0 is the null tag
    // The position in the file just past the buffered bytes when loading, and past the written
    // ones when storing. It starts where the file stands, so an archive can begin in the middle of
    // a file.
    m_filePos = m_file ? m_file->GetPosition() : 0;
    if (m_loading && m_file)
        m_fileLength = m_file->GetLength();
}

CArchive::~CArchive()
{
    if (!m_closed && !m_loading) {
        try {
            FlushBuffer();
        } catch (...) {
        }
    }
}

void CArchive::Fail(int cause) const
{
    throw CArchiveException(cause, m_strFileName);
}

void CArchive::FlushBuffer()
{
    if (m_buffer.isEmpty())
        return;
    m_file->Write(m_buffer.constData(), m_buffer.size());
    m_filePos += ULONGLONG(m_buffer.size());
    m_buffer.clear();
}

void CArchive::Flush()
{
    if (m_closed)
        return;
    if (!m_loading) {
        FlushBuffer();
        return;
    }
    // Give the unread read-ahead back to the file.
    const qsizetype unread = m_buffer.size() - m_bufPos;
    // m_filePos counts the bytes read ahead: at 4096 with 4000 unread the file goes back to 96,
    // the first byte not yet consumed.
    m_file->Seek(LONGLONG(m_filePos) - unread, CFile::begin);
    m_filePos -= ULONGLONG(unread);
    m_buffer.clear();
    m_bufPos = 0;
}

void CArchive::Close()
{
    if (m_closed)
        return;
    Flush();
    m_closed = true;
}

void CArchive::Abort()
{
    m_buffer.clear();
    m_bufPos = 0;
    m_closed = true;
}

void CArchive::Write(const void* data, qint64 size)
{
    if (m_loading)
        Fail(CArchiveException::readOnly);
    if (size <= 0)
        return;
    // What is pending goes out first to keep the order of bytes. With a buffer of 4096 and 4000
    // pending, 200 bytes cause a flush and are then buffered, while 5000 go directly to the file.
    if (m_buffer.size() + size > m_bufferSize) {
        FlushBuffer();
        if (size >= m_bufferSize) {
            m_file->Write(data, size);
            m_filePos += ULONGLONG(size);
            return;
        }
    }
    m_buffer.append(static_cast<const char*>(data), qsizetype(size));
}

void CArchive::FillBuffer(qint64 wanted)
{
    // Keep the unread tail, then read ahead at least what is wanted.
    if (m_bufPos > 0) {
        m_buffer.remove(0, m_bufPos);
        m_bufPos = 0;
    }
    const qint64 have = m_buffer.size();
    // With 10 bytes left over and 600 wanted, a buffer size of 512 reads 590, so the buffer may
    // outgrow m_bufferSize.
    const qint64 toRead = std::max<qint64>(wanted - have, m_bufferSize);
    const qsizetype oldSize = m_buffer.size();
    m_buffer.resize(oldSize + qsizetype(toRead));
    const qint64 got = m_file->ReadAt(m_filePos, m_buffer.data() + oldSize, toRead);
    m_buffer.resize(oldSize + qsizetype(got));
    m_filePos += ULONGLONG(got);
}

// Returns how many bytes were copied, less than size at the end of the file; ReadExact turns that
// shortfall into an exception.
qint64 CArchive::Read(void* data, qint64 size)
{
    if (!m_loading)
        Fail(CArchiveException::writeOnly);
    if (size <= 0)
        return 0;
    auto* out = static_cast<char*>(data);
    qint64 done = 0;
    while (done < size) {
        qint64 avail = m_buffer.size() - m_bufPos;
        // Only an empty buffer may be bypassed, or the bytes still in it would be skipped.
        if (avail == 0) {
            // Large reads go straight to the destination.
            if (size - done >= m_bufferSize) {
                const qint64 got = m_file->ReadAt(m_filePos, out + done, size - done);
                m_filePos += ULONGLONG(got);
                done += got;
                break;
            }
            FillBuffer(size - done);
            avail = m_buffer.size() - m_bufPos;
            if (avail == 0)
                break;
        }
        const qint64 n = std::min(avail, size - done);
        std::memcpy(out + done, m_buffer.constData() + m_bufPos, size_t(n));
        m_bufPos += qsizetype(n);
        done += n;
    }
    return done;
}

void CArchive::ReadExact(void* data, qint64 size)
{
    if (Read(data, size) != size)
        Fail(CArchiveException::endOfFile);
}

quint64 CArchive::BytesLeft() const
{
    const quint64 buffered = quint64(m_buffer.size() - m_bufPos);
    return buffered + (m_fileLength > m_filePos ? m_fileLength - m_filePos : 0);
}

void CArchive::CheckAvailable(quint64 count, quint64 itemSize) const
{
    // Dividing avoids the overflow that count times itemSize could have: with 10 bytes left and
    // items of 4, 10 / 4 allows 2 and a count of 3 fails.
    if (itemSize != 0 && count > BytesLeft() / itemSize)
        Fail(CArchiveException::endOfFile);
}

CArchive& CArchive::operator<<(const QString& s)
{
    WriteString(s);
    return *this;
}

CArchive& CArchive::operator>>(QString& s)
{
    s = ReadString();
    return *this;
}

CArchive& CArchive::operator<<(const COleDateTime& t)
{
    return *this << LONG(t.m_status) << t.m_dt;
}

CArchive& CArchive::operator>>(COleDateTime& t)
{
    LONG status = 0;
    *this >> status >> t.m_dt;
    t.m_status = status >= 0 && status <= 2 ? COleDateTime::DateTimeStatus(status)
                                            : COleDateTime::invalid;
    return *this;
}

CArchive& CArchive::operator<<(const COleDateTimeSpan& s)
{
    return *this << LONG(s.m_status) << s.m_span;
}

CArchive& CArchive::operator>>(COleDateTimeSpan& s)
{
    LONG status = 0;
    *this >> status >> s.m_span;
    s.m_status = status >= 0 && status <= 2 ? COleDateTimeSpan::DateTimeSpanStatus(status)
                                            : COleDateTimeSpan::invalid;
    return *this;
}

void CArchive::WriteCount(quint64 count)
{
    // 0xFFFF marks the long form, so 65534 is the last count to fit in two bytes and 65535 takes
    // six.
    if (count < 0xFFFF) {
        *this << WORD(count);
    } else {
        if (count > 0xFFFFFFFFull)
            Fail(CArchiveException::genericException);
        *this << WORD(0xFFFF) << DWORD(count);
    }
}

quint64 CArchive::ReadCount()
{
    WORD w = 0;
    *this >> w;
    if (w != 0xFFFF)
        return w;
    DWORD d = 0;
    *this >> d;
    return d;
}

void CArchive::WriteStringLength(quint32 length, bool unicode)
{
    if (unicode)
        *this << BYTE(0xFF) << WORD(0xFFFE);
    // 254 takes one byte and 255 takes three. 0xFFFE would read as the UTF-16 marker and 0xFFFF as
    // the sign of a 32-bit length, so both go into the longest form, seven bytes.
    if (length < 255) {
        *this << BYTE(length);
    } else if (length < 0xFFFE) {
        *this << BYTE(0xFF) << WORD(length);
    } else {
        *this << BYTE(0xFF) << WORD(0xFFFF) << DWORD(length);
    }
}

void CArchive::WriteString(const QString& s)
{
    const QByteArray bytes = cp1251::fromUnicode(s);
    WriteStringLength(quint32(bytes.size()), false);
    Write(bytes.constData(), bytes.size());
}

QString CArchive::ReadString()
{
    bool unicode = false;
    quint32 length = 0;
    // Goes round a second time only after the UTF-16 marker, and a second marker is refused, so it
    // ends after two rounds at most.
    for (;;) {
        BYTE b = 0;
        *this >> b;
        if (b < 0xFF) {
            length = b;
            break;
        }
        WORD w = 0;
        *this >> w;
        if (w == 0xFFFE) {
            // UTF-16 marker: the length follows again, in characters.
            if (unicode)
                Fail(CArchiveException::genericException);
            unicode = true;
            continue;
        }
        if (w < 0xFFFF) {
            length = w;
            break;
        }
        DWORD d = 0;
        *this >> d;
        length = d;
        break;
    }
    // Doubled in 64 bits, since 0x80000000 characters would wrap to 0 in 32. Checked before the
    // string is allocated, so a corrupt length cannot ask for more than the archive holds.
    const quint64 bytes = unicode ? quint64(length) * 2 : length;
    CheckAvailable(bytes);
    if (unicode) {
        QString s(qsizetype(length), Qt::Uninitialized);
        ReadExact(s.data(), qint64(bytes)); // little-endian host
        return s;
    }
    QByteArray raw(qsizetype(length), Qt::Uninitialized);
    ReadExact(raw.data(), qint64(bytes));
    return cp1251::toUnicode(raw);
}

void CArchive::WriteStringArray(const QStringList& list)
{
    WriteCount(quint64(list.size()));
    for (const QString& s : list)
        WriteString(s);
}

QStringList CArchive::ReadStringArray()
{
    const quint64 count = ReadCount();
    CheckAvailable(count, 1); // each string has at least its length byte
    QStringList list;
    list.reserve(qsizetype(count));
    for (quint64 i = 0; i < count; ++i)
        list.append(ReadString());
    return list;
}

void CArchive::CheckMapRoom() const
{
    if (m_mapCount >= nMaxMapCount)
        Fail(CArchiveException::badIndex);
}

void CArchive::WriteClass(const CRuntimeClass* cls)
{
    if (m_loading)
        Fail(CArchiveException::readOnly);
    if (!cls || !cls->IsSerializable())
        Fail(CArchiveException::badClass);
    const auto found = m_storeMap.find(cls);
    if (found != m_storeMap.end()) {
        const DWORD index = found->second;
        if (index < wBigObjectTag)
            *this << WORD(wClassTag | index);
        else
            *this << WORD(wBigObjectTag) << DWORD(dwBigClassTag | index);
        return;
    }
    CheckMapRoom();
    const QByteArray name(cls->m_lpszArchiveName);
    *this << WORD(wNewClassTag) << WORD(cls->m_wSchema) << WORD(name.size());
    Write(name.constData(), name.size());
    // Numbered after the class record and ahead of the object, the order in which loading fills
    // m_loadMap: there the first class gets 1 and its object 2.
    m_storeMap.emplace(cls, m_mapCount++);
}

void CArchive::WriteObject(const CObject* object)
{
    if (m_loading)
        Fail(CArchiveException::readOnly);
    if (!object) {
        *this << WORD(wNullTag);
        return;
    }
    // Objects are known by address, so each must stay alive until storing ends; another created at
    // a freed address would be written as a reference to the first.
    const auto found = m_storeMap.find(object);
    if (found != m_storeMap.end()) {
        const DWORD index = found->second;
        if (index < wBigObjectTag)
            *this << WORD(index);
        else
            *this << WORD(wBigObjectTag) << DWORD(index);
        return;
    }
    WriteClass(object->GetRuntimeClass());
    CheckMapRoom();
    // Numbered before its data, so that it can refer to itself.
    m_storeMap.emplace(object, m_mapCount++);
    const_cast<CObject*>(object)->Serialize(*this);
}

const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* expected, UINT* schema,
                                         DWORD* objectTag)
{
    if (!m_loading)
        Fail(CArchiveException::writeOnly);
    WORD tag = 0;
    *this >> tag;
    DWORD obTag = 0;
    // Both tag forms end in one layout: the class bit of a short tag is moved up 16 places, so
    // that the test against dwBigClassTag holds for either.
    if (tag == wBigObjectTag)
        *this >> obTag;
    else
        obTag = (DWORD(tag & wClassTag) << 16) | DWORD(tag & ~wClassTag);

    if (objectTag)
        *objectTag = obTag;
    if (tag != wNewClassTag && !(obTag & dwBigClassTag))
        return nullptr; // an object tag (or null)

    const CRuntimeClass* cls = nullptr;
    UINT classSchema = 0;
    if (tag == wNewClassTag) {
        WORD recordSchema = 0;
        WORD length = 0;
        *this >> recordSchema >> length;
        if (length == 0 || length >= nMaxClassNameLength)
            Fail(CArchiveException::badClass);
        char name[nMaxClassNameLength];
        ReadExact(name, length);
        cls = CRuntimeClass::FromName(QByteArrayView(name, length));
        if (!cls)
            Fail(CArchiveException::badClass);
        if (cls->m_wSchema != recordSchema)
            Fail(CArchiveException::badSchema);
        classSchema = recordSchema;
        CheckMapRoom();
        m_loadMap.push_back({cls, nullptr});
        ++m_mapCount;
    } else {
        const DWORD index = obTag & ~dwBigClassTag;
        // The number must belong to a class: 0, a number not yet given and the slot of an object
        // are refused.
        if (index == 0 || index >= m_loadMap.size() || !m_loadMap[index].cls
            || m_loadMap[index].object)
            Fail(CArchiveException::badIndex);
        cls = m_loadMap[index].cls;
        classSchema = cls->m_wSchema;
    }
    if (expected && !cls->IsDerivedFrom(expected))
        Fail(CArchiveException::badClass);
    if (schema)
        *schema = classSchema;
    return cls;
}

// May return the same pointer for several tags, so the caller cannot take itself for the sole
// holder.
CObject* CArchive::ReadObject(const CRuntimeClass* expected)
{
    return ReadObjectImpl(expected, false);
}

// Accepts a new object only; a null tag or a reference to an earlier object fails with badIndex.
CObject* CArchive::ReadOwnedObject(const CRuntimeClass* expected)
{
    return ReadObjectImpl(expected, true);
}

CObject* CArchive::ReadObjectImpl(const CRuntimeClass* expected, bool owned)
{
    UINT schema = 0;
    DWORD obTag = 0;
    const CRuntimeClass* cls = ReadClass(expected, &schema, &obTag);
    if (!cls) {
        if (owned)
            Fail(CArchiveException::badIndex);
        if (obTag == 0)
            return nullptr;
        if (obTag >= m_loadMap.size() || !m_loadMap[obTag].object)
            Fail(CArchiveException::badIndex);
        CObject* object = m_loadMap[obTag].object;
        if (expected && !object->IsKindOf(expected))
            Fail(CArchiveException::badClass);
        return object;
    }
    CObject* object = cls->CreateObject();
    if (!object)
        Fail(CArchiveException::badClass);
    CheckMapRoom();
    // An index rather than a reference, because nested objects grow m_loadMap and may move its
    // entries.
    const size_t slot = m_loadMap.size();
    // Entered before its data is read, so that objects inside can refer back to it, under the
    // number WriteObject gave it.
    m_loadMap.push_back({nullptr, object});
    ++m_mapCount;
    // Nested reads set m_objectSchema for their own class, so the outer value is put back however
    // this one ends.
    const UINT savedSchema = m_objectSchema;
    m_objectSchema = schema;
    try {
        object->Serialize(*this);
    } catch (...) {
        // Nobody holds it yet; forget it so no later tag can reach it.
        m_loadMap[slot].object = nullptr;
        delete object;
        m_objectSchema = savedSchema;
        throw;
    }
    m_objectSchema = savedSchema;
    return object;
}
