#include "storage/RecorderSyncWorker.h"

#include "platform/CFile.h"
#include "storage/ChunkFileHeader.h"

#include <utility>

RecorderSyncWorker::~RecorderSyncWorker()
{
    {
        std::unique_lock lock(m_mutex);
        m_ended.wait(lock, [this] { return m_state != State::pending && m_state != State::running; });
        m_bStop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool RecorderSyncWorker::IsBusy() const
{
    const std::lock_guard lock(m_mutex);
    return m_state != State::idle;
}

void RecorderSyncWorker::Start(const Job& job)
{
    Abandon();
    {
        const std::lock_guard lock(m_mutex);
        m_job = job;
        m_error.reset();
        m_state = State::pending;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Loop(); });
    }
    m_wake.notify_one();
}

bool RecorderSyncWorker::Collect(Job& done, bool wait)
{
    // Only this caller moves an ended sync on: one not ended now is not
    // collected by taking the lock either.
    if (!wait && m_state.load(std::memory_order_acquire) != State::ended)
        return false;
    std::unique_lock lock(m_mutex);
    if (m_state == State::idle)
        return false;
    if (wait)
        m_ended.wait(lock, [this] { return m_state == State::ended; });
    else if (m_state != State::ended)
        return false;
    m_state = State::idle;
    if (const std::optional<CFileException> error = std::exchange(m_error, std::nullopt))
        throw *error;
    done = m_job;
    return true;
}

void RecorderSyncWorker::Abandon()
{
    std::unique_lock lock(m_mutex);
    m_ended.wait(lock, [this] { return m_state != State::pending && m_state != State::running; });
    m_state = State::idle;
    m_error.reset();
}

void RecorderSyncWorker::Run(const Job& job)
{
    // Each file's bytes first; only then may the header claim them, at
    // once: a sync of the whole file would wait for the frames written
    // meanwhile, a slow disk holding the claim back by a period or more.
    // The frames' claim does not wait for the sync file's sync either,
    // which a cut may end before it returns.
    job.chunk->Flush();
    ChunkFileHeader::PatchDurableSize(*job.chunk, 0, job.chunkSize);
    if (job.sync && job.sync->IsOpen())
        job.sync->Flush();
    ChunkFileHeader::PatchDurableSyncSize(*job.chunk, job.dataOffset, job.syncSize);
}

void RecorderSyncWorker::Loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bStop || m_state == State::pending; });
        if (m_state != State::pending)
            return;
        m_state = State::running;
        const Job job = m_job;
        lock.unlock();
        std::optional<CFileException> error;
        try {
            Run(job);
        } catch (const CFileException& e) {
            error = e;
        }
        lock.lock();
        m_error = error;
        m_state = State::ended;
        m_ended.notify_all();
    }
}
