// A network camera's stream of any bytes, in any read splits: its parts go
// through the part reader and each part through the picture decoder; never
// a crash, a read past a buffer, or an allocation the bytes ask for.
//
// Byte 0 picks the kind and the read sizes' seed, byte 1 the picture size
// the decoder expects; the rest is the stream.

#include "capture/JpegFrame.h"
#include "capture/MultipartReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool secondKind = data[0] & 1;
    uint32_t seed = data[0] | 0x100u;
    const FrameFormat format{16 + (data[1] & 0x0F) * 8, 16 + (data[1] >> 4) * 8};
    const uint8_t* stream = data + 2;
    size_t left = size - 2;
    MultipartReader reader(secondKind);
    const MultipartReader::ReadFunction read = [&](char* buffer, qsizetype max) -> qsizetype {
        if (left == 0)
            return 0;
        seed = seed * 1103515245u + 12345u;
        const size_t count = std::min({left, size_t(max), size_t(1 + (seed >> 16) % 700)});
        std::memcpy(buffer, stream, count);
        stream += count;
        left -= count;
        return qsizetype(count);
    };
    QByteArray frame(format.ImageSize(), '\0');
    int io = 0;
    while (reader.Next(read) == MultipartReader::Result::Part) {
        FrameFormat found;
        ReadJpegFormat(reader.PartData(), reader.PartLength(), found);
        DecodeJpegFrame(reader.PartData(), reader.PartLength(), frame.data(), format, io);
    }
    return 0;
}
