#include "tests/drawing/DrawingTestUtil.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Darkening of row y, columns x0 .. x0 + count - 1.
std::vector<int> RowDarkening(const CDibDC& dc, int y, int x0, int count)
{
    std::vector<int> out;
    for (int x = x0; x < x0 + count; ++x)
        out.push_back(Darkening(dc, x, y));
    return out;
}

int TotalDarkening(const CDibDC& dc)
{
    int sum = 0;
    for (int y = 0; y < dc.GetHeight(); ++y) {
        for (int x = 0; x < dc.GetWidth(); ++x)
            sum += Darkening(dc, x, y);
    }
    return sum;
}

} // namespace

TEST(TraceRaster, PointsSplitBetweenTwoColumnsByTheirFraction)
{
    // One flat segment plots its first point only: black ink T[k] = floor(k * 255 / 256).
    const struct {
        double x0;
        int left, right;
    } cases[] = {
        {10.0, 254, 0},   // (1, 0)
        {10.5, 126, 126}, // (0.5, 0.5)
        {10.25, 190, 62}, // 0.75 / 0.25
    };
    for (const auto& c : cases) {
        CDibDC dc;
        MakeSurface(dc, 32, 16);
        float values[] = {5.0f, 5.0f};
        dc.DrawSamplesAA(values, 2, c.x0, 0.5, RGB(0, 0, 0));
        EXPECT_EQ(RowDarkening(dc, 5, 9, 4), (std::vector<int>{0, c.left, c.right, 0})) << c.x0;
        EXPECT_EQ(TotalDarkening(dc), c.left + c.right) << c.x0;
    }
}

TEST(TraceRaster, FlatRunWalksTheWeightsAcrossColumns)
{
    // Grey 192 has ink floor(k * 63 / 256): 62 at 1, 31 at 0.5. Weights from
    // x = 10 at step 0.5: (1, 0) and (0.5, 0.5) and (0, 1) at 10/11, then
    // (0.5, 0.5) at 11/12.
    CDibDC dc;
    MakeSurface(dc, 32, 16);
    float values[] = {5.0f, 5.0f, 5.0f, 5.0f, 5.0f};
    dc.DrawSamplesAA(values, 5, 10.0, 0.5, RGB(192, 192, 192));
    EXPECT_EQ(RowDarkening(dc, 5, 9, 5), (std::vector<int>{0, 62 + 31, 31 + 62 + 31, 31, 0}));
}

TEST(TraceRaster, SteepSegmentPlotsOnePairPerCrossedRow)
{
    // 10.5 down to 15.5 in one step: rows 11 .. 16, half fractions at both
    // ends, the x position advancing 0.1, then 0.2 per inner row, then 0.1.
    CDibDC dc;
    MakeSurface(dc, 32, 24);
    float values[] = {10.5f, 15.5f};
    dc.DrawSamplesAA(values, 2, 10.0, 1.0, RGB(0, 0, 0));
    const int left[] = {0, 126, 228, 177, 126, 75, 11, 0};
    const int right[] = {0, 0, 24, 75, 126, 177, 113, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Darkening(dc, 10, 10 + i), left[i]) << "row " << 10 + i;
        EXPECT_EQ(Darkening(dc, 11, 10 + i), right[i]) << "row " << 10 + i;
    }
    EXPECT_EQ(TotalDarkening(dc), 743 + 515);

    // The same segment upward covers the same rows.
    CDibDC up;
    MakeSurface(up, 32, 24);
    float reversed[] = {15.5f, 10.5f};
    up.DrawSamplesAA(reversed, 2, 10.0, 1.0, RGB(0, 0, 0));
    for (int row : {11, 16})
        EXPECT_GT(Darkening(up, 10, row) + Darkening(up, 11, row), 0) << row;
    EXPECT_EQ(Darkening(up, 10, 10) + Darkening(up, 10, 17), 0);
}

TEST(TraceRaster, ShallowSegmentsSpreadOverNeighbourRowsAfterTheFirst)
{
    // Within one row the intensity is the segment's length; from the second
    // such segment on, its share moves to the row nearer its mid height.
    CDibDC dc;
    MakeSurface(dc, 32, 16);
    float values[] = {5.1f, 5.2f, 5.3f};
    dc.DrawSamplesAA(values, 3, 4.0, 1.0, RGB(0, 0, 0));
    // Segment 1: L[1] = hypot(1, 1/16) > 1, clamped to full ink at (4, 6).
    EXPECT_EQ(Darkening(dc, 4, 6), 254);
    // Segment 2 (split): mid 5.25, phi 0.25: rows 6 and 5 get 0.75 and 0.25
    // of L[1], all on column 5, as the weights after a whole step are (0, 1).
    EXPECT_EQ(Darkening(dc, 5, 6), 190);
    EXPECT_EQ(Darkening(dc, 5, 5), 62);
    EXPECT_EQ(Darkening(dc, 4, 5), 0);
}

TEST(TraceRaster, ValuesAreClampedInPlace)
{
    CDibDC dc;
    MakeSurface(dc, 64, 32);
    dc.SetViewportOrg(0, 3);
    float values[] = {-100.0f, 1000.0f, 5.0f, 27.5f};
    dc.DrawSamplesAA(values, 4, 1.0, 0.5, RGB(0, 0, 0));
    // Rows from -origin to height - origin - 4.
    EXPECT_EQ(values[0], -3.0f);
    EXPECT_EQ(values[1], 25.0f);
    EXPECT_EQ(values[2], 5.0f);
    EXPECT_EQ(values[3], 25.0f);
}

TEST(TraceRaster, PointsOutsideTheSurfaceAreSkipped)
{
    // Grey 192: full ink 62, half ink 31.
    CDibDC dc;
    MakeSurface(dc, 20, 16);
    std::vector<float> values(100, 8.0f);
    dc.DrawSamplesAA(values.data(), 100, -10.0, 0.5, RGB(192, 192, 192));
    // Points from x = 0 up to 18.5 (the last one before column 19 only
    // ends a segment): 37 plots of 62 each.
    EXPECT_EQ(Darkening(dc, 0, 8), 62 + 31);
    EXPECT_EQ(Darkening(dc, 18, 8), 31 + 62);
    EXPECT_EQ(Darkening(dc, 19, 8), 0);
    EXPECT_EQ(TotalDarkening(dc), 37 * 62);
}

TEST(TraceRaster, PainterDrawsWideStepsAndTheSwitchBelowTwo)
{
    const auto painterPicture = [](double step) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        QPen pen(QColor(0, 0, 200), 0);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        QPoint points[4];
        const float values[] = {5.7f, 20.2f, 12.0f, 3.9f};
        for (int j = 0; j < 4; ++j)
            points[j] = QPoint(int(2.5 + j * step), int(values[j]));
        p.drawPolyline(points, 4);
        return image;
    };
    const struct {
        int smooth;
        double step;
    } cases[] = {{2, 1.5}, {1, 1.0}, {0, 0.5}};
    for (const auto& c : cases) {
        SmoothLinesScope scope(c.smooth);
        CDibDC dc;
        MakeSurface(dc, 40, 30);
        float values[] = {5.7f, 20.2f, 12.0f, 3.9f};
        dc.DrawSamplesAA(values, 4, 2.5, c.step, RGB(0, 0, 200));
        EXPECT_EQ(values[1], 20.2f); // the painter path clamps nothing
        EXPECT_EQ(dc.GetImage(), painterPicture(c.step)) << c.smooth << " " << c.step;
    }
}

TEST(TraceRaster, BadStepsAndValuesDrawNothingOrBreakTheLine)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int smooth : {0, 2}) {
        SmoothLinesScope scope(smooth);
        for (const auto& [x0, step] : {std::pair{1.0, 0.0}, {1.0, -0.5}, {nan, 0.5}, {1.0, nan},
                                      {inf, 0.5}, {1.0, inf}, {-1e300, 0.5}, {1e300, 0.5}}) {
            CDibDC dc;
            MakeSurface(dc, 20, 16);
            float values[] = {3.0f, 9.0f, 4.0f};
            dc.DrawSamplesAA(values, 3, x0, step, RGB(0, 0, 0));
            EXPECT_EQ(TotalDarkening(dc), 0) << x0 << " " << step;
        }
        // A gap of non-finite samples: both runs drawn, nothing between them.
        CDibDC dc;
        MakeSurface(dc, 40, 16);
        const float gap = std::numeric_limits<float>::quiet_NaN();
        float values[] = {5.0f, 5.0f, 5.0f, gap, float(inf), gap, 9.0f, 9.0f, 9.0f};
        dc.DrawSamplesAA(values, 9, 2.0, smooth ? 1.0 : 2.0, RGB(0, 0, 0));
        EXPECT_GT(Darkening(dc, 2, 5), 0) << smooth;
        EXPECT_GT(Darkening(dc, smooth ? 8 : 14, 9), 0) << smooth;
        for (int x = 0; x < 40; ++x)
            EXPECT_EQ(Darkening(dc, x, 7), 0) << smooth << " column " << x;
        // Huge finite values are drawn without overflow.
        float huge[] = {1e30f, -1e30f, 3.0f, 1e30f};
        dc.DrawSamplesAA(huge, 4, 2.0, 1.0, RGB(0, 0, 0));
    }
}

TEST(TraceRaster, OnePixelLines)
{
    CDibDC dc;
    MakeSurface(dc, 20, 16);
    dc.DrawVLine(3, 5, 5, RGB(0, 0, 0));
    EXPECT_EQ(TotalDarkening(dc), 0);
    dc.DrawVLine(3, 5, 6, RGB(0, 0, 0));
    EXPECT_EQ(TotalDarkening(dc), 203);
    EXPECT_EQ(Darkening(dc, 3, 5), 203);

    // Clipped to the surface minus its last column and row.
    CDibDC edges;
    MakeSurface(edges, 20, 16);
    edges.DrawVLine(19, 0, 16, RGB(0, 0, 0));
    edges.DrawVLine(18, -5, 100, RGB(0, 0, 0));
    edges.DrawHLine(-5, 100, 15, RGB(0, 0, 0));
    edges.DrawHLine(-5, 100, 0, RGB(0, 0, 0));
    EXPECT_EQ(Darkening(edges, 18, 0), 203);  // the horizontal lines stop at column 17
    EXPECT_EQ(Darkening(edges, 17, 0), 203);
    EXPECT_EQ(Darkening(edges, 18, 14), 203); // the vertical line stops at row 14
    EXPECT_EQ(Darkening(edges, 18, 15), 0);
    EXPECT_EQ(Darkening(edges, 17, 15), 203); // a horizontal line may use the last row
    EXPECT_EQ(TotalDarkening(edges), (15 + 2 * 18) * 203);

    // A clip rectangle limits both.
    CDibDC clipped;
    MakeSurface(clipped, 20, 16);
    const CRect clip(5, 5, 10, 10);
    clipped.SetClipRect(&clip);
    clipped.DrawVLine(7, 0, 16, RGB(0, 0, 0));
    clipped.DrawVLine(9, 0, 16, RGB(0, 0, 0)); // right - 1: outside
    clipped.DrawHLine(0, 20, 4, RGB(0, 0, 0));
    EXPECT_EQ(TotalDarkening(clipped), 4 * 203);
    EXPECT_EQ(Darkening(clipped, 7, 5), 203);
    EXPECT_EQ(Darkening(clipped, 7, 9), 0);
}

TEST(TraceRaster, SubpixelLinesShareTheColourByCoverage)
{
    CDibDC dc;
    MakeSurface(dc, 20, 16);
    // x = 4.25: column 4 gets 0.75 of black's depth, column 5 0.25.
    dc.DrawVLineAA(4.25, 2, 4, RGB(0, 0, 0));
    // 255 - 0.75 * 255 = 63.75 -> 63; its ink (4 * 192 / 5) * 255 / 256 = 152.
    EXPECT_EQ(Darkening(dc, 4, 2), 152);
    // 255 - 0.25 * 255 = 191.25 -> 191; ink (4 * 64 / 5) * 255 / 256 = 50.
    EXPECT_EQ(Darkening(dc, 5, 2), 50);
    // Horizontal: 255 - trunc(w * 255): 0.75 -> 64 (ink 151), 0.25 -> 192 (ink 49).
    dc.DrawHLineAA(10, 12, 6.25, RGB(0, 0, 0));
    EXPECT_EQ(Darkening(dc, 10, 6), 151);
    EXPECT_EQ(Darkening(dc, 10, 7), 49);
    const int before = TotalDarkening(dc);
    dc.DrawVLineAA(std::numeric_limits<double>::quiet_NaN(), 0, 10, RGB(0, 0, 0));
    dc.DrawHLineAA(0, 10, 1e300, RGB(0, 0, 0));
    EXPECT_EQ(TotalDarkening(dc), before);
}

namespace {

// A sine of 2.5 periods on a 64 x 32 surface, four points per pixel.
void DrawSine(CDibDC& dc, COLORREF colour = RGB(0, 0, 0))
{
    MakeSurface(dc, 64, 32);
    std::vector<float> values(240);
    for (size_t j = 0; j < values.size(); ++j)
        values[j] = float(16.5 + 11.0 * std::sin(2.0 * M_PI * double(j) / 96.0));
    dc.DrawSamplesAA(values.data(), int(values.size()), 1.5, 0.25, colour);
}

} // namespace

TEST(TraceRaster, SineMatchesItsGoldenImage)
{
    CDibDC dc;
    DrawSine(dc);
    // Darkened pixels as "x,y:darkening" in row order, taken from a
    // reviewed run.
    const char* golden =
        "18,6:90 19,6:234 20,6:193 21,6:25 42,6:90 43,6:234 44,6:193 45,6:25 17,7:73 "
        "18,7:196 19,7:12 20,7:51 21,7:223 22,7:18 41,7:73 42,7:196 43,7:12 44,7:51 45,7:223 "
        "46,7:18 16,8:6 17,8:228 18,8:21 21,8:91 22,8:192 40,8:6 41,8:228 42,8:21 45,8:91 "
        "46,8:192 16,9:119 17,9:130 22,9:179 23,9:71 40,9:119 41,9:130 46,9:179 47,9:71 "
        "15,10:3 16,10:231 17,10:14 22,10:56 23,10:192 39,10:3 40,10:231 41,10:14 46,10:56 "
        "47,10:192 15,11:99 16,11:149 23,11:204 24,11:44 39,11:99 40,11:149 47,11:204 "
        "48,11:44 15,12:208 16,12:50 23,12:106 24,12:152 39,12:208 40,12:50 47,12:106 "
        "48,12:152 14,13:42 15,13:205 23,13:7 24,13:239 25,13:1 38,13:42 39,13:205 47,13:7 "
        "48,13:239 49,13:1 14,14:136 15,14:114 24,14:164 25,14:85 38,14:136 39,14:114 "
        "48,14:164 49,14:85 14,15:226 15,15:23 24,15:72 25,15:177 38,15:226 39,15:23 "
        "48,15:72 49,15:177 13,16:62 14,16:189 25,16:240 26,16:12 37,16:62 38,16:189 "
        "49,16:240 50,16:12 1,17:62 2,17:62 13,17:146 14,17:102 25,17:146 26,17:102 "
        "37,17:146 38,17:102 49,17:146 50,17:102 1,18:62 2,18:189 13,18:240 14,18:12 "
        "25,18:62 26,18:189 37,18:240 38,18:12 49,18:62 50,18:189 61,18:200 2,19:226 3,19:23 "
        "12,19:72 13,19:177 26,19:226 27,19:23 36,19:72 37,19:177 50,19:226 51,19:23 "
        "60,19:72 61,19:177 2,20:136 3,20:114 12,20:164 13,20:85 26,20:136 27,20:114 "
        "36,20:164 37,20:85 50,20:136 51,20:114 60,20:164 61,20:85 2,21:42 3,21:205 11,21:7 "
        "12,21:239 13,21:1 26,21:42 27,21:205 35,21:7 36,21:239 37,21:1 50,21:42 51,21:205 "
        "59,21:7 60,21:239 61,21:1 3,22:201 4,22:48 11,22:101 12,22:147 27,22:201 28,22:48 "
        "35,22:101 36,22:147 51,22:201 52,22:48 59,22:101 60,22:147 3,23:100 4,23:150 "
        "11,23:205 12,23:45 27,23:100 28,23:150 35,23:205 36,23:45 51,23:100 52,23:150 "
        "59,23:205 60,23:45 3,24:3 4,24:231 5,24:14 10,24:56 11,24:192 27,24:3 28,24:231 "
        "29,24:14 34,24:56 35,24:192 51,24:3 52,24:231 53,24:14 58,24:56 59,24:192 4,25:119 "
        "5,25:130 10,25:179 11,25:71 28,25:119 29,25:130 34,25:179 35,25:71 52,25:119 "
        "53,25:130 58,25:179 59,25:71 4,26:6 5,26:228 6,26:21 9,26:91 10,26:192 28,26:6 "
        "29,26:228 30,26:21 33,26:91 34,26:192 52,26:6 53,26:228 54,26:21 57,26:91 58,26:192 "
        "5,27:73 6,27:196 7,27:12 8,27:51 9,27:223 10,27:18 29,27:73 30,27:196 31,27:12 "
        "32,27:51 33,27:223 34,27:18 53,27:73 54,27:196 55,27:12 56,27:51 57,27:223 58,27:18 "
        "6,28:90 7,28:234 8,28:193 9,28:25 30,28:90 31,28:234 32,28:193 33,28:25 54,28:90 "
        "55,28:234 56,28:193 57,28:25";
    QStringList actual;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            if (Darkening(dc, x, y) > 0)
                actual << QStringLiteral("%1,%2:%3").arg(x).arg(y).arg(Darkening(dc, x, y));
        }
    }
    EXPECT_EQ(actual.join(u' ').toStdString(), golden);
}

TEST(TraceRaster, SurfacesOnTwoThreadsDrawTheSamePixels)
{
    // Each thread alternates colours, so a shared ink table would mix them.
    const auto draw = [](CDibDC& dc, bool reverse) {
        MakeSurface(dc, 200, 120);
        std::vector<float> values(700);
        for (int pass = 0; pass < 40; ++pass) {
            const int trace = reverse ? 39 - pass : pass;
            for (size_t j = 0; j < values.size(); ++j)
                values[j] = float(3 * trace + 10.0 * std::sin(double(j) * 0.05 + trace));
            const COLORREF colour = RGB(40 * (trace % 6), 30 * (trace % 7), 255 - 20 * (trace % 9));
            dc.DrawSamplesAA(values.data(), int(values.size()), 0.5, 0.28, colour);
        }
    };
    CDibDC reference, forward, backward;
    draw(reference, false);
    std::thread a([&] {
        for (int i = 0; i < 5; ++i)
            draw(forward, false);
    });
    std::thread b([&] {
        for (int i = 0; i < 5; ++i)
            draw(backward, true);
    });
    a.join();
    b.join();
    EXPECT_EQ(forward.GetImage(), reference.GetImage());
    CDibDC backwardReference;
    draw(backwardReference, true);
    EXPECT_EQ(backward.GetImage(), backwardReference.GetImage());
}
