/*
 * Presents one byte range of a file as a stream of its own. Open fixes the range, Read adds its
 * offset to the relative position, and Seek moves only that position, which stays between 0 and
 * the range's length. File exceptions are caught in Open and Read and turned into error codes.
 */
#include "storage/CFileRangeStream.h"

#include <QFileInfo>

#include <cerrno>

int CFileRangeStream::Open(const QString& path, ULONGLONG offset, ULONGLONG length)
{
    Close();
    // Checked before opening: opening a pipe for reading would wait for a
    // writer.
    const QFileInfo info(path);
    if (!info.exists())
        return m_lastError = ENOENT;
    if (!info.isFile())
        return m_lastError = ESPIPE;
    CFileException error;
    // EIO replaces a missing system error, since returning 0 would mean success.
    if (!m_file.Open(path, CFile::modeRead | CFile::shareDenyNone, &error))
        return m_lastError = error.m_lOsError ? error.m_lOsError : EIO;
    ULONGLONG fileSize = 0;
    try {
        fileSize = m_file.GetLength();
    } catch (const CFileException& e) {
        m_file.Abort();
        return m_lastError = e.m_lOsError ? e.m_lOsError : EIO;
    }
    if (length == 0) {
        // Without this check the unsigned subtraction below would wrap. Offset 100 in a 250-byte
        // file gives length 150; an offset equal to the file size gives an empty range.
        if (offset > fileSize) {
            m_file.Abort();
            return m_lastError = EINVAL;
        }
        length = fileSize - offset;
    } else if (offset + length < offset) {
        m_file.Abort();
        return m_lastError = EINVAL;
    }
    m_offset = offset;
    m_length = length;
    m_position = 0;
    return m_lastError = 0;
}

void CFileRangeStream::Close()
{
    m_file.Abort();
    m_offset = m_length = m_position = 0;
}

qint64 CFileRangeStream::Read(void* buffer, qint64 count)
{
    if (!IsOpen()) {
        m_lastError = EBADF;
        return -1;
    }
    if (count <= 0 || m_position >= m_length)
        return 0;
    // With 10 bytes left, a request for 64 becomes 10. The test above ensures that the subtraction
    // cannot wrap.
    if (ULONGLONG(count) > m_length - m_position)
        count = qint64(m_length - m_position);
    try {
        const qint64 got = m_file.ReadAt(m_offset + m_position, buffer, count);
        // Advances by what was really read; after an exception the position is unchanged.
        m_position += ULONGLONG(got);
        return got;
    } catch (const CFileException& e) {
        m_lastError = e.m_lOsError ? e.m_lOsError : EIO;
        return -1;
    }
}

LONGLONG CFileRangeStream::Seek(LONGLONG move, int origin)
{
    if (!IsOpen())
        return -1;
    ULONGLONG base = 0;
    switch (origin) {
    case begin: base = 0; break;
    case current: base = m_position; break;
    case end: base = m_length; break;
    default: return -1;
    }
    // base + move clamped into [0, length], without overflow for any move.
    if (move < 0) {
        // Negating the smallest LONGLONG would overflow, so 1 is added before and after: -5 gives
        // 4, then 5.
        const ULONGLONG back = ULONGLONG(-(move + 1)) + 1;
        m_position = back > base ? 0 : base - back;
    } else {
        const ULONGLONG forward = ULONGLONG(move);
        // Comparing with the room left avoids overflowing the sum: length 100, base 90 and move 20
        // give 100. base never exceeds m_length here.
        m_position = forward > m_length - base ? m_length : base + forward;
    }
    return LONGLONG(m_position);
}
