/*
 * Draws into small CDibDC surfaces and compares single stored pixels, which pins down the exact
 * arithmetic and clipping of the direct drawing calls, then covers the export to 24-bit rows and
 * the memory behind a surface. MakeSurface fills through the CDC version of FillSolidRect, which
 * stores the plain colour right up to the last column and row. The CDibDC version of the same name
 * subtracts ink instead, so the static_cast in a test decides which of the two runs. Px reads the
 * raw 32-bit word by buffer position, ignoring the viewport origin, and so shows alpha as well as
 * colour.
 */
#include "tests/drawing/DrawingTestUtil.h"

#include "core/drawing/PixelOps.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <climits>
#include <array>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kWhite = 0xFFFFFFFFu;

} // namespace

TEST(DibSurface, EnsureSizeAddsFourColumnsAndNeverShrinks)
{
    CDibDC dc;
    EXPECT_FALSE(dc.HasPixels());
    // Width and height grow independently: the four spare columns are added to the width alone,
    // and a request that is larger in one direction leaves the other at its old value.
    dc.EnsureSize(100, 50);
    EXPECT_EQ(dc.GetWidth(), 104);
    EXPECT_EQ(dc.GetHeight(), 50);
    EXPECT_EQ(dc.GetImage().format(), QImage::Format_RGB32);
    dc.EnsureSize(80, 40);
    EXPECT_EQ(dc.GetWidth(), 104);
    EXPECT_EQ(dc.GetHeight(), 50);
    dc.EnsureSize(10, 60); // taller only: the width stays
    EXPECT_EQ(dc.GetWidth(), 104);
    EXPECT_EQ(dc.GetHeight(), 60);
    // A zero or negative side makes CreateSurface return false before it gives up the current
    // pixels, so the size from the last good call survives.
    EXPECT_FALSE(dc.CreateSurface(0, 10));
    EXPECT_FALSE(dc.CreateSurface(10, -1));
    EXPECT_EQ(dc.GetWidth(), 104);
}

TEST(DibSurface, FillSolidRectSubtractsInkAndSkipsLastColumnAndRow)
{
    CDibDC dc;
    MakeSurface(dc, 8, 6);
    dc.FillSolidRect(0, 0, 4, 6, RGB(0, 0, 0));
    // The right and bottom edges of 100 lie far outside the 8 x 6 surface and are cut off. Red ink
    // takes nothing from the red channel, and 203 from green and blue.
    dc.FillSolidRect(CRect(4, 0, 100, 100), RGB(255, 0, 0));
    EXPECT_EQ(Px(dc, 0, 0), 0xFF343434u); // 255 - 203 = 52
    EXPECT_EQ(Px(dc, 3, 4), 0xFF343434u);
    EXPECT_EQ(Px(dc, 4, 0), 0xFFFF3434u); // red stays, green and blue 52
    EXPECT_EQ(Px(dc, 6, 4), 0xFFFF3434u);
    EXPECT_EQ(Px(dc, 7, 0), kWhite); // last column
    EXPECT_EQ(Px(dc, 0, 5), kWhite); // last row
    // Ink darkens again: a second black fill leaves 52 - 203 -> 0.
    dc.FillSolidRect(0, 0, 1, 1, RGB(0, 0, 0));
    EXPECT_EQ(Px(dc, 0, 0), 0xFF000000u);
    // White ink changes nothing.
    dc.FillSolidRect(0, 0, 8, 6, RGB(255, 255, 255));
    EXPECT_EQ(Px(dc, 4, 0), 0xFFFF3434u);
}

TEST(DibSurface, FillAlphaStoresOrBlendsWithTheFloor)
{
    CDibDC dc;
    MakeSurface(dc, 8, 4);
    dc.FillAlpha(0, 0, 2, 4, RGB(0x12, 0x34, 0x56), 255);
    // The blend rounds down, not towards zero: 255 + ((0 - 255) * 128 >> 8) is 255 - 128 = 127, or
    // 0x7F, because -127.5 becomes -128. Columns 0 to 5 are used in pairs, one strength for each
    // pair.
    dc.FillAlpha(2, 0, 2, 4, RGB(0, 0, 0), 128);
    dc.FillAlpha(4, 0, 2, 4, RGB(0, 0, 0), 200);
    dc.FillRectAlpha(CRect(6, 0, 8, 4), RGB(0, 0, 255), 128);
    EXPECT_EQ(Px(dc, 0, 3), 0xFF123456u); // last row included
    EXPECT_EQ(Px(dc, 2, 0), 0xFF7F7F7Fu);
    EXPECT_EQ(Px(dc, 4, 0), 0xFF373737u); // 255 + ((0 - 255) * 200) >> 8 = 55
    EXPECT_EQ(Px(dc, 6, 0), 0xFF7F7FFFu);
    EXPECT_EQ(Px(dc, 7, 0), kWhite); // last column
    // A zero width or a negative height draws nothing. Pixel (2, 0) lies within the four columns
    // of the second call and would turn black if its height were taken as positive.
    dc.FillAlpha(0, 0, 0, 4, RGB(0, 0, 0), 255);
    dc.FillAlpha(0, 0, 4, -1, RGB(0, 0, 0), 255);
    EXPECT_EQ(Px(dc, 2, 0), 0xFF7F7F7Fu);
}

TEST(DibSurface, ViewportOriginMovesDirectAndPainterDrawingAlike)
{
    CDibDC dc;
    MakeSurface(dc, 10, 10);
    // SetViewportOrg returns the previous origin. Afterwards logical (0, 0) is buffer pixel (3,
    // 2), both for FillAlpha, which writes the pixels directly, and for the CDC fill one column
    // further right.
    EXPECT_EQ(dc.SetViewportOrg(3, 2), CPoint(0, 0));
    dc.FillAlpha(0, 0, 1, 1, RGB(255, 0, 0), 255);
    static_cast<CDC&>(dc).FillSolidRect(1, 0, 1, 1, RGB(0, 255, 0));
    EXPECT_EQ(Px(dc, 3, 2), 0xFFFF0000u);
    EXPECT_EQ(Px(dc, 4, 2), 0xFF00FF00u);
}

TEST(DibSurface, ReplacePixelChangesOnlyKeyPixelsWhateverTheSwitch)
{
    for (int smooth : {0, 2}) {
        SmoothLinesScope scope(smooth);
        CDibDC dc;
        MakeSurface(dc, 8, 4, RGB(192, 192, 192));
        static_cast<CDC&>(dc).FillSolidRect(2, 0, 2, 4, RGB(0, 0, 0)); // an outline
        // ReplacePixel takes the new colour first and the key second, while ReplaceColor below
        // takes the old colour first and the new one second. Swapping them compiles without
        // complaint, as both are COLORREF.
        dc.ReplacePixel(0, 0, 8, 4, RGB(255, 0, 0), RGB(192, 192, 192));
        EXPECT_EQ(Px(dc, 0, 0), 0xFFFF0000u) << smooth;
        EXPECT_EQ(Px(dc, 2, 1), 0xFF000000u) << smooth;
        EXPECT_EQ(Px(dc, 7, 0), 0xFFC0C0C0u) << smooth; // last column
        EXPECT_EQ(Px(dc, 0, 3), 0xFFC0C0C0u) << smooth; // last row
        dc.ReplaceColor(CRect(0, 0, 8, 4), RGB(255, 0, 0), RGB(0, 0, 255));
        EXPECT_EQ(Px(dc, 1, 1), 0xFF0000FFu) << smooth;
    }
}

TEST(DibSurface, AlphaMarksReachEveryPixel)
{
    CDibDC dc;
    MakeSurface(dc, 6, 4);
    // Unlike the colour fills, the alpha calls include the last column and row, so (5, 3) is
    // marked too. 80 is 0x50 in the top byte, and the colour below it is kept.
    dc.SetAlpha(0, 0, 6, 4, 80);
    EXPECT_EQ(Px(dc, 5, 3), 0x50FFFFFFu);
    dc.SetAlpha(1, 1, 2, 2, 0);
    // Only pixels whose alpha equals 80 get 0xFF. The 2 x 2 block set to 0 just before keeps its
    // 0, and (3, 3) lies just outside that block.
    dc.ReplaceAlpha(CRect(0, 0, 6, 4), 80, 0xFF);
    EXPECT_EQ(Px(dc, 0, 0), kWhite);
    EXPECT_EQ(Px(dc, 5, 3), kWhite);
    EXPECT_EQ(Px(dc, 1, 1), 0x00FFFFFFu);
    EXPECT_EQ(Px(dc, 3, 3), kWhite);
}

// There is no expectation in this test: it passes when all calls return, and a write outside the 9
// x 7 buffer would show as a crash or in a memory checker.
TEST(DibSurface, RectanglesOfAnySizeAndSignStayInsideTheBuffer)
{
    const CRect cases[] = {
        {-5, -5, 3, 3},
        {6, 2, 100000, 100000},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        {INT_MAX - 1, 0, INT_MAX, 3},
        {3, 3, -10, -10},
        {-1000000, 1, 1000000, 2},
    };
    // The last origin is chosen to overflow: INT_MAX / 2 added to a right edge of INT_MAX does not
    // fit into an int, so coordinates have to be clipped without a plain int sum.
    const CPoint origins[] = {{0, 0}, {-7, 9}, {INT_MAX / 2, -INT_MAX / 2}};
    for (int smooth : {0, 2}) {
        SmoothLinesScope scope(smooth);
        for (const CRect& r : cases) {
            for (const CPoint origin : origins) {
                CDibDC dc;
                MakeSurface(dc, 9, 7);
                dc.SetViewportOrg(origin.x, origin.y);
                // The span from INT_MIN to INT_MAX is also too large for an int, which is why the
                // sides come from Extent and not from a subtraction here.
                const int w = Extent(r.left, r.right), h = Extent(r.top, r.bottom);
                dc.FillAlpha(r.left, r.top, w, h, RGB(1, 2, 3), 255);
                dc.FillAlpha(r.left, r.top, w, h, RGB(1, 2, 3), 100);
                dc.FillSolidRect(r.left, r.top, w, h, RGB(0, 0, 0));
                dc.ReplacePixel(r.left, r.top, w, h, RGB(0, 0, 0), RGB(255, 255, 255));
                dc.ReplaceColor(r, RGB(0, 0, 0), RGB(9, 9, 9));
                dc.SetAlpha(r.left, r.top, w, h, 0xFF);
                dc.ReplaceAlpha(r, 0xFF, 0xFF);
                dc.DrawVLine(r.left, r.top, r.bottom, RGB(0, 0, 0));
                dc.DrawHLine(r.left, r.right, r.top, RGB(0, 0, 0));
                dc.TextOutBlend(r.left, r.top, QStringLiteral("W"), &r);
                static_cast<CDC&>(dc).FillSolidRect(r, RGB(0, 0, 0));
                dc.Draw3dRect(r, RGB(0, 0, 0), RGB(0, 0, 0));
                dc.SetClipRect(&r);
                dc.DrawVLine(4, 0, 7, RGB(0, 0, 0));
                dc.SetClipRect(nullptr);
            }
        }
    }
}

TEST(DibSurface, BlendToClipsToBothSurfaces)
{
    CDibDC source, target;
    MakeSurface(source, 4, 3, RGB(0, 0, 0));
    source.SetAlpha(0, 0, 4, 3, 0);
    MakeSurface(target, 6, 5);

    // The arguments are the target position, the size, the source start and the strength. The 2 x
    // 2 block covers target columns and rows 1 and 2, so (3, 1) is the first pixel beyond it.
    source.BlendTo(target, 1, 1, 2, 2, 0, 0, 128);
    EXPECT_EQ(Px(target, 1, 1), 0x7F7F7F7Fu); // alpha blends like the colour
    EXPECT_EQ(Px(target, 2, 2), 0x7F7F7F7Fu);
    EXPECT_EQ(Px(target, 3, 1), kWhite);

    // Oversize and negative requests: only the overlap of both is blended.
    const struct {
        int x, y, w, h, sx, sy;
    } cases[] = {
        {-2, -1, 100, 100, 0, 0}, {4, 3, 100, 100, 0, 0}, {0, 0, 100, 100, 3, 2},
        {0, 0, 100, 100, -3, -2}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN, 0},
        {0, 0, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
    };
    for (const auto& c : cases) {
        CDibDC t;
        MakeSurface(t, 6, 5);
        // At strength 255 white goes fully to the source: 255 + ((0 - 255) * 255 >> 8) = 0. The
        // source alpha is 0 as well, so a blended pixel is zero in all four bytes.
        source.BlendTo(t, c.x, c.y, c.w, c.h, c.sx, c.sy, 255);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 6; ++x) {
                // The expected result is worked out per target pixel in long long, since offsets
                // such as INT_MIN would overflow an int. For a source start of (-3, -2), target
                // (3, 2) maps to source (0, 0), so the first three columns and two rows stay
                // white.
                const long long sx = (long long)x - c.x + c.sx, sy = (long long)y - c.y + c.sy;
                const bool inside = x >= c.x && y >= c.y && (long long)x < (long long)c.x + c.w &&
                                    (long long)y < (long long)c.y + c.h && sx >= 0 && sy >= 0 &&
                                    sx < 4 && sy < 3;
                ASSERT_EQ(Px(t, x, y), inside ? 0x00000000u : kWhite)
                    << c.x << " " << x << "," << y;
            }
        }
    }
}

TEST(DibSurface, GetBits24WritesBottomUpBgrClippedToTheBuffer)
{
    CDibDC dc;
    MakeSurface(dc, 4, 3);
    // Each pixel gets its own red and green from its position, so a swapped row, column or channel
    // gives a wrong number below.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            dc.FillAlpha(x, y, 1, 1, RGB(10 * x, 100 + y, 200), 255); // last column stays white

    // A 3 x 2 buffer with a stride of 10 bytes (one spare byte per row).
    const int stride = 10, rows = 2;
    std::vector<BYTE> buffer(size_t(stride * rows), 0xEE);
    // The request for 100 x 100 is cut to what the buffer holds: 10 / 3 = 3 columns and 2 rows.
    // The spare tenth byte of a row keeps its 0xEE filling.
    dc.GetBits24(buffer.data(), stride, rows, 0, 0, 100, 100, 0, 0);
    // Source row 0 goes to the last buffer row (bottom-up).
    EXPECT_EQ(buffer[size_t(stride + 0)], 200);  // blue of (0, 0)
    EXPECT_EQ(buffer[size_t(stride + 1)], 100);  // green
    EXPECT_EQ(buffer[size_t(stride + 2)], 0);    // red
    EXPECT_EQ(buffer[size_t(stride + 5)], 10);   // red of (1, 0)
    EXPECT_EQ(buffer[1], 101);                   // green of (0, 1)
    EXPECT_EQ(buffer[size_t(stride + 9)], 0xEE); // past stride / 3 columns

    // Negative buffer offsets move the source start; nothing lands outside.
    std::vector<BYTE> small(size_t(stride * rows), 0xEE);
    // With the buffer offset at (-1, -1), the first column and row would fall outside, so source
    // (1, 1) becomes the first pixel of the last buffer row.
    dc.GetBits24(small.data(), stride, rows, -1, -1, 100, 100, 0, 0);
    EXPECT_EQ(small[size_t(stride + 2)], 10); // red of (1, 1)
    EXPECT_EQ(small[size_t(stride + 1)], 101);
    const std::array<int, 6> extremes[] = {{INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0},
                                           {2, 1, INT_MAX, INT_MAX, -5, -5},
                                           {0, 0, 5, 5, INT_MAX, INT_MAX},
                                           {INT_MAX, INT_MAX, 5, 5, 0, 0}};
    for (const auto& a : extremes)
        dc.GetBits24(small.data(), stride, rows, a[0], a[1], a[2], a[3], a[4], a[5]);
    // A null buffer is accepted, and so is a stride of 2 bytes, which has no room for even one
    // 3-byte pixel.
    dc.GetBits24(nullptr, stride, rows, 0, 0, 4, 3, 0, 0);
    dc.GetBits24(small.data(), 2, rows, 0, 0, 4, 3, 0, 0);
}

TEST(DibSurface, AWindowSizedBufferLiesOnWholeHugePages)
{
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    // The sizes lie on both sides of the 2 MiB limit. Alignment is expected only from exactly
    // kHuge upwards; the first and last bytes are then written to show that the whole length is
    // usable.
    for (const std::size_t bytes : {std::size_t(4096), kHuge - 4, kHuge, 3 * kHuge + 5}) {
        auto* pixels = static_cast<unsigned char*>(AllocatePixels(bytes));
        ASSERT_NE(pixels, nullptr);
        if (bytes >= kHuge) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pixels) % kHuge, 0u) << bytes;
        }
        pixels[0] = 1;
        pixels[bytes - 1] = 2;
        FreePixels(pixels, bytes);
    }
    // A surface that large starts white and draws like any other.
    CDibDC dc;
    // 1300 x 900 pixels of 4 bytes are 4,680,000 bytes, well above 2 MiB.
    ASSERT_TRUE(dc.CreateSurface(1300, 900));
    EXPECT_EQ(dc.GetImage().pixel(1299, 899) & 0xFFFFFFu, 0xFFFFFFu);
    dc.FillSolidRect(10, 10, 5, 5, RGB(0, 0, 0));
    EXPECT_NE(dc.GetImage().pixel(12, 12) & 0xFFFFFFu, 0xFFFFFFu);
}

// Room prepared on another thread: a surface that adopts it is made inside
// it, white, and only a larger one takes new memory. A surface that has its
// pixels already keeps them.
TEST(DibSurface, PreparedRoomIsUsedByTheSurfacesMadeWithinIt)
{
    CDibDC::Pixels room;
    // The join comes before any use of room, so the thread's assignment is complete and visible
    // here.
    std::thread([&room] { room = CDibDC::PreparePixels(400, 300); }).join();
    ASSERT_EQ(room.size(), 400u * 300u);
    // The address is noted before the move, as room gives up its memory to the surface.
    const DWORD* memory = room.data();

    CDibDC dc;
    dc.AdoptPixels(std::move(room));
    // 304 x 290 needs 88,160 of the 120,000 prepared pixels. The image must start at the very
    // address of the room, which proves that nothing new was allocated.
    dc.EnsureSize(300, 290); // 304 x 290 fits
    EXPECT_EQ(reinterpret_cast<const DWORD*>(dc.GetImage().constBits()), memory);
    EXPECT_EQ(dc.GetImage().pixel(303, 289) & 0xFFFFFFu, 0xFFFFFFu);
    // Ink at (0, 0) makes the later check for white meaningful: old contents carried into the new
    // memory would show there.
    dc.FillSolidRect(0, 0, 2, 2, RGB(0, 0, 0));
    dc.EnsureSize(500, 290); // wider than the room: new memory, white again
    EXPECT_NE(reinterpret_cast<const DWORD*>(dc.GetImage().constBits()), memory);
    EXPECT_EQ(dc.GetImage().pixel(0, 0) & 0xFFFFFFu, 0xFFFFFFu);

    dc.AdoptPixels(CDibDC::PreparePixels(1000, 1000));
    EXPECT_EQ(dc.GetWidth(), 504) << "a surface with pixels keeps them";
    EXPECT_TRUE(CDibDC::PreparePixels(0, 10).empty());
}
