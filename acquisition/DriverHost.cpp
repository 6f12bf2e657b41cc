/*
 * Carries driver events from worker threads to the user-interface side. The named posts all go
 * through the virtual Post, which either forwards the message to a target object or records it
 * under a mutex. The default Notify logs at once and queues its box. The dialog defaults decline,
 * so a host without windows needs no overrides.
 */
#include "acquisition/DriverHost.h"

#include "acquisition/CVmDrv.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessages.h"
#include "core/messages/UserPrompts.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// A driver's box is open; touched on the user-interface thread only.
bool s_noticeOpen = false;

} // namespace

void DriverHost::PostNewData()
{
    Post(WM_DRV_NEWDATA, 0, 0);
}

void DriverHost::PostHostWarning()
{
    Post(WM_DRV_HOSTWARNING, 0, 0);
}

void DriverHost::PostBeep()
{
    Post(WM_DRV_BEEP, 0, 0);
}

void DriverHost::Notify(const QString& text)
{
    DrvLog().Printf("%s\n", qPrintable(text));
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // The lambda holds its own copy of the text, as the caller may have returned before the
    // application's thread runs it.
    QMetaObject::invokeMethod(
        app,
        [text] {
            // A device that keeps failing would stack its boxes, each
            // running the event loop inside the one before.
            if (s_noticeOpen)
                return;
            // Set before the box opens, because the box's event loop can run the next queued call,
            // which must find the flag set.
            s_noticeOpen = true;
            AfxMessageBox(text, MB_ICONWARNING);
            s_noticeOpen = false;
        },
        Qt::QueuedConnection);
}

void QtDriverHost::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    postAppMessage(m_target, message, wParam, lParam);
}

void RecordingDriverHost::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard lock(m_mutex);
    m_messages.push_back({message, wParam, lParam});
    // Waiters may want different messages or counts, so all wake and test again.
    m_posted.notify_all();
}

void RecordingDriverHost::Notify(const QString& text)
{
    std::lock_guard lock(m_mutex);
    m_notices << text;
}

QStringList RecordingDriverHost::Notices() const
{
    std::lock_guard lock(m_mutex);
    return m_notices;
}

std::deque<RecordingDriverHost::Message> RecordingDriverHost::Messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

int RecordingDriverHost::Count(UINT message) const
{
    std::lock_guard lock(m_mutex);
    return CountLocked(message);
}

bool RecordingDriverHost::WaitFor(UINT message, int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // The wait releases the mutex while asleep, so Post can append. The predicate runs with it
    // held, hence CountLocked: Count would lock it twice.
    return m_posted.wait_for(lock, timeout, [&] { return CountLocked(message) >= count; });
}

int RecordingDriverHost::CountLocked(UINT message) const
{
    return int(std::count_if(m_messages.begin(), m_messages.end(),
                             [message](const Message& m) { return m.message == message; }));
}

CDrvConfigDialog* DriverHost::CreateHid4ConfigDialog(CDrvHid4&)
{
    return nullptr;
}

CDrvConfigDialog* DriverHost::CreateChannelsConfigDialog(CDrvHidA2&)
{
    return nullptr;
}

bool DriverHost::EditEegProperties(const EegPropertiesRequest&)
{
    return false;
}
