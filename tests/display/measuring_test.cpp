// Measuring on generated records: the text of a measurement, the hit test
// against the traces as drawn, the wave under the mouse, the ruler's lines,
// the scale marker's 10 mm, the values of a selection, and a calibrated
// square wave read back through all of them.

#include "core/drawing/SmoothLines.h"
#include "display/LabelValues.h"
#include "tests/display/DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace displaytest;

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 400;
// Pixels per µV at Mashtab 100 and 10 µV/mm.
constexpr double kPixelsPerMicrovolt = (100.0 / 30.0) / 10.0;
// Samples of a hundredth of a µV, so that fractions survive 16 bits.
constexpr double kFine = 0.01;

class MeasuringTest : public ::testing::Test, public PaneFixture
{
protected:
    void SetUp() override { g_nSmoothLines = 2; }

    void Layout(int width = kWidth, int height = kHeight) { display.SetPaneSize(width, height); }
    int Centre(int row, int rows) const
    {
        const CRect area = display.GetTraceArea();
        return area.top + area.Height() * row / rows + (area.Height() / rows) / 2;
    }
    static CMeasurePoint Point(double x, double value) { return {x, 0, value}; }
    void SetMeasure(const CMeasurePoint& s, const CMeasurePoint& e, const CMeasurePoint& p, int cursorTrace = 0)
    {
        display.m_MeasureStart = s;
        display.m_MeasureEnd = e;
        display.m_MeasureCursor = p;
        display.m_nMeasureFixedTrace = 0;
        display.m_nMeasureTrace = cursorTrace;
    }
    std::string Text() const { return display.GetMeasureText().toStdString(); }
    // Runs the values of \a selection to the end.
    std::vector<QString> Values(const CSampleRangeList& selection, int mode)
    {
        CLabelValues values;
        values.Start(display, selection, mode);
        int steps = 0;
        while (!values.Step(display))
            ++steps;
        lastSteps = steps;
        return values.GetTexts();
    }
    int lastSteps = 0;
};

} // namespace

TEST_F(MeasuringTest, TheTextReadsAmplitudeHeightAndFrequency)
{
    AddChunk(2500, 1, 250, [](int, std::int64_t) { return 0.0; });
    Open();
    // Mashtab 100 at 30 mm/s: 100 px/s, so 100 px are one period of 1 Hz.
    ASSERT_DOUBLE_EQ(display.GetPixelsPerSecond(), 100.0);
    struct Case {
        CMeasurePoint s, e, p;
        int cursorTrace;
        const char* text;
    };
    const Case cases[] = {
        // Midway, 20 µV above the line from start to end (up is negative).
        {Point(200, 0), Point(300, 0), Point(250, -20), 0, "20 uV, 1 Hz"},
        // A sloping line: at 225 it runs at 5 µV, the cursor at -15.
        {Point(200, 0), Point(300, 20), Point(225, -15), 0, "20 uV, 1 Hz"},
        // Either order, half a second apart.
        {Point(300, 4), Point(250, 4), Point(260, 4), 0, "0 uV, 2 Hz"},
        // The cursor at the end: the amplitude alone.
        {Point(200, 3), Point(300, -9.5), Point(300, -9.5), 0, "12.5 uV"},
        // Start and end at one x: the amplitude, no division by zero.
        {Point(200, 5), Point(200, 12), Point(200, 12), 0, "7 uV"},
        // Off the measured stretch, or on another trace: nothing.
        {Point(200, 0), Point(300, 0), Point(301, 0), 0, ""},
        {Point(200, 0), Point(300, 0), Point(250, 0), 1, ""},
    };
    for (const Case& c : cases) {
        SetMeasure(c.s, c.e, c.p, c.cursorTrace);
        EXPECT_EQ(Text(), c.text) << c.s.x << " " << c.e.x << " " << c.p.x;
    }
    display.ClearMeasurePoints();
    EXPECT_EQ(Text(), "");
    EXPECT_TRUE(display.GetMeasureRect().IsRectEmpty());
}

TEST_F(MeasuringTest, TheHitTestFindsTheNearestDrawnPointWithin50Pixels)
{
    // Three flat traces; the first has no electrode in the record.
    AddChunk(2500, 2, 250, [](int, std::int64_t) { return 0.0; });
    auto* montage = new CMontage;
    montage->m_strName = QStringLiteral("m");
    montage->AddTrace(generated::NewTrace(QStringLiteral("missing")));
    montage->AddTrace(generated::NewTrace(QStringLiteral("E1")));
    montage->AddTrace(generated::NewTrace(QStringLiteral("E2")));
    doc.m_nCurMontage = int(doc.m_Montages.Add(montage));
    Open();
    Layout();
    const int c1 = Centre(1, 3), c2 = Centre(2, 3);
    CMeasurePoint p;
    // The trace without inputs keeps its row: the one below it is found
    // in its own row, not one up.
    EXPECT_EQ(display.HitTestTrace(300, c1 + 49, &p), 1);
    EXPECT_NEAR(p.x, 300, 0.5);
    EXPECT_EQ(p.y, c1);
    EXPECT_EQ(p.value, 0);
    EXPECT_EQ(display.HitTestTrace(300, c1 - 49, &p), 1);
    EXPECT_EQ(display.HitTestTrace(300, c2 + 10, &p), 2);
    EXPECT_EQ(display.HitTestTrace(300, c1 + 51, &p), -1) << "51 px from every trace";
    EXPECT_EQ(display.HitTestTrace(300, Centre(0, 3), &p), -1) << "the trace drawn nowhere";
    // Asked for one trace, the others do not count.
    EXPECT_EQ(display.HitTestTrace(300, c1 + 5, &p, 2), -1);
    EXPECT_EQ(display.HitTestTrace(300, c2 - 40, &p, 2), 2);
    // Past the record's end (10 s = 1000 px) there is nothing to hit.
    display.m_nScrollX = 900;
    EXPECT_EQ(display.HitTestTrace(50, c1, &p), 1);
    EXPECT_EQ(display.HitTestTrace(200, c1, &p), -1);
    display.m_nScrollX = 0;

    // Under hide-hidden a hidden trace takes no row: E2 moves up.
    montage = display.GetCurrentMontage();
    montage->TraceAt(1)->m_nActive = 0;
    display.m_bHideHidden = 1;
    EXPECT_EQ(display.HitTestTrace(300, Centre(1, 2), &p), 2);
    EXPECT_EQ(p.y, Centre(1, 2));
}

TEST_F(MeasuringTest, WhatIsPointedAtIsWhatIsDrawn)
{
    // A 3 Hz sine of 60 µV at 500 Hz, drawn at 60 mm/s.
    AddChunk(5000, 1, 500, [](int, std::int64_t k) { return 60.0 * std::sin(2 * std::numbers::pi * 3 * k / 500.0); }, {}, kFine);
    Open();
    display.m_nPaperSpeed = 60;
    services.colors[size_t(ViewColor::Grid1s)] = RGB(255, 255, 255);
    services.colors[size_t(ViewColor::Grid02s)] = RGB(255, 255, 255);
    display.m_bSynchro = 0;
    display.m_nScrollX = 1000;
    Draw(kWidth, kHeight);
    for (int x = 20; x < kWidth - 20; x += 37) {
        CMeasurePoint p;
        ASSERT_EQ(display.HitTestTrace(x, Centre(0, 1), &p), 0) << x;
        // The value is the sample's at its own time.
        const double seconds = (p.x) / display.GetPixelsPerSecond();
        EXPECT_NEAR(p.value, 60.0 * std::sin(2 * std::numbers::pi * 3 * seconds), 0.1) << x;
        // And the point found lies on the drawn line.
        const int column = int(std::lround(p.x - 1000));
        const int row = int(std::ceil(p.y + 0.5));
        bool inked = false;
        for (int y = row - 1; y <= row + 1; ++y)
            inked = inked || !IsWhite(Pixel(column, y));
        EXPECT_TRUE(inked) << "x " << x << " column " << column << " row " << row;
    }
}

TEST_F(MeasuringTest, TheWaveUnderTheMouseRidesOverARipple)
{
    // A 2 Hz sine of 10 µV with a 1 µV ripple at 10 Hz, at 250 Hz: 100 px/s,
    // one period 50 px. Troughs at 87.5 and 137.5 px, a peak at 112.5. The
    // ripple turns the trace about the sine's peaks and troughs only.
    const auto uV = [](int, std::int64_t k) {
        const double t = k / 250.0;
        return 10.0 * std::sin(2 * std::numbers::pi * 2 * t) + std::sin(2 * std::numbers::pi * 10 * t + 0.3);
    };
    AddChunk(1000, 1, 250, uV, {}, kFine);
    Open();
    Layout();
    const int c = Centre(0, 1);
    // Over the rising zero crossing at 100 px: the half-wave from the
    // trough to the peak, read as its amplitude.
    ASSERT_TRUE(display.MeasureWaveAt(100, c, 3));
    EXPECT_EQ(display.m_nMeasureTrace, 0);
    EXPECT_EQ(display.m_nMeasureFixedTrace, 0);
    EXPECT_NEAR(display.m_MeasureStart.x, 87.5, 5);
    EXPECT_NEAR(display.m_MeasureEnd.x, 112.5, 5);
    EXPECT_NEAR(display.m_MeasureStart.value, -10, 1.2);
    EXPECT_NEAR(display.m_MeasureEnd.value, 10, 1.2);
    EXPECT_EQ(display.m_MeasureCursor.x, display.m_MeasureEnd.x);
    EXPECT_TRUE(display.GetMeasureText().endsWith(QStringLiteral(" uV")));

    // Near the peak: the whole wave from trough to trough, its height
    // above the line between them and its frequency.
    ASSERT_TRUE(display.MeasureWaveAt(111, c + int(10 * kPixelsPerMicrovolt), 3));
    // (A ripple's period is 10 px: the turning point kept may be a ripple's.)
    EXPECT_NEAR(display.m_MeasureStart.x, 87.5, 5);
    EXPECT_NEAR(display.m_MeasureCursor.x, 112.5, 5);
    EXPECT_NEAR(display.m_MeasureEnd.x, 137.5, 5);
    const QString text = display.GetMeasureText();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" Hz"))) << text.toStdString();
    EXPECT_NEAR(text.section(u' ', 0, 0).toDouble(), 20, 2.5) << text.toStdString();
    EXPECT_NEAR(text.section(u' ', 2, 2).toDouble(), 2, 0.5) << text.toStdString();

    // Nothing near: the measurement is cleared.
    EXPECT_FALSE(display.MeasureWaveAt(100, c + 200, 3));
    EXPECT_EQ(display.m_nMeasureTrace, -1);
    EXPECT_EQ(display.m_nMeasureFixedTrace, -1);
}

TEST_F(MeasuringTest, TheRulerLinesAreAPeriodApart)
{
    AddChunk(2500, 1, 250, [](int, std::int64_t) { return 0.0; });
    Open();
    Layout();
    display.SetRuler(true);
    // 80 x 40 mm at Mashtab 100.
    EXPECT_EQ(display.m_rcRuler, CRect(100, 100, 367, 234));
    dc.CreateSurface(kWidth + 4, kHeight + 2);
    dc.FillSolidRect(0, 0, kWidth, kHeight, RGB(255, 255, 255));
    display.DrawRuler(dc, CRect(0, 0, kWidth, kHeight));
    // 8 Hz at 100 px/s: 12.5 px per period on both sides of the centre
    // (233); a line at a half pixel shares two columns evenly.
    const int row = 150; // in the second 10-mm band, away from the texts
    const DWORD background = Pixel(240, row);
    EXPECT_NE(background, 0xFFFFFFu) << "the ruler is filled";
    for (int x : {233, 258, 208, 333})
        EXPECT_LT(Pixel(x, row) & 0xFF, background & 0xFF) << x;
    for (int x : {245, 246, 220, 221}) {
        EXPECT_LT(Pixel(x, row) & 0xFF, background & 0xFF) << x;
        EXPECT_GT(Pixel(x, row) & 0xFF, Pixel(233, row) & 0xFF) << x << " is half a line";
    }
    EXPECT_EQ(Pixel(245, row), Pixel(246, row));
    EXPECT_EQ(Pixel(239, row), background);
    // Lines every 10 mm across it.
    EXPECT_LT(Pixel(240, 133) & 0xFF, background & 0xFF);
    EXPECT_EQ(Pixel(240, 134), background);

    // Ten wheel steps toward the user from 8 Hz, and the limits.
    for (int i = 0; i < 10; ++i)
        display.RulerStep(true);
    EXPECT_NEAR(display.m_dRulerFreq, 8 * std::pow(1.02, 10), 1e-9);
    EXPECT_NEAR(display.m_dRulerFreq, 9.75, 0.005);
    for (int i = 0; i < 300; ++i)
        display.RulerStep(true);
    EXPECT_EQ(display.m_dRulerFreq, 50.0);
    for (int i = 0; i < 300; ++i)
        display.RulerStep(false);
    EXPECT_EQ(display.m_dRulerFreq, 1.0);

    // Following the mouse keeps its size.
    display.MoveRuler(CPoint(300, 200));
    EXPECT_EQ(display.m_rcRuler, CRect(167, 133, 434, 267));
}

TEST_F(MeasuringTest, TheScaleMarkerStaysTenMillimetresInsideAndIsTenMillimetresHigh)
{
    AddChunk(2500, 1, 250, [](int, std::int64_t) { return 0.0; });
    Open();
    Layout();
    for (int mashtab : {90, 100, 113}) {
        services.screenScale = mashtab;
        const int s = mashtab / 3;
        EXPECT_LT(std::abs(s - mashtab / 3.0), 1.0);
        for (CPoint at : {CPoint(2000, 2000), CPoint(-50, -50), CPoint(300, 150)}) {
            display.m_ptScaleMarker = at;
            const CRect m = display.GetScaleMarkerRect();
            EXPECT_GE(m.left, s) << mashtab;
            EXPECT_GE(m.top, s) << mashtab;
            EXPECT_LE(m.right, kWidth - s) << mashtab;
            EXPECT_LE(m.bottom, kHeight - s) << mashtab;
            EXPECT_EQ(m.Height(), s + 1);
        }
        // The bar between its two ticks: 10 mm of screen.
        dc.CreateSurface(kWidth + 4, kHeight + 2);
        dc.FillSolidRect(0, 0, kWidth, kHeight, RGB(255, 255, 255));
        display.DrawScaleMarker(dc, CRect(0, 0, kWidth, kHeight));
        const CRect m = display.GetScaleMarkerRect();
        std::vector<int> ticks;
        for (int y = m.top; y < m.bottom; ++y)
            if ((Pixel(m.left, y) & 0xFF) < 64)
                ticks.push_back(y);
        ASSERT_EQ(ticks.size(), 2u) << mashtab;
        EXPECT_EQ(ticks[1] - ticks[0], s) << mashtab;
    }
    // The pane's drawing puts it over the traces.
    Draw(kWidth, kHeight);
    const CRect m = display.GetScaleMarkerRect();
    EXPECT_LT(Pixel(m.left, int((m.top + m.bottom - 113 / 3) / 2.0)) & 0xFF, 64u);
}

TEST_F(MeasuringTest, SelectionValuesNeedOneRangeOfSomeLength)
{
    // Two traces: a ramp from 0 up, and a constant 40 µV.
    AddChunk(5000, 2, 250, [](int c, std::int64_t k) { return c == 0 ? double(k % 1000) : 40.0; });
    Open();
    CSampleRangeList selection;
    selection.Add(100, 1500); // frames 250 .. 3749
    std::vector<QString> texts = Values(selection, CLabelValues::kPeakToPeak);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].toStdString(), "999 ");
    EXPECT_EQ(texts[1].toStdString(), "0 ");
    EXPECT_GT(lastSteps, 0) << "read in pieces";
    texts = Values(selection, CLabelValues::kLastMinusFirst);
    EXPECT_EQ(texts[0].toStdString(), "499 ") << "frame 3749 reads 749, frame 250 reads 250";
    texts = Values(selection, CLabelValues::kMeanOffset);
    EXPECT_EQ(texts[1].toStdString(), "0.04 mV");

    CSampleRangeList two;
    two.Add(100, 200);
    two.Add(300, 400);
    CSampleRangeList empty;
    empty.Add(300, 300);
    const CSampleRangeList nothing;
    for (const CSampleRangeList* none : std::initializer_list<const CSampleRangeList*>{&two, &empty, &nothing}) {
        texts = Values(*none, CLabelValues::kPeakToPeak);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_TRUE(texts[0].isEmpty() && texts[1].isEmpty());
    }
}

TEST_F(MeasuringTest, ACalibratedSquareWaveReadsItsAmplitudeAtEveryScreenScale)
{
    // +-50 µV about an offset of 200 µV, one second each way, at 250 Hz;
    // the filters off.
    AddChunk(2500, 1, 250, [](int, std::int64_t k) { return (k / 250) % 2 ? 150.0 : 250.0; });
    Open();
    Layout();
    for (int mashtab : {90, 100, 113}) {
        services.screenScale = mashtab;
        const double pps = display.GetPixelsPerSecond();
        const double k = mashtab / 30.0 / 10.0;
        const int c = Centre(0, 1);
        // Peak to peak and mean over whole periods.
        CSampleRangeList selection;
        selection.Add(0, std::int64_t(4 * pps));
        EXPECT_EQ(Values(selection, CLabelValues::kPeakToPeak)[0].toStdString(), "100 ") << mashtab;
        EXPECT_EQ(Values(selection, CLabelValues::kMeanOffset)[0].toStdString(), "0.2 mV") << mashtab;
        // A measurement across one step: from the high level to the low.
        CMeasurePoint p;
        const int x1 = int(0.5 * pps), x2 = int(1.5 * pps);
        ASSERT_EQ(display.HitTestTrace(x1, int(c + 250 * k), &p), 0) << mashtab;
        EXPECT_NEAR(p.value, 250, 0.01);
        display.m_MeasureStart = display.m_MeasureEnd = display.m_MeasureCursor = p;
        display.m_nMeasureTrace = display.m_nMeasureFixedTrace = 0;
        ASSERT_EQ(display.HitTestTrace(x2, int(c + 150 * k), &p, 0), 0) << mashtab;
        display.m_MeasureEnd = display.m_MeasureCursor = p;
        EXPECT_EQ(Text(), "100 uV") << mashtab;
    }
}
