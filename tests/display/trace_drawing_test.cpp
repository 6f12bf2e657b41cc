// The trace pane drawn into a surface from generated records: traces where
// their samples are, to the pixel; grid lines at whole seconds with their
// labels; a bar at every chunk's end; the colour bands; rows under
// hide-hidden; sync marks; the measured stretch.

#include "core/drawing/SmoothLines.h"
#include "core/text/TextFormat.h"
#include "tests/display/DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <cmath>
#include <vector>

#include <sched.h>

using namespace displaytest;

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 300;

class TraceDrawingTest : public ::testing::Test, public PaneFixture
{
protected:
    void SetUp() override { g_nSmoothLines = 2; }

    // The whole pane's height unless told.
    int DarkestRow(int x, int top = 0, int bottom = kHeight) const
    {
        return PaneFixture::DarkestRow(x, top, bottom);
    }
    // The pixel row a flat trace at pane y lies on (row r covers (r - 1, r]).
    static int RowOf(double y) { return int(std::ceil(y)); }
    // The centre of row \a row of \a rows in the trace area.
    int Centre(int row, int rows) const
    {
        const CRect area = display.GetTraceArea();
        return area.top + area.Height() * row / rows + (area.Height() / rows) / 2;
    }
    void NoGrid()
    {
        services.colors[size_t(ViewColor::Grid1s)] = RGB(255, 255, 255);
        services.colors[size_t(ViewColor::Grid02s)] = RGB(255, 255, 255);
        display.m_bSynchro = 0;
    }
};

} // namespace

TEST_F(TraceDrawingTest, ASquareWaveReachesTheRowsOfItsAmplitude)
{
    // +-150 µV, one second each way, at 500 Hz.
    AddChunk(3000, 1, 500, [](int, std::int64_t k) { return (k / 500) % 2 ? -150.0 : 150.0; });
    Open();
    NoGrid();
    Draw(kWidth, kHeight);
    const double k = (100.0 / 30.0) / 10.0; // pixels per µV at 10 µV/mm
    const int c = Centre(0, 1);
    // Half-way through each half period, far from the edges' ringing.
    EXPECT_EQ(DarkestRow(50), RowOf(c + 150 * k + 0.5));
    EXPECT_EQ(DarkestRow(150), RowOf(c - 150 * k + 0.5));
    EXPECT_EQ(DarkestRow(250), RowOf(c + 150 * k + 0.5));
    // Twice the sensitivity, half the height.
    display.m_dSensitivity = 20;
    Draw(kWidth, kHeight);
    EXPECT_EQ(DarkestRow(50), RowOf(c + 150 * k / 2 + 0.5));
    // A trace's own sensitivity wins.
    display.GetCurrentMontage()->TraceAt(0)->m_dSensitivity = 5;
    Draw(kWidth, kHeight);
    EXPECT_EQ(DarkestRow(150), RowOf(c - 150 * k * 2 + 0.5));
}

TEST_F(TraceDrawingTest, AStepEdgeLandsOnItsTruePixel)
{
    // 50 Hz at 120 mm/s: 400 px/s, 8 px per sample. The step lies between
    // frames 19 and 20, at 19.5 samples = 156 px.
    AddChunk(100, 1, 50, [](int, std::int64_t k) { return k < 20 ? -100.0 : 100.0; });
    Open();
    NoGrid();
    display.m_nPaperSpeed = 120;
    Draw(kWidth, kHeight);
    const int c = Centre(0, 1);
    int crossing = -1;
    for (int x = 100; x < 220 && crossing < 0; ++x)
        if (DarkestRow(x) > c)
            crossing = x;
    EXPECT_NEAR(crossing, 156, 1);
}

TEST_F(TraceDrawingTest, GridLinesAtWholeSecondsWithTheirLabels)
{
    AddChunk(2000, 1, 500, [](int, std::int64_t) { return 0.0; });
    Open();
    services.colors[size_t(ViewColor::Grid02s)] = RGB(255, 255, 255);
    display.m_bSynchro = 0;
    Draw(kWidth, kHeight);
    const int probe = 5; // above the traces and the labels
    const DWORD second = PaneFixture::Opaque(services.colors[size_t(ViewColor::Grid1s)]);
    for (int x = 1; x < 395; ++x) {
        const bool line = x % 100 == 0;
        EXPECT_EQ(!IsWhite(Pixel(x, probe)), line) << x;
    }
    EXPECT_NE(Pixel(100, probe), second); // an ink, darker than white, not the colour itself
    // Past the record's end there is no grid.
    EXPECT_TRUE(IsWhite(Pixel(500, probe)));

    // The labels give the time since the start ("Astronomic" off) or the
    // time of day; compared with the same text drawn alone. The record's
    // first label starts at its left edge instead of losing its left half,
    // also when only a strip through it is repainted.
    const int textHeight = QFontMetrics(services.GetViewFont(ViewFont::Small))
                               .boundingRect(QStringLiteral("1234")).height();
    const int top = kHeight - textHeight;
    for (bool astronomic : {false, true}) {
        services.astronomic = astronomic;
        CDibDC reference;
        reference.CreateSurface(kWidth + 4, kHeight + 2);
        reference.SelectFont(CFont(services.GetViewFont(ViewFont::Small)));
        reference.SetTextColor(services.colors[size_t(ViewColor::Grid1s)]);
        reference.SetTextAlign(TA_CENTER | TA_TOP);
        const int firstX = reference.GetTextExtent(QStringLiteral("12:34:56:A")).cx / 2;
        for (int s = 0; s <= 3; ++s)
            reference.TextOutBlend(s ? 100 * s : firstX, top,
                                   astronomic ? QStringLiteral("10:00:0%1").arg(s)
                                              : QStringLiteral("0:00:0%1").arg(s),
                                   nullptr);
        for (int left : {0, 12}) {
            SCOPED_TRACE(left);
            Draw(kWidth, kHeight, CRect(left, 0, kWidth, kHeight));
            int differences = 0, ink = 0;
            for (int y = top; y < kHeight; ++y)
                for (int x = left; x < 340; ++x) {
                    const DWORD want =
                        reinterpret_cast<const DWORD*>(reference.GetImage().constScanLine(y))[x] & 0xFFFFFF;
                    differences += Pixel(x, y) != want;
                    ink += !IsWhite(want);
                }
            EXPECT_GT(ink, 20);
            EXPECT_EQ(differences, 0) << (astronomic ? "time of day" : "since the start");
        }
    }
}

// From 2 to 120 mm/s no two time labels meet, the record's first one
// (moved right to start at the record's edge) included: at 15 mm/s it ran
// into the next one ("10:00:0110:00:02"). A repaint of a part of the pane,
// also through a label's end, draws the labels as the whole pane does.
TEST_F(TraceDrawingTest, TimeLabelsNeverMeetAtAnySpeed)
{
    AddChunk(10000, 1, 50, [](int, std::int64_t) { return 0.0; }, At(0.6));
    Open();
    services.colors[size_t(ViewColor::Grid02s)] = RGB(255, 255, 255);
    services.astronomic = true;
    display.m_bSynchro = 0;
    const QFontMetrics small(services.GetViewFont(ViewFont::Small));
    const int textHeight = small.boundingRect(QStringLiteral("1234")).height();
    const int top = kHeight - textHeight;
    const int label = small.horizontalAdvance(QStringLiteral("12:34:56")) + 2;
    const int gap = small.horizontalAdvance(QStringLiteral("12:34:56:A")) / 4;
    for (const int speed : {2, 5, 10, 15, 20, 30, 60, 120}) {
        SCOPED_TRACE(speed);
        display.m_nPaperSpeed = speed;
        Draw(kWidth, kHeight);
        // A gap of a quarter label parts two labels.
        const auto runs = InkRuns(dc.GetImage(), QRect(0, top, kWidth, textHeight), gap);
        ASSERT_FALSE(runs.empty());
        for (const auto& [from, to] : runs)
            EXPECT_LE(to - from + 1, label) << "labels meet at " << from << ".." << to;
        const QImage whole = dc.GetImage().copy();
        std::vector<int> lefts{7};
        for (const auto& [from, to] : runs)
            lefts.push_back(to - 2); // through a label's end
        for (const int left : lefts) {
            Draw(kWidth, kHeight, CRect(left, 0, kWidth, kHeight));
            int differences = 0;
            for (int y = top; y < kHeight; ++y)
                for (int x = left; x < kWidth; ++x)
                    differences += Pixel(x, y) != (whole.pixel(x, y) & 0xFFFFFF);
            EXPECT_EQ(differences, 0) << "repainted from " << left;
        }
    }
}

TEST_F(TraceDrawingTest, EveryChunkEndsInABar)
{
    const generated::Signal zero = [](int, std::int64_t) { return 0.0; };
    AddChunk(1275, 1, 500, zero); // 255 px
    AddChunk(333, 1, 250, zero);  // 133 px
    AddChunk(130, 1, 100, zero);  // 130 px
    Open();
    NoGrid();
    Draw(kWidth, kHeight);
    const DWORD bar = PaneFixture::Opaque(services.colors[size_t(ViewColor::FragmentEnd)]);
    int bars = 0;
    for (int x = 0; x < kWidth; ++x)
        if (Pixel(x, 40) == bar)
            ++bars;
    EXPECT_EQ(bars, 9);
    for (int end : {255, 388, 518})
        for (int x = end - 3; x < end; ++x)
            EXPECT_EQ(Pixel(x, 40), bar) << x;
    // Scrolled by 100 px, they move with the record.
    display.m_nScrollX = 100;
    Draw(kWidth, kHeight);
    EXPECT_EQ(Pixel(154, 40), bar);
    EXPECT_NE(Pixel(254, 40), bar);
}

TEST_F(TraceDrawingTest, IntervalsAndTheSelectionInTheirColours)
{
    AddChunk(3000, 1, 500, [](int, std::int64_t) { return 0.0; });
    Open();
    NoGrid();
    auto* interval = new ARange(QStringLiteral("I1"));
    interval->AddRange(kStart + COleDateTimeSpan(1.0 / 86400), kStart + COleDateTimeSpan(3.0 / 86400));
    doc.m_Intervals.Add(interval);
    display.m_Selection.Add(250, 400);
    Draw(kWidth, kHeight);
    const DWORD background = PaneFixture::Opaque(services.colors[size_t(ViewColor::Background)]);
    const DWORD named = PaneFixture::Opaque(services.colors[size_t(ViewColor::NamedInterval)]);
    const DWORD selected = PaneFixture::Opaque(services.colors[size_t(ViewColor::Selection)]);
    const int y = 30;
    EXPECT_EQ(Pixel(50, y), background);
    EXPECT_EQ(Pixel(99, y), background);
    EXPECT_EQ(Pixel(100, y), named);
    EXPECT_EQ(Pixel(249, y), named);
    // The selection covers the interval.
    EXPECT_EQ(Pixel(250, y), selected);
    EXPECT_EQ(Pixel(399, y), selected);
    EXPECT_EQ(Pixel(400, y), background);
    // A strip painted alone gets the same colours.
    dc.FillAlpha(0, 0, kWidth, kHeight, RGB(0, 0, 0), 255);
    display.DrawTraces(dc, CRect(240, 0, 260, kHeight));
    EXPECT_EQ(Pixel(245, y), named);
    EXPECT_EQ(Pixel(255, y), selected);
    EXPECT_EQ(Pixel(265, y), 0u);
}

TEST_F(TraceDrawingTest, HiddenTracesTakeNoRowUnderHideHidden)
{
    AddChunk(1000, 20, 500, [](int, std::int64_t) { return 0.0; });
    Open();
    NoGrid();
    display.m_bSynchro = 0;
    CMontage* montage = display.GetCurrentMontage();
    for (int t : {1, 4, 7, 12, 19})
        montage->TraceAt(t)->m_nActive = 0;
    // A zero trace darkens only its centre row.
    const auto darkRows = [&] {
        std::vector<int> rows;
        for (int y = 0; y < 600; ++y)
            if (!IsWhite(Pixel(50, y)))
                rows.push_back(y);
        return rows;
    };
    Draw(kWidth, 600);
    std::vector<int> rows = darkRows();
    ASSERT_EQ(rows.size(), 20u);
    for (int r = 0; r < 20; ++r)
        EXPECT_EQ(rows[size_t(r)], RowOf(Centre(r, 20) + 0.5));
    display.m_bHideHidden = 1;
    Draw(kWidth, 600);
    rows = darkRows();
    ASSERT_EQ(rows.size(), 15u);
    for (int r = 0; r < 15; ++r)
        EXPECT_EQ(rows[size_t(r)], RowOf(Centre(r, 15) + 0.5));
    // A trace whose input is unknown keeps its row empty.
    montage->TraceAt(0)->m_strFirst = QStringLiteral("NONE");
    Draw(kWidth, 600);
    rows = darkRows();
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[0], RowOf(Centre(1, 15) + 0.5));
}

TEST_F(TraceDrawingTest, SyncMarksTickTheBandBelowTheTraces)
{
    CChunk* chunk = AddChunk(2000, 1, 500, [](int, std::int64_t) { return 0.0; });
    chunk->m_syncValues = {0.0f, 250.0f, 1000.5f};
    Open();
    NoGrid();
    display.m_bSynchro = 1;
    Draw(kWidth, kHeight);
    const int y = display.GetTraceArea().bottom + display.m_nSyncBandHeight / 2;
    const int tickRow = y - 2;
    // The band's line, and ticks at 50 px and 200.1 px (shared by two
    // columns); the mark at 0 lies on the strip's edge.
    EXPECT_FALSE(IsWhite(Pixel(300, y)));
    EXPECT_FALSE(IsWhite(Pixel(50, tickRow)));
    EXPECT_FALSE(IsWhite(Pixel(200, tickRow)));
    EXPECT_FALSE(IsWhite(Pixel(201, tickRow)));
    EXPECT_TRUE(IsWhite(Pixel(100, tickRow)));
    display.m_bSynchro = 0;
    Draw(kWidth, kHeight);
    EXPECT_TRUE(IsWhite(Pixel(50, tickRow)));
}

TEST_F(TraceDrawingTest, TheMeasuredStretchIsMagentaAlsoFromLeftOfTheStrip)
{
    AddChunk(3000, 1, 500, [](int, std::int64_t) { return 0.0; });
    Open();
    NoGrid();
    display.m_nMeasureFixedTrace = 0;
    display.m_MeasureStart.x = 100; // left of the strip painted
    display.m_MeasureEnd.x = 300;
    Draw(kWidth, kHeight, CRect(200, 0, 400, kHeight));
    const int row = RowOf(Centre(0, 1) + 0.5);
    const auto isMagenta = [](DWORD p) { return (p & 0xFF) > 200 && ((p >> 8) & 0xFF) < 60 && (p >> 16) > 200; };
    EXPECT_TRUE(isMagenta(Pixel(210, row)));
    EXPECT_TRUE(isMagenta(Pixel(295, row)));
    EXPECT_FALSE(isMagenta(Pixel(310, row)));
    EXPECT_FALSE(IsWhite(Pixel(310, row)));
}

TEST_F(TraceDrawingTest, HelperThreadsDrawTheSamePixels)
{
    // 32 traces large enough to cross into their neighbours' rows, and a
    // measured stretch.
    AddChunk(5000, 32, 500, [](int c, std::int64_t k) {
        return 300.0 * std::sin(k * 0.07 + c) + 200.0 * std::sin(k * 0.011 * (c + 1)) + (k * 37 + c * 11) % 41;
    });
    Open();
    display.m_dSensitivity = 3;
    display.m_nMeasureFixedTrace = 5;
    display.m_MeasureStart.x = 300;
    display.m_MeasureEnd.x = 700;
    display.SetPaneSize(1200, 700);
    CDrawPool pool(3);
    for (const CRect& update : {CRect(0, 0, 1200, 700), CRect(398, 0, 414, 700)}) {
        CDibDC alone, helped;
        alone.CreateSurface(1204, 702);
        helped.CreateSurface(1204, 702);
        services.pool = nullptr;
        display.DrawTraces(alone, update);
        services.pool = &pool;
        display.DrawTraces(helped, update);
        services.pool = nullptr;
        int differences = 0;
        for (int y = 0; y < 702; ++y)
            for (int x = update.left; x < update.right; ++x)
                differences += ((reinterpret_cast<const DWORD*>(helped.GetImage().constScanLine(y))[x]
                                 ^ reinterpret_cast<const DWORD*>(alone.GetImage().constScanLine(y))[x])
                                & 0xFFFFFF) != 0;
        EXPECT_EQ(differences, 0) << update.left;
    }
}

TEST(DrawPool, OneWorkerForEachFurtherCoreTheProcessMayRunOn)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE && cores.size() < 2; ++c)
        if (CPU_ISSET(c, &allowed))
            cores.push_back(c);
    cpu_set_t some;
    CPU_ZERO(&some);
    for (size_t n = 0; n < cores.size(); ++n) {
        CPU_SET(cores[n], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(CDrawPool::DefaultWorkerCount(), int(n)) << n + 1 << " cores";
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
}
