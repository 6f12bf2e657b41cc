/*
 * Paints a push button in two steps: DrawButtonFace fills the face, draws the edges and returns
 * the rectangle for the content, in which the public functions place a picture or a caption. The
 * pen, brush and text settings changed here are put back afterwards, so later drawing on the same
 * context is not affected.
 */
#include "core/drawing/ButtonFaces.h"

#include "core/drawing/CDC.h"
#include "core/drawing/CMaskedBitmap.h"

namespace {

COLORREF PaletteColour(const QPalette& palette, QPalette::ColorRole role)
{
    return FromQColor(palette.color(role));
}

// Draws the face and edges; returns the rectangle for the content.
CRect DrawButtonFace(CDC& dc, CRect client, bool pressed, const QPalette& palette)
{
    const COLORREF light = PaletteColour(palette, QPalette::Light);
    const COLORREF shadow = PaletteColour(palette, QPalette::Shadow);
    COLORREF face = PaletteColour(palette, QPalette::Button);
    if (pressed)
        face = MixColours(face, PaletteColour(palette, QPalette::Base));

    // The null pen keeps Rectangle from outlining the face; the last row and column it then leaves
    // unfilled are covered by the edges.
    const CPen oldPen = dc.SelectObject(CPen(PS_NULL, 0, 0));
    const CBrush oldBrush = dc.SelectObject(CBrush(face));
    dc.Rectangle(client);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    dc.Draw3dRect(client, pressed ? shadow : light, pressed ? light : shadow);
    if (pressed)
        client.OffsetRect(1, 1);
    return client;
}

} // namespace

COLORREF MixColours(COLORREF a, COLORREF b)
{
    return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2,
               (GetBValue(a) + GetBValue(b)) / 2);
}

void DrawPictureButton(CDC& dc, const CRect& client, const CMaskedBitmap& picture, bool pressed,
                       const QPalette& palette)
{
    picture.DrawCentred(dc, DrawButtonFace(dc, client, pressed, palette));
}

void DrawTextButton(CDC& dc, const CRect& client, const QString& text, bool pressed,
                    const QPalette& palette)
{
    const CRect content = DrawButtonFace(dc, client, pressed, palette);
    const CSize extent = dc.GetTextExtent(text);
    // Transparent, so that the text cell does not cover the face; left and top alignment, because
    // the position computed below is the corner of the cell.
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const UINT oldAlign = dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.TextOut(content.left + (content.right - extent.cx - content.left) / 2,
               content.top + (content.bottom - extent.cy - content.top) / 2, text);
    dc.SetTextAlign(oldAlign);
    dc.SetBkMode(oldMode);
}
