#pragma once
// Runs the steps that make files durable (a file's sync, a folder's, the
// note that claims what a sync covered, a close after them) on a thread of
// its own, one at a time in the order they were posted. Whoever posts them
// never waits on the disk: a slow one delays what is durable, never the
// caller. A step handles its own failures (it tells its owner through what
// it captured); one that throws anyway is logged, and the steps after it
// still run. A step must not hold the queue itself.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class DurableQueue
{
public:
    using Step = std::function<void()>;

    DurableQueue() = default;
    /// Runs what was posted, then ends the thread.
    ~DurableQueue();
    DurableQueue(const DurableQueue&) = delete;
    DurableQueue& operator=(const DurableQueue&) = delete;

    /// Queues \a step; returns its number, counted from 1.
    std::uint64_t Post(Step step);
    /// True once the step numbered \a number (and every one before it) ran.
    bool HasRun(std::uint64_t number) const;
    /// Waits until every step posted so far ran (the end of a record at
    /// exit, a tool, a test); never on the user-interface thread while
    /// recording.
    void Wait();

    /// The steps posted and run so far: what an exit waiting for them shows.
    struct Progress {
        std::uint64_t posted = 0;
        std::uint64_t run = 0;
    };
    Progress GetProgress() const;

private:
    void Loop();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake; // the thread: a step, or the end
    std::condition_variable m_ran;  // the waiters: a step ran
    std::deque<Step> m_steps;
    std::uint64_t m_posted = 0;
    std::uint64_t m_run = 0;
    bool m_stop = false;
    std::thread m_thread;
};
