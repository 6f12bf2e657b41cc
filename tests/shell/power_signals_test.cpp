// Holding off the screen saver while recording, and the orderly quit on
// SIGTERM and SIGINT.

#include "core/log/CLogFile.h"
#include "shell/CPowerSaving.h"
#include "shell/CQuitSignals.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>

namespace {

// Runs the event loop in slices of at most 20 ms until the condition holds or the time is up.
// D-Bus calls and queued signals need this loop to arrive. The condition is asked once more at the
// end, so a change made in the last slice still counts.
template <class F>
bool spinUntil(F done, int ms = 5000)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

struct FakeInhibitor : CPowerInhibitor {
    QStringList calls;
    void Inhibit(const QString&) override { calls << QStringLiteral("inhibit"); }
    void Uninhibit() override { calls << QStringLiteral("uninhibit"); }
};

// Points the process-wide main log at a fresh file, so that a test reads back only lines written
// since its own start.
QString openTempMainLog()
{
    const QString path = vmtest::MakeTempFolder() + QStringLiteral("/vm.log");
    MainLog().Open(path);
    MainLog().SetEnabled(true);
    return path;
}

QString readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so a missing log fails the count in the test.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// The desktop's screen-saver service, as far as the inhibitor uses it.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls;
    // Inhibit raises this before returning it, so the first cookie is 42 and the second 43.
    uint next = 41;

public Q_SLOTS:
    // The service is registered with ExportScriptableSlots, so a slot without Q_SCRIPTABLE would
    // not be reachable over the bus.
    Q_SCRIPTABLE uint Inhibit(const QString& application, const QString& reason)
    {
        calls << QStringLiteral("Inhibit %1 (%2)").arg(application, reason);
        return ++next;
    }
    Q_SCRIPTABLE void UnInhibit(uint cookie) { calls << QStringLiteral("UnInhibit %1").arg(cookie); }
};

TEST(PowerSaving, CallsNestAndAStrayAllowIsIgnored)
{
    openTempMainLog();
    auto fake = std::make_unique<FakeInhibitor>();
    // Ownership moves into power on the next line. This plain pointer stays usable only as long as
    // power lives.
    FakeInhibitor* calls = fake.get();
    CPowerSaving power(std::move(fake));
    power.AllowPowerSaving(false);
    power.AllowPowerSaving(false);
    // The count goes 1, 2, 1 over these calls. Only the step from 0 to 1 reaches the inhibitor,
    // and only the step back to 0 releases it.
    power.AllowPowerSaving(true);
    EXPECT_EQ(calls->calls, QStringList{QStringLiteral("inhibit")});
    power.AllowPowerSaving(true);
    EXPECT_EQ(calls->calls, (QStringList{QStringLiteral("inhibit"), QStringLiteral("uninhibit")}));
    // One allow too many must not leave the next monitoring unprotected.
    power.AllowPowerSaving(true);
    // The count stops at 0. Were it to fall to -1, the next AllowPowerSaving(false) would bring it
    // only to 0 and inhibit nothing.
    EXPECT_EQ(power.GetCount(), 0);
    power.AllowPowerSaving(false);
    EXPECT_EQ(calls->calls.last(), QStringLiteral("inhibit"));
    EXPECT_EQ(power.GetCount(), 1);
}

TEST(PowerSaving, WithoutASessionBusNothingHappensAndTheLogSaysSo)
{
    const QString log = openTempMainLog();
    {
        // No bus listens at this path, so the connection is made but not connected. The block ends
        // its use before the name is disconnected below.
        const QDBusConnection noBus =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/velmora-test-bus"), QStringLiteral("none"));
        CScreenSaverInhibitor inhibitor(QStringLiteral("Velmora 6"), noBus);
        inhibitor.Inhibit(QStringLiteral("test"));
        inhibitor.Uninhibit();
        inhibitor.Inhibit(QStringLiteral("test"));
        EXPECT_FALSE(inhibitor.IsHeld());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
    // Inhibit was called twice, yet the log holds one line: the missing bus is reported once per
    // inhibitor, not at each call.
    EXPECT_EQ(readFile(log).count(QStringLiteral("No session bus")), 1) << readFile(log).toStdString();
}

TEST(PowerSaving, ScreenSaverServiceOnAPrivateBus)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    const QString socket = vmtest::MakeTempFolder() + QStringLiteral("/bus");
    QProcess bus;
    // With --nofork the daemon stays the direct child of this process, so kill reaches it. It
    // prints its address on standard output, and waiting for that line also waits until the bus is
    // set up.
    bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                       QStringLiteral("--address=unix:path=") + socket, QStringLiteral("--print-address=1")});
    ASSERT_TRUE(bus.waitForStarted(5000));
    ASSERT_TRUE(bus.waitForReadyRead(5000)) << bus.readAllStandardError().toStdString();
    const QString address = QString::fromUtf8(bus.readLine().trimmed());

    FakeScreenSaver service;
    {
        // Service and client have a connection each, so the calls really cross the bus. Both live
        // on this thread, which is why the slots run only while spinUntil processes events.
        QDBusConnection serviceBus = QDBusConnection::connectToBus(address, QStringLiteral("fake"));
        ASSERT_TRUE(serviceBus.isConnected());
        ASSERT_TRUE(serviceBus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        ASSERT_TRUE(serviceBus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &service,
                                              QDBusConnection::ExportScriptableSlots));

        const QDBusConnection clientBus = QDBusConnection::connectToBus(address, QStringLiteral("client"));
        ASSERT_TRUE(clientBus.isConnected());
        CScreenSaverInhibitor inhibitor(QStringLiteral("Velmora 6"), clientBus);
        inhibitor.Inhibit(QStringLiteral("Recording EEG"));
        // Inhibit does not wait for the service. IsHeld becomes true only when the answer with the
        // cookie has come in.
        ASSERT_TRUE(spinUntil([&] { return inhibitor.IsHeld(); }));
        EXPECT_EQ(service.calls, QStringList{QStringLiteral("Inhibit Velmora 6 (Recording EEG)")});
        inhibitor.Uninhibit();
        ASSERT_TRUE(spinUntil([&] { return service.calls.size() == 2; }));
        EXPECT_EQ(service.calls[1], QStringLiteral("UnInhibit 42"));

        // Let go before the answer came: released as soon as it comes.
        inhibitor.Inhibit(QStringLiteral("again"));
        // No events are processed between the two calls, so the cookie cannot be known yet. The
        // release has to wait for the answer and then use that cookie, 43, or the service would
        // stay inhibited.
        inhibitor.Uninhibit();
        ASSERT_TRUE(spinUntil([&] { return service.calls.size() == 4; }));
        EXPECT_EQ(service.calls[3], QStringLiteral("UnInhibit 43"));
        EXPECT_FALSE(inhibitor.IsHeld());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
    // Both connections are closed before the bus is stopped, and the wait lets the process end
    // before its QProcess is destroyed.
    bus.kill();
    bus.waitForFinished(5000);
}

namespace {
// Changed inside a signal handler, hence an atomic and not a plain int.
std::atomic<int> g_otherHandlerCalls{0};
extern "C" void otherHandler(int)
{
    ++g_otherHandlerCalls;
}
} // namespace

TEST(QuitSignals, SignalsArriveOnTheEventLoop)
{
    // Set before CQuitSignals exists, so there is a known earlier handler to be put back when it
    // is destroyed.
    std::signal(SIGTERM, otherHandler);
    {
        CQuitSignals signals;
        ASSERT_TRUE(signals.IsInstalled());
        CQuitSignals second;
        EXPECT_FALSE(second.IsInstalled()) << "one owner of the handlers at a time";
        QList<int> got;
        QObject::connect(&signals, &CQuitSignals::quitRequested, [&](int s) { got << s; });
        ::raise(SIGTERM);
        ::raise(SIGINT);
        // raise returns only after the handler has run in this thread. An empty list at this point
        // shows that the handler merely notes the signal and leaves the emit to the event loop.
        EXPECT_TRUE(got.isEmpty()) << "nothing runs inside the handler";
        ASSERT_TRUE(spinUntil([&] { return got.size() == 2; }));
        EXPECT_EQ(got, (QList<int>{SIGTERM, SIGINT}));
        // The earlier handler is replaced for this time, not called in addition.
        EXPECT_EQ(g_otherHandlerCalls.load(), 0);
    }
    // The handler that was there before comes back.
    ::raise(SIGTERM);
    EXPECT_EQ(g_otherHandlerCalls.load(), 1);
    // Gives SIGTERM its default action again, so that the test process can be ended by it as
    // usual.
    std::signal(SIGTERM, SIG_DFL);
}

#include "power_signals_test.moc"
