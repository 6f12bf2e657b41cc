/*
 * Checks the integer arithmetic on packed 32-bit pixels that the surface tests rely on, comparing
 * each helper with values worked out by hand or byte by byte.
 */
#include "core/drawing/PixelOps.h"

#include <gtest/gtest.h>

#include <random>

TEST(PixelOps, ColourConversionSwapsRedAndBlueAndIsOpaque)
{
    EXPECT_EQ(pixel::FromColour(RGB(0x12, 0x34, 0x56)), 0xFF123456u);
    EXPECT_EQ(pixel::FromColour(0xAB000000u), 0xFF000000u); // high byte is no alpha
    EXPECT_EQ(pixel::ToColour(0x80123456u), RGB(0x12, 0x34, 0x56));
}

TEST(PixelOps, SaturatingSubtractionMatchesPerByteArithmetic)
{
    // Every pair of byte values, in every lane, plus random words.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const DWORD expected = DWORD(std::max(a - b, 0));
            // The other three lanes are zero on both sides, so a borrow leaking out of one byte
            // would show in the next.
            for (int shift = 0; shift < 32; shift += 8)
                ASSERT_EQ(pixel::SubSat(DWORD(a) << shift, DWORD(b) << shift), expected << shift);
        }
    }
    // The fixed seed repeats the same words in each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int i = 0; i < 100000; ++i) {
        const DWORD a = random(), b = random();
        DWORD expected = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const int difference = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
            expected |= DWORD(std::max(difference, 0)) << shift;
        }
        ASSERT_EQ(pixel::SubSat(a, b), expected);
    }
}

TEST(PixelOps, InkAndBlendTables)
{
    // Fill ink of black at full strength: (4 * 255 / 5) * 255 / 256 = 203.
    EXPECT_EQ(pixel::FillInk(RGB(0, 0, 0), 255), 0x00CBCBCBu);
    EXPECT_EQ(pixel::FillInk(RGB(255, 0, 0), 255), 0x0000CBCBu);
    EXPECT_EQ(pixel::FillInk(RGB(255, 255, 255), 255), 0u);
    // Trace ink: floor(k * (255 - c) / 256).
    EXPECT_EQ(pixel::TraceInk(RGB(0, 0, 0), 255), 0x00FEFEFEu);
    // Red gives 128 * 255 / 256 = 127 (0x7F), green 128 * 127 / 256 = 63 (0x3F), and full blue
    // needs no ink.
    EXPECT_EQ(pixel::TraceInk(RGB(0, 128, 255), 128), 0x007F3F00u);
    EXPECT_EQ(pixel::TraceInk(RGB(0, 0, 0), 0), 0u);
    // Blend p + ((c - p) * a) >> 8, floored, on every byte.
    EXPECT_EQ(pixel::Blend(0xFFFFFFFFu, 0xFF000000u, 128), 0xFF7F7F7Fu);
    EXPECT_EQ(pixel::Blend(0xFFFFFFFFu, 0xFF000000u, 200), 0xFF373737u); // 55
    EXPECT_EQ(pixel::Blend(0x00000000u, 0xFFFFFFFFu, 128), 0x7F7F7F7Fu);
    // Strength 0 must return the old pixel exactly, alpha included.
    EXPECT_EQ(pixel::Blend(0xFF102030u, 0xFFF0E0D0u, 0), 0xFF102030u);
}
