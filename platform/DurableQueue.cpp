/*
 * Runs posted steps in order on one worker thread, started by the first post. Callers number and
 * queue steps under m_mutex; Loop takes them from the front and runs them unlocked, so posting
 * does not wait for a running step. Because numbers and execution share one order, the single
 * counter m_run answers HasRun and Wait.
 */
#include "platform/DurableQueue.h"

#include <cstdio>
#include <exception>

DurableQueue::Hold::Hold(DurableQueue* queue) : m_pQueue(queue)
{
    if (!m_pQueue)
        return;
    const std::lock_guard lock(m_pQueue->m_mutex);
    // Only the first of overlapping holds sets the limit; steps up to m_heldFrom may still run,
    // later ones wait until the last hold ends.
    if (m_pQueue->m_holds++ == 0)
        m_pQueue->m_heldFrom = m_pQueue->m_posted;
}

DurableQueue::Hold::~Hold()
{
    if (!m_pQueue)
        return;
    {
        const std::lock_guard lock(m_pQueue->m_mutex);
        --m_pQueue->m_holds;
    }
    m_pQueue->m_wake.notify_one();
}

DurableQueue::~DurableQueue()
{
    {
        const std::lock_guard lock(m_mutex);
        // Stopping overrides holds, and Loop returns only once the queue is empty.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

std::uint64_t DurableQueue::Post(Step step)
{
    return Queue(std::move(step), {});
}

std::uint64_t DurableQueue::PostOnce(const std::string& key, Step step)
{
    return Queue(std::move(step), key);
}

std::uint64_t DurableQueue::Queue(Step step, std::string key)
{
    std::uint64_t number = 0;
    {
        const std::lock_guard lock(m_mutex);
        if (!key.empty()) {
            // The pending step does for this one; the new step is dropped and the caller gets the
            // older number.
            if (const auto pending = m_keyed.find(key); pending != m_keyed.end())
                return pending->second;
        }
        number = ++m_posted;
        if (!key.empty())
            m_keyed[key] = number;
        m_steps.push_back({std::move(step), std::move(key), number});
        // Made with the first step: most owners never post one.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Loop(); });
    }
    m_wake.notify_one();
    return number;
}

std::uint64_t DurableQueue::LastPosted() const
{
    const std::lock_guard lock(m_mutex);
    return m_posted;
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
    // Taken once, so steps posted during the wait do not prolong it.
    const std::uint64_t posted = m_posted;
    m_ran.wait(lock, [&] { return m_run >= posted; });
}

void DurableQueue::Loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] {
            return m_stop || (!m_steps.empty() && (m_holds == 0 || m_steps.front().number <= m_heldFrom));
        });
        // At the end what was posted still runs.
        if (m_steps.empty())
            return;
        Queued queued = std::move(m_steps.front());
        m_steps.pop_front();
        // The key goes before the step runs: a PostOnce arriving after it began must queue a new
        // step, as this one may miss its changes.
        if (!queued.key.empty()) {
            const auto keyed = m_keyed.find(queued.key);
            if (keyed != m_keyed.end() && keyed->second == queued.number)
                m_keyed.erase(keyed);
        }
        lock.unlock();
        try {
            queued.step();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "A durable step failed: %s\n", e.what());
        }
        // The step's captures go before it counts as run: a file it held
        // is closed by then.
        queued.step = nullptr;
        lock.lock();
        // A step that threw counts too; otherwise Wait would never return. Run therefore does not
        // mean succeeded.
        ++m_run;
        m_ran.notify_all();
    }
}
