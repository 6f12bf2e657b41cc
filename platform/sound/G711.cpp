/*
 * Converts 16-bit samples to mu-law bytes and back by arithmetic. Codes are stored with their bits
 * inverted, so a sample of 0 becomes 0xFF.
 */
#include "platform/sound/G711.h"

namespace {

constexpr int kBias = 0x84;
constexpr int kClip = 0x7FFF;
// The top of each segment's magnitude range.
constexpr int kSegmentEnd[8] = {0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF, 0x3FFF, 0x7FFF};

} // namespace

BYTE LinearToMuLaw(std::int16_t sample)
{
    int value = sample;
    int mask = 0xFF;
    if (value < 0) {
        value = -value;
        mask = 0x7F;
    }
    value += kBias;
    // Without this exit the search below would run past the table's last entry.
    if (value > kClip)
        return BYTE(0x7F ^ mask); // full scale: 0x80 positive, 0x00 negative
    int segment = 0;
    while (value > kSegmentEnd[segment])
        ++segment;
    // 1000 becomes 1132 with the bias: segment 3, step 1, code 0x31, stored as 0xCE; MuLawToLinear
    // gives 988 back.
    const int code = (segment << 4) | ((value >> (segment + 3)) & 0x0F);
    return BYTE(code ^ mask);
}

std::int16_t MuLawToLinear(BYTE code)
{
    const int inverted = ~code & 0xFF;
    const int segment = (inverted >> 4) & 0x07;
    const int magnitude = ((((inverted & 0x0F) << 3) + kBias) << segment) - kBias;
    return std::int16_t((inverted & 0x80) ? -magnitude : magnitude);
}
