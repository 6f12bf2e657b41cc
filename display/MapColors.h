#pragma once
// The colour scale of the spectral maps: eleven stops from 0 % to 100 %,
// interpolated in integers over the indices 0 .. 256, and its grey form
// for black-and-white pages.

#include "platform/WinTypes.h"

#include <array>

using MapColorStops = std::array<COLORREF, 11>;
/// Index 0 .. 256 to colour, for one map drawn.
using MapPalette = std::array<COLORREF, 257>;

/// Black through blue, green, yellow and orange to red.
inline constexpr MapColorStops kDefaultMapColors = {
    RGB(0, 0, 0),       RGB(0, 0, 51),    RGB(0, 0, 127),   RGB(0, 51, 191),
    RGB(0, 127, 255),   RGB(0, 255, 0),   RGB(255, 255, 0), RGB(255, 191, 0),
    RGB(255, 153, 0),   RGB(255, 56, 0),  RGB(255, 0, 0)};

/// The colour of \a index (held to 0 .. 256; 256 is the 100 % stop), or
/// its grey: index x 255 / 256, running from white to black when the 0 %
/// stop is lighter than the 10 % one.
COLORREF MapColor(int index, bool colour, const MapColorStops& stops);
