// The patient-button watcher through the real device I/O over a simulated
// button: one message per pass whatever the presses, stopping and
// restarting, a button that cannot be opened, and one that is unplugged.

#include "acquisition/CDeviceWatcher.h"
#include "acquisition/DriverHost.h"
#include "core/messages/AppMessages.h"
#include "simulators/SimDeviceSet.h"
#include "simulators/SimPatientButton.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace {

// Lets the watcher make its passes one at a time, so that a test knows
// which presses fall into which period.
class PassStepper
{
public:
    CDeviceWatcher::Pause Pause()
    {
        return [this](CDrvWorker& worker, int) {
            {
                std::lock_guard lock(m_mutex);
                ++m_paused;
                m_changed.notify_all();
            }
            for (;;) {
                {
                    std::lock_guard lock(m_mutex);
                    if (m_allowed > 0) {
                        --m_allowed;
                        return true;
                    }
                }
                if (!worker.Sleep(1))
                    return false;
            }
        };
    }
    /// Waits until the watcher has paused \a n times in all.
    bool WaitPaused(int n)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_paused >= n; });
    }
    /// One more pass; true once the watcher pauses after it.
    bool Step()
    {
        int paused;
        {
            std::lock_guard lock(m_mutex);
            paused = m_paused;
            ++m_allowed;
        }
        return WaitPaused(paused + 1);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_paused = 0;
    int m_allowed = 0;
};

bool WaitUntilEnded(const CDeviceWatcher& watcher)
{
    const QDeadlineTimer deadline(5000);
    while (watcher.IsRunning() && !deadline.hasExpired())
        QThread::msleep(2);
    return !watcher.IsRunning();
}

// Presses once the watcher has the button open (an earlier press would be
// flushed by the open).
void PressWhenOpen(SimPatientButton& button)
{
    const QDeadlineTimer deadline(5000);
    while (button.ConnectionCount() == 0 && !deadline.hasExpired())
        QThread::msleep(2);
    ASSERT_EQ(button.Press(), 1);
}

struct ButtonSet {
    SimDeviceSet set;
    std::shared_ptr<SimPatientButton> button = std::make_shared<SimPatientButton>();
    QString path = set.Plug(button);
};

} // namespace

TEST(DeviceWatcher, OneMessagePerPassThatFoundPresses)
{
    ButtonSet b;
    RecordingDriverHost host;
    PassStepper stepper;
    CDeviceWatcher watcher(b.set.Opener());
    watcher.SetPause(stepper.Pause());
    watcher.Start(b.path, &host);
    ASSERT_TRUE(stepper.WaitPaused(1)) << "the first pass";

    const struct {
        int presses;
        int messages; // in all, after the pass
    } periods[] = {{2, 1}, {0, 1}, {1, 2}, {3, 3}, {1, 4}};
    for (const auto& period : periods) {
        for (int i = 0; i < period.presses; ++i)
            ASSERT_EQ(b.button->Press(), 1);
        ASSERT_TRUE(stepper.Step());
        EXPECT_EQ(host.Count(WM_PATIENT_BUTTON), period.messages) << period.presses << " presses";
    }
    for (const auto& message : host.Messages())
        EXPECT_EQ((std::tuple{message.message, message.wParam, message.lParam}),
                  (std::tuple{WM_PATIENT_BUTTON, WPARAM(0), LPARAM(0)}));
    watcher.Stop();
    EXPECT_FALSE(watcher.IsRunning());
    EXPECT_EQ(b.button->ConnectionCount(), 0) << "the button was closed";
}

TEST(DeviceWatcher, StartWithoutAPathStopsAndLeavesNoThread)
{
    ButtonSet b;
    RecordingDriverHost host;
    CDeviceWatcher watcher(b.set.Opener());
    watcher.Stop(); // stopped already: at once
    watcher.Start(b.path, &host);
    ASSERT_TRUE(watcher.IsRunning());
    PressWhenOpen(*b.button);
    ASSERT_TRUE(host.WaitFor(WM_PATIENT_BUTTON));

    watcher.Start(QString(), &host);
    EXPECT_FALSE(watcher.IsRunning());
    EXPECT_TRUE(watcher.GetPath().isEmpty());
    EXPECT_EQ(b.button->ConnectionCount(), 0);
    EXPECT_EQ(b.button->Press(), 0) << "nobody listens";
}

TEST(DeviceWatcher, AButtonThatCannotBeOpenedOrIsLostEndsTheThread)
{
    ButtonSet b;
    RecordingDriverHost host;
    CDeviceWatcher watcher(b.set.Opener());
    watcher.Start(b.set.DeviceFolder() + QStringLiteral("/hidraw9"), &host);
    EXPECT_TRUE(WaitUntilEnded(watcher)) << "no such node";
    watcher.Stop();

    watcher.Start(b.path, &host);
    PressWhenOpen(*b.button);
    ASSERT_TRUE(host.WaitFor(WM_PATIENT_BUTTON));
    b.set.Unplug(b.path);
    EXPECT_TRUE(WaitUntilEnded(watcher)) << "unplugged";
    watcher.Stop();
    EXPECT_EQ(host.Count(WM_PATIENT_BUTTON), 1);

    // Back in, at a new node, the next Start watches it again.
    const QString again = b.set.Plug(b.button);
    watcher.Start(again, &host);
    PressWhenOpen(*b.button);
    EXPECT_TRUE(host.WaitFor(WM_PATIENT_BUTTON, 2));
}
