/*
 * Hands a finished frame-time table from one thread to another: a single mutex guards the table,
 * the largest time and the flag, so whoever sees the flag set also finds the data in place.
 */
#include "model/PendingFrameTimes.h"

void PendingFrameTimes::Complete(std::vector<LONGLONG> times, LONGLONG largest)
{
    {
        std::lock_guard lock(m_mutex);
        m_times = std::move(times);
        m_largest = largest;
        m_complete = true;
    }
    m_completed.notify_all();
}

bool PendingFrameTimes::IsComplete() const
{
    std::lock_guard lock(m_mutex);
    return m_complete;
}

bool PendingFrameTimes::WaitUntil(std::chrono::steady_clock::time_point deadline) const
{
    std::unique_lock lock(m_mutex);
    // The predicate is tested before sleeping, so a Complete that came earlier returns true at
    // once.
    return m_completed.wait_until(lock, deadline, [this] { return m_complete; });
}

std::vector<LONGLONG> PendingFrameTimes::TakeTimes()
{
    std::lock_guard lock(m_mutex);
    return std::move(m_times);
}

LONGLONG PendingFrameTimes::GetLargestTime() const
{
    std::lock_guard lock(m_mutex);
    return m_largest;
}
