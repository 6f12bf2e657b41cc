/*
 * Presents one libgsf input as a read-only CFile. Read and ReadAll end in ReadAt, which takes an
 * explicit position; the stream's own position lives in Impl. The mutex guards the libgsf input
 * but not that position, so threads may share ReadAt, while sequential readers each need a
 * Duplicate. Closing drops Impl: reads and seeks then throw, and length and position give 0.
 */
#include "platform/compound/CCompoundStream.h"

#include "platform/compound/GsfSupport.h"

#include <algorithm>
#include <cerrno>

CCompoundStream::CCompoundStream(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

CCompoundStream::~CCompoundStream() = default;

void CCompoundStream::Fail(int cause) const
{
    const QString where = m_impl ? m_impl->path + QLatin1Char(':') + m_impl->name : QString();
    throw CFileException(cause, 0, where);
}

std::unique_ptr<CCompoundStream> CCompoundStream::Duplicate() const
{
    if (!m_impl || !m_impl->input)
        Fail(CFileException::invalidFile);
    GError* error = nullptr;
    gsfsupport::GRef<GsfInput> input;
    {
        // Duplicating also reads the input's current offset, which a ReadAt on another thread may
        // be moving.
        std::lock_guard lock(m_impl->mutex);
        input.reset(gsf_input_dup(m_impl->input.get(), &error));
    }
    if (error)
        g_error_free(error);
    if (!input)
        Fail(CFileException::invalidFile);
    auto impl = std::make_unique<Impl>();
    impl->path = m_impl->path;
    impl->name = m_impl->name;
    // The position is not copied, so the duplicate starts at 0 wherever this stream stands.
    impl->size = m_impl->size;
    impl->input = std::move(input);
    return std::make_unique<CCompoundStream>(std::move(impl));
}

QString CCompoundStream::GetStreamName() const
{
    return m_impl ? m_impl->name : QString();
}

QByteArray CCompoundStream::ReadAll()
{
    const ULONGLONG length = GetLength();
    const ULONGLONG position = GetPosition();
    // Seek may have gone past the end, where the subtraction below would wrap around. A closed
    // stream has 0 for both and returns empty here too.
    if (position >= length)
        return {};
    QByteArray bytes(qsizetype(length - position), Qt::Uninitialized);
    bytes.resize(qsizetype(Read(bytes.data(), bytes.size())));
    return bytes;
}

bool CCompoundStream::Open(const QString& path, UINT, CFileException* error)
{
    if (error)
        *error = CFileException(CFileException::accessDenied, EACCES, path);
    return false;
}

void CCompoundStream::Close()
{
    m_impl.reset();
}

void CCompoundStream::Abort()
{
    m_impl.reset();
}

bool CCompoundStream::IsOpen() const
{
    return m_impl && m_impl->input;
}

qint64 CCompoundStream::ReadAt(ULONGLONG position, void* buffer, qint64 count) const
{
    if (!IsOpen())
        Fail(CFileException::invalidFile);
    if (count <= 0 || position >= m_impl->size)
        return 0;
    // Cut to what is left, since libgsf refuses a read past the end outright instead of shortening
    // it: with size 100 and position 90, a request for 32 becomes 10.
    const ULONGLONG n = std::min<ULONGLONG>(ULONGLONG(count), m_impl->size - position);
    std::lock_guard lock(m_impl->mutex);
    GsfInput* input = m_impl->input.get();
    // gsf_input_seek returns true on failure. Seek and read must stay under one lock, or another
    // reader could move the offset between them.
    if (gsf_input_seek(input, gsf_off_t(position), G_SEEK_SET)
        || !gsf_input_read(input, size_t(n), static_cast<guint8*>(buffer)))
        Fail(CFileException::hardIO); // a block outside the file or a broken chain
    return qint64(n);
}

qint64 CCompoundStream::Read(void* buffer, qint64 count)
{
    // ReadAt throws on a closed stream before m_impl is used below, and a failed read leaves the
    // position where it was.
    const qint64 n = ReadAt(GetPosition(), buffer, count);
    m_impl->position += ULONGLONG(n);
    return n;
}

ULONGLONG CCompoundStream::Seek(LONGLONG offset, UINT from)
{
    if (!IsOpen())
        Fail(CFileException::invalidFile);
    // Any origin other than current or end counts from the start. Seek(-4, end) in a stream of 100
    // bytes gives 96; a target past the end is accepted, and reads there return 0.
    LONGLONG base = 0;
    if (from == current)
        base = LONGLONG(m_impl->position);
    else if (from == end)
        base = LONGLONG(m_impl->size);
    if (base + offset < 0)
        Fail(CFileException::badSeek);
    m_impl->position = ULONGLONG(base + offset);
    return m_impl->position;
}

ULONGLONG CCompoundStream::GetPosition() const
{
    return m_impl ? m_impl->position : 0;
}

ULONGLONG CCompoundStream::GetLength() const
{
    return m_impl ? m_impl->size : 0;
}

void CCompoundStream::Write(const void*, qint64)
{
    Fail(CFileException::accessDenied);
}

void CCompoundStream::WriteAt(ULONGLONG, const void*, qint64)
{
    Fail(CFileException::accessDenied);
}

void CCompoundStream::SetLength(ULONGLONG)
{
    Fail(CFileException::accessDenied);
}
