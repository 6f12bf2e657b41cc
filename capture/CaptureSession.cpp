/*
 * Turns a camera's pictures and sound blocks into a series of video files, each with its own
 * segment. Every accepted frame passes through OnFrame, which settles the format and profile,
 * advances a pending request by one step and then pushes the frame to the current writer. A wanted
 * file is only a flag, m_request, so restarting means StopRecord followed by RequestRecord, and
 * later frames do the rest. Ended writers move to m_finishing, where a thread completes each one
 * and wakes the host so that CollectFinished can take up the result.
 */
#include "capture/CaptureSession.h"

#include "capture/CaptureDevices.h"
#include "capture/VideoCameraLog.h"
#include "core/FileUtils.h"
#include "core/log/CLogFile.h"
#include "model/AppServices.h"
#include "model/PendingFrameTimes.h"
#include "platform/DurableQueue.h"
#include "platform/media/MediaTypes.h"
#include "platform/sound/WaveFormat.h"
#include "platform/sound/WaveIn.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr qint64 kFrameWindowMs = 10000;

LONGLONG UnitsBetween(const COleDateTime& from, const COleDateTime& to)
{
    // Truncated toward zero, as the writer's times are.
    return LONGLONG((to - from).GetTotalDays() * CVideoSegment::kUnitsPerDay);
}

} // namespace

// A writer on its way out. Its thread works through a raw pointer to this object, so the object
// must keep its address and be joined before it is destroyed; destroying a joinable std::thread
// terminates the program.
struct CaptureSession::Finishing
{
    CRefPtr<WM_Writer> writer;
    CRefPtr<CVideoSegment> segment;
    std::shared_ptr<PendingFrameTimes> pending = std::make_shared<PendingFrameTimes>();
    std::thread thread;
};

// Shared by the session and the finishing threads, so a thread that outlives the session still has
// something valid to call.
struct CaptureSession::Waker
{
    std::mutex mutex;
    CaptureSessionHost* host = nullptr;

    void WakeUp()
    {
        // Held during the call, so the destructor cannot clear the host halfway through one. The
        // host's WakeUp must not wait for the user-interface thread, which may be joining this
        // thread in Finish.
        const std::lock_guard lock(mutex);
        if (host)
            host->WakeUp();
    }
};

CaptureSession::CaptureSession(int camera, const CaptureSettings& settings, CaptureSessionHost& host,
                               CLogFile& log)
    : m_camera(camera), m_settings(settings), m_host(host), m_log(log), m_waker(std::make_shared<Waker>())
{
    m_waker->host = &host;
}

CaptureSession::~CaptureSession()
{
    // The host is still called here: StopRecord reports the last segment through SegmentStopped.
    // Only after that is the host taken from the waker.
    m_request = false;
    StopRecord();
    DropNext();
    {
        const std::lock_guard lock(m_waker->mutex);
        m_waker->host = nullptr;
    }
    const std::shared_ptr<DurableQueue> queue = GetAppServices() ? GetAppServices()->GetDurableQueue() : nullptr;
    if (!queue) {
        WaitFinished();
        return;
    }
    // A writer still ending its file may wait long on a slow disk: it is
    // waited for on the application's durable queue, which the exit waits
    // for, never on the thread that closes the window. Its frame-time table
    // reaches its segment through the segment's own hold on it.
    for (auto& job : m_finishing) {
        // The segment stays with this thread, which holds it.
        job->segment = nullptr;
        // Going from unique_ptr to shared_ptr leaves the job at its address, so its thread's raw
        // pointer stays valid, and makes the lambda copyable.
        queue->Post([job = std::shared_ptr<Finishing>(std::move(job))] {
            if (job->thread.joinable())
                job->thread.join();
            job->writer.reset();
        });
    }
    m_finishing.clear();
}

QByteArray CaptureSession::ClockText() const
{
    return m_host.Now().Format(QStringLiteral("%Y-%m-%d %H:%M:%S")).toUtf8();
}

void CaptureSession::SetSource(CaptureSource* source)
{
    if (m_current) {
        // Recording goes on in a new file once the source delivers.
        StopRecord();
        RequestRecord();
    }
    m_source = source;
    // The profile is kept. The cleared format sends the next frame through TakeFormat, which drops
    // the profile only if the picture size really differs.
    m_format = {};
    m_lastFrame = {};
    m_frameTicks.clear();
}

void CaptureSession::SetSoundSource(WaveIn* sound)
{
    if (m_current) {
        StopRecord();
        RequestRecord();
    }
    // The same source passed again still ends a running file, but keeps the profile.
    if (sound != m_sound)
        SoundFormatChanged();
    m_sound = sound;
}

// A request that was already pending survives DropNext, so the next frame prepares a writer with
// the new profile.
void CaptureSession::SoundFormatChanged()
{
    // The sound stream is part of the profile: the next frame makes it
    // anew, and a writer prepared with the old one is not used.
    m_profile.reset();
    DropNext();
    if (m_current) {
        StopRecord();
        RequestRecord();
    }
}

// Starts nothing by itself: the next frames act on the flag in PrepareOrInstall. The tick only
// serves the waiting times in the log.
void CaptureSession::RequestRecord()
{
    m_request = true;
    m_requestTick = m_host.Tick();
}

// Switching on while a file is being written ends that file and asks for a new one.
void CaptureSession::SetRecord(bool on)
{
    m_request = false;
    StopRecord();
    DropNext();
    if (on) {
        m_log.Printf("%cRecord\n", '+');
        RequestRecord();
    }
}

// Ends the current file without waiting for its writer. It leaves m_request and m_next alone, so
// PrepareOrInstall can call it just before installing the successor; callers that want recording
// to go on must call RequestRecord afterwards.
void CaptureSession::StopRecord()
{
    if (!m_current)
        return;
    CRefPtr<CVideoSegment> segment = std::move(m_currentSegment);
    CRefPtr<WM_Writer> writer = std::move(m_current);
    m_pushed = false;
    // What was pushed is what the file will hold; the writer's own figure
    // replaces it once its thread is done.
    segment->m_ref_length = segment->m_recorded_length =
        std::max(segment->m_ref_length, writer->GetLargestTime());
    // An end at 14:05:09.500 becomes 50709500 ms and is logged as 14:05:09.5.
    const int ms = segment->m_end.GetHour() * 3600000 + segment->m_end.GetMinute() * 60000
                   + segment->m_end.GetSecond() * 1000 + segment->m_end.GetMillisecond();
    m_log.Printf("Stop record at %02d:%02d:%04.1f\n", ms / 3600000, ms / 60000 % 60, (ms % 60000) / 1000.0);
    auto job = std::make_unique<Finishing>();
    // A save before the table came waits for it through the segment.
    segment->SetPendingFrameTimes(job->pending);
    // Comes after SetPendingFrameTimes, so a host that saves the record in this call already finds
    // the pending table on the segment.
    m_host.SegmentStopped(segment.get());

    job->writer = std::move(writer);
    job->segment = std::move(segment);
    Finishing* raw = job.get();
    // The table is completed before the wake-up, because CollectFinished skips jobs that are not
    // complete. The raw pointer survives growth of m_finishing, since the vector moves only the
    // unique_ptr.
    job->thread = std::thread([raw, waker = m_waker] {
        std::vector<LONGLONG> times = raw->writer->TakeFrameTimes();
        raw->pending->Complete(std::move(times), raw->writer->GetLargestTime());
        waker->WakeUp();
    });
    m_finishing.push_back(std::move(job));
}

void CaptureSession::DropNext()
{
    // The host never heard of this segment, as SegmentStarted is called only at a file's first
    // frame, so it can simply be let go.
    m_nextSegment.reset();
    if (!m_next)
        return;
    // Its file goes on a thread of its own: a writer still making its
    // file, or its entry durable, would hold this one.
    auto job = std::make_unique<Finishing>();
    job->writer = std::move(m_next);
    Finishing* raw = job.get();
    job->thread = std::thread([raw, waker = m_waker] {
        raw->writer->Stop();
        // No segment waits for this empty table; it only marks the job as complete for
        // CollectFinished.
        raw->pending->Complete({}, 0);
        waker->WakeUp();
    });
    m_finishing.push_back(std::move(job));
}

// Blocks until the job's thread ends. CollectFinished calls it only for completed jobs, where
// little more than the wake-up can remain; WaitFinished accepts the full wait.
void CaptureSession::Finish(Finishing& job)
{
    if (job.thread.joinable())
        job.thread.join();
    // Unless a save took the table up already.
    if (job.segment)
        job.segment->TakePendingFrameTimes(std::chrono::steady_clock::now());
    job.writer.reset(); // the file is closed
}

void CaptureSession::CollectFinished()
{
    for (auto it = m_finishing.begin(); it != m_finishing.end();) {
        if (!(*it)->pending->IsComplete()) {
            ++it;
            continue;
        }
        Finish(**it);
        it = m_finishing.erase(it);
    }
}

void CaptureSession::WaitFinished()
{
    for (auto& job : m_finishing)
        Finish(*job);
    m_finishing.clear();
}

bool CaptureSession::IsReady() const
{
    if (!m_source)
        return false;
    // The comparison is strict: with a limit of 37, a network camera is ready from its 38th frame.
    // A local camera is ready at once.
    if (m_source->GetKind() == CaptureSource::Kind::network)
        return m_source->GetFramesSinceStart() > kNetworkReadyFrames;
    return true;
}

void CaptureSession::OnFrames()
{
    // Done before the source check, so ended files are taken up even while no source is set.
    CollectFinished();
    if (!m_source)
        return;
    CaptureFrame frame;
    while (m_source->GetFrame(frame))
        OnFrame(frame);
}

void CaptureSession::TakeFormat(const FrameFormat& format)
{
    if (m_profile) {
        const WM_StreamConfig* video = m_profile->GetStream(MediaKind::video);
        // The profile's size is compared with the frame size rounded down to even numbers: 705x577
        // still fits a 704x576 profile and keeps the file going.
        const bool fits = video && video->width == (format.width & ~1) && video->height == (format.height & ~1);
        if (!fits) {
            // No frame of another size may reach a writer of the old one.
            m_log.Printf("%s Picture size now %dx%d: a new profile and file\n", ClockText().constData(),
                         format.width, format.height);
            m_profile.reset();
            DropNext();
            if (m_current) {
                StopRecord();
                RequestRecord();
            }
        }
    }
    m_format = format;
}

void CaptureSession::OnFrame(const CaptureFrame& frame)
{
    if (frame.format.width <= 0 || frame.format.height <= 0 || frame.bgr.size() < frame.format.ImageSize())
        return;
    // Must come before the profile and the push, since a new size drops the profile and ends the
    // current file.
    if (!(frame.format == m_format))
        TakeFormat(frame.format);
    // After a failure the profile stays empty, so each further frame tries again and no new writer
    // is prepared until one succeeds.
    if (!m_profile) {
        m_log.Printf("MakeProfile\n");
        const WAVEFORMATEX sound = m_sound ? m_sound->GetFormat() : WAVEFORMATEX{};
        WM_Profile profile;
        const HRESULT made = LoadWmvCoreLibrary()
                                 ? MakeProfile(m_format.width, m_format.height, profile, m_settings.vbr != 0,
                                               m_settings.videoQuality, m_settings.kByteSec,
                                               m_sound ? int(sound.nSamplesPerSec) : 0, sound.nChannels == 2)
                                 : E_UNEXPECTED;
        if (SUCCEEDED(made)) {
            m_profile = std::move(profile);
            ++m_profilesMade;
        } else {
            m_log.Printf("MakeProfile fails with %x\n", unsigned(made));
        }
    }
    // Runs before the push, so the frame that installs a new writer becomes its first frame and
    // the one before it was the old file's last. None falls between the two files.
    if (m_profile && m_request && IsReady())
        PrepareOrInstall();
    if (m_current)
        Push(frame);
    m_lastFrame = frame;
    const qint64 tick = m_host.Tick();
    m_frameTicks.push_back(tick);
    // The count limit can bite before the age limit: at 30 frames a second, 256 ticks span about
    // 8.5 seconds.
    while (!m_frameTicks.empty() && (tick - m_frameTicks.front() > kFrameWindowMs || m_frameTicks.size() > 256))
        m_frameTicks.pop_front();
}

// One step per frame and never a wait: the first call creates the next writer, later ones look at
// its state. The current file goes on receiving frames meanwhile.
void CaptureSession::PrepareOrInstall()
{
    const qint64 tick = m_host.Tick();
    const int ms = int(tick - m_requestTick);
    if (!m_next) {
        if (!m_failTick || tick - *m_failTick >= kRetryMs)
            Prepare();
        return;
    }
    switch (m_next->GetState()) {
    case WM_Writer::preparing:
        m_log.Printf("not ready %d\n", ms);
        break;
    case WM_Writer::writing:
        m_log.Printf("%s Installing writer %d\n", ClockText().constData(), ms);
        // Must precede the move: it takes the old writer and segment out of the members and hands
        // them to a finishing thread.
        StopRecord();
        m_current = std::move(m_next);
        m_currentSegment = std::move(m_nextSegment);
        m_pushed = false;
        // Cleared only on installation. After a failure the request stays set, and frames arriving
        // kRetryMs or more later try again.
        m_request = false;
        break;
    default:
        m_log.Printf("%s fail to create next WM_Writer %d\n", ClockText().constData(), ms);
        m_next.reset();
        m_nextSegment.reset();
        m_failTick = tick;
        break;
    }
}

// Needs a profile, which OnFrame checks. The file title takes the time of preparation, while the
// segment's begin is set later from its first frame.
void CaptureSession::Prepare()
{
    m_log.Printf("\n%s Creating writer %d\n", ClockText().constData(), int(m_host.Tick() - m_requestTick));
    CRefPtr<CVideoSegment> segment(new CVideoSegment);
    segment->m_camera_number = m_camera;
    segment->m_VideoLatency = m_settings.videoLatency;
    segment->m_AudioLatency = m_settings.audioLatency;
    segment->m_avi = MakeUniqueFileName(m_host.GetRecCachePath(),
                                        CVideoSegment::RecordedFileTitle(m_host.Now(), m_camera),
                                        QStringLiteral("wmv"));
    segment->m_ref_start = segment->m_ref_length = 0;
    segment->m_VideoDeviceName = StripDeviceNameSuffix(m_settings.videoDeviceName);
    segment->m_AudioDeviceName = m_settings.audioDeviceName;
    segment->m_Quality = QString::number(m_settings.videoQuality);
    segment->m_Bitrate = QString::number(m_settings.kByteSec);
    segment->m_Deinterlace = QString::number(m_settings.deinterlace);
    VideoCameraLog().Printf("Making new WRITER ------------%s\n", ClockText().constData());
    m_next = m_host.MakeWriter(segment->m_avi, *m_profile, m_settings.deinterlace != 0);
    m_nextSegment = std::move(segment);
    m_log.Printf("%s Created writer %d\n", ClockText().constData(), int(m_host.Tick() - m_requestTick));
}

void CaptureSession::Push(const CaptureFrame& frame)
{
    CVideoSegment& segment = *m_currentSegment;
    // The first frame resets the per-file counters and becomes time zero for both pictures and
    // sound, then the segment is announced to the host.
    if (!m_pushed) {
        m_framesPushed = 0;
        m_soundBase = -1;
        m_soundFrames = 0;
        m_soundHeld.clear();
        m_writerStart = frame.date;
        segment.m_begin = segment.m_end = frame.date;
        m_host.SegmentStarted(&segment);
        VideoCameraLog().Printf("Mark------------ %s %x\n", ClockText().constData(), unsigned(quintptr(&segment)));
    }
    // A frame 40 ms after the first gets about 400,000 units. If the clock was set back before the
    // file's start, the time is held at 0.
    const LONGLONG time = std::max<LONGLONG>(0, UnitsBetween(m_writerStart, frame.date));
    WM_Sample sample{frame.bgr, time, 0, frame.format.width, frame.format.height, frame.format.width * 3};
    if (m_current->Push(std::move(sample)) == 1) {
        m_log.Printf("%s WM_Write fail\n", ClockText().constData());
        StopRecord();
        RequestRecord();
        // Delays only the creation of a new writer. One already prepared in m_next may still be
        // installed at the next frame.
        m_failTick = m_host.Tick();
        return;
    }
    m_pushed = true;
    ++m_framesPushed;
    segment.m_end = frame.date;
    segment.m_ref_length = std::max(segment.m_ref_length, time);
}

void CaptureSession::OnSoundBlock(const QByteArray& block, const COleDateTime& date)
{
    // Sound before the file's first frame is dropped, because m_writerStart does not belong to
    // this file yet.
    if (!m_current || !m_pushed || !m_sound || block.isEmpty())
        return;
    const WAVEFORMATEX format = m_sound->GetFormat();
    if (format.nBlockAlign == 0 || format.nSamplesPerSec == 0)
        return;
    if (m_soundBase < 0) {
        m_soundBase = std::max<LONGLONG>(0, UnitsBetween(m_writerStart, date));
        m_soundFrames = 0;
    }
    // From the samples counted since the file's first block: no rounding
    // adds up over the blocks.
    const auto timeAfter = [&](qint64 frames) {
        // At 8000 samples a second, 160 sample frames add 200,000 units, which is 20 ms.
        return m_soundBase + LONGLONG(frames) * 10'000'000LL / LONGLONG(format.nSamplesPerSec);
    };
    const QByteArray run = m_soundHeld.isEmpty() ? block : m_soundHeld + block;
    const qint64 frames = run.size() / format.nBlockAlign;
    const LONGLONG time = timeAfter(m_soundFrames);
    // A run ending in the millisecond it starts in (a piece split off at a
    // ring's end) would leave the next one no time of its own, and the file
    // refuses a time not after the last: it goes with the next run.
    if (MediaUnitsToMs(timeAfter(m_soundFrames + frames)) <= MediaUnitsToMs(time)) {
        // m_soundFrames is not advanced, so the joined run later starts at the held piece's time.
        // With a base of 0 at 8000 Hz, a run of 2 sample frames ends at 2,500 units, a quarter of
        // a millisecond, and is held.
        m_soundHeld = run;
        return;
    }
    m_soundHeld.clear();
    if (m_current->Push({run, time, 1}) == 1)
        return; // the next frame ends the file
    m_soundFrames += frames;
}

void CaptureSession::OnStatusTimer(const QString& status)
{
    // A status that persists ends only one file: m_current is then empty until frames arrive again
    // and a new writer is installed.
    if (!status.isEmpty() && m_current) {
        m_log.Printf("%s %s: the file ends\n", ClockText().constData(), status.toUtf8().constData());
        StopRecord();
        RequestRecord();
    }
}

void CaptureSession::OnSplitTimer()
{
    CollectFinished();
    // Only asks for a successor; the current file runs past the split length until that writer is
    // ready. A pending request is not renewed, so its start tick stays.
    if (m_current && !m_request && m_current->GetLargestTime() > m_splitLength)
        RequestRecord();
}

void CaptureSession::ForgetPicture()
{
    m_lastFrame = {};
    m_format = {};
}

double CaptureSession::GetFrameRate() const
{
    if (m_frameTicks.size() < 2)
        return 0.0;
    // Counts intervals, not frames: 251 ticks spread over 10,000 ms give 250 * 1000 / 10000 = 25.
    // The newest tick ends the span, so the figure stands still when frames stop coming.
    const qint64 span = m_frameTicks.back() - m_frameTicks.front();
    return span > 0 ? double(m_frameTicks.size() - 1) * 1000.0 / double(span) : 0.0;
}
