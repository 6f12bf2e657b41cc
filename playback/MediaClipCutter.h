#pragma once
// The lossless cut of a video segment's stream, on the media layer: from
// the last key frame at or before the segment's start to its end, every
// packet copied as stored with its time less the key frame's, and the
// file's and streams' attributes. Nothing is decoded. Everything is logged
// to "Video_Export.log".

#include "storage/ClipCutter.h"

class MediaClipCutter final : public ClipCutter
{
public:
    /// How far before the start the key frame is looked for, in stream units.
    static constexpr LONGLONG kKeyFrameSearch = 150000000;

    /// Changes \a segment only when the whole cut was written and made
    /// durable; a failed cut leaves it as it was, and no file at \a target.
    /// A cut fails when the writer refuses a sample (the copy would lack
    /// it) unless \a refused is given, and when nothing of the segment lies
    /// in the stream (it starts past the stream's end or ends before its start).
    bool ClipCut(CFileRangeStream& source, const QString& target, CVideoSegment& segment,
                 qint64* refused = nullptr) override;
    /// As ClipCut, into \a target after its end; a failed cut leaves the
    /// file as it was.
    bool ClipCutInto(CFileRangeStream& source, CFile& target, CVideoSegment& segment) override;
    /// Why the last cut or HoldsPicture failed; empty after one that
    /// succeeded, and for a stream without a picture.
    QString GetErrorText() const override { return m_error; }
    /// An ASF stream is finished when its header states its size, packets
    /// and duration; any other stream counts as finished.
    bool IsFinished(MediaInput& head) override;
    StreamLength GetStreamLength(CFileRangeStream& source) override;
    /// The key frame's packet is read, not decoded.
    bool HoldsPicture(CFileRangeStream& source) override;

private:
    QString m_error;

    bool Run(CFileRangeStream& source, const QString& target, CFile* held, CVideoSegment& segment,
             qint64* refused);
};
