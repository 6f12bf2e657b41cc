#pragma once
// Faces of owner-drawn push buttons, in the palette's colours. The caller
// decides whether the button shows pressed (forced down, held down or
// checked).

#include "platform/WinTypes.h"

#include <QPalette>
#include <QString>

class CDC;
class CMaskedBitmap;

// Every channel the mean of the two (integer division).
COLORREF MixColours(COLORREF a, COLORREF b);

// Face, 3-D edges and the picture centred; pressed moves the picture by
// (1, 1) and lightens the face toward the window colour.
void DrawPictureButton(CDC& dc, const CRect& client, const CMaskedBitmap& picture, bool pressed,
                       const QPalette& palette);
// The same with a caption centred in the current font and text colour.
void DrawTextButton(CDC& dc, const CRect& client, const QString& text, bool pressed,
                    const QPalette& palette);
