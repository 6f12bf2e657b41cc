#pragma once
// The frame-time table of a segment whose writer still finishes its file:
// the writer's thread hands it over here a few milliseconds after the stop,
// and whoever needs the segment complete (the capture window, a save)
// takes it up into the segment on the user-interface thread.

#include "platform/WinTypes.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

class PendingFrameTimes
{
public:
    /// The writer is done: its frame times in stream units and the largest
    /// entry time it wrote. Called once, from any thread.
    void Complete(std::vector<LONGLONG> times, LONGLONG largest);
    bool IsComplete() const;
    /// Waits for Complete until \a deadline; true once it came.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline) const;
    /// The table and the largest time, once complete (the table only once).
    std::vector<LONGLONG> TakeTimes();
    LONGLONG GetLargestTime() const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_completed;
    bool m_complete = false;
    std::vector<LONGLONG> m_times;
    LONGLONG m_largest = 0;
};
