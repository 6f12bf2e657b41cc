#pragma once
// The worker thread of a driver. The body runs on its own thread and waits
// only through Sleep, which Stop interrupts. Stop always joins: when the
// body has not ended after the grace time, a line goes to the log first and
// the join waits on; no thread is ever abandoned or killed.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CLogFile;

class CDrvWorker
{
public:
    /// What Stop logs: the wait result of a worker that overran its grace.
    static constexpr int kWaitTimeout = 258;

    CDrvWorker() = default;
    /// Stops and joins, without a log line.
    ~CDrvWorker();
    CDrvWorker(const CDrvWorker&) = delete;
    CDrvWorker& operator=(const CDrvWorker&) = delete;

    /// Runs \a body on a new thread; a worker runs one body at a time.
    void Start(std::function<void()> body);
    /// Waits \a ms milliseconds or until Stop; false when stopping.
    bool Sleep(int ms);
    bool StopRequested() const;
    bool IsRunning() const { return m_thread.joinable(); }

    /// Asks the body to end, waits up to \a grace for it, and joins. When
    /// the body overran, \a timeoutFormat (one "%d", given kWaitTimeout) is
    /// printed to \a log before the join.
    void Stop(CLogFile* log = nullptr, const char* timeoutFormat = nullptr,
              std::chrono::milliseconds grace = std::chrono::seconds(5));

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_finished = false;
    std::thread m_thread;
};
