#pragma once
// What storage asks of the video playback subsystem: a lossless cut of a
// video segment's stream into a new file, and the length of a stream. The
// playback subsystem implements it; the application hands it out
// (AppServices::GetClipCutter).

#include "platform/WinTypes.h"

#include <QString>

class CFileRangeStream;
class CVideoSegment;

class ClipCutter
{
public:
    virtual ~ClipCutter() = default;

    /// Writes the used part of \a segment's stream (start offset, length;
    /// a length of 0 means to the stream's end), read from \a source, into
    /// a new file \a target without re-encoding, from the last key frame
    /// at or before its start, and makes \a segment describe the new file:
    /// start offset, length, length as recorded, end time and frame-time
    /// table. False on failure; the file at \a target must then not be
    /// used, and \a segment may be partly updated. A sample the writer
    /// refuses fails the cut, unless \a refused is given: the cut then
    /// goes on without it and puts the number of samples it lacks there.
    virtual bool ClipCut(CFileRangeStream& source, const QString& target, CVideoSegment& segment,
                         qint64* refused = nullptr) = 0;
    /// The stream's duration in 100-nanosecond units as its reader reports
    /// it; 0 when it cannot be read.
    virtual LONGLONG GetStreamDuration(CFileRangeStream& source) = 0;
};
