#pragma once
// Makes a record's files durable away from the user-interface thread: the
// chunk file's frames written so far reach the disk and its header claims
// their size, then the same for the sync file's records, each claim
// durable as it is written. One sync runs at a time; the recorder waits for it before it
// closes or rewrites a file, and learns there how it ended.

#include "platform/CException.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class CFile;

class RecorderSyncWorker
{
public:
    struct Job {
        CFile* chunk = nullptr;
        CFile* sync = nullptr;      // left alone when closed
        ULONGLONG dataOffset = 0;   // the chunk's first frame: its header ends there
        ULONGLONG chunkSize = 0;    // bytes written to the chunk file
        ULONGLONG syncSize = 0;     // bytes written to the sync file
    };

    RecorderSyncWorker() = default;
    /// Waits for the sync under way, then ends the thread.
    ~RecorderSyncWorker();
    RecorderSyncWorker(const RecorderSyncWorker&) = delete;
    RecorderSyncWorker& operator=(const RecorderSyncWorker&) = delete;

    /// True while a sync was started and not yet collected.
    bool IsBusy() const;
    /// Starts a sync of \a job's files; one that was under way is waited
    /// for first and its outcome dropped (collect it before).
    void Start(const Job& job);
    /// The sync that ended: true with what it made durable in \a done, or
    /// throws the CFileException it failed with. False when none was
    /// started, or when \a wait is false and it still runs.
    bool Collect(Job& done, bool wait);
    /// Waits for the sync under way and drops its outcome.
    void Abandon();

    /// The steps of a sync, on the calling thread; throws CFileException.
    static void Run(const Job& job);

private:
    enum class State { idle, pending, running, ended };
    void Loop();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;  // the thread: a job, or the end
    std::condition_variable m_ended; // the recorder: the job ended
    // Written under the mutex; read without it by a collect that does not
    // wait, once a poll.
    std::atomic<State> m_state {State::idle};
    bool m_bStop = false;
    Job m_job;
    std::optional<CFileException> m_error;
    std::thread m_thread;
};
