// The player's time model and its sound.

#include "playback/VideoPlayerShared.h"

#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/text/TextFormat.h"

#include <cmath>
#include <cstring>

namespace {

CLogFile& PlayerLog()
{
    static CLogFile log("WndVideoOut.log");
    // A line per tick would flood standard output.
    static const bool quiet = (log.SetEcho(false), true);
    (void)quiet;
    return log;
}

constexpr double kMsPerDay = 86400000.0;

// Decoded sound is always 16-bit.
constexpr WORD kSoundBits = 16;

WAVEFORMATEX SoundFormatOf(const CVideoSegment& segment)
{
    const MediaStreamInfo& f = segment.m_audio_format;
    return MakePcmFormat(DWORD(std::max(f.sampleRate, 0)), WORD(std::max(f.channels, 0)), kSoundBits);
}

// Sound blocks this close count as one run: their times are whole
// milliseconds of the file.
constexpr LONGLONG kSoundJoin = 5 * kMediaUnitsPerMs;

COleDateTimeSpan UnitsSpan(LONGLONG units)
{
    return COleDateTimeSpan(double(units) / CVideoSegment::kUnitsPerDay);
}

COleDateTime SoundEnd(const CVideoOutFrame& block)
{
    return block.m_Time + UnitsSpan(block.m_nDuration);
}

// True when \a next plays on from \a block without a pause, in its segment.
bool SoundFollows(const CVideoOutFrame& block, const CVideoOutFrame& next)
{
    return next.m_pSegment.get() == block.m_pSegment.get() && next.m_Time <= SoundEnd(block) + UnitsSpan(kSoundJoin);
}

} // namespace

VideoPlayer::VideoPlayer(int camera, SoundBackend* sound, PlayClock* clock)
    : m_nCamera(camera),
      m_shared(std::make_shared<Shared>()),
      m_WaveOut(sound),
      m_clock(clock ? *clock : m_steadyClock)
{
}

VideoPlayer::~VideoPlayer()
{
    Stop();
}

void VideoPlayer::SetWindow(QObject* window)
{
    m_shared->window = window;
}

void VideoPlayer::SetView(QObject* view)
{
    m_view = view;
}

const std::vector<CRefPtr<CVideoSegment>>& VideoPlayer::GetSegments() const
{
    return m_shared->segments;
}

COleDateTime VideoPlayer::SetRequestedTime(const COleDateTime& t)
{
    Shared& s = *m_shared;
    if (s.requested.exchange(t.m_dt) != t.m_dt) {
        std::lock_guard lock(s.wakeMutex);
        s.wake = true;
        s.settled = false;
        s.wakeChanged.notify_all();
    }
    return t;
}

COleDateTime VideoPlayer::GetRequestedTime() const
{
    return COleDateTime(m_shared->requested.load());
}

CRefPtr<CVideoOutFrame> VideoPlayer::GetCurrentFrame() const
{
    std::lock_guard lock(m_shared->current);
    return m_shared->shown;
}

VideoPlayer::CacheView VideoPlayer::GetCache() const
{
    std::lock_guard lock(m_shared->frames);
    CacheView view;
    view.frames.assign(m_shared->cache.begin(), m_shared->cache.end());
    view.audioFrame = m_shared->audioFrame;
    view.audioOffset = m_shared->audioOffset;
    return view;
}

void VideoPlayer::RetimeCachedFrames()
{
    std::lock_guard lock(m_shared->frames);
    for (const CRefPtr<CVideoOutFrame>& frame : m_shared->cache)
        frame->Retime();
}

COleDateTime VideoPlayer::SetTime(const COleDateTime& t)
{
    if (t != GetRequestedTime())
        PlayerLog().Printf("SetTime %s\n", qPrintable(t.FormatForUser()));
    const bool playing = m_bPlaying;
    SetPlay(false);
    SetRequestedTime(t);
    SetPlay(playing);
    return t;
}

COleDateTime VideoPlayer::GetTime()
{
    if (!m_bPlaying)
        return GetRequestedTime();
    if (m_bAudioOn && m_WaveOut.IsPlaying())
        return m_WaveOut.GetTime();
    const qint64 ms = m_clock.NowMs() - m_clockMark;
    return GetRequestedTime() + COleDateTimeSpan(double(ms) / kMsPerDay * m_dSpeed);
}

void VideoPlayer::SetPlay(bool on)
{
    if (on == m_bPlaying)
        return;
    if (!on) {
        PlayerLog().Printf("Play off\n");
        m_bPlaying = false;
        m_WaveOut.Flush();
        return;
    }
    PlayerLog().Printf("Play ON \t%s\n", qPrintable(FormatTimeHMS(GetRequestedTime(), 3)));
    {
        std::lock_guard lock(m_shared->frames);
        m_shared->audioFrame = -1;
    }
    m_bPlaying = true;
    m_clockMark = m_clock.NowMs();
    if (m_view)
        postAppMessage(m_view, WM_VIDEO_ACTIVATE, reinterpret_cast<WPARAM>(this));
}

void VideoPlayer::OnPlayCommand()
{
    m_bPlayWanted = !m_bPlayWanted;
    SetPlay(m_bPlayWanted);
}

void VideoPlayer::SetSpeed(double speed)
{
    m_dSpeed = speed;
    if (m_bPlaying) {
        SetPlay(false);
        SetPlay(true);
    }
}

void VideoPlayer::SetAudioOn(bool on)
{
    m_bAudioOn = on;
    if (m_bPlaying) {
        SetPlay(false);
        SetPlay(true);
    }
}

void VideoPlayer::OnTimer()
{
    if (!m_bPlaying)
        return;
    const qint64 now = m_clock.NowMs();
    if (m_bAudioOn) {
        // While sound plays only what follows it is queued; sound is placed
        // by time only while none plays, so nothing is heard twice.
        const bool playing = m_WaveOut.IsPlaying();
        qint64 count = 0;
        QByteArray buffer;
        COleDateTime time;
        WAVEFORMATEX format;
        if (!playing || IsSoundCursorPlaced()) {
            buffer.resize(kSoundPerTick);
            count = CopyAudio(buffer.data(), buffer.size(), time, format);
        }
        if (count > 0) {
            if (!(playing && m_WaveOut.HasFormat(format)) && !m_WaveOut.Open(&format, m_dSpeed)) {
                // Play goes on by the clock; the stored choice stays.
                m_bAudioOn = false;
                return;
            }
            m_WaveOut.Feed(buffer.constData(), DWORD(count), &time);
        }
        if (m_WaveOut.IsPlaying()) {
            const COleDateTime t = m_WaveOut.GetTime();
            PlayerLog().Printf("%cOnTimer SetTime %s\n", 0x82, qPrintable(FormatTimeHMS(t, 3)));
            SetRequestedTime(t);
            // When the sound stops, the clock goes on from the time it gave.
            m_clockMark = now;
            return;
        }
        // Sound that comes again starts at the time the clock has reached.
        ForgetSoundCursor();
    }
    const qint64 lap = now - std::exchange(m_clockMark, now);
    COleDateTime t = GetRequestedTime() + COleDateTimeSpan(double(lap) / kMsPerDay * m_dSpeed);
    // Over a gap to the next segment's begin; off after the last one.
    CVideoSegment* s = m_shared->segments.empty() ? nullptr : m_shared->segments.front().get();
    for (; s; s = s->m_next) {
        if (t <= s->m_end)
            break;
        if (!s->m_next) {
            SetPlay(false);
            break;
        }
        if (t < s->m_next->m_begin) {
            t = s->m_next->m_begin;
            break;
        }
    }
    PlayerLog().Printf("%cOnTimer SetTime soundless %s\n", 0x87, qPrintable(FormatTimeHMS(t, 3)));
    SetRequestedTime(t);
}

bool VideoPlayer::IsSoundCursorPlaced() const
{
    std::lock_guard lock(m_shared->frames);
    return m_shared->audioFrame != -1;
}

void VideoPlayer::ForgetSoundCursor()
{
    std::lock_guard lock(m_shared->frames);
    m_shared->audioFrame = -1;
}

qint64 VideoPlayer::CopyAudio(char* buffer, qint64 capacity, COleDateTime& time,
                              WAVEFORMATEX& format)
{
    Shared& s = *m_shared;
    std::lock_guard lock(s.frames);
    qint64 count = 0;
    time = COleDateTime();
    const qint64 n = qint64(s.cache.size());
    if (s.audioFrame == -1) {
        // Placed at the block-aligned byte of the requested time in the last
        // block that starts at or before it; not while the time lies where
        // no sound was recorded.
        const COleDateTime r = GetRequestedTime();
        for (qint64 i = n - 1; i >= 0; --i) {
            const CVideoOutFrame& f = *s.cache[size_t(i)];
            if (!f.m_bAudio || f.m_Time > r)
                continue;
            if (r > SoundEnd(f) + UnitsSpan(kSoundJoin))
                break;
            const WAVEFORMATEX pcm = SoundFormatOf(*f.m_pSegment);
            const double seconds = (r - f.m_Time).GetTotalDays() * 24 * 3600;
            qint64 offset = qint64(std::trunc(pcm.nSamplesPerSec * seconds * pcm.nChannels
                                              * pcm.wBitsPerSample / 8.0));
            if (pcm.nBlockAlign > 0)
                offset -= offset % pcm.nBlockAlign;
            s.audioFrame = i;
            s.audioOffset = std::max<qint64>(offset, 0);
            break;
        }
    }
    if (s.audioFrame == -1)
        return 0;

    // Held back until more than 0.3 s waits, unless the sound ends first:
    // its segment ends (another one's pictures or sound follow), or a pause
    // in its sound begins.
    LONGLONG cached = 0;
    const CVideoOutFrame* previous = nullptr;
    bool ends = false;
    for (qint64 i = s.audioFrame; i < n; ++i) {
        const CVideoOutFrame& f = *s.cache[size_t(i)];
        if (previous && f.m_pSegment.get() != previous->m_pSegment.get()) {
            ends = true;
            break;
        }
        if (!f.m_bAudio)
            continue;
        if (previous && !SoundFollows(*previous, f)) {
            ends = true;
            break;
        }
        previous = &f;
        cached += f.m_nDuration;
    }
    if (!ends && cached <= kHoldBack)
        return 0;

    const CVideoOutFrame* copied = nullptr;
    while (count < capacity && s.audioFrame < n) {
        const CVideoOutFrame& f = *s.cache[size_t(s.audioFrame)];
        if (!f.m_bAudio) {
            ++s.audioFrame;
            continue;
        }
        if (copied && !SoundFollows(*copied, f)) {
            // One call never mixes two segments' sound (their formats may
            // differ); after a pause the sound is placed again by time.
            if (f.m_pSegment.get() == copied->m_pSegment.get())
                s.audioFrame = -1;
            break;
        }
        if (!copied) {
            format = SoundFormatOf(*f.m_pSegment);
            const double bytesPerSecond =
                double(format.nSamplesPerSec) * format.nChannels * format.wBitsPerSample / 8.0;
            time = f.m_Time;
            if (bytesPerSecond > 0)
                time += COleDateTimeSpan(double(s.audioOffset) / bytesPerSecond / 86400.0);
        }
        copied = &f;
        s.audioOffset = std::min(s.audioOffset, f.m_nSize);
        const qint64 c = std::min(f.m_nSize - s.audioOffset, capacity - count);
        std::memcpy(buffer + count, f.m_data.constData() + s.audioOffset, size_t(c));
        count += c;
        if (s.audioOffset + c == f.m_nSize) {
            s.audioOffset = 0;
            ++s.audioFrame;
        } else {
            s.audioOffset += c;
        }
    }
    return count;
}
