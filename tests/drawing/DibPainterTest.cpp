/*
 * Checks what CDibDC draws against plain QPainter pictures, against its own TextOut and against
 * what a widget shows. DrawScene and ReferenceScene describe one picture in two ways and must be
 * changed together, since the first two tests compare them pixel for pixel. One draws on a surface
 * with pixels and the switch at 0, the other through an external painter. The remaining tests
 * cover blended text and the copy of a surface to a widget, where each pixel must arrive opaque
 * and unchanged.
 */
#include "tests/drawing/DrawingTestUtil.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

namespace {

constexpr int kW = 48, kH = 32;

// One scene of every surface operation that has a painter equivalent.
void DrawScene(CDibDC& dc)
{
    dc.SetViewportOrg(2, 1);
    dc.FillSolidRect(1, 1, 10, 5, RGB(200, 0, 0));
    dc.FillAlpha(5, 5, 10, 10, RGB(0, 0, 200), 128);
    dc.DrawVLine(20, 2, 20, RGB(0, 128, 0));
    dc.DrawHLine(2, 30, 25, RGB(0, 0, 0));
    float values[] = {5.5f, 10.2f, 3.7f, 20.1f, 15.0f};
    dc.DrawSamplesAA(values, 5, 3.3, 0.8, RGB(10, 20, 30));
    dc.TextOutBlend(24, 8, QStringLiteral("Ab"), nullptr);
}

// The same scene drawn with plain QPainter calls.
QImage ReferenceScene()
{
    QImage image(kW, kH, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.translate(2, 1);
    p.fillRect(QRect(1, 1, 10, 5), QColor(200, 0, 0));
    // Opaque, although the scene passes alpha 128: the painter picture is expected to ignore the
    // alpha. Blue comes after red because the two overlap in row 5, columns 5 to 10.
    p.fillRect(QRect(5, 5, 10, 10), QColor(0, 0, 200));
    p.fillRect(QRect(20, 2, 1, 18), QColor(0, 128, 0));
    p.fillRect(QRect(2, 25, 28, 1), QColor(0, 0, 0));
    QPen pen(QColor(10, 20, 30), 0);
    // A flat cap leaves out the polyline's end point; QPen's default square cap would cover it.
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    // Sample i lies at x = 3.3 + 0.8 * i, and both coordinates lose their fraction: the third, at
    // 4.9 with value 3.7, becomes (4, 3).
    const QPoint points[] = {{3, 5}, {4, 10}, {4, 3}, {5, 20}, {6, 15}};
    p.drawPolyline(points, 5);
    const QFontMetrics metrics(QFont(), &image);
    const QString text = QStringLiteral("Ab");
    // Text is opaque here, so its cell is cleared first. A cell 18 or more pixels high would also
    // wipe part of the line at y 25.
    p.fillRect(QRect(24, 8, metrics.horizontalAdvance(text), metrics.height()), Qt::white);
    p.setPen(Qt::black);
    p.drawText(QPoint(24, 8 + metrics.ascent()), text);
    return image;
}

// The size is checked first so that no pixel is read outside the other image. A failed ASSERT
// leaves only this function, and the calling test would go on, so call it last.
void ExpectSameImage(const QImage& a, const QImage& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            ASSERT_EQ(Px(a, x, y), Px(b, x, y)) << x << "," << y;
}

// The bounding box of the pixels that differ from white.
QRect InkBox(const CDibDC& dc)
{
    QRect box;
    for (int y = 0; y < dc.GetHeight(); ++y) {
        for (int x = 0; x < dc.GetWidth(); ++x) {
            // Only the colour counts: the top byte is masked off, as a surface can hold other
            // values than FF there.
            if ((Px(dc, x, y) & 0xFFFFFFu) != 0xFFFFFFu)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

TEST(DibPainter, SwitchZeroGivesThePlainPainterPicture)
{
    SmoothLinesScope scope(0);
    CDibDC dc;
    MakeSurface(dc, kW, kH);
    DrawScene(dc);
    ExpectSameImage(dc.GetImage(), ReferenceScene());
}

TEST(DibPainter, DeviceModeDrawsThroughTheExternalPainter)
{
    SmoothLinesScope scope(2);
    QImage image(kW, kH, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // This block ends the painter before the image is compared.
        QPainter painter(&image);
        CDibDC dc(&painter);
        EXPECT_FALSE(dc.HasPixels());
        dc.EnsureSize(kW, kH);
        EXPECT_EQ(dc.GetWidth(), kW + 4);
        DrawScene(dc);
        // The first colour is the one filled in: black lands on pixel (2, 1), which the scene left
        // white.
        dc.ReplacePixel(0, 0, 1, 1, RGB(0, 0, 0), RGB(1, 1, 1)); // no pixels: fills
        dc.SetAlpha(0, 0, kW, kH, 0);                            // no pixels: nothing
        dc.ReplaceColor(CRect(0, 0, kW, kH), RGB(255, 255, 255), RGB(0, 0, 0)); // nothing
        EXPECT_FALSE(dc.LoadPicture(QStringLiteral("missing.bmp")));
    }
    QImage expected = ReferenceScene();
    expected.setPixel(2, 1, 0xFF000000u); // the scene left the origin at (2, 1)
    ExpectSameImage(image, expected);
}

TEST(DibPainter, TextOutBlendDarkensOnlyTheGlyphs)
{
    CDibDC dc;
    MakeSurface(dc, 80, 30, RGB(200, 100, 50));
    dc.TextOutBlend(4, 4, QStringLiteral("HH"), nullptr);
    const CSize extent = dc.GetTextExtent(QStringLiteral("HH"));
    bool black = false;
    for (int y = 0; y < dc.GetHeight(); ++y) {
        for (int x = 0; x < dc.GetWidth(); ++x) {
            const DWORD p = Px(dc, x, y);
            black = black || p == 0xFF000000u;
            ASSERT_EQ(p >> 24, 0xFFu);
            // On the right, column 4 + extent.cx is still allowed to change, one past the cell;
            // the other sides have no such slack.
            if (x < 4 || y < 4 || x > 4 + extent.cx || y >= 4 + extent.cy) {
                ASSERT_EQ(p, 0xFFC86432u) << x << "," << y;
            }
        }
    }
    EXPECT_TRUE(black); // black text on a coloured background is black at its cores
}

TEST(DibPainter, TextOutBlendOnWhiteLooksLikeTextOut)
{
    CDibDC blended, painted;
    MakeSurface(blended, 80, 30);
    MakeSurface(painted, 80, 30);
    for (CDibDC* dc : {&blended, &painted}) {
        dc->SetTextColor(RGB(0, 0, 160));
        dc->SetBkMode(TRANSPARENT);
    }
    blended.TextOutBlend(5, 5, QStringLiteral("Eeg 7"), nullptr);
    painted.TextOut(5, 5, QStringLiteral("Eeg 7"));
    int differing = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x)
            for (int shift = 0; shift < 24; shift += 8)
                differing += std::abs(int((Px(blended, x, y) >> shift) & 0xFF) -
                                      int((Px(painted, x, y) >> shift) & 0xFF)) > 2;
    EXPECT_EQ(differing, 0);
    // Two blank pictures would also agree, so make sure that text was drawn at all.
    EXPECT_FALSE(InkBox(blended).isEmpty());
}

TEST(DibPainter, TextOutBlendFollowsAlignmentAndClip)
{
    const QString text = QStringLiteral("Wide");
    CDibDC dc;
    MakeSurface(dc, 120, 30);
    dc.SetTextAlign(TA_CENTER);
    const CRect away(0, 0, 20, 30);
    dc.TextOutBlend(60, 5, text, &away); // the text lies right of the clip
    EXPECT_TRUE(InkBox(dc).isEmpty());

    dc.TextOutBlend(60, 5, text, nullptr);
    const QRect centred = InkBox(dc);
    // The cell is centred on 60, not the ink; the blank space beside the glyphs may shift the ink
    // a little.
    EXPECT_LE(std::abs(centred.center().x() - 60), 3);

    CDibDC right;
    MakeSurface(right, 120, 30);
    right.SetTextAlign(TA_RIGHT);
    right.TextOutBlend(100, 5, text, nullptr);
    EXPECT_LE(InkBox(right).right(), 100);
    EXPECT_GE(InkBox(right).right(), 95);

    // A clip through the middle keeps only its part.
    CDibDC clipped;
    MakeSurface(clipped, 120, 30);
    const CRect half(0, 0, 40, 30);
    clipped.TextOutBlend(30, 5, text, &half);
    EXPECT_LT(InkBox(clipped).right(), 40);
    // The clip's right edge is exclusive, so 39 is the last column allowed. Ink from 36 on shows
    // that the text was cut there, not dropped whole.
    EXPECT_GE(InkBox(clipped).right(), 36);
}

namespace {

// A widget showing a surface the way views do: one blit in its paint event.
class SurfaceWidget : public QWidget
{
public:
    explicit SurfaceWidget(const CDibDC& surface) : m_surface(surface)
    {
        // Qt then does not clear the background before paintEvent, so the blit has to cover the
        // whole widget.
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(surface.GetWidth(), surface.GetHeight());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        CDC dc(&painter);
        m_surface.CopyTo(&dc, 0, 0, width(), height(), 0, 0);
    }

private:
    // Held by reference: the surface must outlive the widget.
    const CDibDC& m_surface;
};

} // namespace

TEST(DibPainter, ShownPixelsAreOpaqueAndExact)
{
    CDibDC dc;
    MakeSurface(dc, 40, 20);
    static_cast<CDC&>(dc).FillSolidRect(0, 0, 10, 10, RGB(10, 200, 30)); // painter
    dc.FillSolidRect(10, 0, 10, 10, RGB(0, 0, 255));                    // ink
    dc.FillAlpha(20, 0, 10, 10, RGB(255, 0, 0), 255);                    // store
    dc.FillAlpha(30, 0, 9, 10, RGB(0, 0, 0), 100);                       // blend
    float values[] = {12.5f, 16.2f, 13.0f, 18.7f};
    dc.DrawSamplesAA(values, 4, 2.0, 1.0, RGB(0, 0, 0));
    dc.TextOutBlend(22, 9, QStringLiteral("x"), nullptr);
    // Marks set for a filter and cleared again before showing.
    dc.SetAlpha(0, 0, 40, 20, 80);
    // The comparison below includes the top byte, so marks left at 80 would fail it.
    dc.SetAlpha(0, 0, 40, 20, 0xFF);

    SurfaceWidget widget(dc);
    const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shown.size(), QSize(40, 20));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(shown.pixel(x, y), Px(dc, x, y)) << x << "," << y;
            ASSERT_EQ(qAlpha(shown.pixel(x, y)), 0xFF);
        }
    }
    EXPECT_EQ(shown.pixel(25, 5), 0xFFFF0000u);
    // The surface's own fill turned pure blue into 0x3434FF, while FillAlpha at 255 stored its red
    // exactly.
    EXPECT_EQ(shown.pixel(15, 5), 0xFF3434FFu);
}
