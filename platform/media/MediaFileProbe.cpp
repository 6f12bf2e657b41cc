#include "platform/media/MediaFileProbe.h"

#include "platform/media/MediaReader.h"

#include <QFileInfo>

namespace {

constexpr double kDefaultFrameRate = 25.0;
// The frames counted for the rate: those of the file's first seconds, so
// that a long file is not read whole when a record is opened.
constexpr LONGLONG kCountedSpan = 10 * kMediaUnitsPerSecond;

// Counts the video frames of \a reader's first video stream from their
// stored times.
double CountedFrameRate(MediaReader& reader)
{
    const int video = reader.GetVideoStream();
    if (!video)
        return kDefaultFrameRate;
    for (const MediaStreamInfo& info : reader.GetStreams())
        reader.SetStreamSelected(info.number, info.number == video);
    reader.SetStreamDecoded(video, false);
    if (reader.SetRange(0, kCountedSpan) != MediaStatus::ok)
        return kDefaultFrameRate;
    qint64 frames = 0;
    LONGLONG first = 0;
    LONGLONG last = 0;
    MediaSample sample;
    while (reader.GetNextSample(sample) == MediaStatus::ok) {
        if (frames++ == 0)
            first = sample.time;
        last = sample.time;
    }
    if (frames < 2 || last <= first)
        return kDefaultFrameRate;
    return double(frames - 1) * double(kMediaUnitsPerSecond) / double(last - first);
}

} // namespace

MediaProbeResult ProbeMediaFile(const QString& path, LONGLONG& duration, double& frameRate)
{
    duration = 0;
    frameRate = kDefaultFrameRate;
    if (!QFileInfo::exists(path))
        return MediaProbeResult::missing;
    MediaReader reader;
    if (reader.Open(path) != MediaStatus::ok || reader.GetStreams().empty())
        return MediaProbeResult::failed;
    const LONGLONG length = reader.GetStreams().front().duration;
    if (length <= 0)
        return MediaProbeResult::failed;
    duration = length;
    frameRate = CountedFrameRate(reader);
    return MediaProbeResult::ok;
}
