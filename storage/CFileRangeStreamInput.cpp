/*
 * Serves positioned reads by a Seek and a Read on the caller's stream, whose position therefore
 * moves.
 */
#include "storage/CFileRangeStreamInput.h"

#include "storage/CFileRangeStream.h"

qint64 CFileRangeStreamInput::ReadAt(qint64 position, void* buffer, qint64 count)
{
    // Seek clamps, so a different result reveals a position past the end, which reads as 0 bytes.
    if (position < 0 || m_stream.Seek(position, CFileRangeStream::begin) != position)
        return position >= GetSize() ? 0 : -1;
    return m_stream.Read(buffer, count);
}

qint64 CFileRangeStreamInput::GetSize() const
{
    return qint64(m_stream.GetSize());
}
