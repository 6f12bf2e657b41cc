#pragma once
// The head seen from above, nose up, as the montage editor and the spectral
// maps show it: outline, nose and ears in a line colour, the inside filled
// exactly with the key colour so that a painter can replace it pixel by
// pixel (the editor by its background, a map by its colours). Electrode
// places (0..100 % of the rectangle on each axis) fall inside the outline:
// Fpz and Oz near its front and back, T3 and T4 near its sides, A1 and A2
// on the ears. A smoothed line pixel may by chance have the key colour
// too; replacing it is not seen.

#include "platform/WinTypes.h"

class CDC;

inline constexpr COLORREF kHeadKeyColour = RGB(192, 192, 192);

/// Draws the head into \a rect (logical coordinates); nothing outside the
/// head is painted.
void DrawHeadPicture(CDC& dc, const CRect& rect, COLORREF line = RGB(0, 0, 0));

/// The logical rectangle that holds every pixel DrawHeadPicture may change
/// for \a rect: the head, its ears and nose, with the width of their line
/// and its smoothing. Empty for an empty \a rect.
CRect HeadPictureExtent(const CRect& rect);
