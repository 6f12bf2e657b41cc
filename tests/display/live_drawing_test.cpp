// The pane while live: the current sweep left of the write position, the
// previous one right of it, the write position's bar, the time under a
// pixel, and the caption while monitoring without recording.

#include "core/drawing/SmoothLines.h"
#include "core/messages/CScriptedPrompts.h"
#include "storage/Recorder.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

using namespace displaytest;
using namespace storagetest;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 200;

class LiveDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_nSmoothLines = 2;
        driver = new FakeDriver(app.clock, 1, 100);
        app.driver = driver;
        app.recorder = &recorder;
        driver->PushFrames(150);
        ASSERT_EQ(recorder.StartRecorder(&view), 1);
        display.InitRecordMontages(); // one trace per electrode of the driver
        display.m_dLowPass = 0;
        display.m_dSensitivity = 10;
        display.m_bNotch50 = 0;
        display.m_bSynchro = 0;
        services.colors[size_t(ViewColor::Grid1s)] = RGB(255, 255, 255);
        services.colors[size_t(ViewColor::Grid02s)] = RGB(255, 255, 255);
        // Monitoring starts: five seconds of zeros follow.
        display.m_pRecorder = &recorder;
        display.GetLiveCache().Attach(&recorder);
        display.m_nStartFrame = recorder.GetFramePosition();
        driver->PushValues(std::vector<float>(500, -2.0f)); // 0 µV after gain and offset
        recorder.Poll();
        // 500 px drawn on a 400 px pane: the sweep is 100 px into its second round.
        display.m_dDrawnFrame = double(display.m_nStartFrame + 500);
        display.m_nWriteX = 100;
        display.SetPaneSize(kWidth, kHeight);
    }
    void TearDown() override
    {
        display.m_pRecorder = nullptr;
        recorder.StopRecorder(&view);
        driver->Release();
    }
    void Draw()
    {
        dc.CreateSurface(kWidth + 4, kHeight + 2);
        display.DrawTraces(dc, CRect(0, 0, kWidth, kHeight));
    }
    DWORD Pixel(int x, int y) const
    {
        return reinterpret_cast<const DWORD*>(dc.GetImage().constScanLine(y))[x] & 0xFFFFFFu;
    }
    int CaptionPixels() const
    {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const DWORD p = Pixel(x, y);
                n += ((p >> 16) & 0xFF) > 100 && ((p >> 8) & 0xFF) < 40 && (p & 0xFF) < 40;
            }
        return n;
    }

    TestViewServices services;
    FakeApp app;
    CScriptedPrompts prompts;
    FakeDriver* driver = nullptr;
    Recorder recorder;
    FakeView view;
    CEegDisplay display;
    CDibDC dc;
};

} // namespace

TEST_F(LiveDrawingTest, BothSweepsAroundTheWritePosition)
{
    display.m_bRecording = 1;
    Draw();
    EXPECT_EQ(display.GetDrawOffset(), 400);
    const CRect area = display.GetTraceArea();
    const int row = int(std::ceil(area.top + area.Height() / 2 + 0.5));
    // The current sweep up to eight frames before the newest, the previous
    // one from the write position on.
    EXPECT_NE(Pixel(50, row), 0xFFFFFFu);
    EXPECT_NE(Pixel(300, row), 0xFFFFFFu);
    EXPECT_EQ(Pixel(50, row - 5), 0xFFFFFFu);
    // The write position's bar ends there.
    const DWORD bar = PaneFixture::Opaque(services.colors[size_t(ViewColor::FragmentEnd)]);
    EXPECT_EQ(Pixel(97, 20), bar);
    EXPECT_EQ(Pixel(99, 20), bar);
    EXPECT_NE(Pixel(100, 20), bar);
    EXPECT_EQ(CaptionPixels(), 0);

    // The newest frame lies under the write position; right of it, a pane
    // width earlier.
    const COleDateTime newest = display.GetLiveCache().GetStartTime() + COleDateTimeSpan(5.0 / 86400);
    EXPECT_NEAR((display.GetTimeAt(100) - newest).GetTotalSeconds(), 0.0, 1e-6);
    EXPECT_NEAR((display.GetTimeAt(101) - newest).GetTotalSeconds(), -3.99, 1e-6);
    bool gap = false;
    EXPECT_EQ(display.TimeToPixel(newest, &gap), 500);
    EXPECT_TRUE(gap);
}

TEST_F(LiveDrawingTest, TheCaptionShowsWhileMonitoringOnly)
{
    display.m_bRecording = 0;
    Draw();
    EXPECT_GT(CaptionPixels(), 50);
    display.m_bRecording = 1;
    Draw();
    EXPECT_EQ(CaptionPixels(), 0);
}
