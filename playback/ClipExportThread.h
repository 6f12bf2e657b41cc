#pragma once
// The export of a clip into one new video file, on a thread of its own.
//
// Per segment a counting pass reads the compressed pictures of its used
// part (k of them, from the first to the last time); the segment's source
// rate is (k - 1) / (last - first), and it gives N output frames: fps x k /
// source rate (k at the source's rate), at least one. A decoding pass then
// turns source picture s into output frames n while s x N >= n x k, their
// times evenly from first to last, each composed by the given composer and
// encoded; the sound is copied with the gain of "AmpAudio", shifted by the
// segment's sound latency and converted to the output's rate and channels
// where a segment differs. Each segment's output starts where the previous
// one's last sample ended.
//
// The file is made after the first segment's counting pass: WMV8 at the
// frame size and the output rate (the first segment's when fps is 0),
// a key frame at least every 8 s, constant quality, 16-bit PCM at the first
// segment's rate and channels, and the "Description" attribute. A failure
// before the file exists leaves none; once writing began, a failure or a
// cancel ends the file with what was written, so that it plays.
//
// The window is told by posted messages: WM_CLIPEXPORT_PROGRESS when the
// progress moved (one at a time, until TakeProgress), WM_CLIPEXPORT_END
// once at the end with the text to show. Nothing is shown from the thread.

#include "playback/CVideoOutFrame.h"
#include "playback/ClipExportJob.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class QObject;

/// What the composer of an output frame is given.
struct ClipComposeInput
{
    /// The decoded source picture, its m_Time the record time of the output
    /// frame and m_nSampleTime its source time.
    const CVideoOutFrame& frame;
    qint64 index;       // output frame number in the clip, from 0
    LONGLONG position;  // output time in the clip (m_nPosition)
    LONGLONG total;     // the clip's length (m_nTotal)
};

/// Draws output frame \a in into \a bgr: the frame size, rows top-down of
/// \a stride bytes, blue, green, red. Called on the export thread.
using ClipFrameComposer = std::function<void(const ClipComposeInput& in, uint8_t* bgr, int stride)>;

/// The plain composer of a \a width x \a height frame: the source picture
/// stretched over all of it (nearest pixel).
ClipFrameComposer MakeStretchComposer(int width, int height);

class ClipExportThread
{
public:
    enum State { ready = 0, exporting = 1, done = 2, cancelled = 3 };
    /// The progress bar's range.
    static constexpr int kProgressRange = 32000;
    /// How long a cancelled export may take to end its file.
    static constexpr int kStopWaitMs = 5000;

    /// \a window receives the notices (null for none); it joins the thread
    /// before it goes.
    ClipExportThread(ClipExportJob job, ClipFrameComposer composer, QObject* window = nullptr);
    /// Cancels and joins.
    ~ClipExportThread();
    ClipExportThread(const ClipExportThread&) = delete;
    ClipExportThread& operator=(const ClipExportThread&) = delete;

    /// Starts the thread (state 1). Once only.
    void Start();
    /// Asks the thread to end: a read under way is interrupted, the file is
    /// ended with what was written. Safe from any thread, more than once.
    void Cancel();
    /// Waits for the thread's end. Once cancelled, a thread still writing
    /// after kStopWaitMs has its write interrupted (the file is then left
    /// as a killed writer leaves it, which a stream copy repairs).
    void Join();
    bool IsCancelled() const { return m_bCancel.load(); }

    int GetState() const { return m_nState.load(std::memory_order_acquire); }
    /// The output time of the last frame written (m_nPosition) and the
    /// clip's length (m_nTotal), stream units.
    LONGLONG GetPosition() const { return m_nPosition.load(std::memory_order_relaxed); }
    LONGLONG GetTotal() const { return m_nTotal; }
    /// m_nPosition x 32000 / m_nTotal, within 0..32000.
    int GetProgress() const;
    /// The progress, and the next movement is posted again.
    int TakeProgress();

    /// After the end: 0, or the code of the failure; the text the window
    /// shows ("Error %x\n", "Canceled", or which step failed, then how much
    /// sound the writer refused when it refused some); empty for a plain
    /// end.
    int GetResult() const;
    QString GetNotice() const;
    /// After the end: output frames written, and sound blocks the writer
    /// refused (the clip lacks them).
    qint64 GetFramesWritten() const { return m_frames.load(); }
    qint64 GetSoundRefused() const { return m_soundRefused.load(); }

    /// Called on the thread after each output frame is written, with its
    /// clip number and time (stream units); a tool prints it, a test may
    /// cancel there.
    void SetFrameHook(std::function<void(qint64 index, LONGLONG time)> hook);

    /// The export itself; Start runs it on the thread. Returns the result.
    int ExportThread();

private:
    friend class ClipExportRun;

    void Finish(int state, int code, const QString& notice);
    void PostProgress();

    const ClipExportJob m_job;
    const ClipFrameComposer m_compose;
    QObject* const m_window; // outlives the thread: its owner joins first
    std::function<void(qint64, LONGLONG)> m_frameHook;

    std::atomic<bool> m_bCancel{false};
    MediaStopFlag m_abort{false}; // interrupts the writer: a cancel that did not end in time
    std::mutex m_doneMutex;
    std::condition_variable m_doneChanged;
    bool m_threadDone = false;
    std::atomic<int> m_nState{ready};
    std::atomic<LONGLONG> m_nPosition{0};
    const LONGLONG m_nTotal;
    std::atomic<bool> m_progressPending{false};
    std::atomic<qint64> m_frames{0};
    std::atomic<qint64> m_soundRefused{0};

    mutable std::mutex m_endMutex;
    int m_result = 0;
    QString m_notice;

    std::thread m_thread;
};
