// The demo and null drivers: rates on a stepped clock, values, answers,
// schemas without channels, posting and stopping.

#include "acquisition/CVmDrv.h"
#include "acquisition/DriverHost.h"
#include "acquisition/drivers/CDrvDemo.h"
#include "acquisition/drivers/CDrvNull.h"
#include "core/messages/AppMessages.h"
#include "core/settings/CRegistryKey.h"
#include "core/signal/CStreamStage.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace {

// Runs the demo and null drivers on a clock that the tests advance, while the driver's own worker
// turns the elapsed time into frames in a ring. A test that needs a special schema stores it under
// this key before Create, because the driver loads it from there. After advancing the clock a test
// waits for the worker to catch up and then compares exact counts. SetUp deletes the key, so no
// test inherits another's schema.
const QString kDemoKey = QStringLiteral("DrvDemo25");

// The worker runs on its own thread.
using vmtest::WaitUntil;

std::int64_t RingFrames(CVmDrv* driver)
{
    // The write position counts single values, so it is divided by the channels of a frame. A
    // missing ring or one without channels counts as 0 frames, which also avoids dividing by zero.
    const CStreamStage* ring = driver->GetCurrentBuffer();
    return ring && ring->GetChannels() > 0 ? ring->GetWritePos() / ring->GetChannels() : 0;
}

// Releases the driver at the end of a test.
struct DriverRef {
    // Takes over the reference that Create returned. Declare it after the clock and the host it
    // uses: locals go in reverse order, so the driver is released while both still exist.
    CVmDrv* driver;
    ~DriverRef() { driver->Release(); }
    CVmDrv* operator->() const { return driver; }
};

class DemoDriverTest : public ::testing::Test
{
protected:
    void SetUp() override { CRegistryKey(QString()).DeleteTree(kDemoKey); }

    // Stores the demo's default schema with \a speed and, when given, the
    // active flags of \a channels ('1' active).
    static void WriteSchema(int speed, const QString& channels = {})
    {
        // The defaults are loaded first, so that Save writes a complete schema in which just the
        // speed and the given flags differ.
        CChannelSchema schema;
        CVmDrv::LoadSchema(kDemoKey, CDrvGenerator::MakeChannels(), schema);
        schema.m_nSpeed = speed;
        // Flags go by position in the channel list; an empty string leaves the default flags as
        // they are.
        for (int i = 0; i < channels.size(); ++i)
            schema.SetActive(i, channels[i] == QLatin1Char('1'));
        CRegistryKey key(kDemoKey);
        schema.Save(key);
    }

    ManualDrvClock m_clock{1000};
    RecordingDriverHost m_host;
};

TEST_F(DemoDriverTest, SteppedClockGivesTheOutputRateOfEachSpeed)
{
    struct Case {
        int speed;
        double outputRate;
        std::int64_t afterFirstSecond; // the decimator needs 32 frames first
        std::int64_t perSecond;
    };
    // All speeds make 200 device frames a second, and speed 0 halves them. Its first output needs
    // 32 frames and each later one 2 more, so the first second gives (200 - 32) / 2 + 1 = 85.
    const Case cases[] = {{0, 100.0, 85, 100}, {1, 200.0, 200, 200}, {2, 200.0, 200, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        WriteSchema(c.speed);
        // Each speed gets a fresh clock and host, so ticks and messages of the case before do not
        // count.
        ManualDrvClock clock(500);
        RecordingDriverHost host;
        DriverRef driver{CDrvDemo::Create(&host, &clock)};
        EXPECT_EQ(driver->GetSampleRate(), c.outputRate);
        EXPECT_EQ(driver->GetStatus(), 5);
        for (int second = 1; second <= 3; ++second) {
            clock.Advance(1000);
            // At speed 0 this expects 85, 185 and 285 frames.
            const std::int64_t expected = c.afterFirstSecond + (second - 1) * c.perSecond;
            EXPECT_TRUE(WaitUntil([&] { return RingFrames(driver.driver) >= expected; }));
            EXPECT_EQ(RingFrames(driver.driver), expected);
            // The frame count is taken before the decimator, hence 200 a second also where the
            // ring gets 100.
            EXPECT_EQ(driver->GetFrameCount(), 200 * second);
        }
        EXPECT_TRUE(host.WaitFor(WM_DRV_NEWDATA));
    }
}

TEST_F(DemoDriverTest, TheTickWrapsWithoutLosingTime)
{
    WriteSchema(1);
    // The tick starts 512 ms before the 32-bit wrap, so advancing by 2000 ms ends at tick 1488.
    // Unsigned subtraction still gives 2000 ms, which is 400 frames at 200 Hz.
    ManualDrvClock clock(0xFFFFFE00u);
    DriverRef driver{CDrvDemo::Create(nullptr, &clock)}; // no host: nothing is posted
    clock.Advance(2000);
    EXPECT_TRUE(WaitUntil([&] { return driver->GetFrameCount() >= 400; }));
    EXPECT_EQ(driver->GetFrameCount(), 400);
    EXPECT_EQ(RingFrames(driver.driver), 400);
}

TEST_F(DemoDriverTest, DemoValuesAreWholeNumbersFrom0To100)
{
    WriteSchema(1);
    DriverRef driver{CDrvDemo::Create(&m_host, &m_clock)};
    m_clock.Advance(2000);
    ASSERT_TRUE(WaitUntil([&] { return RingFrames(driver.driver) >= 400; }));
    const CStreamStage* ring = driver->GetCurrentBuffer();
    // Both start outside the expected range, so the first value replaces them.
    float low = 1000, high = -1000;
    // Runs over single values, not frames: 400 frames of 21 channels.
    for (std::int64_t i = 0; i < ring->GetWritePos(); ++i) {
        const float v = ring->GetAt(i);
        ASSERT_EQ(v, std::floor(v));
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_GE(low, 0.0f);
    EXPECT_LE(high, 100.0f);
    EXPECT_LT(low, 5.0f); // 8400 draws cover the range
    EXPECT_GT(high, 95.0f);
}

TEST_F(DemoDriverTest, DefaultHookupAndAnswers)
{
    DriverRef driver{CDrvDemo::Create(&m_host, &m_clock)};
    // SetUp removed the key, so the value can only come from Create, which stores the default
    // schema when it finds none.
    EXPECT_TRUE(CRegistryKey(kDemoKey).ValueExists(QStringLiteral("channels")));
    const CHookup* hookup = driver->GetHookup();
    ASSERT_EQ(hookup->GetSize(), 21);
    EXPECT_EQ(hookup->ActiveSize, 21);
    EXPECT_EQ(driver->GetActiveCount(), 21);
    const CElectrode* fp1 = hookup->GetAt(8); // A1, T5, T3, F7, O1, P3, C3, F3, Fp1
    EXPECT_EQ(fp1->m_strName, QStringLiteral("Fp1"));
    EXPECT_EQ(fp1->m_strConnector, QStringLiteral("Fp1"));
    EXPECT_EQ(fp1->m_nGridCol, 2);
    EXPECT_EQ(fp1->m_nGridRow, 0);
    EXPECT_EQ(hookup->m_montage.m_strName, QStringLiteral("mono"));
    EXPECT_EQ(hookup->m_montage.GetTraceCount(), 19);
    EXPECT_EQ(driver->GetChannels()[0].flag, 1);
    EXPECT_EQ(driver->GetChannels()[1].flag, 0);
    // Half the length of the 32-frame filter at 200 Hz, which is 0.08 s.
    EXPECT_NEAR(driver->GetChainDelay(), 32 / 200.0 / 2, 1e-12);

    EXPECT_EQ(driver->GetLowCut(), 0.5);
    EXPECT_EQ(driver->GetHighCut(), 70.0);
    EXPECT_EQ(driver->GetDeviceName(), QStringLiteral("Demo"));
    EXPECT_EQ(driver->GetDescription(), QStringLiteral("CDrvDemo"));
    EXPECT_EQ(driver->Stimulate(3, 100, 100, 0), 0);
    // The first entry starts at 7, so the zero found afterwards proves that the driver wrote to
    // the mask.
    int mask[25] = {7};
    EXPECT_EQ(driver->GetOverscaleMask(mask), 0);
    EXPECT_EQ(mask[0], 0);
}

TEST_F(DemoDriverTest, QueryAnswers)
{
    DriverRef demo{CDrvDemo::Create(nullptr, &m_clock)};
    DriverRef null{CDrvNull::Create(nullptr, &m_clock)};
    // The two drivers differ at 0x10000 alone. The null driver answers 25 to 0xCA000000 although
    // its hookup has one channel.
    const struct {
        DWORD code;
        int demo, null;
    } cases[] = {
        {0x10000, 0, 1},     {0x20000, 0, 0},     {0x30000, 0, 0},     {0x40000, 0, 0},
        {0x50000, 0, 0},     {0x60000, 0, 0},     {0x70000, 0, 0},     {0xA0000000, 0, 0},
        {0xCA000000, 25, 25}, {0xCB000000, 0, 0}, {0xCC000000, 1, 1},  {0xEEF00100, 1, 1},
        {0xEEF00200, 1, 1},  {0xEEF00400, 1, 1},  {0xEEF01234, 1, 1},  {0xFF000000, 0, 0},
        {0x12345678, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(demo->Query(c.code), c.demo) << std::hex << c.code;
        EXPECT_EQ(null->Query(c.code), c.null) << std::hex << c.code;
    }
}

TEST_F(DemoDriverTest, TheNullDriverIsASawtoothOnOneChannel)
{
    DriverRef driver{CDrvNull::Create(&m_host, &m_clock)};
    // Unlike the demo driver, the null driver leaves no schema under the demo's key.
    EXPECT_FALSE(CRegistryKey(kDemoKey).ValueExists(QStringLiteral("channels")));
    EXPECT_EQ(driver->GetStatus(), 5);
    EXPECT_EQ(driver->GetSampleRate(), 100.0);
    EXPECT_EQ(driver->GetHighCut(), 70.0);
    EXPECT_EQ(driver->GetDeviceName(), QStringLiteral("noDevice"));
    EXPECT_EQ(driver->GetDescription(), QStringLiteral("CDrvDemo"));
    ASSERT_EQ(driver->GetHookup()->GetSize(), 1);
    EXPECT_EQ(driver->GetHookup()->GetAt(0)->m_strName, QStringLiteral("Null"));
    EXPECT_EQ(driver->GetHookup()->GetAt(0)->m_strConnector, QStringLiteral("Null"));

    m_clock.Advance(3000);
    ASSERT_TRUE(WaitUntil([&] { return RingFrames(driver.driver) >= 300; }));
    EXPECT_EQ(RingFrames(driver.driver), 300);
    const CStreamStage* ring = driver->GetCurrentBuffer();
    // 300 frames take the sawtooth past its wrap once: frame 255 holds 255, frame 256 holds 0 and
    // frame 299 holds 43.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(ring->GetAt(i), float(i % 256)) << i;
    EXPECT_TRUE(m_host.WaitFor(WM_DRV_NEWDATA));
}

TEST_F(DemoDriverTest, NoActiveChannelPushesNothingAndStillStops)
{
    // One '0' for each of the 25 channels switches all of them off.
    WriteSchema(0, QString(25, QLatin1Char('0')));
    // A plain pointer, because the test itself releases the driver and checks what Release
    // returns.
    auto* driver = CDrvDemo::Create(&m_host, &m_clock);
    EXPECT_EQ(driver->GetActiveCount(), 0);
    EXPECT_EQ(driver->GetHookup()->GetSize(), 0);
    m_clock.Advance(1000);
    EXPECT_TRUE(WaitUntil([&] { return driver->GetFrameCount() >= 200; }));
    EXPECT_EQ(driver->GetFrameCount(), 200); // the time base goes on
    EXPECT_EQ(driver->GetCurrentBuffer()->GetWritePos(), 0);
    EXPECT_EQ(driver->GetSampleRate(), 100.0);
    EXPECT_EQ(driver->Release(), 0);
    // Counted after the release, when the worker can no longer post.
    EXPECT_EQ(m_host.Count(WM_DRV_NEWDATA), 0);
}

TEST_F(DemoDriverTest, CalibratorValuesStayWithin0To60)
{
    DriverRef driver{CDrvDemo::Create(&m_host, &m_clock)};
    const ImpedanceValue* values = nullptr;
    // The driver hands out its own array, which the worker goes on writing; hence the atomic loads
    // below. The calibrator adds 0x40 to the ready state 5, giving 0x45.
    driver->SetCalibrator(1, &values);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(driver->GetStatus(), 0x45);
    // Refreshed every 52nd pass of 10 ms.
    EXPECT_TRUE(WaitUntil([&] { return values[0].load() != 0.0; }));
    // The clock was never advanced here: the refresh counts the worker's passes, about half a
    // second of real time.
    for (int c = 0; c < 21; ++c) {
        EXPECT_GE(values[c].load(), 0.0);
        EXPECT_LE(values[c].load(), 60.0);
    }
    for (int c = 21; c < 25; ++c)
        EXPECT_EQ(values[c].load(), 0.0) << "only active channels get values";
    driver->SetCalibrator(0, nullptr);
    EXPECT_EQ(driver->GetStatus(), 5);
}

TEST_F(DemoDriverTest, ReleaseInMidStreamJoinsTheWorker)
{
    auto* driver = CDrvDemo::Create(&m_host); // the steady clock
    ASSERT_TRUE(m_host.WaitFor(WM_DRV_NEWDATA, 3));
    QElapsedTimer timer;
    timer.start();
    // The worker is in the middle of producing data, and the release has to wait for it to end
    // without hanging.
    EXPECT_EQ(driver->Release(), 0);
    EXPECT_LT(timer.elapsed(), 1000);
}

TEST_F(DemoDriverTest, TheQtHostPostsToTheMainWindow)
{
    // Counts the driver's messages as they arrive through the Qt event queue.
    class Window : public CMessageReceiver<QObject>
    {
    public:
        Window()
        {
            m_messages.On(WM_DRV_NEWDATA, [this](const AppMessageEvent&) {
                ++received;
                return 0;
            });
        }
        int received = 0;
    } window;
    // Declared between window and driver, so that the driver stops posting before the host goes,
    // and the host goes before its window.
    QtDriverHost host(&window);
    DriverRef driver{CDrvNull::Create(&host, &m_clock)};
    m_clock.Advance(100);
    // Posted events reach the window when this thread processes them, so the condition has to run
    // the event loop itself; merely sleeping would wait in vain.
    EXPECT_TRUE(WaitUntil([&] {
        QCoreApplication::processEvents();
        return window.received > 0;
    }));
}

} // namespace
