#include "platform/DurableQueue.h"

#include <cstdio>
#include <exception>

DurableQueue::~DurableQueue()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

std::uint64_t DurableQueue::Post(Step step)
{
    std::uint64_t number = 0;
    {
        const std::lock_guard lock(m_mutex);
        m_steps.push_back(std::move(step));
        number = ++m_posted;
        // Made with the first step: most owners never post one.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Loop(); });
    }
    m_wake.notify_one();
    return number;
}

bool DurableQueue::HasRun(std::uint64_t number) const
{
    const std::lock_guard lock(m_mutex);
    return m_run >= number;
}

DurableQueue::Progress DurableQueue::GetProgress() const
{
    const std::lock_guard lock(m_mutex);
    return {m_posted, m_run};
}

void DurableQueue::Wait()
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t posted = m_posted;
    m_ran.wait(lock, [&] { return m_run >= posted; });
}

void DurableQueue::Loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_steps.empty(); });
        // At the end what was posted still runs.
        if (m_steps.empty())
            return;
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        lock.unlock();
        try {
            step();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "A durable step failed: %s\n", e.what());
        }
        // The step's captures go before it counts as run: a file it held
        // is closed by then.
        step = nullptr;
        lock.lock();
        ++m_run;
        m_ran.notify_all();
    }
}
