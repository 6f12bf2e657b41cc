#include "display/CDrawPool.h"

#include <algorithm>

#include <sched.h>

CDrawPool::CDrawPool(int workers)
{
    for (int i = 0; i < workers; ++i)
        m_threads.emplace_back([this] { Work(); });
}

CDrawPool::~CDrawPool()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

int CDrawPool::DefaultWorkerCount()
{
    // The cores this process may run on: more workers than those would
    // only take turns, each with a surface of its own.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed)
                                                                         : int(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 0, 7);
}

void CDrawPool::Drain(std::unique_lock<std::mutex>& lock)
{
    // Takes indices until none is left; the lock is held between them.
    while (m_next < m_count) {
        const int index = m_next++;
        const std::function<void(int)>& job = *m_job;
        lock.unlock();
        job(index);
        lock.lock();
    }
}

void CDrawPool::Work()
{
    unsigned seen = 0;
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || m_round != seen; });
        if (m_stop)
            return;
        seen = m_round;
        ++m_busy;
        Drain(lock);
        if (--m_busy == 0)
            m_done.notify_all();
    }
}

void CDrawPool::Run(int count, const std::function<void(int)>& job)
{
    if (count <= 0)
        return;
    if (m_threads.empty() || count == 1) {
        for (int i = 0; i < count; ++i)
            job(i);
        return;
    }
    std::unique_lock lock(m_lock);
    m_job = &job;
    m_count = count;
    m_next = 0;
    ++m_round;
    m_wake.notify_all();
    Drain(lock);
    // Every index is taken; wait for the workers still running theirs.
    m_done.wait(lock, [&] { return m_busy == 0; });
    m_job = nullptr;
    m_count = 0;
}
