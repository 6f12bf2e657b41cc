#include "storage/RecordDurability.h"

#include "core/log/CLogFile.h"
#include "core/strings/ResFormat.h"
#include "core/strings/StringTable.h"
#include "model/DurabilityNotice.h"
#include "platform/CFile.h"
#include "platform/DurableQueue.h"
#include "storage/CSyncFile.h"
#include "storage/ChunkFileHeader.h"
#include "storage/FolderEntries.h"

#include <QLocale>

#include <atomic>
#include <utility>

namespace {

// Told again only once the lag fell below this part of the limit, so that a
// disk about as slow as the limit does not fill the log.
constexpr double kCaughtUpPart = 0.5;

// The steps may run after the application went: the system's clock.
QByteArray LogTime()
{
    return COleDateTime::GetCurrentTime().FormatForUser().toUtf8();
}

} // namespace

void RecordDurability::Claims::Claimed(std::uint64_t number, ULONGLONG size)
{
    const std::lock_guard lock(mutex);
    if (chunk != number)
        syncSize = ~ULONGLONG(0);
    chunk = number;
    chunkSize = size;
}

ULONGLONG RecordDurability::Claims::ClaimedOf(std::uint64_t number) const
{
    const std::lock_guard lock(mutex);
    return chunk == number ? chunkSize : 0;
}

void RecordDurability::Claims::ClaimedSync(ULONGLONG size)
{
    const std::lock_guard lock(mutex);
    syncSize = size;
}

void RecordDurability::Claims::CaughtUp(double lag)
{
    if (!lagTold.exchange(false))
        return;
    MainLog().Printf("%s The record's durable part caught up with its signal (%.1f s behind)\n",
                     LogTime().constData(), lag);
    TellDurability(LoadStr(IDS_DURABLE_CAUGHT_UP), false);
}

RecordDurability::RecordDurability(std::function<void()> onFailure)
{
    m_pClaims->onFailure = std::move(onFailure);
}

RecordDurability::~RecordDurability()
{
    Wait();
}

void RecordDurability::Wait()
{
    if (m_pQueue)
        m_pQueue->Wait();
}

std::vector<RecordDurability::Failure> RecordDurability::TakeFailures()
{
    const std::lock_guard lock(m_pClaims->mutex);
    return std::exchange(m_pClaims->failures, {});
}

std::uint64_t RecordDurability::Post(std::function<void(Claims&)> step)
{
    return m_pQueue->Post([claims = m_pClaims, step = std::move(step), record = m_nRecord] {
        try {
            step(*claims);
        } catch (const CFileException& e) {
            {
                const std::lock_guard lock(claims->mutex);
                claims->failures.push_back({record, e});
            }
            if (claims->onFailure)
                claims->onFailure();
        }
    });
}

void RecordDurability::BeginChunk(std::shared_ptr<DurableQueue> queue, std::shared_ptr<CFile> chunk,
                                  const QString& folder, ULONGLONG size,
                                  double bytesPerSecond)
{
    m_pQueue = std::move(queue);
    const std::uint64_t number = ++m_nChunk;
    m_dBytesPerSecond = bytesPerSecond;
    // Files a power cut could take along with their folder entries; the
    // journal made beside them is covered by the same sync.
    MakeFolderEntriesDurable(*m_pQueue, folder);
    m_pWritten = std::make_shared<std::atomic<ULONGLONG>>(size);
    m_nSyncStep = Post([chunk = std::move(chunk), written = m_pWritten, number](Claims& claims) {
        // What was written when the sync began, frames after the pre-trigger
        // ones among them; the header claims none of the sync file yet.
        const ULONGLONG upTo = written->load(std::memory_order_acquire);
        chunk->Flush();
        ChunkFileHeader::PatchDurableSize(*chunk, 0, upTo);
        claims.Claimed(number, upTo);
        claims.ClaimedSync(0);
    });
}

bool RecordDurability::IsSyncing() const
{
    return m_pQueue && !m_pQueue->HasRun(m_nSyncStep);
}

void RecordDurability::Written(ULONGLONG size)
{
    if (m_pWritten)
        m_pWritten->store(size, std::memory_order_release);
}

void RecordDurability::Sync(std::shared_ptr<CFile> chunk, std::shared_ptr<CSyncFile> sync, ULONGLONG dataOffset,
                            ULONGLONG syncSize)
{
    const std::uint64_t number = m_nChunk;
    m_nSyncStep = Post([chunk = std::move(chunk), sync = std::move(sync), written = m_pWritten, dataOffset,
                        syncSize, number](Claims& claims) {
        // Each file's bytes first; only then may the header claim them, at
        // once: a sync of the whole file would wait for the frames written
        // meanwhile. The frames' claim does not wait for the sync file's
        // sync either, which a cut may end before it returns. A sync that
        // waited behind other steps covers what was written until it began.
        const ULONGLONG upTo = written ? written->load(std::memory_order_acquire) : 0;
        chunk->Flush();
        if (upTo > claims.ClaimedOf(number)) {
            ChunkFileHeader::PatchDurableSize(*chunk, 0, upTo);
            claims.Claimed(number, upTo);
        }
        if (sync->IsOpen())
            sync->Flush();
        ChunkFileHeader::PatchDurableSyncSize(*chunk, dataOffset, syncSize);
        claims.ClaimedSync(syncSize);
    });
}

void RecordDurability::FinishChunk(std::shared_ptr<CFile> chunk, std::shared_ptr<CSyncFile> sync,
                                   ULONGLONG dataOffset, const COleDateTime& stopTime, ULONGLONG chunkSize,
                                   ULONGLONG syncSize)
{
    // Writes from now on are the next chunk's.
    m_pWritten.reset();
    const std::uint64_t number = m_nChunk;
    Post([chunk = std::move(chunk), sync = std::move(sync), dataOffset, stopTime, chunkSize, syncSize,
          number](Claims& claims) {
        // What the header will claim is durable before the claim: a cut
        // between them leaves a file that was not closed.
        if (sync->IsOpen())
            sync->Flush();
        chunk->Flush();
        ChunkFileHeader::PatchSyncSize(*chunk, dataOffset, syncSize);
        ChunkFileHeader::Patch(*chunk, 0, stopTime, chunkSize);
        chunk->Flush();
        chunk->Close();
        claims.Claimed(number, chunkSize);
        claims.ClaimedSync(syncSize);
        claims.CaughtUp(0.0);
    });
}

void RecordDurability::AbandonChunk(std::shared_ptr<CFile> chunk, const COleDateTime& stopTime,
                                    ULONGLONG chunkSize)
{
    m_pWritten.reset();
    Post([chunk = std::move(chunk), stopTime, chunkSize](Claims&) {
        try {
            ChunkFileHeader::Patch(*chunk, 0, stopTime, chunkSize);
            chunk->Flush();
        } catch (const CFileException&) {
            // The header keeps the size last claimed: readers measure the
            // file, or trust that claim after a restart.
        }
        chunk->Abort();
    });
}

void RecordDurability::CloseSyncFile(std::shared_ptr<CSyncFile> sync, const QString& closedChunk,
                                     ULONGLONG closedDataOffset)
{
    if (!m_pQueue) {
        // Never handed to a step: nothing waits on it.
        sync->Abort();
        return;
    }
    Post([sync = std::move(sync), closedChunk, closedDataOffset](Claims& claims) {
        if (!sync->IsOpen())
            return;
        ULONGLONG size = 0;
        try {
            sync->Flush();
            size = sync->GetPosition();
            sync->Close();
        } catch (const CFileException&) {
            sync->Abort();
            throw;
        }
        ULONGLONG claimed = 0;
        {
            const std::lock_guard lock(claims.mutex);
            claimed = claims.syncSize;
        }
        if (closedChunk.isEmpty() || size == claimed)
            return;
        // Records written after the chunk's close: else after a restart
        // they would not be trusted.
        try {
            CFile file;
            if (file.Open(closedChunk, CFile::modeReadWrite | CFile::shareDenyNone)) {
                ChunkFileHeader::PatchSyncSize(file, closedDataOffset, size);
                file.Flush();
            }
        } catch (const CFileException& e) {
            MainLog().Printf("The sync records of %s after its close are not claimed: %s\n",
                             closedChunk.toUtf8().constData(), e.GetErrorMessage().toUtf8().constData());
        }
    });
}

ULONGLONG RecordDurability::GetDurableSize() const
{
    return m_pClaims->ClaimedOf(m_nChunk);
}

void RecordDurability::CheckLag(ULONGLONG written)
{
    if (!(m_dBytesPerSecond > 0))
        return;
    const ULONGLONG durable = GetDurableSize();
    const double lag = written > durable ? double(written - durable) / m_dBytesPerSecond : 0.0;
    if (lag > kLagToldSeconds && !m_pClaims->lagTold.exchange(true)) {
        MainLog().Printf("%s The record is made durable %.1f s behind its signal: the disk is slow, and a power "
                         "cut would lose that much\n",
                         LogTime().constData(), lag);
        TellDurability(FormatResString(IDS_DURABLE_LAGS, QLocale().toString(lag, 'f', 0)), true);
    } else if (lag < kLagToldSeconds * kCaughtUpPart) {
        m_pClaims->CaughtUp(lag);
    }
}
