#pragma once
// The scan of "Reindex": walks a folder tree on a thread of its own and
// opens every record file in it quietly. What it finds goes to callbacks
// on that thread; their owner hands it over to the user-interface thread.
// Links to folders are not followed, so a loop of links ends; the stop
// flag is tested after every entry.

#include "shell/CFileListItem.h"

#include <QString>

#include <atomic>
#include <functional>
#include <thread>

class CVmDocContent;

class CReindexScan
{
public:
    /// Opens the record at a path quietly: its facts, or false when it is
    /// no readable record. Called on the scan's thread.
    using Opener = std::function<bool(const QString& path, CFileListItem* facts)>;

    struct Callbacks {
        std::function<void(const QString& folder)> folder;     // entered
        std::function<void(const CFileListItem& facts)> record; // a record with samples
        std::function<void(int count, bool stopped)> done;      // last call
    };

    CReindexScan() = default;
    ~CReindexScan() { Stop(); }
    CReindexScan(const CReindexScan&) = delete;
    CReindexScan& operator=(const CReindexScan&) = delete;

    /// The facts of an opened record \a doc: size of its file and of its
    /// video files, start, patient, duration in whole seconds per chunk.
    /// \a fileSize: the record file's, when known (below 0: looked up).
    static CFileListItem FactsOf(const CVmDocContent& doc, const QString& path, qint64 fileSize = -1);
    /// The opener of the workstation: the facts read straight from the
    /// record's current block where that tells all a quiet open would,
    /// else a quiet open. GUI-free.
    static bool OpenQuietly(const QString& path, CFileListItem* facts);
    /// A quiet document opened on the record, without messages or repair.
    static bool OpenDocumentQuietly(const QString& path, CFileListItem* facts);

    enum class Reading {
        record,    // \a facts hold what the open would give (unchanged for an empty record)
        noRecord,  // the open would fail
        undecided  // only the open can tell: an older record file, video to look for
    };
    /// The facts of the record at \a path without building a document:
    /// its current block, and whether its video files stand where it
    /// says.
    static Reading ReadFacts(const QString& path, CFileListItem* facts);
    /// True for the extensions of record files ("eeg", "tarvik_eeg"), in
    /// any case.
    static bool IsRecordFile(const QString& path);

    /// Starts a scan of \a folder; a scan still running is stopped first.
    void Start(const QString& folder, Opener opener, Callbacks callbacks);
    /// Asks the scan to stop and waits for its thread; nothing when none
    /// runs.
    void Stop();
    bool IsRunning() const { return m_bRun.load(); }

    /// The scan of \a folder on the calling thread: the number of records
    /// opened. Stops early when \a run becomes false.
    static int ScanFolder(const QString& folder, const Opener& opener, const Callbacks& callbacks,
                          const std::atomic<bool>& run);

private:
    std::thread m_thread;
    std::atomic<bool> m_bRun{false};
};
