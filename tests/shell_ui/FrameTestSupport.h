#pragma once
// The application object with simulated devices, and helpers that run the
// event loop, for the tests of the main window.

#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "display/ui/CVmView.h"
#include "shell/CAppSettings.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/CVmApp.h"
#include "tests/shell/ShellTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QThread>
#include <QTimer>

#include <functional>

namespace frametest {

// An application whose USB devices and driver factory are the test's, and
// which records the hints sent to the views.
class FrameApp : public CVmApp
{
public:
    FrameApp()
    {
        auto devices = std::make_unique<shelltest::FakeHidDevices>();
        auto factory = std::make_unique<shelltest::FakeFactory>();
        m_devices = devices.get();
        m_factory = factory.get();
        SetHidDeviceList(std::move(devices));
        SetDriverFactory(std::move(factory));
    }
    void UpdateAllDocViews(QObject* sender, int hint) override
    {
        hints.append(hint);
        CVmApp::UpdateAllDocViews(sender, hint);
    }

    shelltest::FakeHidDevices& Devices() { return *m_devices; }
    shelltest::FakeFactory& Factory() { return *m_factory; }

    QList<int> hints;

private:
    shelltest::FakeHidDevices* m_devices;
    shelltest::FakeFactory* m_factory;
};

// Runs the event loop for up to \a ms (at least once), until \a done
// holds when given.
inline bool Spin(int ms, const std::function<bool()>& done = {})
{
    const QDeadlineTimer deadline(ms);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done && done())
            return true;
        QThread::msleep(2);
    } while (!deadline.hasExpired());
    return done ? done() : true;
}

// Runs the event loop as the application does, waiting when it has nothing
// to do, so that the idle work runs (a view notices there that its device
// went away); up to \a ms, until \a done holds.
inline bool RunLoop(int ms, const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A number setting changed for the life of this object: what was there
// before comes back after, a missing value goes again.
class ScopedProfileInt
{
public:
    ScopedProfileInt(QString section, QString entry, int value)
        : m_section(std::move(section)), m_entry(std::move(entry))
    {
        if (const RegKeyHandle key = RegistryStore::Instance().OpenKey(GetApplicationKey(), m_section, false))
            m_bHad = RegistryStore::Instance().GetValue(key, m_entry, &m_before);
        WriteProfileInt(m_section, m_entry, value);
    }
    ~ScopedProfileInt()
    {
        RegistryStore& store = RegistryStore::Instance();
        if (const RegKeyHandle key = store.OpenKey(GetApplicationKey(), m_section, false)) {
            if (m_bHad)
                store.SetValue(key, m_entry, m_before);
            else
                store.DeleteValue(key, m_entry);
        }
    }
    ScopedProfileInt(const ScopedProfileInt&) = delete;
    ScopedProfileInt& operator=(const ScopedProfileInt&) = delete;

private:
    QString m_section;
    QString m_entry;
    bool m_bHad = false;
    RegValue m_before;
};

inline CVmView* ViewOf(QMdiSubWindow* window)
{
    auto* frame = qobject_cast<CChildFrame*>(window);
    return frame ? qobject_cast<CVmView*>(frame->GetActiveView()) : nullptr;
}

// The application on the demo amplifier, started with \a arguments and no
// record of an earlier run reopened; its record windows are made active by
// the test, as a click would. The two settings are put back after its end.
struct DemoApp {
    explicit DemoApp(const QStringList& arguments = {})
        : driverNumber(GetProfileInt(kProductSection, kDriverNumber, -1)),
          reopen(GetProfileInt(kMain, kReopen, -1))
    {
        WriteProfileInt(kProductSection, kDriverNumber, 140);
        WriteProfileInt(kMain, kReopen, 0);
        started = app.InitInstance(arguments) && app.IsDeviceReady();
    }
    ~DemoApp()
    {
        app.ExitInstance();
        const auto restore = [](const QString& section, const QString& entry, int value) {
            if (value >= 0)
                WriteProfileInt(section, entry, value);
            else if (const RegKeyHandle key = RegistryStore::Instance().OpenKey(GetApplicationKey(), section, false))
                RegistryStore::Instance().DeleteValue(key, entry);
        };
        restore(kProductSection, kDriverNumber, driverNumber);
        restore(kMain, kReopen, reopen);
    }
    QList<QMdiSubWindow*> Windows() const { return app.GetMdiArea()->subWindowList(); }
    // The newest record window, made active.
    CVmView* Activate()
    {
        QMdiSubWindow* window = Windows().value(Windows().size() - 1);
        app.GetMdiArea()->setActiveSubWindow(window);
        return ViewOf(window);
    }
    bool Command(UINT id) { return app.GetMainFrame()->GetRouter().OnCommand(id); }
    static bool Close(CVmView* view)
    {
        const bool closed = view->parentWidget()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closed;
    }

    static inline const QString kDriverNumber = QStringLiteral("DriverNumber");
    static inline const QString kMain = QStringLiteral("Main");
    static inline const QString kReopen = QStringLiteral("DoReopenDocs");
    const int driverNumber;
    const int reopen;
    CVmApp app;
    bool started = false;
};

} // namespace frametest
