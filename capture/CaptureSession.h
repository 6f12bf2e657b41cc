#pragma once
// The recording side of one camera's capture window, apart from its widget:
// the frame road (profile at the first frame, the next writer prepared
// while the current one writes, the switch once it is ready, writer times
// from each frame's own date), the sound road (the first block of a file
// placed by its date, the rest by the samples counted since), the split
// into files and the recovery from failing sources and writers.
//
// Runs on the user-interface thread; it never waits on a writer there: a
// stopped writer finishes its file on a thread of its own and the
// segment's frame-time table is taken up once it is done (or by a save of
// the record, which waits for it through the segment).

#include "capture/CaptureSettings.h"
#include "capture/CaptureSource.h"
#include "capture/WM_Profile.h"
#include "capture/WM_Writer.h"
#include "model/CVideoSegment.h"
#include "platform/media/MediaLibraries.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class CLogFile;

/// What the session needs of its window and the application.
class CaptureSessionHost
{
public:
    virtual ~CaptureSessionHost() = default;
    /// The application clock.
    virtual COleDateTime Now() const = 0;
    /// Milliseconds on a steady clock.
    virtual qint64 Tick() const = 0;
    /// The folder of the segment files.
    virtual QString GetRecCachePath() const = 0;
    /// A file's first frame was queued: the recorder and the view learn of
    /// the segment.
    virtual void SegmentStarted(CVideoSegment* segment) = 0;
    /// A file was ended: the recorder's final record and the view.
    virtual void SegmentStopped(CVideoSegment* segment) = 0;
    /// A stopped writer finished its file on its thread: the session wants
    /// CollectFinished on the user-interface thread.
    virtual void WakeUp() = 0;
    /// A writer for \a file; tests put their own in place.
    virtual CRefPtr<WM_Writer> MakeWriter(const QString& file, const WM_Profile& profile, bool deinterlace)
    {
        return CRefPtr<WM_Writer>(new WM_Writer(file, profile, deinterlace));
    }
};

class CaptureSession
{
public:
    /// Stream units in 15 minutes: a file longer than this is followed by
    /// the next one.
    static constexpr LONGLONG kSplitLength = 9'000'000'000LL;
    /// A network camera's stream counts as settled after this many frames.
    static constexpr qint64 kNetworkReadyFrames = 37;
    /// A writer that failed is not tried again sooner.
    static constexpr qint64 kRetryMs = 1000;

    CaptureSession(int camera, const CaptureSettings& settings, CaptureSessionHost& host, CLogFile& log);
    /// Ends the recording and waits for the writers' threads.
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    /// The source (not owned) and its sound (null: none); a new source is
    /// a restart: the current file ends and the next begins once it
    /// delivers.
    void SetSource(CaptureSource* source);
    void SetSoundSource(WaveIn* sound);
    WaveIn* GetSoundSource() const { return m_sound; }
    /// The sound's form changed: the profile is made anew with the next
    /// frame, the current file ends and the next one follows.
    void SoundFormatChanged();

    bool IsRecording() const { return m_request || m_current; }
    void SetRecord(bool on);
    void StopRecord();

    /// Drains the source's pictures (WM_CAMERA_FRAME).
    void OnFrames();
    /// One block of the sound source, stamped when it was taken.
    void OnSoundBlock(const QByteArray& block, const COleDateTime& date);
    /// Every 50 ms: a status text ends the file being written.
    void OnStatusTimer(const QString& status);
    /// Every second: a file past the split length gets a successor.
    void OnSplitTimer();
    /// Takes up the frame-time tables of writers that finished.
    void CollectFinished();
    /// Waits for the stopped writers' threads and takes up their tables
    /// (tools, tests).
    void WaitFinished();
    bool HasFinishing() const { return !m_finishing.empty(); }

    /// Forgets the picture form and the last frame (a lost device).
    void ForgetPicture();
    const CaptureFrame& GetLastFrame() const { return m_lastFrame; }
    /// Pictures a second over the last 10 s.
    double GetFrameRate() const;

    // For the tests.
    void SetSplitLength(LONGLONG units) { m_splitLength = units; }
    WM_Writer* GetCurrentWriter() const { return m_current.get(); }
    WM_Writer* GetNextWriter() const { return m_next.get(); }
    CVideoSegment* GetCurrentSegment() const { return m_currentSegment.get(); }
    const std::optional<WM_Profile>& GetProfile() const { return m_profile; }
    qint64 GetProfilesMade() const { return m_profilesMade; }
    /// Pictures pushed into the current file.
    qint64 GetFramesPushed() const { return m_framesPushed; }

private:
    struct Finishing;
    struct Waker;

    bool IsReady() const;
    void OnFrame(const CaptureFrame& frame);
    void TakeFormat(const FrameFormat& format);
    void RequestRecord();
    void PrepareOrInstall();
    void Prepare();
    // Lets the writer prepared for the next file go, without waiting for it.
    void DropNext();
    void Push(const CaptureFrame& frame);
    void Finish(Finishing& job);
    QByteArray ClockText() const;

    const int m_camera;
    const CaptureSettings m_settings;
    CaptureSessionHost& m_host;
    CLogFile& m_log;
    CaptureSource* m_source = nullptr;
    WaveIn* m_sound = nullptr;

    std::optional<WM_Profile> m_profile;
    qint64 m_profilesMade = 0;
    FrameFormat m_format; // of the frames since the last (re)start
    CaptureFrame m_lastFrame;

    CRefPtr<WM_Writer> m_current;
    CRefPtr<CVideoSegment> m_currentSegment;
    CRefPtr<WM_Writer> m_next;
    CRefPtr<CVideoSegment> m_nextSegment;
    bool m_request = false;
    qint64 m_requestTick = 0;
    std::optional<qint64> m_failTick; // the last writer that failed
    bool m_pushed = false;            // the current writer has its first frame
    qint64 m_framesPushed = 0;
    COleDateTime m_writerStart;
    LONGLONG m_soundBase = -1; // stream units of the file's first sound block
    qint64 m_soundFrames = 0;  // sample frames pushed since
    QByteArray m_soundHeld;    // a run too short for a millisecond of its own
    LONGLONG m_splitLength = kSplitLength;

    std::deque<qint64> m_frameTicks;
    std::vector<std::unique_ptr<Finishing>> m_finishing;
    // What a finishing writer's thread tells once it is done: the host
    // while the session lives.
    std::shared_ptr<Waker> m_waker;
    // The writer's libraries open while the camera is only shown: opened
    // by the first file, they held back its first pictures.
    MediaLibrariesAhead m_librariesAhead;
};
