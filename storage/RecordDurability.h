#pragma once
// Makes the files of the record being written durable on the application's
// durable queue, away from the user-interface thread, in the order the
// recorder asks: a chunk file's
// entry, header and pre-trigger frames at its start; its frames and its
// sync file's records every sync, each then claimed by a durable note in
// the chunk's header; the stop time and sizes once the chunk ends, after
// what they claim; the close of each file after its last step. The
// recorder writes the files and never waits for a step: a slow disk makes
// what is durable lag behind what was written (said in the main log past
// five seconds, and when it catches up), never the recorder.

#include "platform/CException.h"
#include "platform/COleDateTime.h"
#include "platform/WinTypes.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CFile;
class CSyncFile;
class DurableQueue;

class RecordDurability
{
public:
    /// Seconds of signal not yet durable past which the main log says so.
    static constexpr double kLagToldSeconds = 5.0;

    /// A failure of a step, with the record it was asked for.
    struct Failure {
        std::uint64_t record = 0;
        CFileException error;
    };

    /// \a onFailure runs on the steps' thread after one failed.
    explicit RecordDurability(std::function<void()> onFailure = {});
    /// Waits for the steps asked for.
    ~RecordDurability();
    RecordDurability(const RecordDurability&) = delete;
    RecordDurability& operator=(const RecordDurability&) = delete;

    /// A record begins: the steps asked for from now on are its own.
    void BeginRecord() { ++m_nRecord; }
    /// The record begun last, counted from 1.
    std::uint64_t GetRecord() const { return m_nRecord; }

    /// A chunk file \a chunk was made in \a folder beside its sync file,
    /// its header and pre-trigger frames written (\a size bytes, \a
    /// bytesPerSecond of signal): their entries and bytes are made durable
    /// on \a queue (which the steps after take too) and claimed. The
    /// periodic syncs that follow wait for it.
    void BeginChunk(std::shared_ptr<DurableQueue> queue, std::shared_ptr<CFile> chunk, const QString& folder,
                    ULONGLONG size, double bytesPerSecond);
    /// The chunk begun last holds \a size bytes: a sync that begins from now
    /// on may claim them.
    void Written(ULONGLONG size);
    /// True while the last sync asked for has not run: the next one starts
    /// when it ended, so that each covers what was written when it began.
    bool IsSyncing() const;
    /// What \a chunk holds when the step begins, and the first \a syncSize
    /// bytes of \a sync, are made durable and claimed.
    void Sync(std::shared_ptr<CFile> chunk, std::shared_ptr<CSyncFile> sync, ULONGLONG dataOffset,
              ULONGLONG syncSize);
    /// The chunk ends at \a chunkSize bytes with \a syncSize bytes of sync
    /// records: both made durable, then its header gets \a stopTime and the
    /// sizes, durable too, and the chunk file closes.
    void FinishChunk(std::shared_ptr<CFile> chunk, std::shared_ptr<CSyncFile> sync, ULONGLONG dataOffset,
                     const COleDateTime& stopTime, ULONGLONG chunkSize, ULONGLONG syncSize);
    /// A write to \a chunk failed: its header gets \a stopTime and the
    /// \a chunkSize bytes it holds, as far as the disk lets it, and the file
    /// closes.
    void AbandonChunk(std::shared_ptr<CFile> chunk, const COleDateTime& stopTime, ULONGLONG chunkSize);
    /// \a sync closes, its records made durable; when its chunk file
    /// \a closedChunk was closed before them, that header claims them.
    void CloseSyncFile(std::shared_ptr<CSyncFile> sync, const QString& closedChunk, ULONGLONG closedDataOffset);

    /// Bytes of the chunk begun last claimed durable so far.
    ULONGLONG GetDurableSize() const;
    /// Tells the main log when the \a written bytes of the chunk begun last
    /// lag more than kLagToldSeconds behind what is durable, and when they
    /// caught up.
    void CheckLag(ULONGLONG written);

    /// Waits until every step asked for ran (the end of the program, tools,
    /// tests).
    void Wait();
    /// The failures since the last call, oldest first.
    std::vector<Failure> TakeFailures();

private:
    // What the steps made durable and what failed; shared with them.
    struct Claims {
        mutable std::mutex mutex;
        std::uint64_t chunk = 0;   // the chunk file counted by BeginChunk
        ULONGLONG chunkSize = 0;   // of its bytes claimed
        ULONGLONG syncSize = ~ULONGLONG(0); // of the open sync file's, claimed in its chunk's header
        std::vector<Failure> failures;
        std::function<void()> onFailure;
        std::atomic<bool> lagTold{false};

        void Claimed(std::uint64_t number, ULONGLONG size);
        ULONGLONG ClaimedOf(std::uint64_t number) const;
        void ClaimedSync(ULONGLONG size);
        void CaughtUp(double lag);
    };
    // Posts \a step, whose file failures the owner hears of.
    std::uint64_t Post(std::function<void(Claims&)> step);

    std::shared_ptr<Claims> m_pClaims = std::make_shared<Claims>();
    std::shared_ptr<DurableQueue> m_pQueue;
    std::uint64_t m_nRecord = 0; // records begun
    std::uint64_t m_nChunk = 0; // chunk files begun
    std::shared_ptr<std::atomic<ULONGLONG>> m_pWritten; // bytes of the chunk begun last
    double m_dBytesPerSecond = 0;
    std::uint64_t m_nSyncStep = 0; // the last sync's step
};
