// The head picture: its inside exactly in the key colour, so a painter can
// replace it, and its outline, nose and ears around it.

#include "core/drawing/CDibDC.h"
#include "display/HeadPicture.h"
#include "display/HeadPictureCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>

namespace {

constexpr QRgb kWhite = 0xFFFFFFu;

QRgb At(const CDibDC& dc, int x, int y)
{
    return dc.GetImage().pixel(x, y) & 0xFFFFFFu;
}

bool Dark(const CDibDC& dc, int x, int y)
{
    return qGray(dc.GetImage().pixel(x, y)) < 120;
}

bool DarkNear(const CDibDC& dc, int x, int y, int radius)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (Dark(dc, x + dx, y + dy))
                return true;
    return false;
}

} // namespace

TEST(HeadPicture, TheInsideIsTheKeyColourWithinTheOutline)
{
    CDibDC dc;
    dc.CreateSurface(240, 260);
    static_cast<CDC&>(dc).FillSolidRect(0, 0, 240, 260, RGB(255, 255, 255));
    // Drawn at an offset, with a viewport origin, as a window's client does.
    dc.SetViewportOrg(10, 20);
    DrawHeadPicture(dc, CRect(10, 10, 210, 230));
    const QRgb key = 0xC0C0C0u;
    // Picture (20, 30)-(220, 250): centre (120, 146.6), radii 84 x 99.
    EXPECT_EQ(At(dc, 120, 147), key);
    // Where Fpz, Oz, T3 and T4 sit (13 %, 93 %, 12 % and 88 %).
    EXPECT_EQ(At(dc, 120, 30 + 220 * 13 / 100), key);
    EXPECT_EQ(At(dc, 120, 30 + 220 * 93 / 100), key);
    EXPECT_EQ(At(dc, 20 + 200 * 12 / 100, 30 + 220 * 53 / 100), key);
    EXPECT_EQ(At(dc, 20 + 200 * 88 / 100, 30 + 220 * 53 / 100), key);
    // The outline at the top and the sides, the nose's tip, both ears.
    EXPECT_TRUE(DarkNear(dc, 120, 48, 1));
    EXPECT_TRUE(DarkNear(dc, 36, 147, 1));
    EXPECT_TRUE(DarkNear(dc, 204, 147, 1));
    EXPECT_TRUE(DarkNear(dc, 120, 34, 1));
    EXPECT_TRUE(DarkNear(dc, 26, 140, 1));
    EXPECT_TRUE(DarkNear(dc, 214, 140, 1));
    // Nothing outside the head, its ears and its nose.
    EXPECT_EQ(At(dc, 25, 35), kWhite);
    EXPECT_EQ(At(dc, 215, 245), kWhite);
    EXPECT_EQ(At(dc, 0, 0), kWhite);

    // The key pixels fill the outline. Outside it only a smoothed line pixel
    // may happen to have the key colour.
    int keys = 0, outside = 0;
    for (int y = 0; y < dc.GetHeight(); ++y)
        for (int x = 0; x < dc.GetWidth(); ++x) {
            if (At(dc, x, y) != key)
                continue;
            ++keys;
            const double ex = (x + 0.5 - 120) / 84.0, ey = (y + 0.5 - 146.6) / 99.0;
            outside += ex * ex + ey * ey > 1.0;
        }
    EXPECT_LT(outside, 8);
    const double area = std::numbers::pi * 84 * 99;
    EXPECT_GT(keys, area * 0.93);
}

namespace {

constexpr int kSurface = 320;

// Whether two surfaces hold the same 32-bit words.
::testing::AssertionResult SamePixels(const CDibDC& a, const CDibDC& b)
{
    for (int y = 0; y < kSurface; ++y)
        if (std::memcmp(a.GetImage().constScanLine(y), b.GetImage().constScanLine(y), kSurface * 4) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(HeadPicture, EveryPixelItChangesLiesInItsExtent)
{
    const CRect rects[] = {{0, 0, 8, 8},     {3, 4, 40, 31},     {10, 5, 290, 295},
                           {0, 0, 319, 319}, {-20, -10, 100, 90}, {50, 60, 51, 200}};
    const QRgb background = qRgb(10, 200, 30);
    for (const CRect& rect : rects) {
        CDibDC dc;
        dc.CreateSurface(kSurface, kSurface);
        static_cast<CDC&>(dc).FillSolidRect(0, 0, kSurface, kSurface, RGB(10, 200, 30));
        DrawHeadPicture(dc, rect);
        const CRect extent = HeadPictureExtent(rect);
        int changed = 0;
        for (int y = 0; y < kSurface; ++y)
            for (int x = 0; x < kSurface; ++x)
                if (dc.GetImage().pixel(x, y) != background) {
                    ++changed;
                    ASSERT_TRUE(x >= extent.left && x < extent.right && y >= extent.top && y < extent.bottom)
                        << "(" << x << ", " << y << ") of " << rect.left << "," << rect.top << "," << rect.right << ","
                        << rect.bottom;
                }
        EXPECT_GT(changed, 0);
    }
    EXPECT_TRUE(HeadPictureExtent(CRect(5, 5, 5, 40)).IsRectEmpty());
}

TEST(HeadPictureCache, GivesThePixelsOfTheHeadDrawnAfresh)
{
    // Each case draws three times with one cache, each time onto a new
    // surface prepared alike, beside the head drawn directly.
    struct Case {
        const char* name;
        CRect rect;
        COLORREF background, line;
        CPoint origin;
        bool stripe, clip; // a line across the background; a clip rectangle
        int hits;
    };
    const Case cases[] = {
        {"white", {10, 5, 290, 295}, RGB(255, 255, 255), RGB(0, 0, 0), {0, 0}, false, false, 2},
        {"coloured, grey line", {31, 17, 250, 233}, RGB(255, 255, 196), RGB(128, 128, 128), {0, 0}, false, false, 2},
        {"small", {100, 100, 113, 117}, RGB(0, 0, 64), RGB(255, 255, 255), {0, 0}, false, false, 2},
        {"shifted by the origin", {10, 10, 210, 230}, RGB(255, 255, 255), RGB(0, 0, 0), {10, 20}, false, false, 2},
        {"partly off the surface", {-40, 150, 200, 400}, RGB(255, 255, 255), RGB(0, 0, 0), {0, 0}, false, false, 2},
        {"background of two colours", {10, 5, 290, 295}, RGB(255, 255, 255), RGB(0, 0, 0), {0, 0}, true, false, 0},
        {"clipped", {10, 5, 290, 295}, RGB(255, 255, 255), RGB(0, 0, 0), {0, 0}, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadPictureCache cache;
        for (int round = 0; round < 3; ++round) {
            CDibDC cached, direct;
            for (CDibDC* dc : {&cached, &direct}) {
                dc->CreateSurface(kSurface, kSurface);
                static_cast<CDC&>(*dc).FillSolidRect(0, 0, kSurface, kSurface, c.background);
                if (c.stripe)
                    static_cast<CDC&>(*dc).FillSolidRect(0, 150, kSurface, 1, RGB(255, 0, 0));
                dc->SetViewportOrg(c.origin.x, c.origin.y);
                const CRect clip(0, 0, 200, 200);
                if (c.clip)
                    dc->SetClipRect(&clip);
            }
            cache.Draw(cached, c.rect, c.line);
            DrawHeadPicture(direct, c.rect, c.line);
            ASSERT_TRUE(SamePixels(cached, direct)) << "round " << round;
        }
        EXPECT_EQ(cache.GetHits(), c.hits);
    }
}

TEST(HeadPictureCache, AnotherRectangleLineOrBackgroundIsDrawnAfresh)
{
    HeadPictureCache cache;
    struct Step {
        CRect rect;
        COLORREF background, line;
        int hits; // after the step
    };
    const Step steps[] = {
        {{10, 5, 290, 295}, RGB(255, 255, 255), RGB(0, 0, 0), 0},
        {{10, 5, 290, 295}, RGB(255, 255, 255), RGB(0, 0, 0), 1},
        {{10, 5, 290, 294}, RGB(255, 255, 255), RGB(0, 0, 0), 1},
        {{11, 5, 291, 295}, RGB(255, 255, 255), RGB(0, 0, 0), 1},
        {{10, 5, 290, 295}, RGB(255, 255, 254), RGB(0, 0, 0), 1},
        {{10, 5, 290, 295}, RGB(255, 255, 255), RGB(0, 0, 1), 1},
        // Each of them is remembered beside the first.
        {{10, 5, 290, 294}, RGB(255, 255, 255), RGB(0, 0, 0), 2},
        {{10, 5, 290, 295}, RGB(255, 255, 255), RGB(0, 0, 0), 3},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        CDibDC cached, direct;
        for (CDibDC* dc : {&cached, &direct}) {
            dc->CreateSurface(kSurface, kSurface);
            static_cast<CDC&>(*dc).FillSolidRect(0, 0, kSurface, kSurface, s.background);
        }
        cache.Draw(cached, s.rect, s.line);
        DrawHeadPicture(direct, s.rect, s.line);
        ASSERT_TRUE(SamePixels(cached, direct)) << "step " << i;
        EXPECT_EQ(cache.GetHits(), s.hits) << "step " << i;
    }
}
