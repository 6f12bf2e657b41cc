#pragma once
// The EEG document: one per open record. It holds the record's content (its
// chunks, events, intervals, video segments, montages, patient summary,
// view settings and save history), records new chunks through the
// recorder, and reads and writes its container file.
//
// Builds without widgets: the record index opens documents on its scan
// thread with the quiet flag set. Everything else runs on the
// user-interface thread.

#include "storage/CDocument.h"
#include "storage/CVmDocContent.h"

#include "platform/CFile.h"

#include <memory>
#include <mutex>
#include <unordered_map>

class CCompoundStorage;
class Recorder;

class CVmDoc : public CDocument, public CVmDocContent
{
    Q_OBJECT
public:
    CVmDoc();
    ~CVmDoc() override;

    // Recording.

    /// Starts a record into this document, or nests one more level.
    /// Returns 0 when the recorder does not run or refuses the record.
    int StartRecord();
    /// Ends one level; the last one closes the record.
    void StopRecord();
    /// Takes up what the recorder wrote since the last call: the recording
    /// chunk's length and end, new sync marks and new events.
    void WriteSync();
    bool IsRecording() const { return m_nRecordCount > 0; }

    /// SetModifiedFlag, then hint 1 to every view.
    void SetModifiedAndUpdate();

    /// An entry of the undo journal: kind 1 before and kind 2 after an
    /// action (an undo step named \a name), kind 0 a recovery point only.
    /// No journal is kept yet; this is where it is written.
    virtual void AutoSave(int kind, const QString& name);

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
    /// Appends a block of the document with a new save-history item of
    /// \a kind to the open container; on failure the file is cut back and
    /// the document keeps its history. Chunk data must already be in a
    /// file the image names.
    bool AppendContentSave(int kind);
    /// Writes the record as a new container at \a path: every chunk's
    /// frames, then one block with a fresh history; video segments stay in
    /// their own files. The file is written beside the target and renamed
    /// over it once complete; on success it is the document's container.
    bool WriteNewContainer(const QString& path);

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
    /// Guards positioned reads of the open container and writes to it.
    std::recursive_mutex m_ContainerLock;
    /// The older record file the record was read from; its streams hold the
    /// samples of chunks not yet saved elsewhere.
    std::shared_ptr<CCompoundStorage> m_pLegacyStorage;

protected:
    enum class LoadStatus { loaded, badTag, damaged, newer };
    /// Loads the block at \a start into \a content, the history and the
    /// chunk and segment paths mended for a container at \a path.
    /// A non-zero \a end must be where the block ends.
    LoadStatus LoadBlock(CFile& file, ULONGLONG start, const QString& path,
                         CVmDocContent& content, ULONGLONG end = 0);
    /// Makes \a content the document's.
    void CommitContent(CVmDocContent& content);
    /// The document's image, as a block holds it.
    QByteArray BuildImage();
    /// A message box, or a log line when quiet.
    int Message(const QString& text, UINT type);

private:
    /// The current time as log lines show it.
    static QString NowText();
    /// Takes up the recorder's new chunks, the recording chunk's length and
    /// end, and the sync marks and events that arrived.
    void TakeRecordedData(Recorder& recorder);

    LoadStatus LoadLast(CFile& file, ULONGLONG end, const QString& path, CVmDocContent& content);
    /// Loads the last block of the file that loads; \a end gets its end.
    LoadStatus ScanBlocks(CFile& file, const QString& path, CVmDocContent& content,
                          ULONGLONG* end);
    void ReportLoadFailure(LoadStatus status, const QString& path);
    /// Commits \a content when it loaded, else tells the user why not.
    bool FinishLoad(LoadStatus status, CVmDocContent& content);
    /// Tells the user the share of the file after \a end.
    void ReportLostShare(CFile& file, ULONGLONG end);
    /// Makes \a content, read from an older record file, the document's.
    void CommitLegacyContent(CVmDocContent& content, std::shared_ptr<CCompoundStorage> storage);

    std::unique_ptr<CFile> m_ContainerFile;
    bool m_bContainerReadOnly = false;
    // The recorder's events this record has seen, held so that their
    // addresses stay theirs: the recorder's list is not append-only (an
    // event can be taken back, one can be inserted before the last).
    std::unordered_map<const CVmEvent*, CRefPtr<CVmEvent>> m_SeenEvents;
};
