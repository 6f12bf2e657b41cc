// The EEG strip of video frames drawn into a surface from generated
// records: the export's scale, the rectangle kept, white before the record,
// chunk-end bars only strictly inside, the same traces as the pane's, and a
// thread drawing strips over sources of its own while the pane repaints.

#include "core/drawing/SmoothLines.h"
#include "display/EegStripSources.h"
#include "tests/display/DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace displaytest;

namespace {

constexpr DWORD kCursor = 0x804040; // RGB(128, 64, 64) as the surface holds it

class EegStripTest : public ::testing::Test, public PaneFixture
{
protected:
    void SetUp() override
    {
        g_nSmoothLines = 2;
        services.colors[size_t(ViewColor::Grid02s)] = RGB(255, 255, 255);
    }

    // A square wave of +-60 µV that turns every half second, at 250 Hz.
    void AddSquareChunk(int frames, int channels = 1)
    {
        AddChunk(frames, channels, 250, [](int, std::int64_t k) { return (k / 125) % 2 ? 60.0 : -60.0; });
    }
    // The export's parameters: the view's, at \a pps and \a scale.
    CEegViewParams StripParams(double pps, int scale = 100)
    {
        CEegViewParams params = *display.GetViewParams();
        params.m_PixelsPerSecond = pps;
        params.m_ScreenScale = scale;
        return params;
    }
    // A white surface of \a w x \a h with the strip drawn into \a rect.
    void DrawStrip(EegStripSources& sources, int w, int h, const CRect& rect, double seconds, int cursorX,
                   const CEegViewParams& params)
    {
        dc.CreateSurface(w, h);
        const COleDateTime time = kStart + COleDateTimeSpan(seconds / 86400.0);
        CEegDisplay::DrawEegVideo(dc, rect, time, params, cursorX, sources);
    }
    // The mean row of column \a x weighted by how dark each pixel is (by
    // its blue) between \a top and \a bottom; NaN when all are white.
    double InkRow(int x, int top, int bottom) const
    {
        double sum = 0, weight = 0;
        for (int y = top; y < bottom; ++y) {
            const double ink = 255 - int(Pixel(x, y) & 0xFF);
            sum += ink * y;
            weight += ink;
        }
        return weight > 0 ? sum / weight : std::nan("");
    }
    // Columns from .. to - 1 where the ink crosses row \a level: where a
    // square wave turns.
    std::vector<int> Turns(int from, int to, int top, int bottom, double level) const
    {
        std::vector<int> turns;
        for (int x = from + 1; x < to; ++x)
            if ((InkRow(x - 1, top, bottom) < level) != (InkRow(x, top, bottom) < level))
                turns.push_back(x);
        return turns;
    }
    static int RowOf(double y) { return int(std::ceil(y)); }
    static int Centre(const CRect& area, int row, int rows)
    {
        return area.top + area.Height() * row / rows + (area.Height() / rows) / 2;
    }
};

} // namespace

TEST_F(EegStripTest, ASquareWaveLandsWhereThePaneDrawsItButHalfAPixelHigher)
{
    // +-62.1 µV: 20.7 px at 10 µV/mm, so that the half pixel moves the
    // upper plateau a row and leaves the lower one.
    AddChunk(2500, 1, 250, [](int, std::int64_t k) { return (k / 125) % 2 ? 62.1 : -62.1; }, {}, 0.1);
    Open();
    display.m_bScaleMarker = 0;
    services.colors[size_t(ViewColor::Grid1s)] = RGB(255, 255, 255);
    display.m_nScrollX = 250;
    Draw(600, 300);
    const CRect area = display.GetTraceArea();
    const double k = (100.0 / 30.0) / 10.0 * 62.1;
    const int c = Centre(area, 0, 1);
    // Far from the turns' ringing.
    // Far from the turns' ringing.
    EXPECT_EQ(DarkestRow(25, 0, 300), RowOf(c + k + 0.5));
    EXPECT_EQ(DarkestRow(75, 0, 300), RowOf(c - k + 0.5));
    std::vector<double> paneInk;
    for (int x = 0; x < 280; ++x)
        paneInk.push_back(InkRow(x, area.top, area.bottom));
    const std::vector<int> paneTurns = Turns(0, 280, area.top, area.bottom, c + 0.5);
    EXPECT_EQ(paneTurns, (std::vector<int>{50, 100, 150, 200, 250}));

    // The strip in the trace area, its time at the pane's x 300.
    EegStripSources sources(&doc);
    const CEegViewParams params = StripParams(display.GetPixelsPerSecond());
    DrawStrip(sources, 604, 302, area, 5.5, 300, params);
    EXPECT_EQ(Turns(0, 280, area.top, area.bottom, c), paneTurns);
    EXPECT_EQ(DarkestRow(25, 0, 300), RowOf(c + k));
    EXPECT_EQ(DarkestRow(75, 0, 300), RowOf(c - k));
    // Every column's ink lies on the pane's rows or one above.
    for (int x = 0; x < 280; ++x) {
        EXPECT_LE(InkRow(x, area.top, area.bottom), paneInk[size_t(x)] + 0.05) << x;
        EXPECT_GE(InkRow(x, area.top, area.bottom), paneInk[size_t(x)] - 1.05) << x;
    }
}

TEST_F(EegStripTest, TheScreenScaleSpeedsTheRecordAndScalesTheTraces)
{
    AddSquareChunk(2500);
    Open();
    EegStripSources sources(&doc);
    const CRect rect(0, 0, 600, 200);
    struct Case {
        int scale;
        int turn; // the first turn after the cursor, px from it
        int amplitude;
    } cases[] = {{100, 30, 20}, {200, 60, 40}};
    for (const Case& one : cases) {
        SCOPED_TRACE(one.scale);
        // 5.2 s at x 200: the wave turns at 5.5 s.
        DrawStrip(sources, 604, 202, rect, 5.2, 200, StripParams(100, one.scale));
        std::vector<int> turns = Turns(202, 400, 0, 200, Centre(rect, 0, 1));
        ASSERT_FALSE(turns.empty());
        EXPECT_EQ(turns.front() - 200, one.turn);
        const int x = 200 + one.turn / 2; // on the plateau before the turn
        EXPECT_NEAR(InkRow(x, 0, 200), Centre(rect, 0, 1) - one.amplitude, 0.5);
    }
}

TEST_F(EegStripTest, EverythingStaysInsideARectangleLowerRight)
{
    // Two chunks of 10 s, two traces; the strip of 9 s at the cursor shows
    // the first chunk's end a second to its right.
    AddSquareChunk(2500, 2);
    AddSquareChunk(2500, 2);
    Open();
    EegStripSources sources(&doc);
    const CRect rect(150, 120, 390, 290);
    DrawStrip(sources, 400, 300, rect, 9.0, 100, StripParams(100));

    int gridColumns = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            if (!rect.PtInRect(CPoint(x, y))) {
                ASSERT_TRUE(IsWhite(Pixel(x, y))) << x << "," << y;
            }
    for (int y = rect.top; y < rect.bottom; ++y) {
        // The cursor bar at the frame's time, the chunk's end bar 100 px on.
        EXPECT_EQ(Pixel(249, y), kCursor);
        EXPECT_EQ(Pixel(250, y), kCursor);
        for (int x = 347; x < 350; ++x)
            EXPECT_EQ(Pixel(x, y), Opaque(services.colors[size_t(ViewColor::FragmentEnd)])) << x;
    }
    // Whole seconds from the cursor (9 s, under it) every 100 px.
    for (int x = rect.left; x < rect.right; ++x)
        if (Pixel(x, rect.top) != 0xFFFFFF && Pixel(x, rect.top) == Pixel(x, rect.bottom - 1)
            && x != 249 && x != 250 && (x < 347 || x > 349))
            ++gridColumns;
    EXPECT_GE(gridColumns, 1);
    // Each trace in its row: the rows' centres in the rectangle's halves.
    for (int row = 0; row < 2; ++row) {
        const int c = Centre(rect, row, 2);
        const int dark = DarkestRow(200, rect.top + rect.Height() * row / 2,
                                    rect.top + rect.Height() * (row + 1) / 2);
        EXPECT_NEAR(dark, c, 21) << row;
        EXPECT_NE(dark, -1);
    }
}

TEST_F(EegStripTest, AFrameInTheFirstSecondLeavesTheLeftWhite)
{
    AddSquareChunk(2500);
    Open();
    EegStripSources sources(&doc);
    DrawStrip(sources, 400, 200, CRect(0, 0, 400, 200), 0.3, 150, StripParams(100));
    // The record starts 30 px left of the cursor.
    for (int x = 0; x < 119; ++x)
        for (int y = 0; y < 200; ++y)
            ASSERT_TRUE(IsWhite(Pixel(x, y))) << x << "," << y;
    EXPECT_NE(DarkestRow(125, 0, 200), -1);
}

TEST_F(EegStripTest, AChunkEndShowsItsBarOnlyStrictlyInside)
{
    AddSquareChunk(2500);
    AddSquareChunk(2500);
    Open();
    EegStripSources sources(&doc);
    const CRect rect(20, 10, 320, 110);
    const DWORD bar = Opaque(services.colors[size_t(ViewColor::FragmentEnd)]);
    struct Case {
        double seconds; // the frame's time at cursor x 100 of the strip
        int end;        // where the first chunk ends, surface x
        bool shown;
    } cases[] = {{10.0, 20, false}, {8.0, 320, false}, {9.5, 170, true}, {9.0, 220, true}};
    for (const Case& one : cases) {
        SCOPED_TRACE(one.seconds);
        const int cursorX = one.end == rect.left ? 0 : 100;
        DrawStrip(sources, 330, 120, rect, one.seconds, cursorX, StripParams(100));
        int barColumns = 0;
        for (int x = rect.left; x < rect.right; ++x)
            if (Pixel(x, rect.top) == bar && Pixel(x, rect.bottom - 1) == bar)
                ++barColumns;
        EXPECT_EQ(barColumns, one.shown ? 3 : 0);
        if (one.shown) {
            EXPECT_EQ(Pixel(one.end - 1, 50), bar);
        }
    }
}

TEST_F(EegStripTest, AThreadDrawsStripsWhileThePaneRepaintsAndChanges)
{
    // 60 s of 8 traces at 500 Hz.
    AddChunk(15000, 8, 500, [](int c, std::int64_t k) { return 40.0 * std::sin(0.01 * double(k * (c + 1))); });
    AddChunk(15000, 8, 500, [](int c, std::int64_t k) { return (k / 250 + c) % 2 ? 30.0 : -30.0; });
    AddMonopolarMontage(8);
    auto* bipolar = new CMontage;
    bipolar->m_strName = QStringLiteral("pairs");
    for (int c = 0; c + 1 < 8; ++c)
        bipolar->AddTrace(generated::NewTrace(QStringLiteral("E%1").arg(c + 1), QStringLiteral("E%1").arg(c + 2)));
    doc.m_Montages.Add(bipolar);
    Open();

    auto sources = std::make_unique<EegStripSources>(&doc);
    CEegViewParams params = StripParams(display.GetPixelsPerSecond());
    params.m_LowPass = 30;
    params.m_HighPass = 1;
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread exporter([&] {
        CDibDC frame;
        frame.CreateSurface(640, 480);
        for (int i = 0; !stop.load(); ++i) {
            const double seconds = std::fmod(0.04 * i, 60.0);
            frame.FillAlpha(0, 300, 640, 180, RGB(255, 255, 255), 255);
            CEegDisplay::DrawEegVideo(frame, CRect(0, 300, 640, 480),
                                      kStart + COleDateTimeSpan(seconds / 86400.0), params, 320, *sources);
            frames.fetch_add(1);
        }
    });

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int paints = 0;
    while (std::chrono::steady_clock::now() < until || frames.load() < 10) {
        display.m_nScrollX = (paints * 37) % 5000;
        display.m_dLowPass = paints % 2 ? 15 : 0;
        display.m_dHighPass = paints % 3 ? 0.5 : 0;
        display.GetMontageLibrary().SelectMontage(paints % 2, false);
        if (paints % 5 == 0)
            display.RebuildFileCaches();
        else if (paints % 5 == 1)
            for (int i = 0; i < display.GetFileCacheCount(); ++i)
                display.GetFileCache(i)->Reset();
        Draw(800, 400);
        ++paints;
    }
    stop = true;
    exporter.join();
    EXPECT_GE(frames.load(), 10);
    EXPECT_GE(paints, 10);
    // The export's caches count nothing, so the view's count falls to 0
    // with its own caches.
    display.FreeFileCaches();
    EXPECT_EQ(services.cachedSamples, 0);
}
