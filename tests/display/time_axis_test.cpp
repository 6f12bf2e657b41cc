// The time axis of the view over three chunks (two rates, a gap in time, a
// chunk without a valid start), the effective low-pass, the parameters
// handed to the caches and the stacking of event labels.

#include "tests/display/DisplayTestSupport.h"

#include <gtest/gtest.h>

using namespace displaytest;

namespace {

class TimeAxisTest : public ::testing::Test, public PaneFixture
{
protected:
    void SetUp() override
    {
        const generated::Signal zero = [](int, std::int64_t) { return 0.0; };
        AddChunk(1000, 2, 500, zero);                 // 2 s: record pixels 0 .. 200
        AddChunk(751, 2, 250, zero, At(10));         // 3.004 s: 200 .. 500
        CChunk* c = AddChunk(100, 2, 100, zero, At(20)); // 1 s: 500 .. 600
        c->m_timeStart.SetStatus(COleDateTime::invalid);
        c->m_timeEnd = At(30);
        Open();
    }
};

} // namespace

TEST_F(TimeAxisTest, ChunksLieSideBySide)
{
    EXPECT_DOUBLE_EQ(display.GetPixelsPerSecond(), 100.0);
    EXPECT_EQ(display.GetTotalWidth(), 600);
    struct Case {
        std::int64_t x;
        int chunk;
        double seconds;
    };
    for (const Case& c : {Case{-1, -1, 0}, {0, 0, 0}, {200, 0, 2.0}, {201, 1, 0.01}, {500, 1, 3.0},
                          {501, 2, 0.01}, {600, 2, 1.0}, {601, -1, 0}}) {
        double seconds = -1;
        EXPECT_EQ(display.GetChunkIndexAt(c.x, &seconds), c.chunk) << c.x;
        if (c.chunk >= 0) {
            EXPECT_NEAR(seconds, c.seconds, 1e-9) << c.x;
        }
    }
    const auto near = [](const COleDateTime& a, const COleDateTime& b) {
        return std::abs((a - b).GetTotalSeconds()) < 1e-6;
    };
    EXPECT_TRUE(near(display.XToTime(-5), At(0)));
    EXPECT_TRUE(near(display.XToTime(100), At(1)));
    EXPECT_TRUE(near(display.XToTime(250), At(10.5)));
    EXPECT_TRUE(near(display.XToTime(1000), At(30)));
    display.m_nScrollX = 150;
    EXPECT_TRUE(near(display.GetTimeAt(100), At(10.5)));
}

TEST_F(TimeAxisTest, TimesInGapsAndChunksWithoutAStart)
{
    bool gap = false;
    EXPECT_EQ(display.TimeToPixel(At(1), &gap), 100);
    EXPECT_FALSE(gap);
    // Between the first chunk's end and the second's start.
    EXPECT_EQ(display.TimeToPixel(At(5), &gap), 200);
    EXPECT_TRUE(gap);
    EXPECT_EQ(display.TimeToPixel(At(11), &gap), 300);
    EXPECT_FALSE(gap);
    // At another scale.
    EXPECT_EQ(display.TimeToPixel(At(11), &gap, 50), 150);
    // The chunk without a valid start is skipped for pixels...
    EXPECT_EQ(display.TimeToPixel(At(25), &gap), 500);
    EXPECT_TRUE(gap);
    // ... and walked over for sample positions.
    EXPECT_NEAR(display.TimeToSamplePos(At(1), &gap, 1000), 1000.0, 1e-3);
    EXPECT_FALSE(gap);
    EXPECT_NEAR(display.TimeToSamplePos(At(11), &gap, 1000), 3000.0, 1e-3);
    EXPECT_NEAR(display.TimeToSamplePos(At(25), &gap, 1000), 6004.0, 1e-3);
    EXPECT_TRUE(gap);
}

TEST_F(TimeAxisTest, LowPassLimitAndParametersForTheCaches)
{
    // 0 means the highest the chunk allows: ceil(0.35 x Fs).
    display.m_dLowPass = 0;
    EXPECT_EQ(display.GetLowPass(0), 175.0);
    EXPECT_EQ(display.GetLowPass(300), 88.0);
    display.m_dLowPass = 300;
    EXPECT_EQ(display.GetLowPass(0), 175.0);
    display.m_dLowPass = 30;
    EXPECT_EQ(display.GetLowPass(0), 30.0);

    // What the caches read is what the axis draws, also off whole pixels.
    services.screenScale = 91;
    display.m_nPaperSpeed = 15;
    const CEegViewParams* params = display.GetViewParams();
    EXPECT_DOUBLE_EQ(params->m_PixelsPerSecond, 45.5);
    EXPECT_EQ(params->m_ScreenScale, 91);
    EXPECT_EQ(params->m_LowPass, 30.0);
    EXPECT_EQ(params->m_Montage.GetTraceCount(), 2);
    EXPECT_EQ(display.GetTotalWidth(), 91 + 136 + 45);
}

TEST_F(TimeAxisTest, EventLabelsStackOverOlderNeighbours)
{
    display.SetPaneSize(800, 400);
    for (double s : {1.0, 1.05, 1.1, 5.0}) {
        auto* e = new CVmEvent;
        e->m_time = At(s);
        e->m_strLabel = QStringLiteral("Label");
        doc.m_Events.InsertSorted(e);
    }
    display.SortEvents();
    const int top = display.GetTraceArea().top;
    const CRect a = display.GetEventRect(doc.m_Events[0]);
    const CRect b = display.GetEventRect(doc.m_Events[1]);
    const CRect c = display.GetEventRect(doc.m_Events[2]);
    EXPECT_EQ(a.left, 100);
    EXPECT_EQ(a.top, top);
    EXPECT_EQ(b.left, 105);
    EXPECT_EQ(b.top, top + b.Height());
    EXPECT_EQ(c.left, 110);
    EXPECT_EQ(c.top, top + 2 * c.Height());
    // In the gap between chunks: no label.
    EXPECT_TRUE(display.GetEventRect(doc.m_Events[3]).IsRectEmpty());
    // Scrolled, the labels move with the record.
    display.m_nScrollX = 60;
    EXPECT_EQ(display.GetEventRect(doc.m_Events[0]).left, 40);
}
