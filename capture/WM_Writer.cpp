/*
 * Writes captured pictures and sound to a media file on a thread of its own, so that the capture
 * does not wait for the encoder or the disk. Push puts samples into a ring and wakes the thread,
 * which drains it into the media writer and starts a sync to disk at intervals. The ring needs no
 * lock because Push alone advances the write count and the thread alone the read count; m_mutex
 * guards the waking and stopping. Stop lets the waiting samples be written, then the thread closes
 * the file. The state moves to writing once the file is open and to finished before it closes.
 */
#include "capture/WM_Writer.h"

#include "model/AppServices.h"
#include "model/DurabilityNotice.h"
#include "platform/DurableQueue.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <chrono>
#include <cmath>

namespace {

QString TimeText()
{
    return AppGetTime().Format(QStringLiteral("%Y-%m-%d %H:%M:%S"));
}

QByteArray TimeBytes()
{
    return TimeText().toUtf8();
}

// Milliseconds since \a timer's last step, restarting it.
double StepMs(QElapsedTimer& timer)
{
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    return ms;
}

unsigned ResultOf(bool ok)
{
    return ok ? unsigned(S_OK) : unsigned(E_FAIL);
}

} // namespace

WM_Writer::WM_Writer(const QString& fileName, const WM_Profile& profile, bool deinterlace,
                     std::function<void()> beforeSetUp)
    : m_file_name(fileName), m_profile(profile), m_deinterlace(deinterlace)
{
    m_log.SetEcho(false);
    m_log.SetEnabled(true);
    m_log.Open(fileName + QStringLiteral(".log"));
    // Started last, as the thread uses the log and the other members at once. The hook runs on
    // this thread, before any file exists.
    m_thread = std::thread([this, hook = std::move(beforeSetUp)] {
        if (hook)
            hook();
        Thread();
    });
}

WM_Writer::~WM_Writer()
{
    m_log.Printf("WM_Writer::~WM_Writer\n");
    Stop();
    m_log.Printf("~done\n");
}

void WM_Writer::SetWakeHook(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_wake_hook = std::move(hook);
}

// Only one thread at a time may push, since the write count is read and advanced in separate
// steps. 1 means that the writer has finished; 0 does not prove that the sample was kept, as it
// also answers for one that came before the file was open or found the ring full.
int WM_Writer::Push(WM_Sample sample)
{
    const int state = m_state.load(std::memory_order_acquire);
    if (state == finished)
        return 1;
    if (state != writing)
        return 0;
    // Both counts only grow, so their difference is the number of waiting samples, and the
    // remainder by kRingSize gives the slot.
    const qint64 w = m_write_count.load(std::memory_order_relaxed);
    const qint64 r = m_read_count.load(std::memory_order_acquire);
    if (w - r >= kRingSize) {
        // Overwriting a slot would tear an entry the thread still reads.
        m_refused.fetch_add(1);
        m_log.Printf("%s Ring full: a sample at %lld ms refused\n", TimeBytes().constData(),
                     qlonglong(MediaUnitsToMs(sample.time)));
        return 0;
    }
    // The slot is filled before the count is released; Drain's acquiring read of the count then
    // sees the whole sample.
    m_ring[size_t(w % kRingSize)] = std::move(sample);
    m_write_count.store(w + 1, std::memory_order_release);
    {
        // Set under the mutex, so the wake cannot fall between the thread's check and its sleep.
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    m_wake.notify_one();
    return 0;
}

void WM_Writer::Stop()
{
    // A second caller waits here until the first has joined the thread, then finds nothing to
    // join. No hook may call Stop, because hooks run on the very thread it joins.
    std::lock_guard stopLock(m_stop_mutex);
    if (!m_thread.joinable())
        return;
    {
        std::unique_lock lock(m_mutex);
        m_run = false;
        m_wake.notify_all();
        // The thread gets kStopWaitMs to write what waits and close the file. After that m_abort
        // ends the draining and, through the stop flag, reaches the media writer. The join still
        // waits for the thread's real end.
        if (!m_done.wait_for(lock, std::chrono::milliseconds(kStopWaitMs),
                             [this] { return m_thread_done; })) {
            m_log.Printf("%s The writer did not end within %d ms: its write is interrupted\n",
                         TimeBytes().constData(), kStopWaitMs);
            m_abort = true;
        }
    }
    m_thread.join();
}

std::vector<LONGLONG> WM_Writer::TakeFrameTimes()
{
    // The thread fills the list without a lock, so it must have ended first. The list is moved
    // out, so it can be taken once.
    Stop();
    return std::move(m_frame_times);
}

bool WM_Writer::SetUp(MediaWriter& writer)
{
    QElapsedTimer step;
    step.start();
    m_log.Printf("OleInitialize %f\n", StepMs(step));
    m_log.Printf("%s CreateWriter %x %x\t%f\n", TimeBytes().constData(),
                 unsigned(quintptr(&writer)), unsigned(S_OK), StepMs(step));
    const bool named = !m_file_name.isEmpty();
    m_log.Printf("SetOutputFileName %x\t%f\n", ResultOf(named), StepMs(step));
    const MediaWriterSettings settings = [this] {
        MediaWriterSettings s = m_profile.WriterSettings();
        s.deinterlace = m_deinterlace;
        return s;
    }();
    const bool streams = settings.width > 0 || settings.sampleRate > 0;
    m_log.Printf("SetProfile %x\t%x\t%f\n", unsigned(m_profile.streams.size()), ResultOf(streams),
                 StepMs(step));
    m_log.Printf("SetLive Source %x\t%f\n", unsigned(S_OK), StepMs(step));
    if (m_deinterlace)
        m_log.Printf("Set Deinterlace %x\t%f\n", unsigned(S_OK), StepMs(step));
    // The steps above only gather settings and log; the file is made here, and not without a name
    // and at least one stream with a width or a sample rate.
    const bool begun =
        named && streams && writer.Open(m_file_name, settings) == MediaStatus::ok;
    m_log.Printf("BeginWriting %x\t%f\n", ResultOf(begun), StepMs(step));
    return begun;
}

void WM_Writer::Thread()
{
    MediaWriter writer;
    writer.SetLog([this](const QString& line) { m_log.Printf("%s\n", line.toUtf8().constData()); });
    writer.SetFolderNotDurable(TellFolderNotDurable);
    writer.SetStopFlag(&m_abort);
    if (!m_run) {
        m_log.Printf("%s Stopped before the file was made\n", TimeBytes().constData());
    } else if (SetUp(writer)) {
        // From here on Push keeps samples; earlier ones were let go.
        m_state.store(writing, std::memory_order_release);
        // The syncs run on a thread of their own, beside the writes: a slow
        // disk makes them lag, and no sample waits for one.
        DurableQueue syncs;
        std::uint64_t syncing = 0;
        std::atomic<bool> syncFailed{false};
        const auto startSync = [&] {
            // The media writer logs a failure to hand its packets over.
            if (writer.FlushToFile() != MediaStatus::ok) {
                syncFailed = true;
                return;
            }
            // The flush above runs on this thread, between writes; only the slow sync is posted.
            // The task refers to local variables, so Wait has to come before they go.
            syncing = syncs.Post([this, &writer, &syncFailed] {
                QString why;
                if (!writer.SyncFile(&why)) {
                    m_log.Printf("%s: %s\n", m_file_name.toUtf8().constData(), why.toUtf8().constData());
                    syncFailed = true;
                }
            });
        };
        // The first sync makes the file's entry and header durable; no
        // sample waits for it.
        startSync();
        const auto interval = std::chrono::milliseconds(kSyncIntervalMs);
        auto due = std::chrono::steady_clock::now() + interval;
        bool ok = true;
        while (ok && !syncFailed) {
            bool running = true;
            std::function<void()> hook;
            {
                std::unique_lock lock(m_mutex);
                // The deadline wakes the thread without samples too, so syncs go on in a quiet
                // spell. Then the result is false and the hook is not called.
                if (m_wake.wait_until(lock, due, [this] { return m_signalled || !m_run; }))
                    hook = m_wake_hook;
                // Cleared before the ring is drained: a sample pushed during the draining sets it
                // again and brings another round at once.
                m_signalled = false;
                running = m_run;
            }
            // Called outside the lock, so a slow hook does not hold up Push or Stop.
            if (hook)
                hook();
            // After a stop what still waits is written too.
            ok = Drain(writer);
            if (!running)
                break;
            // A sync covers what was written when it began, and the next one
            // starts once it ended. The stop's close makes the whole file
            // durable.
            const auto now = std::chrono::steady_clock::now();
            if (ok && now >= due) {
                const bool ended = syncs.HasRun(syncing);
                if (ended)
                    startSync();
                // If the last sync still runs, no second one is queued behind it; the thread looks
                // again after the shorter kSyncPollMs.
                due = now + (ended ? interval : std::chrono::milliseconds(kSyncPollMs));
            }
        }
        // The file closes once no sync uses it.
        syncs.Wait();
        if (syncFailed)
            m_log.Printf("\n%s Sync fails with %x\n", TimeBytes().constData(), unsigned(E_FAIL));
        if (!m_run)
            m_log.Printf("\n");
    } else {
        m_log.Printf("%s WM_Writer fail in %s\n", TimeBytes().constData(), "Init");
    }
    // Set on failed and stopped starts as well, so Push answers 1 while the file is still being
    // closed.
    m_state.store(finished, std::memory_order_release);
    Finish(writer);
    {
        // Stop tests this flag under the same mutex, so it cannot miss the notice.
        std::lock_guard lock(m_mutex);
        m_thread_done = true;
    }
    m_done.notify_all();
}

bool WM_Writer::Drain(MediaWriter& writer)
{
    for (;;) {
        const qint64 r = m_read_count.load(std::memory_order_relaxed);
        const qint64 w = m_write_count.load(std::memory_order_acquire);
        if (r >= w)
            return true;
        // Checked before each sample, so an interrupted stop leaves the rest unwritten.
        if (m_abort)
            return false;
        // When the writer falls behind, the oldest samples go and the newest kKeepNewest stay.
        // With r at 10 and newest at 40, slots 10 to 39 are emptied and 30 samples count as
        // skipped. The slots are cleared before the read count moves, because Push may fill them
        // right after. Then the counts are read again, as more may have come.
        if (w - r > kKeepNewest) {
            const qint64 newest = w - kKeepNewest;
            for (qint64 k = r; k < newest; ++k)
                m_ring[size_t(k % kRingSize)] = {};
            m_skipped.fetch_add(newest - r);
            m_read_count.store(newest, std::memory_order_release);
            m_log.Printf("%s Skipping %d samples\n", TimeBytes().constData(), int(newest - r));
            continue;
        }
        // The sample is taken out and its slot given back before the slow write, so Push has the
        // room meanwhile.
        WM_Sample sample = std::move(m_ring[size_t(r % kRingSize)]);
        m_ring[size_t(r % kRingSize)] = {};
        m_read_count.store(r + 1, std::memory_order_release);
        LogStatistics();
        m_log.Printf(sample.input == 0 ? "v" : "a");
        const bool ok = Write(writer, sample);
        // As the file keeps it, in whole milliseconds: a length taken to the
        // unit could end a hair before the last picture's stored time.
        const LONGLONG stored = MediaUnitsToMs(sample.time) * kMediaUnitsPerMs;
        // Only this thread stores the value, so a plain compare and store will do. Dropped samples
        // count too.
        if (stored > m_largest_time.load(std::memory_order_relaxed))
            m_largest_time.store(stored, std::memory_order_release);
        if (!ok)
            return false;
    }
}

// True means carry on, also after a dropped sample; false ends the writer's loop.
bool WM_Writer::Write(MediaWriter& writer, WM_Sample& sample)
{
    MediaStatus status = MediaStatus::ok;
    if (sample.input == 0) {
        const WM_StreamConfig* video = m_profile.GetStream(MediaKind::video);
        const qint64 ms = MediaUnitsToMs(sample.time);
        // Times are compared in whole milliseconds, so of two pictures within the same one the
        // second is dropped.
        if (ms <= m_last_video_ms) {
            m_log.Printf("\n%s Frame at %lld ms dropped: not after %lld ms\n",
                         TimeBytes().constData(), qlonglong(ms), qlonglong(m_last_video_ms));
            m_codec_drops.fetch_add(1);
            return true;
        }
        // A larger picture passes, a smaller one does not. The last row needs only its pixels, not
        // the full stride: 640x480 with stride 2000 needs 2000 * 479 + 1920 = 959,920 bytes.
        const bool fits = video && sample.width >= video->width && sample.height >= video->height
                          && sample.stride >= sample.width * 3
                          && sample.data.size() >= qint64(sample.stride) * (video->height - 1)
                                                       + qint64(video->width) * 3;
        if (!fits) {
            m_log.Printf("\n%s A picture of %dx%d does not fit the file's size; dropped\n",
                         TimeBytes().constData(), sample.width, sample.height);
            m_codec_drops.fetch_add(1);
            return true;
        }
        const LONGLONG time = ms * kMediaUnitsPerMs;
        status = writer.WriteVideo(reinterpret_cast<const uint8_t*>(sample.data.constData()),
                                   sample.stride, time);
        if (status == MediaStatus::ok) {
            // Moved on only by a written picture, so a refused one does not block the next, and
            // the list of times matches the pictures written.
            m_last_video_ms = ms;
            m_frame_times.push_back(time);
            m_frames_written.fetch_add(1);
            m_last_video_date = AppGetTime();
        }
    } else {
        status = writer.WriteAudio(sample.data.constData(), sample.data.size(), sample.time);
    }
    // The media writer logged the refusal.
    if (status == MediaStatus::refused) {
        m_codec_drops.fetch_add(1);
        return true;
    }
    if (status != MediaStatus::ok) {
        m_log.Printf("\n%s WriteSample fails with %x\n", TimeBytes().constData(), unsigned(E_FAIL));
        return false;
    }
    return true;
}

void WM_Writer::LogStatistics()
{
    // Formatted only when the clock's second changed.
    const qint64 whole = qint64(std::floor(AppGetTime().m_dt * 86400.0));
    if (whole == m_last_whole_second)
        return;
    m_last_whole_second = whole;
    const QString second = TimeText();
    // The text is compared as well, since the rounded product may tick at a slightly different
    // moment than the formatted second.
    if (second == m_last_second)
        return;
    const bool first = m_last_second.isEmpty();
    m_last_second = second;
    const qint64 bytes = QFileInfo(m_file_name).size();
    // "Skipped" joins the samples dropped from the ring and those Push turned away; "refused"
    // counts those dropped at writing.
    const qint64 skipped = m_skipped.load() + m_refused.load();
    const qint64 refused = m_codec_drops.load();
    // Per second: the file's growth, and the drops since the last line.
    const qint64 bitRate = first ? 0 : (bytes - m_bytes_at_second) * 8;
    m_log.Printf("\n%s %d\t%d\t%d\t%d\t%d\t%d\t%d\t", second.toUtf8().constData(), int(bitRate),
                 int(skipped - m_skipped_at_second), int(refused - m_refused_at_second), 0,
                 int(skipped), int(refused), 0);
    m_bytes_at_second = bytes;
    m_skipped_at_second = skipped;
    m_refused_at_second = refused;
}

void WM_Writer::Finish(MediaWriter& writer)
{
    // Taken before closing, so the log line shows how long the close took.
    const QByteArray before = TimeBytes();
    MediaStatus status = MediaStatus::ok;
    if (writer.IsOpen() && IsEmpty()) {
        // Dropped before its first sample (a profile made anew at the
        // start): no segment names the file, and its header alone would
        // stand in the record cache as a recording.
        writer.Discard();
        m_log.Printf("%s Nothing was written: the file is removed\n", TimeBytes().constData());
    } else if (writer.IsOpen()) {
        status = writer.Close();
    }
    m_log.Printf("%s-%s EndWriting %x\n", before.constData(), TimeBytes().constData(),
                 unsigned(status == MediaStatus::ok ? S_OK : E_FAIL));
    m_log.Printf("%s End WM_Writer::Thread last video time %s\n", TimeBytes().constData(),
                 m_last_video_date.m_dt == 0.0
                     ? ""
                     : m_last_video_date.Format(QStringLiteral("%Y-%m-%d %H:%M:%S")).toUtf8().constData());
}
