#pragma once
// A few worker threads that share the drawing of a pane with the thread that
// paints: Run hands out the indices of a job to the workers and to the
// caller and returns when every index is done. The workers wait between
// jobs and are joined when the pool goes.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CDrawPool
{
public:
    /// \a workers threads besides the caller's (0: the caller alone).
    explicit CDrawPool(int workers);
    ~CDrawPool();
    CDrawPool(const CDrawPool&) = delete;
    CDrawPool& operator=(const CDrawPool&) = delete;

    int GetWorkerCount() const { return int(m_threads.size()); }
    /// Calls job(i) once for every i in [0, count), on the workers and the
    /// calling thread; returns when all calls returned. Not re-entrant.
    void Run(int count, const std::function<void(int)>& job);

    /// Workers for this process: one per further core it may run on, at
    /// most 7.
    static int DefaultWorkerCount();

private:
    void Work();
    void Drain(std::unique_lock<std::mutex>& lock);

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void(int)>* m_job = nullptr;
    int m_count = 0;
    int m_next = 0;
    int m_busy = 0;       // workers inside the current job
    unsigned m_round = 0; // a new job
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};
