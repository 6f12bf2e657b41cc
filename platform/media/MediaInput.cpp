/*
 * Serves reads at any position from a stretch of a file or from bytes in memory. Positions count
 * from the start of the stretch, and a read gives the number of bytes, 0 at the end or -1 on
 * failure. Open must succeed before a MediaFileInput can be read; it returns 0 or an errno value.
 */
#include "platform/media/MediaInput.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <limits>

int MediaFileInput::Open(const QString& path, ULONGLONG offset, ULONGLONG length)
{
    // Drops the previous file first, so a failed Open leaves nothing readable.
    m_file.Abort();
    m_offset = 0;
    m_length = 0;
    // Checked before opening: opening a pipe for reading would wait for a
    // writer.
    const QFileInfo info(path);
    if (!info.exists())
        return ENOENT;
    if (info.isDir())
        return EISDIR;
    if (!info.isFile())
        return ESPIPE;
    CFileException error;
    // An error without a system code becomes EIO, because 0 would mean success.
    if (!m_file.Open(path, CFile::modeRead | CFile::shareDenyNone, &error))
        return error.m_lOsError ? error.m_lOsError : EIO;
    ULONGLONG size = 0;
    try {
        size = m_file.GetLength();
    } catch (const CFileException& e) {
        m_file.Abort();
        return e.m_lOsError ? e.m_lOsError : EIO;
    }
    constexpr auto kMax = ULONGLONG(std::numeric_limits<qint64>::max());
    // A length of 0 means up to the end of the file, as it stands now.
    if (length == 0) {
        if (offset > size) {
            m_file.Abort();
            return EINVAL;
        }
        length = size - offset;
    }
    // Subtracting from kMax avoids the overflow that offset + length could have.
    if (offset > kMax || length > kMax - offset) {
        m_file.Abort();
        return EINVAL;
    }
    m_offset = offset;
    m_length = qint64(length);
    return 0;
}

namespace {

// Reads at \a position of the range [offset, offset + length) of \a file.
qint64 ReadRange(const CFile& file, ULONGLONG offset, qint64 length, qint64 position, void* buffer,
                 qint64 count)
{
    if (!file.IsOpen() || position < 0)
        return -1;
    if (position >= length || count <= 0)
        return 0;
    // With length 100, a read of 20 at position 90 gives 10 bytes.
    count = std::min(count, length - position);
    try {
        return file.ReadAt(offset + ULONGLONG(position), buffer, count);
    } catch (const CFileException&) {
        return -1;
    }
}

} // namespace

qint64 MediaFileInput::ReadAt(qint64 position, void* buffer, qint64 count)
{
    return ReadRange(m_file, m_offset, m_length, position, buffer, count);
}

qint64 MediaHeldFileInput::ReadAt(qint64 position, void* buffer, qint64 count)
{
    return ReadRange(m_file, m_offset, m_length, position, buffer, count);
}

qint64 MediaMemoryInput::ReadAt(qint64 position, void* buffer, qint64 count)
{
    if (position < 0)
        return -1;
    if (position >= m_bytes.size() || count <= 0)
        return 0;
    count = std::min(count, m_bytes.size() - position);
    std::memcpy(buffer, m_bytes.constData() + position, size_t(count));
    return count;
}
