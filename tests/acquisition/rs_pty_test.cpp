// The serial amplifier's driver with its own reader, on a real
// pseudo-terminal with the simulated amplifier at the other end, in real
// time: start-up, silence, a line that goes away and comes back, and noise
// on the line.

#include "acquisition/DriverHost.h"
#include "acquisition/drivers/CDrvRs.h"
#include "core/messages/AppMessages.h"
#include "core/settings/CRegistryKey.h"
#include "core/settings/Profile.h"
#include "simulators/SimRs232Pty.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using Fault = SimRs232Amplifier::Fault;

// The line's own timing: longer than the other suites wait.
bool WaitForLine(const std::function<bool()>& done, int ms = 8000)
{
    return vmtest::WaitUntil(done, ms);
}

// The amplifier on its terminal, with what happened to it.
class Amplifier
{
public:
    explicit Amplifier(SimRs232Amplifier amplifier, const QString& link = {}) : m_pty(std::move(amplifier), link)
    {
        m_pty.SetEventHandler([this, link](const QString& event) {
            // Told on the amplifier's thread, before it opens a new line.
            const bool named = !link.isEmpty() && QFileInfo(link).isSymLink();
            std::lock_guard lock(m_mutex);
            m_events << event;
            if (event == QLatin1String("closed"))
                m_namedWhileClosed = named;
        });
        m_started = m_pty.Start();
    }
    // Its thread tells events into the members below, which go before it.
    ~Amplifier() { m_pty.Stop(); }
    Amplifier(const Amplifier&) = delete;
    Amplifier& operator=(const Amplifier&) = delete;
    QStringList Events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    int Count(const QString& event) const { return int(Events().count(event)); }
    // The link still named a terminal once the line had gone.
    bool NamedWhileClosed() const
    {
        std::lock_guard lock(m_mutex);
        return m_namedWhileClosed;
    }

    SimRs232Pty m_pty;
    bool m_started = false;

private:
    mutable std::mutex m_mutex;
    QStringList m_events;
    bool m_namedWhileClosed = false;
};

class RsPtyTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (m_driver)
            m_driver->Release();
        CRegistryKey(QStringLiteral("Velmora")).DeleteValue(QStringLiteral("ComPort"));
        CRegistryKey app{QString()};
        for (int n : {10, 12, 14, 18})
            app.DeleteTree(QStringLiteral("DrvRs%1").arg(n));
    }
    static void SetPort(const QString& port)
    {
        WriteProfileString(QStringLiteral("Velmora"), QStringLiteral("ComPort"), port);
    }
    CDrvRs& Start(const QString& port)
    {
        SetPort(port);
        m_driver = CDrvRs::Create(&m_host);
        return *m_driver;
    }
    bool Ready() const { return m_driver->GetStatus() == DRV_READY; }

    RecordingDriverHost m_host;
    CDrvRs* m_driver = nullptr;
};

} // namespace

TEST_F(RsPtyTest, ResetAnnouncementAdcInitThenFramesInRealTime)
{
    Amplifier amplifier(SimRs232Amplifier(0x92));
    ASSERT_TRUE(amplifier.m_started);
    CDrvRs& driver = Start(amplifier.m_pty.GetPortName());
    EXPECT_EQ(driver.GetStatus(), 0);
    ASSERT_TRUE(WaitForLine([&] { return Ready(); }));
    // The driver is ready once its command is written; the amplifier notes it when it reads it.
    ASSERT_TRUE(WaitForLine([&] { return amplifier.Events().size() >= 2; }));
    EXPECT_EQ(amplifier.Events().mid(0, 2), (QStringList{QStringLiteral("Reset"), QStringLiteral("Adc Init")}));
    EXPECT_EQ(driver.GetBios(), 0x92);
    EXPECT_EQ(driver.GetDeviceRate(), 400.0);
    EXPECT_EQ(driver.GetSampleRate(), 100.0);
    EXPECT_TRUE(m_host.WaitFor(WM_DRV_BEEP));

    // The driver keeps up with the amplifier's clock: a second later it holds
    // every frame sent by then, however late a loaded machine lets it read.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const std::int64_t sent = amplifier.m_pty.GetFramesSent();
    EXPECT_GT(sent, 300) << "a second of frames at 400 Hz";
    ASSERT_TRUE(WaitForLine([&] { return driver.GetFrameCount() >= sent; }));
    ASSERT_TRUE(WaitForLine([&] { return m_host.Count(WM_DRV_NEWDATA) > 50; }));
    EXPECT_EQ(driver.GetDroppedFrames(), 0);
    EXPECT_EQ(amplifier.Count(QStringLiteral("Reset")), 1) << "one connection all along";
}

TEST_F(RsPtyTest, SilenceClosesThePortAndItOpensAgainASecondLaterUnderTheNameThen)
{
    SimRs232Amplifier silent(0x91);
    silent.AddFault(Fault::Silence, 2.0);
    Amplifier first(silent);
    Amplifier second(SimRs232Amplifier(0x91));
    ASSERT_TRUE(first.m_started && second.m_started);
    CDrvRs& driver = Start(first.m_pty.GetPortName());
    ASSERT_TRUE(WaitForLine([&] { return Ready(); }));
    // The name is read again at every attempt to open.
    SetPort(second.m_pty.GetPortName());
    ASSERT_TRUE(WaitForLine([&] { return !Ready(); }));
    QElapsedTimer lost;
    lost.start();
    ASSERT_TRUE(WaitForLine([&] { return second.Count(QStringLiteral("Reset")) > 0; }));
    const qint64 reopened = lost.elapsed();
    EXPECT_GE(reopened, 900);
    EXPECT_LE(reopened, 2500);
    ASSERT_TRUE(WaitForLine([&] { return Ready(); }));
    EXPECT_TRUE(m_host.Notices().isEmpty()) << "silence shows no box";
    EXPECT_TRUE(driver.IsConnected());
}

TEST_F(RsPtyTest, TheLineGoesAwayMidStreamAndComesBack)
{
    const QString link = vmtest::MakeTempFolder(QStringLiteral("rs232")) + QStringLiteral("/amplifier");
    SimRs232Amplifier closing(0x80);
    closing.AddFault(Fault::Close, 2.5);
    Amplifier amplifier(closing, link);
    ASSERT_TRUE(amplifier.m_started);
    CDrvRs& driver = Start(link);
    ASSERT_TRUE(WaitForLine([&] { return Ready(); }));

    // A flash on the way: the amplifier flashes and marks the frame.
    ASSERT_EQ(driver.Stimulate(3, 250, 10, 0), 1);
    ASSERT_TRUE(WaitForLine([&] { return amplifier.Count(QStringLiteral("photic mode 3 on 20 off 380 flag 0")) == 1; }));
    double marks[8];
    ASSERT_TRUE(WaitForLine([&] { return driver.ReadSyncMarks(marks, 8) > 0; }));

    ASSERT_TRUE(WaitForLine([&] { return amplifier.Count(QStringLiteral("closed")) == 1; }));
    // Left behind, the name would lead the driver to the terminal that
    // takes the old one's number next: another program's.
    EXPECT_FALSE(amplifier.NamedWhileClosed()) << "the name goes with the line";
    ASSERT_TRUE(WaitForLine([&] { return !Ready(); }));
    const std::int64_t before = driver.GetFrameCount();
    EXPECT_TRUE(m_host.WaitFor(WM_DRV_NEWDATA));
    EXPECT_EQ(driver.Stimulate(3, 150, 100, 0), 0) << "nothing is sent into a lost line";

    // Back under the same name: opened again, reset, ready with a new time
    // base.
    ASSERT_TRUE(WaitForLine([&] { return Ready(); }));
    EXPECT_LT(driver.GetFrameCount(), before);
    EXPECT_EQ(m_host.Notices(), QStringList{QStringLiteral("!!Write Com error 5 ")}) << "one notice per loss";
    EXPECT_EQ(amplifier.Count(QStringLiteral("Reset")), 2);
}

TEST_F(RsPtyTest, NoiseOnTheLineCostsOnlyTheFramesItHits)
{
    // A second of noise, then silence, in which every frame sent has
    // arrived and the two counts hold still. (A frame with a wrong sum
    // costs the host more when the search after it finds a false frame in
    // its samples whose sum happens to match: that is left to the stepped
    // tests.)
    SimRs232Amplifier noisy(0x91);
    for (Fault kind : {Fault::Garbage, Fault::Len0, Fault::Short})
        noisy.AddFault(kind, 1.6);
    noisy.AddFault(Fault::Silence, 2.9);
    Amplifier amplifier(noisy);
    ASSERT_TRUE(amplifier.m_started);
    CDrvRs& driver = Start(amplifier.m_pty.GetPortName());
    ASSERT_TRUE(WaitForLine([&] { return Ready(); }));
    ASSERT_TRUE(WaitForLine([&] { return !Ready(); }));
    EXPECT_EQ(amplifier.Count(QStringLiteral("Reset")), 1) << "the line was held through the noise";
    // Every valid frame arrived; every fourth frame of the noisy second came
    // short, after noise and a false length.
    const std::int64_t sent = amplifier.m_pty.GetFramesSent();
    EXPECT_GT(sent, 100);
    EXPECT_NEAR(double(driver.GetFrameCount()), double(sent), 2.0);
    EXPECT_GE(driver.GetDroppedFrames(), 40);
}

TEST_F(RsPtyTest, ReleaseEndsTheWaitToReopenAtOnce)
{
    CDrvRs& driver = Start(QStringLiteral("/dev/no-such-serial-port"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(driver.IsReading());
    QElapsedTimer timer;
    timer.start();
    m_driver->Release(); // joins the reader, which waits to open the port
    m_driver = nullptr;
    EXPECT_LT(timer.elapsed(), 500);
}
