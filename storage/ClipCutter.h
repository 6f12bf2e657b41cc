#pragma once
// What storage asks of the video playback subsystem: a lossless cut of a
// video segment's stream into a new file, and what a stream says of its
// length and whether it holds a picture. The playback subsystem implements
// it; the application hands it out (AppServices::GetClipCutter).

#include "platform/WinTypes.h"

#include <QString>

class CFile;
class CFileRangeStream;
class CVideoSegment;
class MediaInput;

/// A stream's length in 100-nanosecond units, as its header states it and
/// as its packets give it.
struct StreamLength
{
    /// Its writer finished the stream's header (ClipCutter::IsFinished).
    bool finished = false;
    /// As the header states it; 0 when it states none.
    LONGLONG stated = 0;
    /// Where its first sample lies (MediaReader::GetPacketStart).
    LONGLONG start = 0;
    /// The end of its last sample; 0 when it holds none, -1 when that
    /// cannot be told (the stream cannot be read, or only read whole).
    LONGLONG packets = -1;
};

class ClipCutter
{
public:
    virtual ~ClipCutter() = default;

    /// Writes the used part of \a segment's stream (start offset, length;
    /// a length of 0 means to the stream's end), read from \a source, into
    /// a new file \a target without re-encoding, from the last key frame
    /// at or before its start, and makes \a segment describe the new file:
    /// start offset, length, length as recorded, end time and frame-time
    /// table; a length given stays, unless the samples end before it.
    /// False on failure; the file at \a target must then not be used, and
    /// \a segment may be partly updated. A sample the writer refuses fails
    /// the cut, unless \a refused is given: the cut then goes on without it
    /// and puts the number of samples it lacks there.
    virtual bool ClipCut(CFileRangeStream& source, const QString& target, CVideoSegment& segment,
                         qint64* refused = nullptr) = 0;
    /// As ClipCut, into \a target after its end instead of a new file, a
    /// sample refused failing the cut: there the stream ends finished, and
    /// \a target is positioned after it, not yet made durable. A cut that
    /// fails leaves \a target as it was, where it can.
    virtual bool ClipCutInto(CFileRangeStream& source, CFile& target, CVideoSegment& segment) = 0;
    /// Why the last cut, or the last HoldsPicture, failed; empty for a
    /// stream read whole without a picture in it.
    virtual QString GetErrorText() const = 0;
    /// Whether the writer of the stream \a head starts finished it, from
    /// its header alone (one read, no reader opened); true for a stream
    /// whose header tells nothing of it.
    virtual bool IsFinished(MediaInput& head) = 0;
    /// The stream's length as its header states it and as its packets give
    /// it, found without reading it whole.
    virtual StreamLength GetStreamLength(CFileRangeStream& source) = 0;
    /// Whether a picture of the stream can be read: a reader takes it for
    /// media and finds a key frame of a video stream in it (reading it whole
    /// when there is none).
    virtual bool HoldsPicture(CFileRangeStream& source) = 0;
};
