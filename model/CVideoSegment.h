#pragma once
// One recorded video file of one camera, tied to the EEG clock: the times
// of its first and last frame, the part of the file's stream the record
// uses, the writer time of every frame, and the device latencies.
//
// Stream times count 100-nanosecond units from the stream's start; one day
// is 864,000,000,000 of them.

#include "core/CRefObject.h"
#include "platform/COleDateTime.h"
#include "platform/HResult.h"
#include "platform/WinTypes.h"
#include "platform/media/MediaTypes.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

class CXmlNode;
class MediaReader;
class PendingFrameTimes;

class CVideoSegment : public CRefObject
{
    DECLARE_SERIAL(CVideoSegment)
public:
    /// Stream units per day.
    static constexpr double kUnitsPerDay = 8.64e11;
    /// The body version Serialize writes.
    static constexpr WORD kVersion = 10;

    CVideoSegment();
    /// Closes the reader first.
    ~CVideoSegment() override;
    CVideoSegment(const CVideoSegment&) = delete;
    CVideoSegment& operator=(const CVideoSegment&) = delete;

    /// Takes every stored field of \a other, the index and both frame-time
    /// tables; reader state, duration, links and an awaited table stay.
    CVideoSegment& Copy(const CVideoSegment& other);

    /// Stores body version 10; loads every version, a newer one like 10.
    void Serialize(CArchive& ar) override;

    /// The record uses a part of the stream (its start offset and length),
    /// not all of it as recorded: a deletion or a bound kept that part.
    bool IsTrimmed() const { return m_ref_start != 0 || m_ref_length != m_recorded_length; }
    /// Without a frame-time table the frames are spread evenly between the
    /// begin and the end.
    bool IsRelativeTiming() const { return m_frame_times.empty(); }
    /// Rebuilds the smoothed table from the raw one: each run of frames
    /// between stalls of the camera is filtered on its own, and a smoothed
    /// time lies between the frame's raw time and the next frame's.
    void SmoothFrameTimes();

    /// The writer of the segment's file is still finishing it: the frame
    /// times come through \a pending.
    void SetPendingFrameTimes(std::shared_ptr<PendingFrameTimes> pending);
    bool HasPendingFrameTimes() const { return m_pending != nullptr; }
    /// What the frame times come through; null when none are awaited.
    std::shared_ptr<PendingFrameTimes> GetPendingFrameTimes() const { return m_pending; }
    /// Takes up the awaited table (frame times, the length the file
    /// reached, the smoothed table), waiting for it until \a deadline.
    /// False while it has not come: the segment keeps relative timing.
    bool TakePendingFrameTimes(std::chrono::steady_clock::time_point deadline);

    /// Shorten the segment to begin, respectively end, at \a time; nothing
    /// changes unless \a time lies strictly inside the segment.
    void TrimBegin(const COleDateTime& time);
    void TrimEnd(const COleDateTime& time);

    /// Opens the segment's own reader over (m_avi, m_stream_offset,
    /// m_stream_size), every stream delivered decoded. E_INVALIDARG for a
    /// missing file, E_FAIL when it cannot be read. m_duration is the
    /// length the header states while that reaches the segment's end, else
    /// where the samples end; a segment without a length then takes it when
    /// it is positive.
    HRESULT InitReader();
    void CloseReader();
    /// The reader opened by InitReader; null when none is open.
    MediaReader* GetReader() const { return m_pWMReader.get(); }
    /// Takes the stream numbers and formats of \a reader's file.
    HRESULT GetStreamNumbers(const MediaReader& reader);

    /// The date-time at which a sample read from this segment is shown or
    /// heard: \a time is its stream time.
    COleDateTime SampleTimeToDate(LONGLONG time, bool audio) const;
    COleDateTime SampleTimeToDate(const MediaSample& sample) const;
    /// Positions the reader (opening it when needed) so that the next
    /// sample read is the one shown at \a date; positions nothing at or
    /// beyond the stream's duration or without one.
    void Seek(const COleDateTime& date);
    /// The stream time Seek positions at for \a date, before the checks
    /// against the duration.
    LONGLONG DateToStreamTime(const COleDateTime& date) const;
    /// Rebuilds the frame-time table from the file's video samples, read
    /// undecoded through a reader of its own.
    HRESULT RestoreAbsTiming();

    /// Whether video times of segments with a frame-time table go through
    /// the smoothed table ("bFilterFrameTimes"); one flag for the process.
    static bool IsFrameTimeFilterOn() { return s_filter_frame_times.load() != 0; }
    static void SetFrameTimeFilter(bool on) { s_filter_frame_times.store(on ? 1 : 0); }
    /// The choice the settings keep (on unless the user turned it off).
    static bool StoredFrameTimeFilter();
    /// Sets the flag and keeps the choice in the settings.
    static void StoreFrameTimeFilter(bool on);

    /// Adds the segment's properties to \a node. A segment stored with
    /// stream size 0 takes its file's size first.
    void DumpProperties(CXmlNode* node);

    /// The title a camera's recorded file is given: its start as
    /// "%y-%m-%d__%H-%M-%S", then "_(camera)".
    static QString RecordedFileTitle(const COleDateTime& start, int camera);
    /// The camera that the name of a recorded file tells, made unique
    /// ("..._(1)(2).wmv") or repaired ("..._(1).wmv_recovery") as it may be;
    /// 0 for a name of another form.
    static int CameraOfRecordedFile(const QString& path);

    /// The 31 taps of the frame-time smoothing filter, scaled to sum to 1.
    static const std::vector<double>& FrameTimeFilter();

    WORD m_version = 4;
    int m_camera_number = 0;
    COleDateTime m_begin;  // first frame
    COleDateTime m_end;    // last frame
    QString m_avi;         // the file holding the stream
    std::vector<LONGLONG> m_frame_times;    // writer time of every frame; empty: relative timing
    std::vector<LONGLONG> m_smoothed_times; // not stored; rebuilt on load
    ULONGLONG m_stream_offset = 0; // bytes: where the stream starts in the file
    ULONGLONG m_stream_size = 0;   // bytes; 0: to the end of the file
    LONGLONG m_ref_start = 0;       // stream units: start of the used part
    LONGLONG m_ref_length = 0;      // stream units: length of the used part
    LONGLONG m_recorded_length = 0; // stream units: length of the stream as stored
    int m_file_found = 1;
    int m_index = 0;                // position in the document's list
    CVideoSegment* m_prev = nullptr; // the player's links, no reference held
    CVideoSegment* m_next = nullptr;
    int m_reader_state = 0;         // 0: no reader opened yet; 2 opened; 3 opened, no duration
    WORD m_wAudioStreamNum = 0;     // 0: none
    WORD m_wVideoStreamNum = 0;
    MediaStreamInfo m_video_info;
    MediaStreamInfo m_audio_format;
    LONGLONG m_duration = -1;       // stream units, at least to the segment's end (InitReader); -1 until a reader read it
    // Milliseconds; set on the interface thread while a player's reader
    // thread times its frames with them.
    std::atomic<int> m_VideoLatency{0};
    std::atomic<int> m_AudioLatency{0};
    QString m_VideoDeviceName;
    QString m_AudioDeviceName;
    QString m_Quality;
    QString m_Bitrate;
    QString m_Deinterlace;

private:
    // Smooths the raw times [begin, end) of one run of frames.
    void SmoothRun(size_t begin, size_t end);

    static std::atomic<int> s_filter_frame_times;

    std::unique_ptr<MediaReader> m_pWMReader;
    std::shared_ptr<PendingFrameTimes> m_pending;

    // Opens \a reader on the segment's stream and takes its stream numbers.
    HRESULT OpenReader(MediaReader& reader);
    // The stream units from m_begin to \a time.
    LONGLONG UnitsTo(const COleDateTime& time) const;
};
