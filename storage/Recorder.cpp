/*
 * Drains whole frames from the driver's ring on each poll and, while a record runs, writes them as
 * integer samples to a chunk file, with events, sync marks and video segments going to a sync file
 * beside it. The ring is touched under the driver's lock, mostly through one helper that notices
 * when the driver rebuilt its output; files are written outside that lock. Making files durable is
 * posted as steps to a queue, whose failures return to this thread and are treated like failed
 * writes. A view must start the recorder before a record can start.
 */
#include "storage/Recorder.h"

#include "acquisition/CVmDrv.h"
#include "acquisition/DrvStrings.h"
#include "core/FileUtils.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessages.h"
#include "core/messages/AppMessage.h"
#include "core/messages/UserPrompts.h"
#include "core/signal/CStreamStage.h"
#include "core/strings/ResFormat.h"
#include "model/AppServices.h"
#include "storage/ChunkFileHeader.h"
#include "storage/ChunkTime.h"
#include "storage/OverscaleIndicator.h"
#include "storage/RecorderView.h"
#include "storage/SampleConvert.h"
#include "storage/StorageStrings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <chrono>
#include <thread>
#include <utility>

namespace {

CLogFile s_log("Recorder.log");

// Rounds a count of samples up to whole frames.
std::int64_t WholeFrames(std::int64_t samples, int channels)
{
    // With 4 channels, 9 samples give (9 + 3) / 4 = 3 frames: a frame that is partly lost counts
    // as lost.
    return (samples + channels - 1) / channels;
}

// One step of a wait on the user-interface thread: what is posted to it
// runs, then the thread rests briefly.
void WaitStep()
{
    // User input is held back, so no click or key is handled in the middle of a wait. Without an
    // application object the step merely sleeps.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

} // namespace

// Holds the poll's re-entry guard for one poll, whatever way it ends.
class Recorder::PollGuard
{
public:
    explicit PollGuard(int& depth) : m_depth(depth) { ++m_depth; }
    ~PollGuard() { --m_depth; }
    PollGuard(const PollGuard&) = delete;
    PollGuard& operator=(const PollGuard&) = delete;

private:
    int& m_depth;
};

Recorder::Recorder()
    : m_OverscaleDlg(std::make_unique<NullOverscaleIndicator>()), m_Durable([this] {
          // On the steps' thread: the failure is taken up on this one.
          QMetaObject::invokeMethod(
              &m_Waker,
              [this] {
                  CollectFailures();
                  ShowPendingMessage();
              },
              Qt::QueuedConnection);
      })
{
}

Recorder::~Recorder()
{
    // Nothing is left to tell the user at this point: what fails leaves the
    // files as a crash would, readable up to their last whole frame. The
    // application may be half gone: its clock is not asked.
    if (m_nRecordCount > 0 && !m_bWriteFailed && m_pChunkFile)
        FinishChunkFile(COleDateTime::GetCurrentTime());
    // FinishChunkFile has to come before this: it measures the open sync file and shares it with
    // its step, while this call swaps an empty one in.
    CloseSyncFile();
    m_Durable.Wait();
    m_TextFile.Close();
    DetachDriver();
}

AppServices* Recorder::App() const
{
    return GetAppServices();
}

COleDateTime Recorder::Now() const
{
    const AppServices* app = App();
    return app ? app->GetTime() : COleDateTime::GetCurrentTime();
}

bool Recorder::IsDeviceReady() const
{
    const AppServices* app = App();
    return app && app->IsDeviceReady();
}

// The indicator is created while the recorder is attached to a ring and destroyed when it lets go,
// so a change in between does both. Passing null installs the one that does nothing, which spares
// the other methods a null check.
void Recorder::SetOverscaleIndicator(std::unique_ptr<OverscaleIndicator> indicator)
{
    if (m_pBuffer)
        m_OverscaleDlg->Destroy();
    m_OverscaleDlg = indicator ? std::move(indicator) : std::make_unique<NullOverscaleIndicator>();
    if (m_pBuffer)
        m_OverscaleDlg->Create();
}

// Returns 1 once frames flow and 0 when the view could not be started. The first view attaches the
// driver and waits until the drained position reaches kStartFrames; a ring that has long been
// running may be past that at once. Further views join the running recorder without a wait.
int Recorder::StartRecorder(RecorderView* view)
{
    m_Views.push_back(view);
    // A ring the driver replaced is left for the current one, unless a
    // record still drains into its chunk: its view starts again first.
    if (m_Views.size() > 1 && !(m_bRingReplaced && m_nRecordCount == 0))
        return 1;
    // The replaced ring and its driver reference are let go first, so that AttachDriver starts
    // from a clear state.
    if (m_Views.size() > 1)
        DetachDriver();
    if (!AttachDriver()) {
        m_Views.erase(std::find(m_Views.begin(), m_Views.end(), view));
        return 0;
    }

    QElapsedTimer waited;
    waited.start();
    while (GetFramePosition() < kStartFrames) {
        if (!IsDeviceReady()) {
            StopRecorder(view);
            return 0;
        }
        // The position awaited here advances through Poll, so the wait has to poll by itself.
        Poll();
        if (GetFramePosition() >= kStartFrames)
            break;
        if (waited.elapsed() >= kStartTimeoutMs) {
            s_log.Printf("No frames from the device within %d ms\n", kStartTimeoutMs);
            StopRecorder(view);
            AfxMessageBox(IDS_DEVICE_SILENT, MB_ICONWARNING);
            return 0;
        }
        WaitStep();
        // What ran meanwhile may have stopped the recorder.
        if (!m_pBuffer || std::find(m_Views.begin(), m_Views.end(), view) == m_Views.end())
            return 0;
    }
    return 1;
}

// Refuses when there is no driver or ring, when the hookup has no active channels, or when its
// channel count differs from the ring's. The hookup is filled as a local copy and becomes the
// recorder's once everything matches, so a refusal leaves the former one in place.
bool Recorder::AttachDriver()
{
    AppServices* app = App();
    CVmDrv* driver = app ? app->GetDriver() : nullptr;
    // The ring and the hookup that describes its frames are taken together
    // under the driver's lock: the worker may rebuild both meanwhile.
    CStreamStage* ring = nullptr;
    auto hookup = std::make_unique<CHookup>();
    bool matches = false;
    if (driver) {
        driver->ReadOutput([&](CStreamStage* current, const CHookup& driverHookup, std::uint64_t chain) {
            hookup->Copy(driverHookup);
            ring = current;
            m_nChain = chain;
            matches = ring && hookup->ActiveSize > 0 && ring->GetChannels() == hookup->ActiveSize;
            if (matches) {
                // What the ring held before is skipped; a frame the driver
                // is still writing is left to the next poll.
                const std::int64_t write = ring->GetWritePos();
                // Rounded down to the start of a frame: with 4 channels and a write position of
                // 1003, reading starts at 1000, which is frame 250.
                m_nReadPos = write - write % ring->GetChannels();
                ring->SetReadPos(m_nReadPos);
            }
        });
    }
    if (!matches) {
        AfxMessageBox(IDS_CANT_START_RECORDER);
        return false;
    }
    m_pHookup = std::move(hookup);
    // DetachDriver gives this reference back.
    driver->AddRef();
    m_pDriver = driver;
    m_b32Bit = driver->Query(DRV_QUERY_FLOAT_SAMPLES) != 0;
    m_Events.RemoveAll();
    m_SyncMarks.clear();
    m_nChannels = ring->GetChannels();
    m_pBuffer = ring;
    m_bRingReplaced = false;
    // Raised on attach and on detach alike, so a number noted before either no longer matches
    // afterwards.
    ++m_nRingGeneration;
    m_OverscaleDlg->Create();
    return true;
}

void Recorder::StopRecorder(RecorderView* view)
{
    const auto it = std::find(m_Views.begin(), m_Views.end(), view);
    if (it != m_Views.end())
        m_Views.erase(it);
    if (m_Views.empty())
        DetachDriver();
}

// May be called when nothing is attached: there is then no driver to release and no indicator to
// destroy. Frame positions start from 0 again.
void Recorder::DetachDriver()
{
    const bool running = m_pBuffer != nullptr;
    m_pBuffer = nullptr;
    m_bRingReplaced = false;
    ++m_nRingGeneration;
    m_nReadPos = 0;
    m_pHookup.reset();
    if (CVmDrv* driver = std::exchange(m_pDriver, nullptr))
        driver->Release();
    if (running)
        m_OverscaleDlg->Destroy();
}

// Has no effect while detached. BeginChunk copies the hookup into the chunk it makes, so a montage
// set here reaches chunks begun afterwards.
void Recorder::SetRecordMontage(const CMontage& montage)
{
    if (m_pHookup)
        m_pHookup->m_montage.Copy(montage);
}

// Runs the given function under the driver's lock and returns true if it ran. A false return means
// there is no ring or the driver has rebuilt it. The replaced flag then stays set, and later calls
// return at once until the recorder attaches again or detaches. Callers therefore give their
// results a usable default first.
bool Recorder::WithRing(const std::function<void(CStreamStage&)>& use) const
{
    if (!m_pBuffer || m_bRingReplaced)
        return false;
    bool current = false;
    m_pDriver->ReadOutput([&](CStreamStage* ring, const CHookup&, std::uint64_t chain) {
        // The address alone would not do, as a new ring may be placed where the old one was; the
        // chain number tells them apart.
        current = ring == m_pBuffer && chain == m_nChain;
        if (current)
            use(*ring);
    });
    if (!current) {
        m_bRingReplaced = true;
        s_log.Printf("The device rebuilt its output: the recorder lets its ring go at frame %lld\n",
                     static_cast<long long>(GetFramePosition()));
    }
    return current;
}

// Worked out from the recorder's own copy of the read position, so it needs no lock and still
// answers after the ring was replaced.
std::int64_t Recorder::GetFramePosition() const
{
    return m_pBuffer ? m_nReadPos / m_nChannels : 0;
}

std::int64_t Recorder::GetOldestFrame() const
{
    // Without a current ring the answer is the drained position itself, which tells callers that
    // no earlier frame can be copied.
    std::int64_t oldest = GetFramePosition();
    WithRing([&](CStreamStage& ring) { oldest = OldestFrame(ring, m_nChannels); });
    return oldest;
}

std::int64_t Recorder::OldestFrame(const CStreamStage& ring, int channels)
{
    // GetLost: a sample at index i is intact while i >= write - (size - 1).
    const std::int64_t oldest = ring.GetWritePos() - (ring.GetRingSize() - 1);
    // With a write position of 1000, a ring size of 512 and 4 channels, the oldest intact sample
    // is 1000 - 511 = 489. Rounded up that is frame 123, which starts at sample 492.
    return oldest > 0 ? WholeFrames(oldest, channels) : 0;
}

// Copies drained frames again without moving the read position. The result is 0 if the first frame
// wanted is already overwritten, before or during the copy, so the buffer's content counts only
// when the result is above 0.
int Recorder::CopyFrames(float* buffer, std::int64_t first, int count) const
{
    if (!m_pBuffer || first < 0 || count <= 0)
        return 0;
    const std::int64_t drained = GetFramePosition();
    if (first >= drained)
        return 0;
    // Cut off at the drained position: 100 frames wanted from 950 on with 1000 drained give 50.
    count = int(std::min<std::int64_t>(count, drained - first));
    const std::int64_t start = first * m_nChannels;
    int copied = 0;
    WithRing([&](CStreamStage& ring) {
        // Samples are overwritten oldest first, so testing the first one covers the whole range.
        if (ring.GetLost(start) > 0)
            return;
        ring.CopyOut(start, buffer, std::int64_t(count) * m_nChannels);
        // The driver may have reached them while they were copied.
        copied = ring.GetLost(start) > 0 ? 0 : count;
    });
    return copied;
}

// Counts back from the time of the driver's last frame. If the ring has been written up to frame
// 10500 and runs at 250 Hz, frame 10000 is 500 / 250 = 2 seconds older. The division by 86400
// turns seconds into days, the unit of the time span. With no ring or no rate there is nothing to
// count back with, and the time found so far is returned.
COleDateTime Recorder::FrameTime(std::int64_t frame) const
{
    // Under the driver's lock the ring and the frame count move together.
    std::int64_t write = frame * m_nChannels;
    double rate = 0.0;
    COleDateTime last = Now();
    WithRing([&](CStreamStage& ring) {
        write = ring.GetWritePos();
        last = m_pDriver->GetLastFrameTime();
        rate = ring.GetRate();
    });
    const std::int64_t pending = write / m_nChannels - frame;
    if (!(rate > 0))
        return last;
    return last - COleDateTimeSpan(double(pending) / rate / 86400.0);
}

// Leaves the result in m_Bytes, a buffer used again for each write. The sample width must agree
// with the m_nBytesPerSample that BeginChunk stores: 10 frames of 20 channels take 400 bytes at 16
// bits and 800 at 32.
void Recorder::ConvertFrames(const float* samples, std::int64_t frames)
{
    const std::int64_t count = frames * m_nChannels;
    if (m_b32Bit) {
        m_Bytes.resize(qsizetype(count * 4));
        FloatsToSamples32(samples, reinterpret_cast<std::int32_t*>(m_Bytes.data()), size_t(count));
    } else {
        m_Bytes.resize(qsizetype(count * 2));
        FloatsToSamples16(samples, reinterpret_cast<std::int16_t*>(m_Bytes.data()), size_t(count));
    }
}

void Recorder::WriteFrames(const float* samples, std::int64_t frames)
{
    // Also lets SplitChunk begin a chunk with no margin and a null pointer for its samples.
    if (frames <= 0)
        return;
    ConvertFrames(samples, frames);
    // One write per poll: what it wrote is in the file, whatever happens to
    // the process after.
    m_pChunkFile->Write(m_Bytes.constData(), m_Bytes.size());
    // Counted after the write returned. One that throws leaves the size at the last complete
    // write, and that is what AbandonChunk is given for the header.
    m_nChunkFileSize += ULONGLONG(m_Bytes.size());
    m_Durable.Written(m_nChunkFileSize);
}

ULONGLONG Recorder::SyncFileSize() const
{
    // Once the sync file is closed its position is gone, and the size last handed to a durable
    // step stands in.
    return m_pSyncFile->IsOpen() ? m_pSyncFile->GetPosition() : m_nSyncingSyncSize;
}

void Recorder::CollectFailures()
{
    for (const RecordDurability::Failure& failure : m_Durable.TakeFailures()) {
        // One failure of a record is told; one of a record that ended
        // before this one began stops nothing of this one.
        if (failure.record == m_nToldRecord) {
            s_log.Printf("Write failed: %s\n", qPrintable(failure.error.GetErrorMessage()));
        } else if (failure.record == m_Durable.GetRecord() && m_nRecordCount > 0) {
            // The running record is hit. OnWriteFailure notes it as told, so further failures of
            // its steps end in the branch above and are merely logged.
            OnWriteFailure(failure.error);
        } else {
            s_log.Printf("Write failed after the record's end: %s\n", qPrintable(failure.error.GetErrorMessage()));
            // Limits a record that has already ended to one message, too.
            m_nToldRecord = failure.record;
            if (m_strPendingMessage.isEmpty())
                m_strPendingMessage = failure.error.GetErrorMessage();
        }
    }
}

void Recorder::WaitForSync()
{
    m_Durable.Wait();
    // Taking the failures here leaves nothing for the queued call that each failed step also
    // posts.
    CollectFailures();
    ShowPendingMessage();
}

// Posts a durable sync when about one interval's worth of bytes has been written since the last,
// or when the interval itself has passed. Does nothing without an open chunk file or while an
// earlier sync is still pending.
void Recorder::SyncIfDue()
{
    CollectFailures();
    if (m_nRecordCount <= 0 || m_bWriteFailed || !m_pChunkFile)
        return;
    m_Durable.CheckLag(m_nChunkFileSize);
    // One sync at a time, each covering what was written when it began: a
    // disk slower than the signal makes the claims lag, never the poll.
    if (m_Durable.IsSyncing())
        return;
    const CChunk* chunk = m_RecordChunks.back().chunk.get();
    const double rate = chunk->m_dSamplingRate;
    // At 500 Hz, 40 bytes a frame and an interval of, say, 1000 ms, this is 500 * 40 = 20000
    // bytes. With an unknown rate it is 0, which the test below raises to one byte.
    const ULONGLONG bytesDue = rate > 0 ? ULONGLONG(rate * kSyncIntervalMs / 1000.0)
                                              * ULONGLONG(std::max(chunk->m_nBytesPerSample, 1))
                                        : 0;
    // The driver's monotonic tick, not the wall clock: this runs every poll,
    // and the local time costs more than the write it guards.
    const std::uint32_t tick = m_pDriver->GetClock().GetTickCount();
    // The unsigned difference stays right when the tick wraps round: from 0xFFFFFFF0 to 0x10 is
    // 32.
    if (m_nChunkFileSize - m_nSyncingSize < std::max<ULONGLONG>(bytesDue, 1)
        && std::uint32_t(tick - m_nLastSyncTick) < std::uint32_t(kSyncIntervalMs))
        return;
    m_nLastSyncTick = tick;
    const ULONGLONG syncSize = SyncFileSize();
    // Nothing new in either file. The tick has been renewed already, so an idle recorder looks
    // again by time after another interval.
    if (m_nChunkFileSize == m_nSyncingSize && syncSize == m_nSyncingSyncSize)
        return;
    m_Durable.Sync(m_pChunkFile, m_pSyncFile, m_nDataOffset, syncSize);
    // These are the sizes asked for, not those already durable; the next sync is measured against
    // them.
    m_nSyncingSize = m_nChunkFileSize;
    m_nSyncingSyncSize = syncSize;
}

void Recorder::CloseSyncFile()
{
    if (!m_pSyncFile->IsOpen())
        return;
    // The old file lives on in the step until its bytes are durable and it is closed. A new,
    // unopened one takes its place at once, so IsOpen can still be asked. A remembered closed
    // chunk gets the final sync size into its header.
    m_Durable.CloseSyncFile(std::exchange(m_pSyncFile, std::make_shared<CSyncFile>()), m_strClosedChunk,
                            m_nClosedDataOffset);
}

// Opens a new chunk file with its sync file, writes the header and the margin frames, and makes
// the new chunk the last of m_RecordChunks. Failures are thrown as CFileException, possibly with
// files already open: StartRecord and SplitChunk catch them and clean up.
CChunk* Recorder::BeginChunk(std::int64_t startFrame, int margin, const float* marginSamples)
{
    AppServices* app = App();
    const QString folder = app->GetRecCachePath();
    const QString chunkPath = MakeUniqueFileName(
        folder, Now().Format(QStringLiteral("%y-%m-%d__%H-%M-%S")), QStringLiteral("chunk"));
    const UINT mode = CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite;
    CFileException error;
    auto chunkFile = std::make_shared<CFile>();
    if (!chunkFile->Open(chunkPath, mode, &error))
        throw error;
    // The closed chunk's path is cleared after this call, not before, since the close step needs
    // it to claim records that were added after that chunk ended.
    CloseSyncFile();
    m_strClosedChunk.clear();
    m_pChunkFile = std::move(chunkFile);
    if (!m_pSyncFile->Open(CSyncFile::PathForChunk(chunkPath), mode, &error))
        throw error;

    const CRefPtr<CChunk> chunk(new CChunk);
    chunk->m_strDeviceInfo = m_pDriver->GetDescription() + u' ' + app->GetVersionString();
    chunk->m_hookup.Copy(*m_pHookup);
    chunk->m_b32Bit = m_b32Bit ? 1 : 0;
    // This counts the bytes of one whole frame, not of a single value: 20 channels at 16 bits make
    // 40.
    chunk->m_nBytesPerSample = m_nChannels * (m_b32Bit ? 4 : 2);
    chunk->m_strFileName = chunkPath;
    chunk->m_dHighPass = m_pDriver->GetLowCut();
    chunk->m_nLeftMargin = margin;
    // Start and end are equal for now; the stop time enters the file's header when the chunk is
    // finished or abandoned.
    chunk->m_timeStart = chunk->m_timeEnd = FrameTime(startFrame);
    chunk->m_nLength = 1;
    chunk->m_dSamplingRate = m_pDriver->GetSampleRate();
    // The stored copy points at the header itself.
    chunk->m_nFileOffset = 0;
    const QByteArray header = ChunkFileHeader::Build(*chunk);
    m_nChunkFileSize = 0;
    m_pChunkFile->Write(header.constData(), header.size());
    m_nChunkFileSize = ULONGLONG(header.size());
    chunk->m_nFileOffset = LONGLONG(m_nChunkFileSize);
    s_log.Printf("Record start record %lld\n", static_cast<long long>(startFrame));
    m_nDataOffset = m_nChunkFileSize;
    // Header and margin are in the file before the durable start is posted, so the size given
    // there covers both.
    WriteFrames(marginSamples, margin);
    // A journal entry that names the chunk follows this on the same queue.
    m_Durable.BeginChunk(app->GetDurableQueue(), m_pChunkFile, folder, m_nChunkFileSize,
                         chunk->m_dSamplingRate * chunk->m_nBytesPerSample);
    m_nSyncingSize = m_nChunkFileSize;
    m_nSyncingSyncSize = 0;
    m_nLastSyncTick = m_pDriver->GetClock().GetTickCount();
    // Readers of the record open the file beside the recorder.
    chunk->SeekData(chunk->m_nFileOffset);

    // Sync marks are written relative to this frame, so it has to change with every chunk.
    m_nStartFrame = startFrame;
    m_RecordChunks.push_back({chunk, startFrame});
    return chunk.get();
}

// Returns null when no record starts. The reason goes to the caller's refusal if one is given,
// otherwise to a message box; a recorder that does not run is just logged. Space and folder are
// checked before any file is made.
CChunk* Recorder::StartRecord(Refusal* refusal)
{
    const auto refuse = [refusal](const QString& text, UINT type) -> CChunk* {
        if (refusal)
            *refusal = {text, type};
        else
            AfxMessageBox(text, type);
        return nullptr;
    };
    s_log.Printf("Recorder::StartRecord()\n");
    AppServices* app = App();
    if (!m_pBuffer || !app) {
        s_log.Printf("No record: the recorder does not run\n");
        return nullptr;
    }
    if (m_nRecordCount > 0)
        return refuse(LoadStr(IDS_RECORD_ALREADY_OPEN), MB_ICONWARNING);
    const QString folder = app->GetRecCachePath();
    if (!CFile::MakeFolders(folder)) {
        return refuse(FormatResString(IDS_RECORD_WRITE_FAILED, folder, QString::fromLocal8Bit(std::strerror(EIO))),
                      MB_ICONERROR);
    }
    if (!app->CheckFreeDiskSpace(folder)) {
        return refuse(FormatString(LoadStr(IDS_NO_DISK_ROOM).toUtf8().constData(), folder.toUtf8().constData()),
                      0);
    }

    // Pre-trigger frames: up to 100 of those drained, while the ring still
    // holds them.
    const std::int64_t startFrame = GetFramePosition();
    // With 1000 frames drained and frame 940 the oldest intact one, the margin is 60. If the ring
    // is gone the oldest equals the start, and the margin is 0.
    int margin = int(std::clamp<std::int64_t>(
        std::min<std::int64_t>(startFrame, startFrame - GetOldestFrame()), 0, kLeftMargin));
    std::vector<float> marginSamples(size_t(margin) * size_t(m_nChannels));
    // The driver may have overtaken the copy since the margin was worked out. The record then
    // starts without a margin rather than with damaged frames.
    if (margin > 0 && CopyFrames(marginSamples.data(), startFrame - margin, margin) != margin)
        margin = 0;

    CChunk* chunk = nullptr;
    // The last record's sync file ends with it: its steps are that record's.
    CloseSyncFile();
    m_Durable.BeginRecord();
    try {
        chunk = BeginChunk(startFrame, margin, marginSamples.data());
    } catch (const CFileException& e) {
        s_log.Printf("No record: %s\n", qPrintable(e.GetErrorMessage()));
        // Made, written to and then dropped here: no step holds them.
        if (m_pChunkFile)
            m_pChunkFile->Abort();
        m_pChunkFile.reset();
        // Aborted here directly, so the CloseSyncFile of the next record finds it closed and posts
        // no step for it.
        m_pSyncFile->Abort();
        m_RecordChunks.clear();
        m_nChunkFileSize = 0;
        return refuse(FormatResString(IDS_RECORD_WRITE_FAILED, e.m_strFileName, e.GetErrorMessage()), MB_ICONERROR);
    }

    const QString textPath = RecorderTextExport::ConfiguredPath();
    if (!textPath.isEmpty()) {
        // The text copy is an extra: if it fails, the record goes on without it.
        try {
            double rate = m_pDriver->GetSampleRate();
            WithRing([&](CStreamStage& ring) { rate = ring.GetRate(); });
            if (!m_TextFile.Open(textPath, Now(), rate, chunk->m_hookup))
                s_log.Printf("The text copy %s does not open\n", qPrintable(textPath));
        } catch (const CFileException& e) {
            s_log.Printf("The text copy fails: %s\n", qPrintable(e.GetErrorMessage()));
        }
    }
    // From here on Poll writes frames. The read position is still at startFrame, so the first ones
    // written follow the margin without a gap.
    m_nRecordCount = 1;
    m_bWriteFailed = false;
    MainLog().Printf("Start EEG Rec to %s\n", qPrintable(chunk->m_strFileName));
    s_log.Printf("Start EEG Rec to %s\n", qPrintable(chunk->m_strFileName));
    return chunk;
}

// Hands the chunk file to the durable queue, which completes the header and closes it. The sync
// file is shared with that step and stays open, as events and marks may still follow.
void Recorder::FinishChunkFile(const COleDateTime& stopTime)
{
    const ULONGLONG syncSize = SyncFileSize();
    // Taken while the chunk file is still held, because the exchange below gives it away.
    // CloseSyncFile uses path and offset to claim sync records written after this point.
    m_strClosedChunk = m_pChunkFile->GetFilePath();
    m_nClosedDataOffset = m_nDataOffset;
    m_Durable.FinishChunk(std::exchange(m_pChunkFile, nullptr), m_pSyncFile, m_nDataOffset, stopTime,
                          m_nChunkFileSize, syncSize);
    m_nSyncingSyncSize = syncSize;
}

void Recorder::StopRecord()
{
    const COleDateTime now = Now();
    if (m_nRecordCount <= 0)
        return;
    if (--m_nRecordCount > 0)
        return;
    // After a write failure the chunk file has already been abandoned, and there is nothing left
    // to finish.
    if (!m_bWriteFailed && m_pChunkFile)
        FinishChunkFile(now);
    m_pChunkFile.reset();
    m_TextFile.Close();
    if (!m_RecordChunks.empty())
        s_log.Printf("Stop EEG Rec to %s\n", qPrintable(m_RecordChunks.back().chunk->m_strFileName));
    // The sync file is not closed here: events that come after the stop still go to it until the
    // next record begins.
    m_RecordChunks.clear();
    m_nChunkFileSize = 0;
    m_bWriteFailed = false;
    ShowPendingMessage();
}

// Keeps lost frames from shifting the time of those after them: the current chunk ends where its
// data ends, and a new one begins at startFrame, the first intact frame after the gap.
void Recorder::SplitChunk(std::int64_t startFrame, std::int64_t lostFrames)
{
    try {
        CChunk* ended = m_RecordChunks.back().chunk.get();
        // A file of 24096 bytes whose data starts at 4096 holds 20000 / 40 = 500 frames of 40
        // bytes, the margin included.
        const LONGLONG frames =
            (LONGLONG(m_nChunkFileSize) - ended->m_nFileOffset) / ended->m_nBytesPerSample;
        ended->m_nLength = int(std::min<LONGLONG>(frames, INT_MAX));
        // Taken from the frames the chunk holds. The present time would count the gap as signal.
        ended->m_timeEnd = ChunkEndTime(*ended);
        FinishChunkFile(ended->m_timeEnd);
        // No margin is asked for, since the frames just before startFrame are the lost ones.
        BeginChunk(startFrame, 0, nullptr);
        s_log.Printf("%lld frames lost: the record goes on in %s\n",
                     static_cast<long long>(lostFrames), qPrintable(m_pChunkFile->GetFilePath()));
    } catch (const CFileException& e) {
        OnWriteFailure(e);
    }
}

// Ends the writing but not the record: m_nRecordCount stays up until a view calls StopRecord,
// while m_bWriteFailed keeps Poll from writing more frames. The user's message is only stored
// here, as this may run in the middle of a poll.
void Recorder::OnWriteFailure(const CFileException& error)
{
    s_log.Printf("Write failed: %s\n", qPrintable(error.GetErrorMessage()));
    // One failure is told.
    if (m_bWriteFailed)
        return;
    if (m_nRecordCount > 0) {
        m_bWriteFailed = true;
        m_nToldRecord = m_Durable.GetRecord();
        if (m_pChunkFile)
            m_Durable.AbandonChunk(std::exchange(m_pChunkFile, nullptr), Now(), m_nChunkFileSize);
        m_TextFile.Close();
        m_strPendingMessage =
            FormatResString(IDS_RECORD_WRITE_FAILED, error.m_strFileName, error.GetErrorMessage());
        // The views stop the record, also when no frame comes to wake them.
        PostToViews(WM_DRV_NEWDATA, 0, 0);
    } else if (m_strPendingMessage.isEmpty()) {
        // No record is running, so there is no chunk to abandon; an earlier message still waiting
        // is not replaced.
        m_strPendingMessage = error.GetErrorMessage();
    }
    // What was written before stays readable record by record; nothing
    // more is written to it.
    m_strClosedChunk.clear();
    CloseSyncFile();
}

void Recorder::ShowPendingMessage()
{
    // A message box can run events, and with them another poll, so the text waits until the
    // current poll has ended.
    if (m_nPollDepth != 0 || m_strPendingMessage.isEmpty())
        return;
    // The text is taken out before the box opens, so a call made while it is up does not show it
    // again.
    AfxMessageBox(std::exchange(m_strPendingMessage, QString()), MB_ICONERROR);
}

// One poll drains the ring, writes the frames if a record runs, then writes the sync marks, posts
// a durable sync if one is due and wakes the views. A nested call returns at once, which keeps
// frames from being written twice.
void Recorder::Poll()
{
    if (m_nPollDepth != 0)
        return;
    {
        const PollGuard guard(m_nPollDepth);
        if (!m_pBuffer || m_bRingReplaced)
            return;
        const int n = m_nChannels;
        std::int64_t drained = 0;
        // A few rounds at most when the driver overwrites what is read. The
        // ring is touched under the driver's lock, the files outside it.
        for (int round = 0; round < 4; ++round) {
            const bool recording = m_nRecordCount > 0 && !m_bWriteFailed;
            std::int64_t read = 0;
            std::int64_t skipped = 0;
            std::int64_t frames = 0;
            bool intact = true;
            const bool current = WithRing([&](CStreamStage& ring) {
                read = ring.GetReadPos();
                if (const std::int64_t lost = ring.GetLost(read); lost > 0) {
                    skipped = WholeFrames(lost, n);
                    read += skipped * n;
                    ring.SetReadPos(read);
                }
                // The division leaves an unfinished frame for the next poll: with 4 channels, 10
                // samples give 2 frames and 2 samples wait.
                frames = (ring.GetWritePos() - read) / n;
                // Without a record nothing is copied; the frames just count as drained.
                if (frames > 0 && recording) {
                    m_Samples.resize(size_t(frames * n));
                    ring.CopyOut(read, m_Samples.data(), frames * n);
                    // Asked again after the copy, as the driver may have overwritten its beginning
                    // meanwhile.
                    intact = ring.GetLost(read) == 0;
                }
            });
            // Only the draining ends here; what follows the loop still wakes the views, so that
            // they can start again.
            if (!current)
                break;
            m_nReadPos = read;
            if (skipped > 0) {
                s_log.Printf("Ring overrun: %lld frames lost before frame %lld\n",
                             static_cast<long long>(skipped), static_cast<long long>(read / n));
                if (recording)
                    SplitChunk(read / n, skipped);
            }
            if (frames <= 0)
                break;
            if (!intact)
                continue; // the next round skips what was overwritten
            // Tested afresh, because a failed SplitChunk may have stopped the writing since the
            // round began.
            if (recording && !m_bWriteFailed) {
                try {
                    WriteFrames(m_Samples.data(), frames);
                } catch (const CFileException& e) {
                    OnWriteFailure(e);
                }
                if (m_TextFile.IsOpen() && !m_bWriteFailed) {
                    try {
                        m_TextFile.WriteFrames(m_Samples.data(), frames);
                    } catch (const CFileException& e) {
                        s_log.Printf("The text copy fails: %s\n", qPrintable(e.GetErrorMessage()));
                        m_TextFile.Close();
                        if (m_strPendingMessage.isEmpty())
                            m_strPendingMessage = e.GetErrorMessage();
                    }
                }
            }
            // Moves on even if the write failed, so the views keep getting live frames.
            m_nReadPos = read + frames * n;
            WithRing([&](CStreamStage& ring) { ring.SetReadPos(m_nReadPos); });
            drained = frames;
            break;
        }

        double marks[kMaxSyncMarks];
        // Marks of a rebuilt chain count its frames, not the ring's.
        const int count = m_bRingReplaced ? 0 : m_pDriver->ReadSyncMarks(marks, kMaxSyncMarks);
        for (int i = 0; i < count; ++i) {
            m_SyncMarks.push_back(marks[i]);
            // A mark at 12500.5 in a chunk that starts at frame 12000 is stored as 500.5. The
            // difference is taken in double, since a float would lose the fraction of a large
            // frame count.
            const float relative = float(marks[i] - double(m_nStartFrame));
            try {
                m_pSyncFile->WriteSyncMark(relative);
            } catch (const CFileException& e) {
                OnWriteFailure(e);
            }
            s_log.Printf("WRITING SYNC %f\n", double(relative));
        }
        try {
            // Comes after frames and marks, so a sync posted now covers both.
            SyncIfDue();
        } catch (const CFileException& e) {
            OnWriteFailure(e);
        }

        // A view whose ring was replaced starts again on the driver's new one.
        if (drained > 0 || !IsDeviceReady() || m_bRingReplaced)
            PostToViews(WM_DRV_NEWDATA, 0, 0);
    }
    // Stands outside the guard's block, because nothing is shown while the poll depth is above 0.
    ShowPendingMessage();
}

void Recorder::PostToViews(UINT message, std::uintptr_t wParam, std::intptr_t lParam)
{
    // Posting runs no handler, so the list cannot change under the loop.
    for (RecorderView* view : m_Views)
        postAppMessage(view->GetViewWindow(), message, wParam, lParam);
}

int Recorder::AddEvent(CVmEvent* event)
{
    // A time of zero means not set; the present time is also written back into the caller's event.
    if (event->m_time.m_dt == 0.0)
        event->m_time = Now();
    // The list gets its own copy, and the caller keeps the event passed in. If writing to the sync
    // file fails, the event still stays in the list.
    auto* copy = new CVmEvent;
    copy->Copy(*event);
    const qsizetype index = m_Events.InsertSorted(copy);
    m_EventStates.SetState(*copy);
    try {
        m_pSyncFile->WriteEvent(copy);
    } catch (const CFileException& e) {
        OnWriteFailure(e);
    }
    ShowPendingMessage();
    return int(index);
}

void Recorder::RemoveLastEvent()
{
    // Last in the list's sort order, which need not be the event added last.
    if (const qsizetype count = m_Events.GetSize())
        RemoveEvent(m_Events[count - 1]);
}

// Looks for the very object, not an equal one, so the pointer has to come from m_Events; the event
// once given to AddEvent is not found. The record already written to the sync file is not touched.
bool Recorder::RemoveEvent(const CVmEvent* event)
{
    qsizetype index = m_Events.GetSize() - 1;
    while (index >= 0 && m_Events[index] != event)
        --index;
    if (index < 0)
        return false;
    // Read before the removal, after which the event may no longer exist.
    const int group = event->m_nStateGroup;
    // The state in force becomes the group's latest event left.
    const bool latest = [&] {
        for (qsizetype i = index + 1; i < m_Events.GetSize(); ++i)
            if (m_Events[i]->m_nStateGroup == group)
                return false;
        return true;
    }();
    m_Events.RemoveAt(index);
    // Labels set no state to fall back to, and if a later event of the group exists, that one
    // stays in force.
    if (group == CVmEvent::kLabel || !latest)
        return true;
    // With events of one group at 2, 5 and 9, removing 9 puts the state of 5 back in force, while
    // removing 5 changes nothing.
    for (qsizetype i = index - 1; i >= 0; --i) {
        if (m_Events[i]->m_nStateGroup == group) {
            m_EventStates.SetState(*m_Events[i]);
            return true;
        }
    }
    // No event of the group is left, so the group has no state either.
    m_EventStates.RemoveGroup(group);
    return true;
}

void Recorder::WriteVideoSegment(CVideoSegment* segment)
{
    try {
        m_pSyncFile->WriteVideoSegment(segment);
    } catch (const CFileException& e) {
        OnWriteFailure(e);
    }
    ShowPendingMessage();
}

LONGLONG Recorder::GetChunkFileSize() const
{
    return m_nRecordCount > 0 ? LONGLONG(m_nChunkFileSize) : 0;
}

void Recorder::EditDriverProperties()
{
    if (!IsDeviceReady())
        return;
    // Properties can be edited only while no view runs the recorder, with or without a record.
    if (m_pBuffer) {
        AfxMessageBox(IDS_EDIT_PROPERTIES_RECORDING);
        return;
    }
    // IsDeviceReady was true above, which implies that App() is not null.
    if (CVmDrv* driver = App()->GetDriver())
        driver->EditProperties();
}

CChunk* Recorder::ReadChunkHeader(const QString& path)
{
    return ChunkFileHeader::Read(path);
}
