#pragma once
// A frame number drawn into a picture as black and white 16-pixel blocks
// along its top, so that it survives lossy coding and can be read back
// from the decoded picture. The last block holds the parity of the others.

#include <QtGlobal>

#include <cstdint>

namespace FrameNumberCode {

constexpr int kBlock = 16;

/// Bits a picture of this size carries (two rows of blocks at most).
int Capacity(int width, int height);
/// Draws \a number (not below 0, below 2^Capacity) into the BGR picture.
void Stamp(uint8_t* bgr, int width, int height, int stride, qint64 number);
/// The number drawn into the BGR picture; -1 when the blocks do not read
/// clearly or their parity is wrong.
qint64 Read(const uint8_t* bgr, int width, int height, int stride);

} // namespace FrameNumberCode
