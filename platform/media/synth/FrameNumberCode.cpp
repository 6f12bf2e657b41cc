/*
 * Stamps a number into the top of a BGR picture as black and white blocks and reads it back. Stamp
 * and Read derive the same layout from the picture size, lowest bit first from the top left and
 * parity last, so a picture must be read at the size it was stamped.
 */
#include "platform/media/synth/FrameNumberCode.h"

#include <algorithm>
#include <cstring>

namespace FrameNumberCode {
namespace {

// Blocks in use, data bits and the parity block.
int Blocks(int width, int height)
{
    // 320 x 240 gives 2 rows of 20, so 40 blocks: 39 bits and the parity. The cap of 63 leaves 62
    // data bits, which fit a positive qint64.
    const int rows = std::clamp(height / kBlock, 0, 2);
    return std::min(rows * (width / kBlock), 63);
}

void FillBlock(uint8_t* bgr, int stride, int block, int perRow, uint8_t value)
{
    const int x0 = (block % perRow) * kBlock;
    const int y0 = (block / perRow) * kBlock;
    for (int y = y0; y < y0 + kBlock; ++y)
        std::memset(bgr + qsizetype(y) * stride + x0 * 3, value, kBlock * 3);
}

// The mean brightness of the block's inside, away from its edges.
int BlockLevel(const uint8_t* bgr, int stride, int block, int perRow)
{
    constexpr int kMargin = 4;
    const int x0 = (block % perRow) * kBlock;
    const int y0 = (block / perRow) * kBlock;
    int sum = 0;
    int count = 0;
    for (int y = y0 + kMargin; y < y0 + kBlock - kMargin; ++y) {
        const uint8_t* row = bgr + qsizetype(y) * stride;
        for (int x = (x0 + kMargin) * 3; x < (x0 + kBlock - kMargin) * 3; ++x) {
            sum += row[x];
            ++count;
        }
    }
    return count ? sum / count : 0;
}

} // namespace

int Capacity(int width, int height)
{
    return std::max(Blocks(width, height) - 1, 0);
}

void Stamp(uint8_t* bgr, int width, int height, int stride, qint64 number)
{
    const int blocks = Blocks(width, height);
    // Also catches a width below one block, where perRow would be 0 and FillBlock would divide by
    // it.
    if (blocks < 2)
        return;
    const int perRow = width / kBlock;
    int ones = 0;
    for (int bit = 0; bit < blocks - 1; ++bit) {
        const bool one = (number >> bit) & 1;
        ones += one;
        FillBlock(bgr, stride, bit, perRow, one ? 255 : 0);
    }
    // White for an odd count of ones: 5 has two, so its parity block is black.
    FillBlock(bgr, stride, blocks - 1, perRow, ones % 2 ? 255 : 0);
}

qint64 Read(const uint8_t* bgr, int width, int height, int stride)
{
    const int blocks = Blocks(width, height);
    if (blocks < 2)
        return -1;
    const int perRow = width / kBlock;
    qint64 number = 0;
    int ones = 0;
    for (int block = 0; block < blocks; ++block) {
        const int level = BlockLevel(bgr, stride, block, perRow);
        // Levels 65 to 191 count as unclear; 64 still reads as 0 and 192 as 1.
        if (level > 64 && level < 192)
            return -1;
        const bool one = level >= 192;
        if (block < blocks - 1) {
            number |= qint64(one) << block;
            ones += one;
        } else if (one != (ones % 2 == 1)) {
            return -1;
        }
    }
    return number;
}

} // namespace FrameNumberCode
