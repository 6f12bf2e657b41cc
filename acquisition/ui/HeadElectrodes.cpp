/*
 * Maps electrode places, given in percent of a frame, to client points, grows each point into a
 * circle's square, and paints background, head, circles and labels in that order. The painting
 * takes its squares from HeadElectrodeCircle, so other callers of that function get the same
 * geometry.
 */
#include "acquisition/ui/HeadElectrodes.h"

#include "core/drawing/CDibDC.h"
#include "display/HeadPicture.h"

#include <QPainter>

CPoint HeadPlaceToClient(const CRect& frame, CPoint place)
{
    // The wider type keeps the product with the percentage from overflowing. With left 10 and
    // width 200, place 25 gives 10 + 50 = 60.
    const long long w = frame.Width(), h = frame.Height();
    return CPoint(int(frame.left + place.x * w / 100), int(frame.top + place.y * h / 100));
}

CRect HeadElectrodeCircle(const CRect& frame, CPoint place)
{
    const CPoint p = HeadPlaceToClient(frame, place);
    CRect circle(p.x, p.y, p.x + 1, p.y + 1);
    // A frame 300 wide gives 10 and a square of 21 x 21; below 30 the radius is 0 and the single
    // point remains.
    const int r = frame.Width() / 30;
    circle.InflateRect(r, r);
    return circle;
}

void PaintHeadElectrodes(CDibDC& dc, const CRect& client, const CRect& frame,
                         const std::vector<HeadElectrodeMark>& marks, COLORREF face, const QFont& font)
{
    dc.EnsureSize(client.right, client.bottom);
    dc.FillRectAlpha(client, face, 255);
    DrawHeadPicture(dc, frame);
    // Done before the circles are drawn, so that a mark filled with the key colour keeps it.
    dc.ReplaceColor(frame, kHeadKeyColour, face);

    QPainter* painter = dc.GetPainter();
    if (!painter)
        return;
    const CFont oldFont = dc.SelectObject(CFont(font));
    const UINT oldAlign = dc.SetTextAlign(TA_BOTTOM | TA_CENTER);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const COLORREF oldText = dc.SetTextColor(RGB(0, 0, 0));
    const CPen oldPen = dc.SelectObject(CPen(PS_SOLID, 1, RGB(0, 0, 0)));
    const CBrush oldBrush = dc.SelectObject(CBrush(RGB(255, 255, 255)));
    for (const HeadElectrodeMark& mark : marks) {
        const CRect circle = HeadElectrodeCircle(frame, mark.place);
        dc.SelectObject(CBrush(mark.fill));
        painter->setRenderHint(QPainter::Antialiasing, true);
        // Within the square, its right and bottom edges excluded.
        painter->drawEllipse(QRect(circle.left, circle.top, circle.Width() - 1, circle.Height() - 1));
        painter->setRenderHint(QPainter::Antialiasing, false);
        if (!mark.label.isEmpty())
            dc.TextOut((circle.left + circle.right) / 2, circle.top, mark.label);
    }
    // Puts back what was selected on entry, as the surface outlives this call.
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    dc.SetTextColor(oldText);
    dc.SetBkMode(oldMode);
    dc.SetTextAlign(oldAlign);
    dc.SelectObject(oldFont);
}
