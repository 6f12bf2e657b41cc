// The head picture: its inside exactly in the key colour, so a painter can
// replace it, and its outline, nose and ears around it.

#include "core/drawing/CDibDC.h"
#include "display/HeadPicture.h"

#include <gtest/gtest.h>

#include <cmath>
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
