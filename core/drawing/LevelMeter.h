#pragma once
// The sound level meter of the video windows: one 5-pixel square every 7
// pixels per bit of the loudest sample, in a frame of the same colour.

#include "platform/WinTypes.h"

class CDC;

/// Green up to 11 bits, yellow at 12 and 13, red from 14.
COLORREF LevelMeterColour(int bits);
/// The meter of \a bits with its first square at (\a x, \a y); the frame
/// covers (x - 2, y - 2) up to, not including, (x + 106, y + 7).
void DrawLevelMeter(CDC& dc, int x, int y, int bits);
