#include "display/HeadPictureCache.h"

#include "core/drawing/CDibDC.h"
#include "display/HeadPicture.h"

#include <QPainter>

#include <cmath>
#include <optional>

namespace {

// The painter's whole-pixel shift, when it draws with nothing else that
// could make the same head come out otherwise: no scaling, no clipping,
// plain opaque drawing.
std::optional<QPoint> PlainShift(const QPainter& painter)
{
    const QTransform t = painter.combinedTransform();
    if (t.type() > QTransform::TxTranslate || painter.hasClipping()
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0)
        return std::nullopt;
    const double dx = t.dx(), dy = t.dy();
    if (dx != std::trunc(dx) || dy != std::trunc(dy) || std::abs(dx) > 1e6 || std::abs(dy) > 1e6)
        return std::nullopt;
    return QPoint(int(dx), int(dy));
}

// The one opaque colour of every pixel of \a area, if it has one.
std::optional<QRgb> Uniform(const QImage& image, const QRect& area)
{
    const QRgb first = image.pixel(area.topLeft());
    if (qAlpha(first) != 0xFF)
        return std::nullopt;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y)) + area.left();
        bool same = true;
        for (int x = 0; x < area.width(); ++x)
            same &= row[x] == first;
        if (!same)
            return std::nullopt;
    }
    return first;
}

} // namespace

void HeadPictureCache::Draw(CDibDC& dc, const CRect& rect, COLORREF line)
{
    const QPainter* painter = dc.GetPainter();
    const std::optional<QPoint> shift = painter && dc.HasPixels() ? PlainShift(*painter) : std::nullopt;
    if (!shift) {
        DrawHeadPicture(dc, rect, line);
        return;
    }
    const CRect extent = HeadPictureExtent(rect);
    const QImage& image = dc.GetImage();
    const QRect area = QRect(extent.left, extent.top, extent.Width(), extent.Height())
                           .translated(*shift)
                           .intersected(image.rect());
    const std::optional<QRgb> background = area.isEmpty() ? std::nullopt : Uniform(image, area);
    if (!background) {
        DrawHeadPicture(dc, rect, line);
        return;
    }
    for (const Entry& e : m_Entries)
        if (e.rect == rect && e.shift == *shift && e.line == line && e.background == *background && e.area == area) {
            // An opaque picture at whole pixels is copied as it is.
            const QPoint at = area.topLeft() - *shift;
            dc.DrawImage(at.x(), at.y(), e.pixels);
            ++m_nHits;
            return;
        }
    DrawHeadPicture(dc, rect, line);
    if (m_Entries.size() == kMaxEntries)
        m_Entries.erase(m_Entries.begin());
    m_Entries.push_back({rect, *shift, line, *background, area, image.copy(area)});
}
