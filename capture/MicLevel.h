#pragma once
// The level of a block of 16-bit sound as the microphone setting counts it:
// the bit length of the block's largest absolute sample (0 for silence, 15
// for peaks from 16384 to 32767, 16 for a sample of -32768).

#include <QByteArray>

int PeakBitLength(const QByteArray& block);
