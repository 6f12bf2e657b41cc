// The reader thread of the player and its cache.

#include "playback/VideoPlayerShared.h"

#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "model/CVideoSegmentArray.h"
#include "platform/media/MediaReader.h"

#include <QFileInfo>

#include <chrono>
#include <cstdlib>
#include <exception>

// Both statics are set up on the first call, which C++ keeps to one thread even when several
// arrive together.
CLogFile& VideoOutDispatchLog()
{
    static CLogFile log("WndVideoOut_dispatch.log");
    // A line per picture would flood standard output.
    static const bool quiet = (log.SetEcho(false), true);
    (void)quiet;
    return log;
}

const char* const VideoPlayer::kExceptionText = "Program exception has occured";

namespace {

// Positions \a segment at \a date and lets a stop interrupt its reads;
// false when it has no reader. A segment whose file is not there is told
// to the window, once.
bool SeekSegment(VideoPlayer::Shared& s, CVideoSegment& segment, const COleDateTime& date)
{
    segment.Seek(date);
    if (MediaReader* reader = segment.GetReader()) {
        // The reader keeps a pointer into Shared from here on; Stop takes it back once the thread
        // is joined.
        reader->SetStopFlag(&s.stop);
        return true;
    }
    // The insert is tried only when the file is absent and yields true just the first time, so
    // repeated seeks post one notice until SetVideoSegments clears the set.
    if (!QFileInfo::exists(segment.m_avi) && s.missing.insert(&segment).second) {
        VideoOutDispatchLog().Printf("Video file missing %s\n", qPrintable(segment.m_avi));
        if (s.window)
            postAppMessage(s.window, WM_VIDEO_MISSING, 0, 0, CRefPtr<CVideoSegment>(&segment));
    }
    return false;
}

// The last segment of the chain from \a first that begins at or before \a r.
CVideoSegment* SegmentAt(CVideoSegment* first, const COleDateTime& r)
{
    CVideoSegment* found = nullptr;
    // Relies on the chain being ordered by begin, as it stops at the first segment that begins
    // after r. With begins at 10:00, 10:10 and 10:20, 10:15 gives the second and 9:59 gives null.
    for (CVideoSegment* s = first; s && s->m_begin <= r; s = s->m_next)
        found = s;
    return found;
}

// Largest absolute 16-bit sample, 0 for an empty block. Widening to int first lets -32768 count as
// 32768, which a qint16 can't hold; an odd last byte is ignored.
int PeakOf(const CVideoOutFrame& frame)
{
    const auto* samples = reinterpret_cast<const qint16*>(frame.m_data.constData());
    int peak = 0;
    for (qint64 i = 0, n = frame.m_nSize / 2; i < n; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
}

// Waits for a wake-up; false when the thread is to end.
bool WaitForWake(VideoPlayer::Shared& s)
{
    std::unique_lock lock(s.wakeMutex);
    // A wake-up that came while the thread was busy skips the wait, so no request is lost. Settled
    // is set only when nothing is pending, and the notification is for WaitSettled.
    if (!s.wake) {
        s.settled = true;
        s.wakeChanged.notify_all();
        s.wakeChanged.wait(lock, [&] { return s.wake || !s.run; });
    }
    s.wake = false;
    s.settled = false;
    return s.run;
}

// Consumes a pending wake-up.
bool TakeWake(VideoPlayer::Shared& s)
{
    // Several requests made during one read collapse into this single flag; the next pass loads
    // only the newest time.
    std::lock_guard lock(s.wakeMutex);
    return std::exchange(s.wake, false);
}

} // namespace

void VideoPlayer::SetCurrentFrame(Shared& s, CVideoOutFrame* frame)
{
    // Dispatch may already hold the frames lock here, so code holding this one must not take
    // frames. Posting under the lock keeps the notices in the order of the changes; the same
    // picture, or null after null, posts nothing.
    std::lock_guard lock(s.current);
    if (s.shown.get() == frame)
        return;
    s.shown.reset(frame);
    if (s.window)
        postAppMessage(s.window, WM_VIDEOOUT_SHOWFRAME, 0, 0, CRefPtr<CVideoOutFrame>(frame));
}

// Each round of the inner loop is one pass: pick the picture for the requested time, seek if the
// cache can't supply it, then read ahead. The outer loop starts over with an empty cache after a
// failed pass. The segment being read, cur, may be later than the one shown.
void VideoPlayer::Dispatch(const std::shared_ptr<Shared>& shared)
{
    Shared& s = *shared;
    VideoOutDispatchLog().Printf("CWndVideoOut::Dispatch start\n");
    CVideoSegment* first = s.segments.empty() ? nullptr : s.segments.front().get();
    CVideoSegment* cur = first;
    // Kept outside both loops, so one thread reports a failure to the window at most once.
    bool reported = false;
    while (first && s.run) {
        qint64 cached = 0; // pictures in the cache
        qint64 ahead = 0;  // of them after the requested time
        bool skip = false;
        int peak = 0;
        while (s.run) {
            try {
                // Skip means the wake-up was already consumed while reading; waiting here would
                // then sleep through that request.
                if (!skip && !WaitForWake(s))
                    break;
                skip = false;
                // One pass works with this single value throughout; a later change raises the wake
                // flag again.
                const COleDateTime r(s.requested.load());
                {
                    std::lock_guard lock(s.wakeMutex);
                    ++s.passes;
                }

                // The shown picture: the last one at or before r, when one
                // after r follows it in the cache.
                qint64 last = -1;
                qint64 after = -1;
                {
                    std::lock_guard lock(s.frames);
                    // Finds the neighbours of r among the pictures, passing over sound. With
                    // pictures at 1.00, 1.04 and 1.08 s and r at 1.05, last is the one at 1.04 and
                    // after the one at 1.08.
                    for (qint64 i = 0; i < qint64(s.cache.size()); ++i) {
                        const CVideoOutFrame& f = *s.cache[size_t(i)];
                        if (f.m_bAudio)
                            continue;
                        if (f.m_Time > r) {
                            after = i;
                            break;
                        }
                        last = i;
                    }
                    // Both neighbours are needed: without a later picture, a closer one might
                    // still be unread. A time at or past the last cached picture therefore counts
                    // as outside the cache.
                    if (last >= 0 && after >= 0) {
                        CVideoOutFrame* f = s.cache[size_t(last)].get();
                        // The later neighbour may belong to the next segment, so r can lie in the
                        // gap between them, where nothing is shown.
                        SetCurrentFrame(s, r > f->m_pSegment->m_end ? nullptr : f);
                        ahead = 0;
                        for (qint64 i = after; i < qint64(s.cache.size()); ++i)
                            ahead += s.cache[size_t(i)]->m_bAudio ? 0 : 1;
                    }
                }
                if (last < 0 || after < 0) {
                    // r left the cached stretch: read again from r, in the
                    // earlier segment when r lies in a gap.
                    if (!cur || r < cur->m_begin || r > cur->m_end)
                        cur = SegmentAt(first, r);
                    if (cur) {
                        VideoOutDispatchLog().Printf("RESET CACHE\n");
                        {
                            std::lock_guard lock(s.frames);
                            s.cache.clear();
                            // The cursor is an index into the cache and means nothing once that is
                            // cleared; CopyAudio places it again by time.
                            s.audioFrame = -1;
                        }
                        // A cached count of 0 also marks the next picture as the first after the
                        // seek, which is shown at once.
                        cached = ahead = 0;
                        // No picture of another time stays while nothing can be read.
                        if (!SeekSegment(s, *cur, r))
                            SetCurrentFrame(s, nullptr);
                    } else {
                        SetCurrentFrame(s, nullptr);
                    }
                    peak = 0;
                }

                // Goes on in cur where the previous pass left off. As the test includes kAhead,
                // reading pauses once 151 pictures lie ahead.
                while (cur && ahead <= kAhead && s.run) {
                    MediaSample sample;
                    // Stays at end when the segment has no usable reader, so such a segment is
                    // passed over like one read to its end.
                    MediaStatus status = MediaStatus::end;
                    MediaReader* reader = cur->GetReader();
                    if (cur->m_reader_state == 2 && reader) {
                        try {
                            status = reader->GetNextSample(sample);
                        } catch (...) {
                            // A throwing reader ends only its segment; passed on, the exception
                            // would reach the outer handler and cost the whole cache.
                            status = MediaStatus::end;
                        }
                    }
                    if (!s.run || status == MediaStatus::stopped)
                        break;
                    if (status == MediaStatus::end) {
                        // Reading runs on across the gap, which gives the last picture of a
                        // segment a later neighbour in the cache. After the last segment cur is
                        // null and the loop ends.
                        cur = cur->m_next;
                        if (cur) {
                            VideoOutDispatchLog().Printf("Switching to a next segment %d\n", cur->m_index);
                            SeekSegment(s, *cur, cur->m_begin);
                        }
                        continue;
                    }
                    if (status != MediaStatus::ok) {
                        VideoOutDispatchLog().Printf("%cERROR %X = pSegment->m_pWMReader->GetNextSample\n", 0x81,
                                     unsigned(E_FAIL));
                        // Cur stays on this segment, so a later pass whose time is outside the
                        // cache but within the segment seeks it again.
                        cur->CloseReader();
                        break;
                    }
                    const bool audio = sample.stream != cur->m_wVideoStreamNum;
                    {
                        std::lock_guard lock(s.frames);
                        // Timed under the cache's lock, as a change of the
                        // latencies retimes the cache: no frame keeps an old time.
                        const CRefPtr<CVideoOutFrame> frame(
                            new CVideoOutFrame(audio, std::move(sample), cur));
                        s.cache.push_back(frame);
                        if (audio) {
                            peak = std::max(peak, PeakOf(*frame));
                        } else {
                            // A picture carries the peak of the sound read since the picture
                            // before it: blocks peaking at 300 and 1200 give it 1200, and the
                            // count restarts at 0.
                            frame->m_nPeak = std::exchange(peak, 0);
                            VideoOutDispatchLog().Printf("%02x:%lld new frame %s\n", 0x83,
                                         static_cast<long long>(s.cache.size() - 1),
                                         qPrintable(frame->m_strTime));
                            if (frame->m_Time > r)
                                ++ahead;
                            // The first picture after a seek shows at once; one read
                            // later that is still not after r replaces it, so a seek
                            // that lands a unit early still shows the picture of r.
                            if (cached == 0 || frame->m_Time <= r)
                                SetCurrentFrame(s, r > cur->m_end ? nullptr : frame.get());
                            ++cached;
                            // Trims what lies at or before r. With 351 cached and 150 ahead, 201
                            // exceeds 200, so entries leave the front until one picture is gone;
                            // sound blocks before it go too without changing the count.
                            while (cached - ahead > kBehind && !s.cache.empty()) {
                                CVideoOutFrame& front = *s.cache.front();
                                if (!front.m_bAudio) {
                                    VideoOutDispatchLog().Printf("%02x:remove frame %s\n", 0x81,
                                                 qPrintable(front.m_strTime));
                                    --cached;
                                    // Only the cache holds it, and a holder can only
                                    // come through the cache, under this lock.
                                    MediaReader* owner = front.m_pSegment->GetReader();
                                    // A picture that is still shown or held by a GetCache copy has
                                    // a higher count and keeps its data.
                                    if (front.GetRefCount() == 1 && owner)
                                        owner->RecyclePicture(front.m_pSegment->m_wVideoStreamNum,
                                                              std::move(front.m_data));
                                }
                                s.cache.pop_front();
                                // Removing the front shifts each index down by one. A cursor on
                                // the removed block goes from 0 to -1, which is just the mark for
                                // not placed.
                                if (s.audioFrame != -1)
                                    --s.audioFrame;
                            }
                        }
                        // A new requested time comes before further reading.
                        skip = TakeWake(s);
                    }
                    // Called with no lock held, so the hook may itself look at the cache or wait.
                    if (s.readHook)
                        s.readHook();
                    if (skip)
                        break;
                }
            } catch (const std::exception& e) {
                VideoOutDispatchLog().Printf("%cException in a pass: %s\n", 0x81, e.what());
                if (!std::exchange(reported, true) && s.window)
                    postAppMessage(s.window, WM_VIDEOOUT_EXCEPTION);
                // Leaves only the pass loop; the thread lives on and waits for the next wake-up
                // with fresh counters.
                break;
            } catch (...) {
                VideoOutDispatchLog().Printf("%cException in a pass\n", 0x81);
                if (!std::exchange(reported, true) && s.window)
                    postAppMessage(s.window, WM_VIDEOOUT_EXCEPTION);
                break;
            }
        }
        std::lock_guard lock(s.frames);
        // The counters start at 0 when the outer loop comes round, so the cache has to be empty to
        // match them.
        s.cache.clear();
        s.audioFrame = -1;
    }
    VideoOutDispatchLog().Printf("\nCWndVideoOut::Dispatch END\n");
    std::lock_guard lock(s.wakeMutex);
    // Set under the mutex as the thread's last step, since Stop and WaitSettled wait for it.
    s.ended = true;
    s.settled = false;
    s.wakeChanged.notify_all();
}

void VideoPlayer::SetVideoSegments(const CVideoSegmentArray& segments)
{
    // The old thread must be joined first, because the segment list and the missing set are
    // changed below without a lock.
    Stop("CWndVideoOut::SetVideoSegments( CVideoSegmentArray & a ) WaitForSingleObject timeout\n");
    Shared& s = *m_shared;
    s.segments.clear();
    s.missing.clear();
    for (qsizetype i = 0; i < segments.GetSize(); ++i) {
        if (segments[i]->m_camera_number == m_nCamera)
            s.segments.emplace_back(segments[i]);
    }
    for (size_t i = 0; i < s.segments.size(); ++i) {
        // Links only this camera's segments, overwriting earlier links; null at both ends stops
        // the walks along the chain. The array's order is kept, and SegmentAt needs it to run by
        // begin.
        s.segments[i]->m_prev = i > 0 ? s.segments[i - 1].get() : nullptr;
        s.segments[i]->m_next = i + 1 < s.segments.size() ? s.segments[i + 1].get() : nullptr;
    }
    {
        std::lock_guard lock(s.wakeMutex);
        s.run = true;
        s.ended = false;
        s.settled = false;
        // Lets the first pass run without a new request, for the time already stored.
        s.wake = true;
    }
    m_thread = std::thread([shared = m_shared] { Dispatch(shared); });
}

void VideoPlayer::Stop()
{
    Stop("CWndVideoOut::OnDestroy( CVideoSegmentArray & a ) WaitForSingleObject timeout\n");
}

void VideoPlayer::Stop(const char* timeoutLine)
{
    // Nothing to do when no thread was started or it was already joined, so a repeated stop, as
    // from the destructor, does no harm.
    if (!m_thread.joinable())
        return;
    Shared& s = *m_shared;
    {
        std::unique_lock lock(s.wakeMutex);
        // Changed under the mutex, so the thread can't miss it between testing its condition and
        // going to sleep. Run ends the loops, while stop breaks off a read under way.
        s.run = false;
        s.stop = true;
        s.wakeChanged.notify_all();
        // The wait releases the mutex, which the thread needs in order to set ended. For the same
        // reason the lock's scope closes before the join.
        if (!s.wakeChanged.wait_for(lock, std::chrono::milliseconds(kStopWarnMs),
                                    [&] { return s.ended; }))
            MainLog().Printf("%s", timeoutLine);
    }
    // Never abandoned: a thread that is late is waited for.
    m_thread.join();
    // Segments are counted and may outlive the player, so their readers must not keep a pointer to
    // its flag.
    for (const CRefPtr<CVideoSegment>& segment : s.segments) {
        if (MediaReader* reader = segment->GetReader())
            reader->SetStopFlag(nullptr);
    }
    // Cleared only after the join; left set, it would interrupt the reads of the next thread.
    s.stop = false;
}

bool VideoPlayer::WaitSettled(int ms) const
{
    const Shared& s = *m_shared;
    std::unique_lock lock(s.wakeMutex);
    // True at once before the first segments are set, as ended starts out true. SetRequestedTime
    // clears settled itself, so a wait begun right after it covers the new time.
    return s.wakeChanged.wait_for(lock, std::chrono::milliseconds(ms),
                                  [&] { return s.ended || (s.settled && !s.wake); });
}

qint64 VideoPlayer::GetPassCount() const
{
    // The count runs on when SetVideoSegments starts another thread.
    std::lock_guard lock(m_shared->wakeMutex);
    return m_shared->passes;
}

void VideoPlayer::SetReadHook(std::function<void()> hook)
{
    m_shared->readHook = std::move(hook);
}
