#pragma once
// The synchronous player of one camera of a record, apart from its window.
//
// A reader thread (Dispatch) decodes the camera's segments into a cache of
// pictures and sound blocks around the requested time, and picks the
// picture shown at that time: the last one taken at or before it, none in a
// gap or outside the segments. The window's 40 ms tick (OnTimer) takes
// sound out of the cache for the sound output, whose clock then moves the
// requested time; without sound a play clock moves it, over gaps between
// segments, until the last segment ends. Where the sound stops (a segment
// or a stretch without it, an underrun, the end) the clock goes on from
// the last time the sound gave, and sound that comes again starts at the
// time reached.
//
// The window receives WM_VIDEOOUT_SHOWFRAME with the shown picture as a
// counted reference (null for none) and WM_VIDEOOUT_EXCEPTION once when a
// reading pass failed; the view receives WM_VIDEO_ACTIVATE when play starts.

#include "model/CVideoSegment.h"
#include "platform/COleDateTime.h"
#include "platform/sound/WaveFormat.h"
#include "platform/sound/WaveOut.h"
#include "playback/CVideoOutFrame.h"
#include "playback/PlayClock.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

class CVideoSegmentArray;
class QObject;
class SoundBackend;

class VideoPlayer
{
public:
    /// Reading goes on while at most this many pictures lie ahead of the
    /// requested time; at most kBehind stay at or before it.
    static constexpr int kAhead = 150;
    static constexpr int kBehind = 200;
    /// Sound is handed over only with more than this cached (0.3 s), or up
    /// to a segment's end.
    static constexpr LONGLONG kHoldBack = 3000000;
    /// Bytes of sound offered per tick.
    static constexpr qint64 kSoundPerTick = 131072;
    static constexpr int kTickMs = 40;
    /// How long a stop waits before it says so in the main log.
    static constexpr int kStopWarnMs = 4000;
    /// What the window shows when a reading pass failed.
    static const char* const kExceptionText;

    /// \a sound: where the sound output's devices come from (null: the
    /// program's); \a clock: the play clock (null: the machine's).
    explicit VideoPlayer(int camera, SoundBackend* sound = nullptr, PlayClock* clock = nullptr);
    /// Stops the reader thread first.
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    /// Where the notices go; null for none. Set them before the segments.
    void SetWindow(QObject* window);
    void SetView(QObject* view);

    /// Takes this camera's segments of \a segments, links them in order and
    /// (re)starts the reader thread.
    void SetVideoSegments(const CVideoSegmentArray& segments);
    /// This camera's segments in order (the latency dialog changes them).
    const std::vector<CRefPtr<CVideoSegment>>& GetSegments() const;
    /// Ends the reader thread: it is woken, a read under way is
    /// interrupted, and the thread is joined.
    void Stop();

    /// The time model. SetTime moves to \a t (a running play restarts its
    /// clocks there); GetTime is what the view follows.
    COleDateTime SetTime(const COleDateTime& t);
    COleDateTime GetTime();
    void SetPlay(bool on);
    bool IsPlaying() const { return m_bPlaying; }
    /// The play command: toggles the user's choice and applies it.
    void OnPlayCommand();
    bool IsPlayWanted() const { return m_bPlayWanted; }
    /// The 40 ms tick.
    void OnTimer();

    /// A running play restarts at the new speed, respectively sound choice.
    void SetSpeed(double speed);
    double GetSpeed() const { return m_dSpeed; }
    void SetAudioOn(bool on);
    bool IsAudioOn() const { return m_bAudioOn; }
    WaveOut& GetWaveOut() { return m_WaveOut; }

    /// Stores the time the reader reads towards and wakes it.
    COleDateTime SetRequestedTime(const COleDateTime& t);
    COleDateTime GetRequestedTime() const;
    /// The shown picture; null for none.
    CRefPtr<CVideoOutFrame> GetCurrentFrame() const;
    /// Every cached frame's time again from its segment.
    void RetimeCachedFrames();

    /// Copies up to \a capacity bytes of cached sound from the sound cursor
    /// on into \a buffer; the time of the first byte and its format. The
    /// byte count; 0 while less than 0.3 s waits within one segment.
    qint64 CopyAudio(char* buffer, qint64 capacity, COleDateTime& time, WAVEFORMATEX& format);

    /// Waits until the reader thread waits for a new requested time with
    /// nothing pending, or has ended; false after \a ms.
    bool WaitSettled(int ms = 10000) const;

    /// For tests and tools: the cache as it stands, and the passes of the
    /// reader thread (wake-ups) so far.
    struct CacheView {
        std::vector<CRefPtr<CVideoOutFrame>> frames;
        qint64 audioFrame = -1;
        qint64 audioOffset = 0;
    };
    CacheView GetCache() const;
    qint64 GetPassCount() const;
    /// Called by the reader thread after each sample it added (tests hold
    /// it there); set before the segments.
    void SetReadHook(std::function<void()> hook);

    /// What the player shares with its reader thread (VideoPlayerShared.h).
    struct Shared;

private:
    static void Dispatch(const std::shared_ptr<Shared>& shared);
    bool IsSoundCursorPlaced() const;
    void ForgetSoundCursor();
    // Stop, writing \a timeoutLine to the main log when the thread is late.
    void Stop(const char* timeoutLine);
    static void SetCurrentFrame(Shared& s, CVideoOutFrame* frame);

    int m_nCamera;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    WaveOut m_WaveOut;
    SteadyPlayClock m_steadyClock;
    PlayClock& m_clock;
    qint64 m_clockMark = 0;
    QPointer<QObject> m_view;
    double m_dSpeed = 1.0;
    bool m_bPlaying = false;
    bool m_bPlayWanted = false;
    bool m_bAudioOn = true;
};
