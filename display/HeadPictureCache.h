#pragma once
// The head picture, remembered. A map draws the same head for every band at
// every repaint, and its smoothed outline, nose and ears cost more than the
// map's colours. Where the head goes onto a background of one colour, the
// pixels it leaves there are kept, per rectangle, shift, line colour and
// background, and copied back the next time the same head goes onto the
// same background; any other case is drawn afresh. Either way the pixels
// are those DrawHeadPicture gives.

#include "platform/WinTypes.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <vector>

class CDibDC;

class HeadPictureCache
{
public:
    /// As DrawHeadPicture(dc, rect, line).
    void Draw(CDibDC& dc, const CRect& rect, COLORREF line = RGB(0, 0, 0));
    /// How many draws copied remembered pixels.
    int GetHits() const { return m_nHits; }

private:
    struct Entry {
        CRect rect;
        QPoint shift;     // of the painter, logical to surface pixels
        COLORREF line;
        QRgb background;
        QRect area;       // surface pixels
        QImage pixels;
    };
    // A map window shows one head per band.
    static constexpr size_t kMaxEntries = 16;
    std::vector<Entry> m_Entries;
    int m_nHits = 0;
};
