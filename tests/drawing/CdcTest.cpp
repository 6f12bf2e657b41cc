/*
 * Checks pixel by pixel how CDC places lines, rectangles, clips and text when it draws through a
 * QPainter. A test draws on a small white Canvas, then reads single pixels or the bounding box of
 * all that is not white. Expected boxes are worked out from the coordinates passed in or, for
 * text, from the font's metrics. Where a test changes the painter's clip or scale, it attaches the
 * painter again before drawing.
 */
#include "core/drawing/CDC.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {

// A white picture with a context drawing on it.
struct Canvas {
    // The order of these members matters: they are destroyed from last to first, so the painter
    // ends before the image it paints on goes away.
    QImage image{40, 30, QImage::Format_RGB32};
    QPainter painter;
    CDC dc;
    Canvas()
    {
        image.fill(Qt::white);
        painter.begin(&image);
        dc.Attach(&painter);
    }
    QRgb At(int x, int y) const { return image.pixel(x, y); }
    QRect InkBox() const
    {
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // A pixel of an RGB32 image reads back with alpha FF, so untouched white is
                // 0xFFFFFFFF. With no ink the box stays empty.
                if (image.pixel(x, y) != 0xFFFFFFFFu)
                    box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    }
};

} // namespace

TEST(Cdc, LinesLeaveOutTheirLastPoint)
{
    Canvas c;
    c.dc.SelectObject(CPen(PS_SOLID, 1, RGB(255, 0, 0)));
    c.dc.MoveTo(2, 2);
    c.dc.LineTo(6, 2);
    EXPECT_EQ(c.At(2, 2), 0xFFFF0000u);
    EXPECT_EQ(c.At(5, 2), 0xFFFF0000u);
    EXPECT_EQ(c.At(6, 2), 0xFFFFFFFFu);
    const CPoint points[] = {{10, 10}, {10, 14}, {13, 14}};
    c.dc.Polyline(points, 3);
    EXPECT_EQ(c.At(10, 13), 0xFFFF0000u);
    EXPECT_EQ(c.At(12, 14), 0xFFFF0000u);
    EXPECT_EQ(c.At(13, 14), 0xFFFFFFFFu);
}

TEST(Cdc, RectanglesAndThreeDimensionalEdges)
{
    Canvas c;
    c.dc.SelectObject(CPen(PS_NULL, 0, 0));
    c.dc.SelectObject(CBrush(RGB(0, 0, 255)));
    c.dc.Rectangle(0, 0, 10, 10); // the null pen fills one pixel less
    EXPECT_EQ(c.At(8, 8), 0xFF0000FFu);
    EXPECT_EQ(c.At(9, 5), 0xFFFFFFFFu);
    EXPECT_EQ(c.At(5, 9), 0xFFFFFFFFu);

    c.dc.SelectObject(CPen(PS_SOLID, 1, RGB(0, 0, 0)));
    c.dc.Rectangle(CRect(12, 0, 20, 6));
    EXPECT_EQ(c.At(12, 0), 0xFF000000u);
    EXPECT_EQ(c.At(19, 5), 0xFF000000u);
    EXPECT_EQ(c.At(15, 3), 0xFF0000FFu);
    EXPECT_EQ(c.At(20, 3), 0xFFFFFFFFu);

    c.dc.Draw3dRect(CRect(22, 10, 30, 18), RGB(255, 0, 0), RGB(0, 255, 0));
    EXPECT_EQ(c.At(22, 10), 0xFFFF0000u);
    EXPECT_EQ(c.At(28, 10), 0xFFFF0000u);
    EXPECT_EQ(c.At(29, 10), 0xFF00FF00u); // top-right corner: the lower edge colour
    EXPECT_EQ(c.At(22, 16), 0xFFFF0000u);
    EXPECT_EQ(c.At(22, 17), 0xFF00FF00u); // bottom-left corner likewise
    EXPECT_EQ(c.At(25, 14), 0xFFFFFFFFu);
}

TEST(Cdc, ClipStaysInDeviceCoordinatesAndKeepsTheDevicesOwnClip)
{
    Canvas c;
    c.painter.setClipRect(QRect(0, 0, 30, 30)); // a window's update region
    c.dc.Attach(&c.painter);
    c.dc.SetViewportOrg(5, 5);
    const CRect clip(0, 0, 10, 10);
    c.dc.SetClipRect(&clip);
    // The clip was set under origin (5, 5) and so covers device (5, 5) to (15, 15). Moving the
    // origin back must not shift it.
    c.dc.SetViewportOrg(0, 0);
    c.dc.FillSolidRect(0, 0, 40, 30, RGB(0, 0, 0));
    EXPECT_EQ(c.InkBox(), QRect(5, 5, 10, 10));

    // A null clip lifts only the context's own; the painter's update region still cuts the 40 wide
    // fill at column 30.
    c.dc.SetClipRect(nullptr);
    c.dc.FillSolidRect(0, 0, 40, 30, RGB(0, 0, 0));
    EXPECT_EQ(c.InkBox(), QRect(0, 0, 30, 30));
}

TEST(Cdc, TextAlignmentPlacesTheCell)
{
    QFont face(QStringLiteral("DejaVu Sans"));
    face.setPixelSize(20);
    const CFont font(face);

    const QString text = QStringLiteral("Hx");
    const auto inkOf = [&](UINT align, int x, int y) {
        Canvas c;
        c.dc.SelectObject(font);
        c.dc.SetBkMode(TRANSPARENT);
        c.dc.SetTextAlign(align);
        c.dc.TextOut(x, y, text);
        return c.InkBox();
    };
    const QFontMetrics metrics(font.GetQFont());
    const CSize extent = [&] {
        Canvas c;
        c.dc.SelectObject(font);
        return c.dc.GetTextExtent(text);
    }();
    EXPECT_EQ(extent.cy, metrics.height());
    EXPECT_EQ(extent.cx, metrics.horizontalAdvance(text));

    const QRect top = inkOf(TA_LEFT | TA_TOP, 2, 2);
    const QRect baseline = inkOf(TA_LEFT | TA_BASELINE, 2, 2 + metrics.ascent());
    // The three calls name one cell by its top left corner, its baseline and its bottom right
    // corner, so the ink must match exactly.
    const QRect bottom = inkOf(TA_RIGHT | TA_BOTTOM, 2 + extent.cx, 2 + extent.cy);
    EXPECT_FALSE(top.isEmpty());
    EXPECT_EQ(baseline, top);
    EXPECT_EQ(bottom, top);
    EXPECT_LE(top.bottom(), 2 + metrics.ascent());
    EXPECT_GE(top.left(), 2);
    EXPECT_EQ(inkOf(TA_CENTER | TA_TOP, 2 + extent.cx / 2, 2), top);

    // Opaque mode fills the whole cell with the background colour.
    Canvas opaque;
    opaque.dc.SelectObject(font);
    opaque.dc.SetBkColor(RGB(0, 0, 255));
    // No SetBkMode call comes before this, so the test also relies on opaque being the mode of a
    // fresh context.
    opaque.dc.TextOut(3, 4, text);
    EXPECT_EQ(opaque.InkBox(), QRect(3, 4, extent.cx, extent.cy));
}

TEST(Cdc, OriginAndClipUseTheUnitsOfAScaledDevice)
{
    // A printer-like painter drawing at twice the scale.
    Canvas c;
    c.painter.scale(2.0, 2.0);
    c.dc.Attach(&c.painter);
    c.dc.SetViewportOrg(3, 2);
    const CRect clip(0, 0, 5, 5); // device (3, 2) .. (8, 7), pixels (6, 4) .. (16, 14)
    c.dc.SetClipRect(&clip);
    // The fill overshoots the clip on every side, so the ink box measures the clip alone.
    c.dc.FillSolidRect(-10, -10, 100, 100, RGB(0, 0, 0));
    EXPECT_EQ(c.InkBox(), QRect(6, 4, 10, 10));
}
