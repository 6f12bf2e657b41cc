/*
 * Keeps a file's bytes in an array with a current position. Read and Write pass that position to
 * ReadAt and WriteAt, which leave it alone, and then advance it by the bytes moved.
 */
#include "platform/CMemFile.h"

#include <cstring>

qint64 CMemFile::ReadAt(ULONGLONG position, void* buffer, qint64 count) const
{
    // Keeps the subtraction below positive. With 10 bytes held, asking for 5 at position 8 gives
    // 2.
    if (count <= 0 || position >= ULONGLONG(m_data.size()))
        return 0;
    const qint64 n = std::min<qint64>(count, m_data.size() - qint64(position));
    std::memcpy(buffer, m_data.constData() + position, size_t(n));
    return n;
}

void CMemFile::WriteAt(ULONGLONG position, const void* buffer, qint64 count)
{
    if (count <= 0)
        return;
    if (const int err = InjectedFault(Fault::Write, GetFilePath()))
        ThrowErrno(err);
    const ULONGLONG endPos = position + ULONGLONG(count);
    // A gap is filled with zeros: 4 bytes written at 10 into a file of 6 make it 14 long, with 6
    // to 9 zero.
    if (endPos > ULONGLONG(m_data.size()))
        m_data.resize(qsizetype(endPos), '\0');
    std::memcpy(m_data.data() + position, buffer, size_t(count));
}

qint64 CMemFile::Read(void* buffer, qint64 count)
{
    const qint64 n = ReadAt(m_pos, buffer, count);
    m_pos += ULONGLONG(n);
    return n;
}

void CMemFile::Write(const void* buffer, qint64 count)
{
    WriteAt(m_pos, buffer, count);
    m_pos += ULONGLONG(std::max<qint64>(count, 0));
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from)
{
    LONGLONG base = 0;
    if (from == current)
        base = LONGLONG(m_pos);
    else if (from == end)
        base = m_data.size();
    // A target before the start throws and leaves the position as it was; one past the end is
    // accepted.
    if (base + offset < 0)
        throw CFileException(CFileException::badSeek, 0, GetFilePath());
    m_pos = ULONGLONG(base + offset);
    return m_pos;
}

void CMemFile::SetLength(ULONGLONG length)
{
    m_data.resize(qsizetype(length), '\0');
    if (m_pos > length)
        m_pos = length;
}

QByteArray CMemFile::Detach()
{
    m_pos = 0;
    return std::exchange(m_data, QByteArray());
}
