#pragma once
// The arithmetic of the 30 mm ruler with which the user calibrates the
// screen scale (pixels in 30 mm) against a real ruler held to the screen.

#include "platform/WinTypes.h"

inline constexpr int kMinScreenScale = 50;
inline constexpr int kMaxScreenScale = 200;

/// The scale while the ruler is dragged: the point grabbed \a pressOffset
/// pixels from the ruler's left edge at scale \a pressScale is now \a offset
/// pixels from it; held to kMinScreenScale..kMaxScreenScale.
int RulerDragScale(int offset, int pressOffset, int pressScale);

/// The string that says how many pixels 30 mm are: the singular form where
/// the number ends in 1 but not in 11.
UINT RulerTextId(int scale);
