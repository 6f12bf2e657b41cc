/*
 * Describes a paper in device pixels and finds the rectangle its margins leave. Both factories
 * fill in the paper size, the printable size and the offset between their corners, which
 * GetPrintRect needs to turn distances from the paper's edge into printable-area coordinates.
 */
#include "print/PrintMetrics.h"

#include <QPageLayout>
#include <QRect>

#include <algorithm>
#include <cmath>

PrintMetrics PrintMetrics::ForPaper(int dpi, double widthMm, double heightMm, double edgeMm)
{
    PrintMetrics m;
    // At 254 dpi this is 10 pixels per millimetre, so 210 mm of paper with a 5 mm edge gives a
    // width of 2100, an offset of 50 and 2000 printable pixels.
    m.pxPerMmX = m.pxPerMmY = dpi / 25.4;
    m.physWidth = int(std::lround(widthMm * m.pxPerMmX));
    m.physHeight = int(std::lround(heightMm * m.pxPerMmY));
    m.physOffsetX = int(std::lround(edgeMm * m.pxPerMmX));
    m.physOffsetY = int(std::lround(edgeMm * m.pxPerMmY));
    m.horzRes = std::max(m.physWidth - 2 * m.physOffsetX, 0);
    m.vertRes = std::max(m.physHeight - 2 * m.physOffsetY, 0);
    m.logPixelsY = dpi;
    return m;
}

PrintMetrics PrintMetrics::FromPageLayout(const QPageLayout& layout, int dpi, bool colour, bool preview)
{
    PrintMetrics m;
    const QRect full = layout.fullRectPixels(dpi);
    const QRect paint = layout.paintRectPixels(dpi);
    m.pxPerMmX = m.pxPerMmY = dpi / 25.4;
    m.physWidth = full.width();
    m.physHeight = full.height();
    m.physOffsetX = paint.left() - full.left();
    m.physOffsetY = paint.top() - full.top();
    m.horzRes = paint.width();
    m.vertRes = paint.height();
    m.logPixelsY = dpi;
    m.numColors = colour ? 2 : 1;
    m.preview = preview;
    return m;
}

bool GetPrintRect(const PrintMetrics& m, const CRect& marginsMm, CRect& out)
{
    // Margins come from the settings: bounded so that no sum overflows.
    const auto px = [](int mm, double perMm) { return int(std::clamp(std::trunc(mm * perMm), -1e9, 1e9)); };
    // With those numbers a 20 mm margin is 200 pixels from the paper's edge, so left is 150 and
    // right is 2100 - 50 - 200 = 1850. A margin narrower than the unprintable edge ends at the
    // printable area's border.
    out.left = std::max(px(marginsMm.left, m.pxPerMmX) - m.physOffsetX, 0);
    out.top = std::max(px(marginsMm.top, m.pxPerMmY) - m.physOffsetY, 0);
    out.right = std::min(m.physWidth - m.physOffsetX - px(marginsMm.right, m.pxPerMmX), m.horzRes);
    out.bottom = std::min(m.physHeight - m.physOffsetY - px(marginsMm.bottom, m.pxPerMmY), m.vertRes);
    return out.right > out.left && out.bottom > out.top;
}
