#pragma once
// Writes one video file on a thread of its own. The capture window hands it
// pictures and sound blocks through a ring of 256 entries; the thread
// writes them through the media writer, keeps the time of every video
// frame it wrote (the segment's frame-time table) and logs beside the file
// ("<file>.log"). What it wrote is made durable about once a second, and
// the file's entry in its folder once it is made, so that a power cut
// loses about as much of the file as a kill does; the syncs run on a
// thread of their own, so that a slow disk delays them and never the
// samples. A writer that ends without a sample removes its file, which no
// segment names.
//
// States: 0 while the thread sets the file up, 1 while it writes, 2 once it
// finished for any reason (a set-up or write failure, Stop). Entries pushed
// in state 0 are dropped; in state 2 Push answers 1 and the capture window
// starts a new file.
//
// Each entry holds its own reference to its bytes (a shared byte array that
// nobody changes after the push), so a source may reuse its buffers at
// once. Video times are kept in whole milliseconds: each is rounded, a
// frame whose time is not after the last one's is dropped, and exactly the
// rounded time goes into the table, so that the table and the times read
// back from the file agree to the unit.

#include "capture/WM_Profile.h"
#include "core/CRefObject.h"
#include "core/log/CLogFile.h"
#include "platform/COleDateTime.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/// One entry: a picture (input 0) or a sound block (input 1).
struct WM_Sample
{
    QByteArray data;
    LONGLONG time = 0; // stream units from the segment's first frame
    DWORD input = 0;   // 0 video, 1 sound
    // Pictures: rows top-down of stride bytes, blue, green, red. A picture
    // larger than the profile's size is cut to it.
    int width = 0;
    int height = 0;
    int stride = 0;
};

class WM_Writer : public CRefObject
{
public:
    static constexpr int kRingSize = 256;
    /// What the thread keeps of a backlog after a wake-up.
    static constexpr int kKeepNewest = 16;
    /// How long Stop lets the thread finish the file before it interrupts
    /// a blocked write.
    static constexpr int kStopWaitMs = 5000;
    /// How often the thread makes what it wrote durable: a sync starts
    /// this long after the last one started, once that one ended.
    static constexpr int kSyncIntervalMs = 1000;
    /// How often a sync that is due looks whether the one under way ended.
    static constexpr int kSyncPollMs = 50;

    enum State { preparing = 0, writing = 1, finished = 2 };

    /// Starts the thread, which creates \a fileName with \a profile's
    /// streams. \a beforeSetUp, when given, runs first on the thread (a
    /// test holds the writer in state 0 there); a writer stopped by then
    /// makes no file.
    WM_Writer(const QString& fileName, const WM_Profile& profile, bool deinterlace,
              std::function<void()> beforeSetUp = {});
    /// Stops as Stop does.
    ~WM_Writer() override;
    WM_Writer(const WM_Writer&) = delete;
    WM_Writer& operator=(const WM_Writer&) = delete;

    /// 1 once the writer finished (nothing more is taken), else 0. Only in
    /// state 1 is the entry stored, and only while fewer than 256 wait (a
    /// full ring refuses it, with a log line). One producer thread.
    int Push(WM_Sample sample);

    int GetState() const { return m_state.load(std::memory_order_acquire); }
    /// The largest entry time the thread processed, in whole milliseconds
    /// as the file keeps it.
    LONGLONG GetLargestTime() const { return m_largest_time.load(std::memory_order_acquire); }
    /// Entries pushed and not yet taken by the thread.
    qint64 GetWaiting() const
    {
        return m_write_count.load(std::memory_order_relaxed)
               - m_read_count.load(std::memory_order_acquire);
    }
    /// True while nothing was pushed.
    bool IsEmpty() const { return m_write_count.load(std::memory_order_relaxed) == 0; }
    const QString& GetFileName() const { return m_file_name; }

    /// Ends the thread: what waits is still written, the file is finished,
    /// and the thread joined. A write that stays blocked longer than
    /// kStopWaitMs is interrupted (the file is then left as a killed
    /// writer leaves it). Safe to call more than once.
    void Stop();
    /// Stops, and hands over the times of the video frames written, in
    /// stream units.
    std::vector<LONGLONG> TakeFrameTimes();

    /// Counters for the statistics and the tests.
    qint64 GetFramesWritten() const { return m_frames_written.load(); }
    qint64 GetSkipped() const { return m_skipped.load(); }
    qint64 GetRefused() const { return m_refused.load(); }
    /// Entries the media writer refused (a time not after the last of its
    /// stream, a picture of another size); each is logged.
    qint64 GetDropped() const { return m_codec_drops.load(); }

    /// Called on the writer's thread after every wake-up by a push or the
    /// stop, before it takes the waiting entries; a test holds the thread
    /// there.
    void SetWakeHook(std::function<void()> hook);

private:
    void Thread();
    bool SetUp(MediaWriter& writer);
    // Takes every waiting entry; false when the writer must end.
    bool Drain(MediaWriter& writer);
    bool Write(MediaWriter& writer, WM_Sample& sample);
    void LogStatistics();
    void Finish(MediaWriter& writer);

    const QString m_file_name;
    const WM_Profile m_profile;
    const bool m_deinterlace;
    CLogFile m_log; // of this writer alone

    std::atomic<int> m_state{preparing};
    std::atomic<LONGLONG> m_largest_time{0};
    std::atomic<bool> m_run{true};
    MediaStopFlag m_abort{false};

    std::mutex m_mutex; // guards the event, the hook and the end
    std::condition_variable m_wake;
    bool m_signalled = false;
    bool m_thread_done = false;
    std::condition_variable m_done;
    std::function<void()> m_wake_hook;

    std::array<WM_Sample, kRingSize> m_ring;
    std::atomic<qint64> m_write_count{0}; // written by Push only
    std::atomic<qint64> m_read_count{0};  // written by the thread only

    // The thread's own.
    std::vector<LONGLONG> m_frame_times;
    LONGLONG m_last_video_ms = -1;
    QString m_last_second;
    qint64 m_last_whole_second = -1;
    COleDateTime m_last_video_date;
    qint64 m_bytes_at_second = 0;
    qint64 m_skipped_at_second = 0;
    qint64 m_refused_at_second = 0;
    std::atomic<qint64> m_frames_written{0};
    std::atomic<qint64> m_skipped{0};
    std::atomic<qint64> m_refused{0};     // ring full
    std::atomic<qint64> m_codec_drops{0}; // refused by the media writer

    std::mutex m_stop_mutex;
    std::thread m_thread;
};
