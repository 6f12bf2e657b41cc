// Damaged media: any bytes, or a file of the writer cut short and with bits
// flipped, open or are refused and read every sample compressed and decoded,
// never with a crash or a read past the input.
//
// The first byte chooses: odd, the input is the file; even, bytes 1..4 cut
// the writer's file and each further 5 bytes flip one bit of it.

#include "fuzz/FuzzMediaSeed.h"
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
    MediaReader reader;
    if (reader.Open(std::make_unique<MediaMemoryInput>(bytes)) != MediaStatus::ok)
        return 0;
    ReadAll(reader, false, 0);
    ReadAll(reader, true, 0);
    ReadAll(reader, true, 5000000);
    return 0;
}
