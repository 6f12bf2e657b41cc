// Damaged media: any bytes, or a file of the writer cut short and with bits
// flipped, open or are refused, tell where their samples end and read every
// sample compressed and decoded, never with a crash or a read past the
// input. A video segment over the same bytes inside a larger file opens its
// reader, seeks and rebuilds its frame times.
//
// The first byte chooses: odd, the input is the file; even, bytes 1..4 cut
// the writer's file and each further 5 bytes flip one bit of it.

#include "fuzz/FuzzMediaSeed.h"
#include "model/CVideoSegment.h"
#include "platform/media/MediaInput.h"
#include "platform/media/MediaReader.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstddef>
#include <cstdint>

namespace {

void ReadAll(MediaReader& reader, bool decoded, LONGLONG start)
{
    for (const MediaStreamInfo& info : reader.GetStreams())
        reader.SetStreamDecoded(info.number, decoded);
    if (reader.SetRange(start, 0) != MediaStatus::ok)
        return;
    MediaSample sample;
    // Bounded, so that a file claiming endless tiny samples cannot stall.
    for (int n = 0; n < 5000 && reader.GetNextSample(sample) == MediaStatus::ok; ++n) {
    }
}

// The bytes between two pads in a file, read as a segment.
void ReadAsSegment(const QByteArray& bytes)
{
    static const QString path = ScratchFolder() + QStringLiteral("/segment.bin");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const QByteArray pad(37, char(0x5A));
    file.write(pad + bytes + pad);
    file.close();
    const CRefPtr<CVideoSegment> segment(new CVideoSegment);
    segment->m_avi = path;
    segment->m_stream_offset = ULONGLONG(pad.size());
    segment->m_stream_size = ULONGLONG(bytes.size());
    segment->m_begin = COleDateTime(2024, 3, 3, 14, 5, 9);
    segment->m_end = segment->m_begin + COleDateTimeSpan(1.0 / 86400.0);
    for (LONGLONG k = 0; k < 25; ++k)
        segment->m_frame_times.push_back(k * 400000);
    segment->SmoothFrameTimes();
    if (FAILED(segment->InitReader()))
        return;
    for (const double seconds : {0.0, 0.5, -1.0}) {
        segment->Seek(segment->m_begin + COleDateTimeSpan(seconds / 86400.0));
        MediaSample sample;
        for (int n = 0; n < 200 && segment->GetReader()->GetNextSample(sample) == MediaStatus::ok; ++n)
            segment->SampleTimeToDate(sample);
    }
    segment->RestoreAbsTiming();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QByteArray seed = [] {
        av_log_set_level(AV_LOG_QUIET);
        return MakeMediaSeed();
    }();
    if (size == 0)
        return 0;
    const QByteArray bytes = FuzzedMedia(seed, data, size);
    ReadAsSegment(bytes);
    MediaReader reader;
    if (reader.Open(std::make_unique<MediaMemoryInput>(bytes)) != MediaStatus::ok)
        return 0;
    ReadAll(reader, false, 0);
    // Its own read of the last packets leaves the reading where it was.
    reader.GetPacketEnd();
    ReadAll(reader, true, 0);
    ReadAll(reader, true, 5000000);
    return 0;
}
