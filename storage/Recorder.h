#pragma once
// The recording engine, on the user-interface thread. While views monitor
// live data it drains the current driver's output ring and tells them;
// while a record is open it writes every whole frame to the chunk file,
// the driver's sync marks and the added events to the sync file, and
// optionally a text copy of the samples.
//
// Its files are made durable on the application's durable queue
// (RecordDurability): the recorder never waits for the disk, from the
// record's start to its stop.
//
// Only one record is written at a time. When the driver overwrote frames
// before a poll drained them, the chunk ends at its last written frame and
// a new chunk (with its own chunk and sync file) starts at the oldest
// frame still in the ring, so that every chunk's times stay true. A write
// that fails closes the record's files cleanly and shows one message.

#include "model/CChunk.h"
#include "model/CEventPtrArr.h"
#include "model/CEventStateList.h"
#include "storage/CSyncFile.h"
#include "storage/RecordDurability.h"
#include "storage/RecorderTextExport.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class AppServices;
class CFileException;
class CStreamStage;
class CVideoSegment;
class CVmDrv;
class OverscaleIndicator;
class RecorderView;

class Recorder
{
public:
    /// Frames the first start waits for, so that a record can take its
    /// pre-trigger frames.
    static constexpr std::int64_t kStartFrames = 100;
    /// Pre-trigger frames of a record at most.
    static constexpr int kLeftMargin = 100;
    /// Sync marks taken per poll at most.
    static constexpr int kMaxSyncMarks = 128;
    /// How long the first start waits for frames, in milliseconds.
    static constexpr int kStartTimeoutMs = 5000;
    /// A sync of the record's files starts once this much of it, in
    /// milliseconds of signal or of time, is not yet on its way to the
    /// disk, and the one before ended. A power cut takes twice this and a
    /// poll at most, or, on a disk slower than that, about two of its
    /// syncs.
    static constexpr int kSyncIntervalMs = 400;

    Recorder();
    /// Closes an open record as StopRecord would and lets go of the driver.
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    /// Registers \a view; the first one (or one that finds the ring
    /// replaced and no record open) attaches the recorder to the
    /// application's driver, skips what its ring held, and waits until 100
    /// frames were drained. 1 when the recorder runs, 0 when it could not
    /// start (the view is then not registered).
    int StartRecorder(RecorderView* view);
    /// Unregisters \a view; the last one detaches the recorder from the
    /// driver. An open record stays open.
    void StopRecorder(RecorderView* view);
    /// 1 while the recorder runs (attached to a driver), else 0.
    int IsRecording() const { return m_pBuffer ? 1 : 0; }
    /// The driver rebuilt its chain, and with it the ring the recorder
    /// drained: nothing more comes from it, and the views start again.
    bool IsRingReplaced() const { return m_bRingReplaced; }
    /// Counts the rings the recorder attached to: a view started on another
    /// than the current one starts again.
    int GetRingGeneration() const { return m_nRingGeneration; }
    /// The hookup of the frames drained: the driver's, copied under its
    /// lock together with the ring when the recorder started, with the
    /// montage SetRecordMontage gave. Null while the recorder is stopped.
    CHookup* GetHookup() const { return m_pHookup.get(); }
    /// The montage the record's chunks carry, so that a record keeps the
    /// montage in force; the driver's hookup is left as it is.
    void SetRecordMontage(const CMontage& montage);
    /// Frames drained since the driver's output began; 0 when stopped.
    std::int64_t GetFramePosition() const;
    /// The oldest frame the ring still holds whole.
    std::int64_t GetOldestFrame() const;
    /// The same for any output \a ring of frames of \a channels values.
    static std::int64_t OldestFrame(const CStreamStage& ring, int channels);
    /// Values in each frame of the ring; 0 when stopped.
    int GetChannelCount() const { return m_pBuffer ? m_nChannels : 0; }
    /// Copies frames first .. first + count - 1 (count x channels floats)
    /// into \a buffer, clipped at the frames drained so far. Returns the
    /// frames copied: 0 when the recorder does not run, or when any of the
    /// frames asked for is no longer held by the ring.
    int CopyFrames(float* buffer, std::int64_t first, int count) const;

    /// Why a record did not start: a message box's text and type.
    struct Refusal {
        QString text;
        UINT type = 0;
    };
    /// Opens a record and returns its first chunk (the recorder keeps a
    /// reference until StopRecord); null when the recorder does not run,
    /// a record is already open, the disk has too little room, or the
    /// files cannot be written: a message says why, or \a refusal, when
    /// given, for the caller to show.
    CChunk* StartRecord(Refusal* refusal = nullptr);
    /// Closes the record: the header gets its stop time and size, made
    /// durable after the rest on the files' own thread. The sync file
    /// stays open for later marks and events.
    void StopRecord();
    /// Drains the ring; called for every WM_DRV_NEWDATA the main window
    /// gets. A nested call returns at once.
    void Poll();
    /// Waits until what was asked to be made durable is (tools, tests; the
    /// window never waits for it); a step that failed stops the record as a
    /// failed write does.
    void WaitForSync();
    /// Posts \a message to every registered view, in registration order.
    void PostToViews(UINT message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

    /// Adds a copy of \a event to the run's events and the sync file; an
    /// event with time 0 first gets the current time (also in \a event).
    /// Returns the copy's index in GetEvents().
    int AddEvent(CVmEvent* event);
    /// Removes the run's last event; the state of its group falls back to
    /// the group's previous event of the run, or to none.
    void RemoveLastEvent();
    /// The same for the event \a event of GetEvents(); false when the run
    /// holds it no longer.
    bool RemoveEvent(const CVmEvent* event);
    /// Writes a record of \a segment to the sync file when it is open.
    void WriteVideoSegment(CVideoSegment* segment);
    /// Bytes in the open record's chunk file (after a failed write, in the
    /// file as it was closed); 0 without a record.
    LONGLONG GetChunkFileSize() const;
    /// With a ready device: refuses while the recorder runs (string 201),
    /// else opens the driver's properties.
    void EditDriverProperties();

    /// A new chunk (no reference taken) described by the header of the
    /// chunk file \a path; null when it cannot be read.
    static CChunk* ReadChunkHeader(const QString& path);

    /// What the documents take from the running monitoring: the events
    /// added, the absolute sync marks read (frame positions), the state of
    /// each group.
    const CEventPtrArr& GetEvents() const { return m_Events; }
    const std::vector<double>& GetSyncMarks() const { return m_SyncMarks; }
    const CEventStateList& GetEventStates() const { return m_EventStates; }

    /// True while a record is open (StartRecord not yet balanced).
    bool IsRecordOpen() const { return m_nRecordCount > 0; }
    /// True when a write failed during the open record: its files are
    /// closed and nothing more is written until StopRecord.
    bool HasWriteFailed() const { return m_bWriteFailed; }
    /// The chunks of the open record, oldest first: the one StartRecord
    /// returned, then one more for each ring overrun. The chunks ended by
    /// an overrun carry their final length and end time.
    qsizetype GetRecordChunkCount() const { return qsizetype(m_RecordChunks.size()); }
    CChunk* GetRecordChunk(qsizetype index) const { return m_RecordChunks[size_t(index)].chunk.get(); }
    /// The frame position at the start time of chunk \a index: its sync
    /// values count from there.
    std::int64_t GetRecordChunkStartFrame(qsizetype index) const
    {
        return m_RecordChunks[size_t(index)].startFrame;
    }
    /// The chunk file being written; empty without a record.
    QString GetChunkFilePath() const
    {
        return IsRecordOpen() && m_pChunkFile ? m_pChunkFile->GetFilePath() : QString();
    }

    /// Replaces the overscale indicator (the null one by default).
    void SetOverscaleIndicator(std::unique_ptr<OverscaleIndicator> indicator);

private:
    struct RecordChunk {
        CRefPtr<CChunk> chunk;
        std::int64_t startFrame = 0;
    };
    class PollGuard;

    AppServices* App() const;
    COleDateTime Now() const;
    bool IsDeviceReady() const;
    // The time of frame \a frame of the output ring.
    COleDateTime FrameTime(std::int64_t frame) const;
    // Opens the chunk and sync files of a new chunk starting at frame
    // \a startFrame, writes its header and \a margin pre-trigger frames
    // from \a marginSamples; throws CFileException. Their durability
    // follows on its own thread.
    CChunk* BeginChunk(std::int64_t startFrame, int margin, const float* marginSamples);
    // Lets the chunk file go with its stop time: made durable, claimed and
    // closed on the files' own thread.
    void FinishChunkFile(const COleDateTime& stopTime);
    // Lets the sync file go, to be made durable and closed; a closed
    // chunk's header then claims the records that came after its close.
    void CloseSyncFile();
    // Ends the current chunk and begins the next at \a startFrame.
    void SplitChunk(std::int64_t startFrame, std::int64_t lostFrames);
    void WriteFrames(const float* samples, std::int64_t frames);
    // Starts a sync of the chunk and sync files once their interval passed
    // and the one under way ended.
    void SyncIfDue();
    // Takes up the failures of the durable steps: each stops the record as
    // a failed write does.
    void CollectFailures();
    ULONGLONG SyncFileSize() const;
    void ConvertFrames(const float* samples, std::int64_t frames);
    void OnWriteFailure(const CFileException& error);
    void ShowPendingMessage();
    // Takes the application's driver, its ring and its hookup; false when
    // they do not make a recorder (a message says so).
    bool AttachDriver();
    void DetachDriver();
    // Runs \a use on the ring under the driver's lock while the ring is the
    // one the recorder took; false, and the ring counts as replaced, once
    // the driver rebuilt its chain (and freed the ring).
    bool WithRing(const std::function<void(CStreamStage&)>& use) const;

    int m_nRecordCount = 0;
    CStreamStage* m_pBuffer = nullptr;  // the ring taken; read only through WithRing
    std::uint64_t m_nChain = 0;         // the driver's chain the ring ends
    mutable bool m_bRingReplaced = false;
    int m_nRingGeneration = 0;
    std::int64_t m_nReadPos = 0;        // the ring's read position, in values
    std::unique_ptr<CHookup> m_pHookup; // while running
    // Shared with the steps that make them durable and close them; never
    // closed here once handed over.
    std::shared_ptr<CFile> m_pChunkFile;
    std::int64_t m_nStartFrame = 0;
    std::shared_ptr<CSyncFile> m_pSyncFile = std::make_shared<CSyncFile>();
    CVmDrv* m_pDriver = nullptr;
    RecorderTextExport m_TextFile;
    std::vector<RecorderView*> m_Views;
    std::unique_ptr<OverscaleIndicator> m_OverscaleDlg;
    CEventPtrArr m_Events;
    std::vector<double> m_SyncMarks;
    CEventStateList m_EventStates;
    bool m_b32Bit = false;
    int m_nPollDepth = 0;

    int m_nChannels = 0;            // of the ring, fixed while running
    ULONGLONG m_nChunkFileSize = 0; // bytes written to the chunk file
    ULONGLONG m_nDataOffset = 0;    // of its first frame
    ULONGLONG m_nSyncingSize = 0;   // of those, in the last sync started
    ULONGLONG m_nSyncingSyncSize = 0; // sync file bytes in the last sync started
    std::uint32_t m_nLastSyncTick = 0; // the driver clock's tick at the last sync started
    QString m_strClosedChunk;       // the chunk file of the open sync file, once closed
    ULONGLONG m_nClosedDataOffset = 0;
    bool m_bWriteFailed = false;
    std::uint64_t m_nToldRecord = 0; // the last record whose failure was told
    std::vector<RecordChunk> m_RecordChunks;
    QString m_strPendingMessage;
    std::vector<float> m_Samples;   // frames read from the ring
    QByteArray m_Bytes;             // the same, converted for the file
    // Takes the failures of the durable steps up on this thread.
    QObject m_Waker;
    // Last: its steps run before the rest goes.
    RecordDurability m_Durable;
};
