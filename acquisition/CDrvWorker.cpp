/*
 * Runs one body on a thread and ends it by request. Both directions share the mutex and condition
 * variable: Stop raises m_stop to wake Sleep, and the thread raises m_finished to wake Stop.
 */
#include "acquisition/CDrvWorker.h"

#include "core/log/CLogFile.h"

#include <QtGlobal>

CDrvWorker::~CDrvWorker()
{
    Stop();
}

void CDrvWorker::Start(std::function<void()> body)
{
    // Assigning over a joinable std::thread would terminate the program, so Stop must come between
    // two Starts, even if the first body has ended.
    Q_ASSERT_X(!m_thread.joinable(), "CDrvWorker::Start", "already running");
    {
        std::lock_guard lock(m_mutex);
        m_stop = false;
        m_finished = false;
    }
    m_thread = std::thread([this, body = std::move(body)] {
        body();
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_wake.notify_all();
    });
}

bool CDrvWorker::Sleep(int ms)
{
    std::unique_lock lock(m_mutex);
    // The predicate is tested before waiting too, so a stop raised earlier returns at once.
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop; });
    return !m_stop;
}

bool CDrvWorker::StopRequested() const
{
    std::lock_guard lock(m_mutex);
    return m_stop;
}

void CDrvWorker::Stop(CLogFile* log, const char* timeoutFormat, std::chrono::milliseconds grace)
{
    if (!m_thread.joinable())
        return;
    bool finished = false;
    {
        std::unique_lock lock(m_mutex);
        m_stop = true;
        m_wake.notify_all();
        finished = m_wake.wait_for(lock, grace, [this] { return m_finished; });
    }
    if (!finished && log && timeoutFormat)
        log->Printf(timeoutFormat, kWaitTimeout);
    m_thread.join();
}
