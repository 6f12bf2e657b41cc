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
#include <map>
#include <mutex>
#include <string>
#include <thread>

class DurableQueue
{
public:
    using Step = std::function<void()>;

    /// Steps posted while one lasts start only once it ended: a folder's
    /// sync posted in it then covers every file made in it. Only for a few
    /// moments of posting, and never around a wait for the queue.
    class Hold
    {
    public:
        explicit Hold(DurableQueue* queue);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        DurableQueue* m_pQueue;
    };

    DurableQueue() = default;
    /// Runs what was posted, then ends the thread.
    ~DurableQueue();
    DurableQueue(const DurableQueue&) = delete;
    DurableQueue& operator=(const DurableQueue&) = delete;

    /// Queues \a step; returns its number, counted from 1.
    std::uint64_t Post(Step step);
    /// Queues \a step unless a step posted with the same \a key has not
    /// begun yet: that one does for both (a folder's sync covers every entry
    /// made in it before the sync begins). Returns the number of the step
    /// that will run.
    std::uint64_t PostOnce(const std::string& key, Step step);
    /// The number of the step posted last; 0 before the first.
    std::uint64_t LastPosted() const;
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
    struct Queued {
        Step step;
        std::string key;
        std::uint64_t number = 0;
    };

    std::uint64_t Queue(Step step, std::string key);
    void Loop();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake; // the thread: a step, or the end
    std::condition_variable m_ran;  // the waiters: a step ran
    std::deque<Queued> m_steps;
    std::map<std::string, std::uint64_t> m_keyed; // keyed steps not begun
    std::uint64_t m_posted = 0;
    std::uint64_t m_run = 0;
    int m_holds = 0;
    std::uint64_t m_heldFrom = 0; // steps numbered above wait for the holds
    bool m_stop = false;
    std::thread m_thread;
};
