// A camera's stream of any bytes: packets decoded as a camera's pictures go
// into the capture sink, and sound of changing formats into its sound ring,
// read back between pushes; never a crash or a read past a buffer.
//
// Byte 0 chooses the picture codec, bytes 1 and 2 the size; then records of
// a kind byte and a 16-bit length: kind even, a picture packet; odd, sound
// whose rate and channels the kind byte picks.

#include "capture/DsFilter.h"
#include "platform/media/CameraInput.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    av_log_set_level(AV_LOG_QUIET);
    if (size < 3)
        return 0;
    static const char* const kCodecs[][2] = {{"mjpeg", ""}, {"rawvideo", "yuyv422"}, {"rawvideo", "bgr24"}};
    const auto& codec = kCodecs[data[0] % 3];
    const int width = 2 + (data[1] % 64) * 2;
    const int height = 2 + (data[2] % 48) * 2;
    CameraDecoder decoder;
    if (!decoder.OpenVideo(codec[0], width, height, codec[1]))
        return 0;
    static const DWORD kRates[] = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 96000};
    DsFilter sink(nullptr, data[0] & 0x80 ? 11025 : 8000, data[0] & 0x40);
    COleDateTime stamp;
    size_t at = 3;
    while (at + 3 <= size) {
        const uint8_t kind = data[at];
        const size_t length = std::min<size_t>(size_t(data[at + 1]) | size_t(data[at + 2]) << 8, size - at - 3);
        const uint8_t* body = data + at + 3;
        at += 3 + length;
        if (kind % 2 == 0) {
            CameraPicture picture;
            if (decoder.DecodeVideo(body, int(length), picture))
                sink.ReceiveVideo(picture.bgr, picture.width, picture.height);
            sink.Get(stamp);
        } else {
            const WORD channels = WORD(1 + (kind >> 1) % 2);
            const WAVEFORMATEX format = MakePcmFormat(kRates[(kind >> 2) % 9], channels, 16);
            std::vector<short> samples(length / 2);
            std::memcpy(samples.data(), body, samples.size() * 2);
            sink.ReceiveSound(format, samples.data(), samples.size());
            sink.GetSoundRing()->Get(stamp);
        }
    }
    return 0;
}
