// The level meter of the video windows.

#include "core/drawing/CDibDC.h"
#include "core/drawing/LevelMeter.h"

#include <gtest/gtest.h>

// The squares stand 7 pixels apart from x = 30, and each probe lies 2 pixels inside one. For 11
// bits the last square is probed at 30 + 70 + 2 = 102 and the empty place after it at 109.
TEST(LevelMeter, SquaresAndFrameTakeTheColourOfTheBits)
{
    auto at = [](const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; };
    const std::pair<int, QRgb> cases[] = {{11, 0x00FF00u}, {12, 0xC4C400u}, {13, 0xC4C400u}, {14, 0xFF0000u}};
    for (const auto& [bits, colour] : cases) {
        SCOPED_TRACE(bits);
        CDibDC dc;
        dc.CreateSurface(140, 40);
        DrawLevelMeter(dc, 30, 20, bits);
        const QImage& image = dc.GetImage();
        EXPECT_EQ(at(image, 30 + 7 * (bits - 1) + 2, 22), colour); // the last square
        EXPECT_EQ(at(image, 30 + 7 * bits + 2, 22), 0xFFFFFFu);     // none after it
        EXPECT_EQ(at(image, 28, 18), colour);                      // the frame
        EXPECT_EQ(at(image, 135, 26), colour);
    }
}
