/*
 * Scans a block for its loudest sample; an odd last byte is ignored.
 */
#include "capture/MicLevel.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

int PeakBitLength(const QByteArray& block)
{
    int peak = 0;
    const qsizetype samples = block.size() / qsizetype(sizeof(int16_t));
    for (qsizetype i = 0; i < samples; ++i) {
        int16_t sample;
        std::memcpy(&sample, block.constData() + i * qsizetype(sizeof(sample)), sizeof(sample));
        // Widened to int first, as 32768 doesn't fit 16 bits.
        peak = std::max(peak, std::abs(int(sample)));
    }
    return std::bit_width(unsigned(peak));
}
