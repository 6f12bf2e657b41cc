#pragma once
// The decimating low-pass filters of the capture sink's sound, by taps and
// factor. The 21/3 and 15/2 filters keep their historic coefficients; the
// 64-tap ones are Hamming-windowed sinc filters with unit gain at 0 Hz and
// their cut-off at 0.8 of the output's Nyquist frequency.

#include "core/signal/CFirRecord.h"

extern const CFirRecord g_firSound21Div3;
extern const CFirRecord g_firSound15Div2;
extern const CFirRecord g_firSound64Div3;
extern const CFirRecord g_firSound64Div2;
