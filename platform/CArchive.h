#pragma once
// The binary archive of every stored record: little-endian primitives,
// length-prefixed 8-bit strings, counts, and the object protocol that writes
// each class record and each object once per archive and refers back to them
// by number.
//
// Every read is checked against the bytes left in the file; a short or
// damaged input raises CArchiveException, never reads past its end and never
// allocates more than the input can hold.

#include "platform/CException.h"
#include "platform/COleDateTime.h"
#include "platform/CObject.h"
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <unordered_map>
#include <vector>

class CFile;

class CArchive
{
public:
    enum Mode : UINT { store = 0, load = 1 };

    // Tags of the object protocol.
    static constexpr WORD wNullTag = 0;
    static constexpr WORD wNewClassTag = 0xFFFF;
    static constexpr WORD wClassTag = 0x8000;
    static constexpr WORD wBigObjectTag = 0x7FFF;
    static constexpr DWORD dwBigClassTag = 0x80000000;
    static constexpr DWORD nMaxMapCount = 0x3FFFFFFE;
    // Longest class name a class record may carry.
    static constexpr WORD nMaxClassNameLength = 64;

    CArchive(CFile* file, UINT mode, int bufferSize = 65536);
    // Flushes a storing archive that was not closed, swallowing errors: call
    // Close to see them.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return m_loading; }
    bool IsStoring() const { return !m_loading; }
    CFile* GetFile() const { return m_file; }

    // Writes what is buffered to the file (storing); drops the read-ahead
    // and puts the file back at the archive's position (loading).
    void Flush();
    void Close();
    // Detaches without writing anything further.
    void Abort();

    // Raw bytes. Read returns fewer bytes only at the end of the input;
    // ReadExact raises endOfFile instead.
    void Write(const void* data, qint64 size);
    qint64 Read(void* data, qint64 size);
    void ReadExact(void* data, qint64 size);
    // Bytes that can still be read (loading).
    quint64 BytesLeft() const;
    // Raises endOfFile when count items of at least itemSize bytes each
    // cannot be in what is left.
    void CheckAvailable(quint64 count, quint64 itemSize = 1) const;

    CArchive& operator<<(BYTE v) { return WriteRaw(v); }
    CArchive& operator<<(char v) { return WriteRaw(v); }
    CArchive& operator<<(WORD v) { return WriteRaw(v); }
    CArchive& operator<<(short v) { return WriteRaw(v); }
    CArchive& operator<<(DWORD v) { return WriteRaw(v); }
    CArchive& operator<<(LONG v) { return WriteRaw(v); }
    CArchive& operator<<(LONGLONG v) { return WriteRaw(v); }
    CArchive& operator<<(ULONGLONG v) { return WriteRaw(v); }
    CArchive& operator<<(float v) { return WriteRaw(v); }
    CArchive& operator<<(double v) { return WriteRaw(v); }
    CArchive& operator<<(const QString& s);
    CArchive& operator<<(const COleDateTime& t);
    CArchive& operator<<(const COleDateTimeSpan& s);
    CArchive& operator<<(const CObject* object)
    {
        WriteObject(object);
        return *this;
    }

    CArchive& operator>>(BYTE& v) { return ReadRaw(v); }
    CArchive& operator>>(char& v) { return ReadRaw(v); }
    CArchive& operator>>(WORD& v) { return ReadRaw(v); }
    CArchive& operator>>(short& v) { return ReadRaw(v); }
    CArchive& operator>>(DWORD& v) { return ReadRaw(v); }
    CArchive& operator>>(LONG& v) { return ReadRaw(v); }
    CArchive& operator>>(LONGLONG& v) { return ReadRaw(v); }
    CArchive& operator>>(ULONGLONG& v) { return ReadRaw(v); }
    CArchive& operator>>(float& v) { return ReadRaw(v); }
    CArchive& operator>>(double& v) { return ReadRaw(v); }
    CArchive& operator>>(QString& s);
    CArchive& operator>>(COleDateTime& t);
    CArchive& operator>>(COleDateTimeSpan& s);
    CArchive& operator>>(CObject*& object)
    {
        object = ReadObject(nullptr);
        return *this;
    }

    // Counts of arrays: a word, or 0xFFFF and a 32-bit count from 65535 on.
    void WriteCount(quint64 count);
    quint64 ReadCount();

    // Strings: one length byte below 255, else 0xFF and a word below 0xFFFE,
    // else 0xFF, 0xFFFF and a 32-bit length; the bytes in Windows-1251. A
    // word of 0xFFFE marks UTF-16 text, which is read but never written.
    void WriteString(const QString& s);
    QString ReadString();
    // A string array: a count, then each string.
    void WriteStringArray(const QStringList& list);
    QStringList ReadStringArray();

    // The object protocol. ReadObject returns null for a null tag, the same
    // object again for a back reference, or a new object it created; a class
    // other than `expected` (or one derived from it) raises badClass.
    void WriteObject(const CObject* object);
    CObject* ReadObject(const CRuntimeClass* expected);
    // For arrays that own their elements: a null tag or a back reference is a
    // damaged input (badIndex), so no element can be owned twice.
    CObject* ReadOwnedObject(const CRuntimeClass* expected);
    template <class T>
    T* ReadOwned()
    {
        return static_cast<T*>(ReadOwnedObject(T::GetThisClass()));
    }

    void WriteClass(const CRuntimeClass* cls);
    const CRuntimeClass* ReadClass(const CRuntimeClass* expected = nullptr, UINT* schema = nullptr,
                                   DWORD* objectTag = nullptr);

    // The runtime schema of the class record of the object being loaded.
    UINT GetObjectSchema() const { return m_objectSchema; }
    void SetObjectSchema(UINT schema) { m_objectSchema = schema; }

    // Named in exception texts.
    QString m_strFileName;

private:
    template <class T>
    CArchive& WriteRaw(T v)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        Write(&v, sizeof v); // little-endian host
        return *this;
    }
    template <class T>
    CArchive& ReadRaw(T& v)
    {
        ReadExact(&v, sizeof v);
        return *this;
    }

    void FillBuffer(qint64 wanted);
    void FlushBuffer();
    [[noreturn]] void Fail(int cause) const;
    void CheckMapRoom() const;
    void WriteStringLength(quint32 length, bool unicode);
    CObject* ReadObjectImpl(const CRuntimeClass* expected, bool owned);

    CFile* m_file;
    bool m_loading;
    bool m_closed = false;
    int m_bufferSize;
    QByteArray m_buffer;
    qsizetype m_bufPos = 0;   // read position in the buffer (loading)
    ULONGLONG m_filePos = 0;  // file offset just past the buffer's contents
    ULONGLONG m_fileLength = 0; // of a loading archive's file, taken once
    UINT m_objectSchema = 0xFFFFFFFF;

    // Numbers 1.. of class records and objects, shared, per archive.
    DWORD m_mapCount = 1;
    std::unordered_map<const void*, DWORD> m_storeMap;
    struct LoadEntry {
        const CRuntimeClass* cls = nullptr;
        CObject* object = nullptr;
    };
    std::vector<LoadEntry> m_loadMap;
};
