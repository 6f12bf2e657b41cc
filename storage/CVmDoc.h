#pragma once
// The EEG document: one per open record. It holds the record's content (its
// chunks, events, intervals, video segments, montages, patient summary,
// view settings and save history), records new chunks through the
// recorder, and reads and writes its container file.
//
// Builds without widgets: the record index opens documents on its scan
// thread with the quiet flag set. Everything else runs on the
// user-interface thread.

#include "core/messages/CCmdTarget.h"
#include "core/text/TextFormat.h"
#include "storage/CDocument.h"
#include "storage/CVmDocContent.h"

#include "platform/CFile.h"

#include <QStringList>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class ClipCutter;
class CCompoundStorage;
class CSaveProgress;
class CTimeRange;
class CXmlNode;
class JournalWriter;
class Recorder;
struct StreamLength;

class CVmDoc : public CDocument, public CVmDocContent, public CCommandMap
{
    Q_OBJECT
public:
    // The extensions of a container and of an older record file.
    static constexpr char kContainerExtension[] = "tarvik_eeg";
    static constexpr char kLegacyExtension[] = "eeg";

    CVmDoc();
    ~CVmDoc() override;

    // Recording.

    /// Starts a record into this document, or nests one more level.
    /// Returns 0 when the recorder does not run or refuses the record, and
    /// while the record is being saved.
    int StartRecord();
    /// Ends one level; the last one closes the record.
    void StopRecord();
    /// Takes up what the recorder wrote since the last call: the recording
    /// chunk's length and end, new sync marks and new events.
    void WriteSync();
    bool IsRecording() const { return m_nRecordCount > 0; }
    /// A save runs (it lets the window's events through while it waits on
    /// the disk).
    bool IsSaving() const { return m_bSaving; }
    /// The recorder took back its event \a recorded: the record's copy of
    /// it goes too. False when the record holds none.
    bool RemoveRecordedEvent(const CVmEvent* recorded);

    /// SetModifiedFlag, then hint 1 to every view.
    void SetModifiedAndUpdate();

    // Derived texts and the smaller commands (CVmDocCommands.cpp).

    /// The title of the record's windows: title (or "New EEG"), the word
    /// that it was rebuilt after a crash until it is saved, " *" when
    /// modified, the start date, the patient's names and age.
    QString GetCaption() const;
    /// The start date as " %d/%m/%Y".
    QString GetStartDateText() const;
    /// The patient's age at the record's start ("12 years", "1 month 15
    /// days"); empty when the birth year is not known.
    QString GetPatientAgeText() const;
    /// The patient-data dialog; a changed start time is confirmed and then
    /// moves every time of the record. One undo step for all of it.
    void OnPatientInfo();
    /// Moves the record's start and every time in it (chunks, events,
    /// video segments, intervals, selection) by \a shift.
    void ShiftTimes(const COleDateTimeSpan& shift);
    /// \a selection becomes the whole record; nothing without chunks.
    void SelectAll(ARange& selection) const;
    /// \a selection (ranges in time order within the record) becomes what
    /// the record holds outside it; nothing without chunks.
    void InvertSelection(ARange& selection) const;
    /// Removes chunk \a index, as one undo step.
    void DeleteChunk(qsizetype index);
    /// Shows the save \a index of the open container, as one undo step; the
    /// save history stays whole.
    void LoadSaveHistoryItem(int index);
    int HasVideo() const { return m_Videos.GetSize() > 0 ? 1 : 0; }
    /// A capture window began a video file: the record takes the segment
    /// (a reference), with a recovery point of the journal.
    void OnVideoRecStart(CVideoSegment* segment);
    /// A capture window ended a video file.
    void OnVideoRecStop();
    int HasVideoFromCamera(int camera) const;
    /// Finds the files of the video segments, in \a folders when they are
    /// not where the records say; 1 when a segment's path was changed.
    int LocateVideoFiles(const QStringList& folders);
    /// Brings a video record of a version below 4 (times in frames) to
    /// version 4 (times in 100-nanosecond units) from its file's frame rate.
    /// A file that cannot be probed leaves it as it is.
    static void UpgradeVideoSegment(CVideoSegment& segment);

    // The file-structure window (CVmDocStructure.cpp).

    void OnFileStructure() { ShowFileStructure(); }
    /// Opens the application's one file-structure window on this record;
    /// nothing while it shows. One the user closed is replaced.
    void ShowFileStructure();
    /// Closes the file-structure window, whosever it is.
    static void CloseFileStructure();
    /// The file-structure window shows this record.
    bool IsFileStructureOpen() const;
    bool IsFileStructureVisible() const;
    /// The record's structure as a tree below \a root.
    void FillStructureTree(CXmlNode* root);
    /// A new tree of the record's structure, its root named by the title.
    CRefPtr<CXmlNode> MakeStructureTree();

    // Editing by time (CVmDocEditing.cpp). What a cut keeps of a chunk or a
    // video segment is told by its times, margin, length and offsets; the
    // files stay as they are.

    /// Keeps in \a segments only what lies inside \a ranges, a piece per
    /// range and segment; no ranges leave the list as it is. Returns the
    /// count.
    static qsizetype CutVideoSegments(CVideoSegmentArray& segments,
                                      const std::vector<CTimeRange>& ranges);
    /// Keeps only what lies inside \a ranges: chunks, video, events and
    /// intervals. The views are suspended meanwhile.
    void DeleteSelection(const ARange& ranges);
    /// Keeps only the video inside \a ranges, as one undo step.
    void DeleteVideo(const ARange& ranges);
    /// This document becomes a copy of \a source's record (its start too)
    /// and view settings, to be cut to a selection next.
    void CopyFromSelection(const CVmDoc& source);
    // The names the views know these by.
    void CropToRanges(const ARange& keep) { DeleteSelection(keep); }
    void CropVideoToRanges(const ARange& keep) { DeleteVideo(keep); }
    void CopyAllFrom(const CVmDoc& from) { CopyFromSelection(from); }

    // The life cycle (CVmDocLifecycle.cpp).

    /// An empty record titled "New EEG".
    bool OnNewDocument() override;
    /// An older record file, else a container; then its video files are
    /// looked for, a record without montages gets its first chunk's, and
    /// the record is checked.
    bool OnOpenDocument(const QString& path) override;
    /// Saves into the container \a path; the document's own older record
    /// file is saved under a new name after the user agreed. The views are
    /// suspended meanwhile and resumed whatever happens.
    bool OnSaveDocument(const QString& path) override;
    /// An empty \a path asks for the file in the save dialog, with the
    /// video options when the record has video and Control is held.
    bool DoSave(const QString& path, bool replace = true) override;
    /// Save: a container that another window writes to is saved under a
    /// new name, as a file that cannot be written.
    bool DoFileSave() override;
    bool SaveModified() override;
    void DeleteContents() override;
    void OnCloseDocument() override;
    /// "<folder>/<patient's names>.<extension>" (or "New EEG"), with the
    /// start date when "FileNameTemplate" asks, numbered "_2", "_3"... until
    /// free. A missing folder becomes the documents folder.
    QString MakeDefaultFileName(const QString& folder, const QString& extension) const;

    // The undo journal (CVmDocJournal.cpp).

    /// Appends an entry with the document's image to the journal, which is
    /// made in the record cache folder on first use: kind 1 before and kind
    /// 2 after an action (an undo step named \a name), kind 0 a recovery
    /// point only. The entry is durable when this returns; when it cannot
    /// be written the action goes on without an undo point.
    virtual void AutoSave(int kind, const QString& name);
    /// Back to the image before the latest action, or forward to the image
    /// after the next one; refused while recording or saving.
    void OnEditUndo();
    void OnEditRedo();
    void OnUpdateEditUndo(CCmdUI& ui) const;
    void OnUpdateEditRedo(CCmdUI& ui) const;
    void OnUpdateFileSave(CCmdUI& ui) const;
    void OnUpdateFileSaveAs(CCmdUI& ui) const;
    /// Rebuilds this new, empty document from the last whole entry of the
    /// journal \a path left by a run that ended abnormally, completing a
    /// recording that was in progress from its chunk and sync files. The
    /// journal becomes this document's own. 1 on success; 0 when the
    /// journal holds no whole entry or the container it names is missing
    /// (the journal is then closed and left as it is). A journal that
    /// cannot be opened or read gives the system's reason in \a reason.
    int RestoreFromAutoSave(const QString& path, QString* reason = nullptr);
    /// Drops events outside every chunk and video segments that cannot be
    /// played (a file of its own without a picture among them, whatever
    /// end it states); gives a segment cut short by a crash the length of
    /// its file's samples, from a repaired copy of its file where one can
    /// be written, and tells the user of a segment left out or left
    /// unrepaired and why. True when the record changed.
    bool CheckAndRepair();
    /// The journal file; empty while there is none.
    QString GetJournalPath() const;
    /// Closes the journal and leaves its file for the next start to
    /// rebuild the record from: closing the document no longer deletes it.
    void DetachJournal();
    /// The record of the last whole entry of the journal \a path, as a
    /// rebuild starts from it, into the fresh \a content; false when the
    /// journal cannot be read (another handle holds it) or holds none.
    static bool ReadJournalRecord(const QString& path, CVmDocContent& content);

    struct UndoPoint {
        int kind;          // 1 before, 2 after an action
        ULONGLONG offset;  // of the entry's content block in the journal
        QString name;      // the Undo or Redo menu text
    };
    const std::vector<UndoPoint>& GetUndoList() const { return m_UndoList; }

    // The events file (CVmDocEvents.cpp).

    /// Asks for a file and writes the record's events to it.
    void OnExportEvents();
    /// Asks for an events file of this record and replaces the events by
    /// its list, between two undo points.
    void OnImportEvents();
    /// The same without the file dialogs; false after a message said why.
    bool ExportEvents(const QString& path);
    bool ImportEvents(const QString& path);

    // The container file.

    /// Writes one "Content" block at the file's position; returns the
    /// position after it.
    ULONGLONG WriteContent(CFile& file);
    /// Loads the block whose back-offset ends at the file's position.
    bool ReadLastContent(CFile& file);
    /// Loads the block at the file's position.
    bool ReadContent(CFile& file);
    /// Recovery: loads the last block of a damaged file that still loads
    /// and tells the user how much of the file was lost. Nothing else
    /// changes, in the document or in the file.
    bool ScanForContent(CFile& file);
    /// Opens the container as the document's file and loads its current
    /// block, or (unless quiet) the last one that loads. The file stays
    /// open, other writers shut out, for the document's life; when another
    /// document writes to it, it opens read-only.
    bool OpenContainer(const QString& path);
    /// What a quiet open takes from the container \a file at \a path: its
    /// current block, mended as an open mends it, into \a content; nothing
    /// is repaired. False when that block does not load.
    static bool LoadCurrentBlock(CFile& file, const QString& path, CVmDocContent& content);

    // The writer (CVmDocWriter.cpp).

    /// Saves the record into the container \a target: the chunk frames and
    /// video streams it does not hold yet, then a "Content" block with a
    /// new save-history item. Under the document's own name it appends to
    /// the open container; under another it writes a complete new file
    /// beside the target and renames it over the target once durable. Shows
    /// \a progress (else the installed progress window), which can cancel.
    /// A save that fails or is cancelled leaves every file and the document
    /// as they were. Non-zero on success.
    int OnSaveDocument4(const QString& target, CSaveProgress* progress = nullptr);
    /// The same save under the document's own name, with a save-history
    /// item of \a kind.
    bool AppendContentSave(int kind);
    /// Removes the new files that saves under another name left when the
    /// run ended before they finished (a start calls it); a save still
    /// writing one keeps it.
    static void RemoveUnfinishedSaves();

    // Older record files (compound files; CVmDocLegacy.cpp).

    /// Reads the older record at \a path into the document, which changes
    /// only when the whole record was read: then it is the document's record
    /// and file (not modified), its chunks reading their samples from the
    /// file's streams. False when the file is no compound file (nothing
    /// shown: the caller tries the container), and when it cannot be read
    /// (told to the user unless quiet; a failed repair has told already).
    bool LoadLegacyFile(const QString& path);
    /// The "Contents" archive of an older single-stream record. Storing
    /// does nothing (such files are never written); loading replaces the
    /// record by the archive's, or raises an archive exception and changes
    /// nothing. The samples stay in the file's "Data" stream, which only
    /// LoadLegacyFile attaches.
    void Serialize(CArchive& ar);

    /// The open container; null when none.
    CFile* GetContainerFile() const { return m_ContainerFile.get(); }
    /// The open container could only be opened for reading.
    bool IsContainerReadOnly() const { return m_bContainerReadOnly; }
    /// False for the container opened read-only and for a file that
    /// exists and cannot be written.
    bool CanWriteUnder(const QString& path) const;

    // Not stored.
    int m_nRecordCount = 0;        // open recording levels
    LONGLONG m_nRecStartFrame = 0; // the recorder's frame position at the record's start
    qsizetype m_nRecChunkIndex = 0; // m_Chunks index of the record's first chunk
    qsizetype m_nSyncIndex = 0;    // recorder sync marks already taken
    qsizetype m_nEventIndex = 0;   // recorder events seen by the last tick
    int m_nUndoIndex = -1;
    int m_nSavedUndoIndex = -1;    // -1: no save yet
    /// 0 for a record opened from an existing file until the user agreed
    /// to write to it.
    int m_bWriteConfirmed = 1;
    /// Set before opening: no message boxes, no repair of a damaged file.
    int m_bQuiet = 0;
    /// What a quiet document would have said in its message boxes.
    QStringList m_QuietMessages;
    /// Guards positioned reads of the open container and writes to it.
    std::recursive_mutex m_ContainerLock;
    /// The older record file the record was read from; its streams hold the
    /// samples of chunks not yet saved elsewhere.
    std::shared_ptr<CCompoundStorage> m_pLegacyStorage;
    /// The chunks of that file as they were read, each on its stream: what
    /// a chunk of a loaded image, whole or cut, reads its samples through.
    std::vector<CRefPtr<CChunk>> m_LegacyChunks;

protected:
    /// noBlock: the recovery scan found no well-framed block at all.
    enum class LoadStatus { loaded, badTag, damaged, newer, noBlock };
    /// Loads the block at \a start into \a content, the history and the
    /// chunk and segment paths mended for a container at \a path.
    /// A non-zero \a end must be where the block ends.
    static LoadStatus LoadBlock(CFile& file, ULONGLONG start, const QString& path,
                                CVmDocContent& content, ULONGLONG end = 0);
    /// Makes \a content the document's.
    void CommitContent(CVmDocContent& content);
    /// The records whose data the container \a path holds point at it:
    /// chunks without a file name, segments without one or named after a
    /// record file.
    static void PointAtContainer(CVmDocContent& content, const QString& path);
    /// The document's image, as a block holds it.
    QByteArray BuildImage();
    /// A message box, or a log line when quiet.
    int Message(const QString& text, UINT type);
    /// Loads the image of the block at \a start of \a file into \a content,
    /// nothing mended. \a sealed: a journal's image, checked against its
    /// seal.
    static LoadStatus LoadImageBlock(CFile& file, ULONGLONG start, const QString& name,
                                     CVmDocContent& content, ULONGLONG end = 0,
                                     bool sealed = false);

private:
    void RegisterCommands();
    // Undo and redo replace what the file-structure window shows: it is
    // closed before and opened again after.
    class StructureReload;
    class ViewSuspension;
    struct SaveRun;
    int SaveDocument(const QString& target, int kind, CSaveProgress* progress);
    /// Cuts the open container back to the end of its last complete block;
    /// returns its length then.
    ULONGLONG CutBackToLastBlock(CFile& file);
    /// Removes the file that a killed save to \a target left beside it.
    static void RemoveStalePartial(const QString& target);
    /// Notes \a partial among the new files of saves under way
    /// (\a underWay), or takes it off; the save makes the note durable
    /// before it writes the file.
    static void NoteUnfinishedSave(const QString& partial, bool underWay);
    /// Where a save to \a target writes a new file until it is complete.
    static QString PartialPath(const QString& target);
    void CopyRuns(SaveRun& run);
    void CommitSave(SaveRun& run);
    /// Writes a journal entry at the end of the open journal; false when
    /// it could not be written.
    bool AppendJournalEntry(int kind, const QString& name, ULONGLONG* blockOffset);
    bool OpenNewJournal();
    std::unique_ptr<JournalWriter> MakeJournalWriter(std::unique_ptr<CFile> file, ULONGLONG length);
    /// Loads the undo point \a index and makes it current.
    void LoadUndoPoint(int index);
    /// Extends the record being written when the run ended with what its
    /// chunk and sync files hold beyond the image; \a recording tells that
    /// the last entry was taken while it was open.
    void CompleteRecording(bool recording);
    enum class VideoCheck { kept, changed, dropped };
    /// The consistency check of one segment of a record ending at
    /// \a recordEnd; what the user is to hear goes to \a told.
    VideoCheck CheckVideoSegment(ClipCutter& cutter, CVideoSegment& segment,
                                 const COleDateTime& recordEnd, QStringList& told);
    /// Makes \a segment, whose stream's samples span \a length, describe a
    /// repaired copy of its stream, made in the first of RepairTargets
    /// where one can be written or taken up from an earlier open: of all
    /// its samples, or of the part the user kept. False when none, \a why
    /// then telling why.
    bool RepairVideoSegment(ClipCutter& cutter, CVideoSegment& segment, const StreamLength& length,
                            QString* why);
    /// Where a repaired copy of \a segment's stream may go, in order.
    QStringList RepairTargets(const CVideoSegment& segment) const;
    bool TakeUpRepairedCopy(ClipCutter& cutter, CVideoSegment& segment, const QString& target,
                            const StreamLength& source) const;
    bool CutRepairedCopy(ClipCutter& cutter, CVideoSegment& segment, const QString& target,
                         const StreamLength& length, QString* error);
    /// Video segments whose writer is still finishing its file get their
    /// frame times before the record is stored; with \a wait a writer that
    /// does not finish within kVideoWriterWaitMs (in all) is logged and its
    /// segment stored without them, without it only the tables already
    /// handed over are taken (the others join their segments when their
    /// writers are done). The wait is away from the window's thread, shown
    /// by \a progress, else by a save's window of its own.
    void TakeFinishingVideo(bool wait = true, CSaveProgress* progress = nullptr);
    static constexpr int kVideoWriterWaitMs = 5000;
    /// The events file for \a command from the user; empty when cancelled
    /// or when the record has no start to tie the file to.
    QString AskEventsFile(UINT command);

    /// The current time as log lines show it.
    static QString NowText();
    /// A line of the main log that starts with NowText().
    static void LogTimed(const char* format, ...) VM_PRINTF_FORMAT(1, 2);
    /// True when neither path is empty and both name the same file.
    static bool SamePath(const QString& a, const QString& b);
    /// What the log names a record by: its file, or while it has none the
    /// chunk file of its newest recording.
    QString RecordLogName() const;
    /// Takes up the recorder's new chunks, the recording chunk's length and
    /// end, and the sync marks and events that arrived.
    void TakeRecordedData(Recorder& recorder);

    static LoadStatus LoadLast(CFile& file, ULONGLONG end, const QString& path,
                               CVmDocContent& content);
    /// Loads the last block of the file that loads; \a end gets its end,
    /// \a newest whether no well-framed block follows it (what does are
    /// the bytes of a save that did not finish).
    static LoadStatus ScanBlocks(CFile& file, const QString& path, CVmDocContent& content,
                                 ULONGLONG* end, bool* newest = nullptr);
    /// The block whose back-offset ends the file; a failing read is damage.
    static LoadStatus LoadCurrent(CFile& file, const QString& path, CVmDocContent& content);
    void ReportLoadFailure(LoadStatus status, const QString& path);
    /// Commits \a content when it loaded, else tells the user why not.
    bool FinishLoad(LoadStatus status, CVmDocContent& content);
    /// Tells the user that the save before the last one was opened, the
    /// last not having finished (\a newest, the block that loaded ended at
    /// \a end), else the share of the file after \a end that was lost.
    void ReportRecoveredOpen(CFile& file, ULONGLONG end, bool newest);
    /// Makes \a content, read from an older record file, the document's.
    void CommitLegacyContent(CVmDocContent& content, std::shared_ptr<CCompoundStorage> storage);
    /// The chunks of \a content without a file of their own read their
    /// samples through the older file's stream they came from.
    void AttachLegacyStreams(CVmDocContent& content) const;

    std::unique_ptr<CFile> m_ContainerFile;
    bool m_bContainerReadOnly = false;
    // The video a save writes instead of the record's (the save dialog's
    // options); null: the record's own.
    std::unique_ptr<CVideoSegmentArray> m_pVideosToSave;
    bool m_bSaving = false; // a save runs (it lets messages through)
    bool m_bRebuilt = false; // from the journal a crash left, not saved since

    std::unique_ptr<JournalWriter> m_pJournal; // none until the first undo point
    // Held through each journal write and load; a nested one is refused
    // rather than interleaved.
    bool m_JournalLock = false;
    std::vector<UndoPoint> m_UndoList;
    // The recorder's events this record has seen, held so that their
    // addresses stay theirs: the recorder's list is not append-only (an
    // event can be taken back, one can be inserted before the last). With
    // each, the record's copy of it (null for those before the record).
    struct SeenEvent {
        CRefPtr<CVmEvent> recorded;
        CRefPtr<CVmEvent> copy;
    };
    std::unordered_map<const CVmEvent*, SeenEvent> m_SeenEvents;
};

// The views are suspended for the scope, then resumed and reloaded, however
// it ends.
class CVmDoc::ViewSuspension
{
public:
    explicit ViewSuspension(CVmDoc& doc);
    ~ViewSuspension();
    ViewSuspension(const ViewSuspension&) = delete;
    ViewSuspension& operator=(const ViewSuspension&) = delete;

private:
    CVmDoc& m_doc;
};

class CVmDoc::StructureReload
{
public:
    explicit StructureReload(CVmDoc& doc) : m_doc(doc), m_reopen(doc.IsFileStructureVisible())
    {
        if (doc.IsFileStructureOpen())
            CloseFileStructure();
    }
    ~StructureReload()
    {
        if (m_reopen)
            m_doc.ShowFileStructure();
    }
    StructureReload(const StructureReload&) = delete;
    StructureReload& operator=(const StructureReload&) = delete;

private:
    CVmDoc& m_doc;
    bool m_reopen;
};
