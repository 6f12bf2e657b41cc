#pragma once
// A read-only stream over one byte range of a file, through which a video
// segment is read in place: a video file of its own, or a run inside a
// record container. Positions are relative to the start of the range and
// the range's end is the stream's end. Every user opens a stream of its own
// on the file; one stream serves one thread at a time.

#include "platform/CFile.h"
#include "platform/WinTypes.h"

#include <QString>

class CFileRangeStream
{
public:
    enum Origin : int { begin = 0, current = 1, end = 2 };

    CFileRangeStream() = default;
    CFileRangeStream(const CFileRangeStream&) = delete;
    CFileRangeStream& operator=(const CFileRangeStream&) = delete;

    /// Opens [offset, offset + length) of an existing file, read-only and
    /// shared with every reader and writer; a length of 0 means up to the
    /// end of the file. Returns 0, or the errno of the failure: ESPIPE for
    /// anything that is not a regular file (a pipe, a device, a folder),
    /// EINVAL for a length-0 range that starts beyond the end of the file.
    int Open(const QString& path, ULONGLONG offset, ULONGLONG length);
    void Close();
    bool IsOpen() const { return m_file.IsOpen(); }

    /// Reads up to \a count bytes at the position and advances it. Returns
    /// the bytes read, 0 at the end of the range, -1 on a read error (the
    /// errno in GetLastError).
    qint64 Read(void* buffer, qint64 count);
    /// Moves the position by \a move from the range's start, the position
    /// or the range's end; the target is clamped into the range. Returns the
    /// new position, or -1 for an unknown origin or a closed stream.
    LONGLONG Seek(LONGLONG move, int origin);

    ULONGLONG GetPosition() const { return m_position; }
    /// The range's length.
    ULONGLONG GetSize() const { return m_length; }
    /// The range's start in the file.
    ULONGLONG GetOffset() const { return m_offset; }
    const QString& GetPath() const { return m_file.GetFilePath(); }
    int GetLastError() const { return m_lastError; }

private:
    CFile m_file;
    ULONGLONG m_offset = 0;
    ULONGLONG m_length = 0;
    ULONGLONG m_position = 0;
    int m_lastError = 0;
};
