#pragma once
// The application object with simulated devices, and helpers that run the
// event loop, for the tests of the main window.

#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "shell/ui/CVmApp.h"
#include "tests/shell/ShellTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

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

} // namespace frametest
