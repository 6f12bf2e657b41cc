#include "acquisition/DriverHost.h"

#include "core/messages/AppMessages.h"

#include <algorithm>

void DriverHost::PostNewData()
{
    Post(WM_DRV_NEWDATA, 0, 0);
}

void DriverHost::PostHostWarning()
{
    Post(WM_DRV_HOSTWARNING, 0, 0);
}

void QtDriverHost::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    postAppMessage(m_target, message, wParam, lParam);
}

void RecordingDriverHost::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard lock(m_mutex);
    m_messages.push_back({message, wParam, lParam});
    m_posted.notify_all();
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
    return m_posted.wait_for(lock, timeout, [&] { return CountLocked(message) >= count; });
}

int RecordingDriverHost::CountLocked(UINT message) const
{
    return int(std::count_if(m_messages.begin(), m_messages.end(),
                             [message](const Message& m) { return m.message == message; }));
}
