// The worker convention: waits end at Stop, and a body that overruns its
// grace is logged and still joined.

#include "acquisition/CDrvWorker.h"
#include "core/log/CLogFile.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>

namespace {

// Two tests drive CDrvWorker from the test thread: a body is handed to Start, ended by Stop, and
// judged by the atomics it leaves behind. The first body waits in the worker's own Sleep, which
// Stop cuts short. The second ignores the request until a separate thread releases it, so the
// grace runs out, a line is logged and Stop still joins.
TEST(DriverWorker, StopInterruptsASleep)
{
    CDrvWorker worker;
    std::atomic<int> sleeps{0};
    std::atomic<bool> last{true};
    worker.Start([&] {
        last = worker.Sleep(60000);
        ++sleeps;
    });
    EXPECT_TRUE(worker.IsRunning());
    // Stop may come before or during the 60 s wait; either way the body runs once and its Sleep
    // returns false.
    worker.Stop();
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(sleeps, 1);
    EXPECT_FALSE(last);
    EXPECT_TRUE(worker.StopRequested());
    EXPECT_FALSE(worker.Sleep(0));
}

TEST(DriverWorker, AnOverrunIsLoggedAndJoined)
{
    const QString path = vmtest::MakeTempFolder() + QStringLiteral("/Drv.log");
    CLogFile log;
    ASSERT_TRUE(log.Open(path));
    log.SetEnabled(true);

    CDrvWorker worker;
    std::atomic<bool> release{false}, done{false};
    worker.Start([&] {
        // Ignores the stop request until the test lets it go.
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        done = true;
    });
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        release = true;
    });
    // The 20 ms grace ends long before the 200 ms release, so %d prints 258, the Win32
    // WAIT_TIMEOUT.
    worker.Stop(&log, "CDrvDemo::~CDrvDemo() Wait for single object returns %d!\n",
                std::chrono::milliseconds(20));
    EXPECT_TRUE(done) << "Stop returned before the body ended";
    releaser.join();
    log.Close();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("CDrvDemo::~CDrvDemo() Wait for single object returns 258!\r\n"));
}

} // namespace
