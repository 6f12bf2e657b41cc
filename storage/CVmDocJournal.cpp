// The undo journal: an image of the document before and after every
// undoable action, appended to a file in the record cache folder; undo and
// redo reload them, and the journal of a run that ended abnormally rebuilds
// its document at the next start.

#include "storage/CVmDoc.h"

#include "core/FileUtils.h"
#include "core/log/CLogFile.h"
#include "core/messages/CCmdUI.h"
#include "core/messages/UpdateHints.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/ResFormat.h"
#include "model/AppServices.h"
#include "platform/compound/CCompoundStorage.h"
#include "storage/CSyncFile.h"
#include "storage/ChunkFileHeader.h"
#include "storage/ChunkTime.h"
#include "storage/ContainerFormat.h"
#include "storage/JournalFormat.h"
#include "storage/JournalRecovery.h"
#include "storage/JournalWriter.h"
#include "storage/SideFileBytes.h"
#include "storage/StorageStrings.h"

#include <QDir>
#include <QFileInfo>

#include <climits>

namespace {

// Takes the journal lock for a scope; a nested taker is refused.
class JournalScope
{
public:
    explicit JournalScope(bool& lock) : m_lock(lock), m_taken(!lock) { m_lock = true; }
    ~JournalScope()
    {
        if (m_taken)
            m_lock = false;
    }
    JournalScope(const JournalScope&) = delete;
    JournalScope& operator=(const JournalScope&) = delete;
    bool Taken() const { return m_taken; }

private:
    bool& m_lock;
    bool m_taken;
};

bool SameEvent(const CVmEvent& a, const CVmEvent& b)
{
    return a.m_time.m_dt == b.m_time.m_dt && a.m_nStateGroup == b.m_nStateGroup
           && a.m_nStateValue == b.m_nStateValue && a.m_strLabel == b.m_strLabel
           && a.m_strComment == b.m_strComment;
}

// Chunks of an older record read their samples from streams of that file,
// which an image cannot hold: the chunks \a loaded takes over the streams of
// \a withStreams when they are the same chunks (same count, offsets and
// frame sizes, none with a file name of its own).
void KeepChunkStreams(CVmDocContent& loaded, const CChunkPtrArr& withStreams)
{
    const CChunkPtrArr& chunks = loaded.m_Chunks;
    if (chunks.GetSize() != withStreams.GetSize())
        return;
    for (qsizetype i = 0; i < chunks.GetSize(); ++i) {
        const CChunk* image = chunks[i];
        const CChunk* current = withStreams[i];
        if (!image->m_strFileName.isEmpty() || !current->m_strFileName.isEmpty()
            || !current->GetDataFile() || image->m_nFileOffset != current->m_nFileOffset
            || image->m_nBytesPerSample != current->m_nBytesPerSample)
            return;
    }
    for (qsizetype i = 0; i < chunks.GetSize(); ++i)
        withStreams[i]->Copy(*chunks[i]); // all but the stream
    loaded.m_Chunks.Copy(withStreams);
}

bool HasEvent(const CEventPtrArr& events, const CVmEvent& event)
{
    for (qsizetype i = 0; i < events.GetSize(); ++i) {
        if (SameEvent(*events[i], event))
            return true;
    }
    return false;
}

} // namespace

QString CVmDoc::GetJournalPath() const
{
    return m_pJournal ? m_pJournal->GetFilePath() : QString();
}

void CVmDoc::DetachJournal()
{
    const JournalScope lock(m_JournalLock);
    if (!lock.Taken() || !m_pJournal)
        return;
    LogTimed("Journal %s kept for the next start\n", GetJournalPath().toUtf8().constData());
    m_pJournal.reset();
    m_UndoList.clear();
    m_nUndoIndex = -1;
}

bool CVmDoc::ReadJournalRecord(const QString& path, CVmDocContent& content)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone))
        return false;
    std::vector<journal::Entry> entries;
    try {
        entries = journal::ReadEntries(file);
    } catch (const CFileException&) {
        return false;
    }
    // As recovery would: the newest entry that loads.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        CVmDocContent probe;
        if (LoadImageBlock(file, entry->block.start, path, probe, entry->block.end(), true)
            == LoadStatus::loaded)
            return LoadImageBlock(file, entry->block.start, path, content, entry->block.end(), true)
                   == LoadStatus::loaded;
    }
    return false;
}

bool CVmDoc::OpenNewJournal()
{
    const AppServices* app = GetAppServices();
    const QString folder = app ? app->GetRecCachePath() : QString();
    if (folder.isEmpty() || !CFile::MakeFolders(folder))
        return false;
    const QString path = MakeUniqueFileName(
        folder, AppGetTime().Format(QStringLiteral("%Y-%m-%d__%H-%M-%S")),
        QStringLiteral("autosave_data"));
    auto file = std::make_unique<CFile>();
    CFileException error;
    if (!file->Open(path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive,
                    &error)) {
        MainLog().Printf("No undo journal %s: %s\n", path.toUtf8().constData(),
                         error.GetErrorMessage().toUtf8().constData());
        return false;
    }
    try {
        const QByteArray header = journal::BuildHeader();
        file->Write(header.constData(), header.size());
    } catch (const CFileException& e) {
        MainLog().Printf("No undo journal %s: %s\n", path.toUtf8().constData(),
                         e.GetErrorMessage().toUtf8().constData());
        file->Abort();
        try {
            CFile::Remove(path);
        } catch (const CFileException&) {
        }
        return false;
    }
    m_pJournal = MakeJournalWriter(std::move(file), journal::kHeaderSize);
    m_pJournal->FlushFolderEntry();
    return true;
}

std::unique_ptr<JournalWriter> CVmDoc::MakeJournalWriter(std::unique_ptr<CFile> file, ULONGLONG length)
{
    const AppServices* app = GetAppServices();
    return std::make_unique<JournalWriter>(std::move(file), length, app ? app->GetDurableQueue() : nullptr);
}

bool CVmDoc::AppendJournalEntry(int kind, const QString& name, ULONGLONG* blockOffset)
{
    try {
        const ULONGLONG start = m_pJournal->GetLength();
        m_pJournal->Append(journal::BuildEntry(start, kind, GetPathName(), name, BuildImage(), blockOffset));
        return true;
    } catch (const std::exception& e) {
        LogTimed("Undo journal %s not written: %s\n", GetJournalPath().toUtf8().constData(), e.what());
    }
    return false;
}

void CVmDoc::AutoSave(int kind, const QString& name)
{
    const JournalScope lock(m_JournalLock);
    if (!lock.Taken())
        return;
    if (!m_pJournal && !OpenNewJournal())
        return;
    // The image is what an undo or a rebuild returns to. A writer that
    // still ends its file (a slow disk makes its close take long) is not
    // waited for: the next image has its table.
    TakeFinishingVideo(false);
    ULONGLONG offset = 0;
    if (!AppendJournalEntry(kind, name, &offset) || kind == journal::kRecoveryPoint)
        return;
    // A new action drops the redo branch.
    const size_t kept = size_t(m_nUndoIndex + 1);
    if (m_UndoList.size() > kept) {
        m_UndoList.resize(kept);
        // The saved image may have gone with it; no later point is it.
        if (m_nSavedUndoIndex >= m_nUndoIndex + 1)
            m_nSavedUndoIndex = -2;
    }
    m_UndoList.push_back({kind, offset, name});
    m_nUndoIndex = int(m_UndoList.size()) - 1;
}

void CVmDoc::LoadUndoPoint(int index)
{
    const JournalScope lock(m_JournalLock);
    if (!lock.Taken() || !m_pJournal)
        return;
    if (index < 0 || index >= int(m_UndoList.size()))
        return;
    auto content = std::make_unique<CVmDocContent>();
    const LoadStatus status = LoadImageBlock(m_pJournal->File(), m_UndoList[size_t(index)].offset,
                                             GetJournalPath(), *content, 0, true);
    if (status != LoadStatus::loaded) {
        // The document stays as it is.
        LogTimed("Undo point %d of %s does not load\n", index,
                 GetJournalPath().toUtf8().constData());
        return;
    }
    // The journal's images never change the container's history; the
    // version an image showed stays current when the history still holds
    // it (a Save As since starts a history of its own).
    content->m_SaveHistory.Copy(m_SaveHistory);
    if (content->m_nHistoryIndex < 0 || content->m_nHistoryIndex >= m_SaveHistory.GetSize())
        content->m_nHistoryIndex = m_nHistoryIndex;
    if (m_pLegacyStorage) {
        KeepChunkStreams(*content, m_Chunks);
        AttachLegacyStreams(*content);
    }
    CommitContent(*content);
    m_nUndoIndex = index;
    SetModifiedFlag(m_nUndoIndex != m_nSavedUndoIndex);
    // The caption shows the patient's names and age and the record's date,
    // which the image may have changed also when the modified flag did not.
    Q_EMIT titleChanged();
    UpdateAllViews(nullptr, HINT_RELOAD);
}

namespace {

// The nearest point of \a kind from \a from on in steps of \a step; -1.
int FindPoint(const std::vector<CVmDoc::UndoPoint>& points, int from, int step, int kind)
{
    for (int i = from; i >= 0 && i < int(points.size()); i += step) {
        if (points[size_t(i)].kind == kind)
            return i;
    }
    return -1;
}

} // namespace

void CVmDoc::OnEditUndo()
{
    if (IsRecording() || m_bSaving)
        return;
    const int index = FindPoint(m_UndoList, m_nUndoIndex - 1, -1, journal::kBeforeAction);
    if (index >= 0) {
        const StructureReload reload(*this);
        LoadUndoPoint(index);
    }
}

void CVmDoc::OnEditRedo()
{
    if (IsRecording() || m_bSaving)
        return;
    const int index = FindPoint(m_UndoList, m_nUndoIndex + 1, 1, journal::kAfterAction);
    if (index >= 0) {
        const StructureReload reload(*this);
        LoadUndoPoint(index);
    }
}

void CVmDoc::OnUpdateEditUndo(CCmdUI& ui) const
{
    const int index = IsRecording() ? -1
                                    : FindPoint(m_UndoList, m_nUndoIndex - 1, -1,
                                                journal::kBeforeAction);
    ui.Enable(index >= 0);
    if (index >= 0)
        ui.SetText(m_UndoList[size_t(index)].name);
}

void CVmDoc::OnUpdateEditRedo(CCmdUI& ui) const
{
    const int index = IsRecording() ? -1
                                    : FindPoint(m_UndoList, m_nUndoIndex + 1, 1,
                                                journal::kAfterAction);
    ui.Enable(index >= 0);
    if (index >= 0)
        ui.SetText(m_UndoList[size_t(index)].name);
}

int CVmDoc::RestoreFromAutoSave(const QString& path, QString* reason)
{
    const JournalScope lock(m_JournalLock);
    if (!lock.Taken() || m_pJournal)
        return 0;
    auto file = std::make_unique<CFile>();
    CFileException error;
    if (!file->Open(path, CFile::modeReadWrite | CFile::shareExclusive, &error)) {
        LogTimed("Journal %s does not open: %s\n", path.toUtf8().constData(),
                 error.GetErrorMessage().toUtf8().constData());
        if (reason)
            *reason = error.GetErrorMessage();
        return 0;
    }
    std::vector<journal::Entry> entries;
    ULONGLONG size = 0;
    try {
        size = file->GetLength();
        entries = journal::ReadEntries(*file);
    } catch (const CFileException& e) {
        LogTimed("Journal %s: %s\n", path.toUtf8().constData(),
                 e.GetErrorMessage().toUtf8().constData());
        if (reason)
            *reason = e.GetErrorMessage();
        return 0;
    }
    // The newest entry whose image loads; an older one only when a cut
    // left the newer ones unreadable.
    while (!entries.empty()) {
        CVmDocContent probe;
        if (LoadImageBlock(*file, entries.back().block.start, path, probe,
                           entries.back().block.end(), true)
            == LoadStatus::loaded)
            break;
        LogTimed("Journal %s: the image at %llu does not load\n", path.toUtf8().constData(),
                 static_cast<unsigned long long>(entries.back().block.start));
        entries.pop_back();
    }
    if (entries.empty()) {
        LogTimed("Journal %s holds no whole entry\n", path.toUtf8().constData());
        return 0;
    }
    const journal::Entry entry = entries.back();
    // A later entry was cut short: the journal as it was stays aside, and
    // the user hears that its last change is not restored.
    const QString copy = entry.end() < size ? CopyJournalAside(*file) : QString();

    // The container the record was saved in, when it was. An older record
    // file is never written: it is read as when it is opened, and its
    // streams serve the image's chunks.
    const bool older = !entry.path.isEmpty() && CCompoundStorage::IsCompoundFile(entry.path);
    if (older && !LoadLegacyFile(entry.path))
        return 0;
    std::unique_ptr<CFile> container;
    bool readOnly = false;
    if (!entry.path.isEmpty() && !older) {
        container = std::make_unique<CFile>();
        if (!container->Open(entry.path, CFile::modeReadWrite | CFile::shareDenyWrite)) {
            if (!container->Open(entry.path, CFile::modeRead | CFile::shareDenyNone)) {
                Message(FormatResString(IDS_NOT_FOUND, entry.path), MB_OK | MB_ICONERROR);
                return 0;
            }
            readOnly = true;
            Message(LoadStr(IDS_OPENED_READ_ONLY), MB_OK);
        }
    }
    // A save of it that did not finish left its bytes after the last
    // complete one: the changes since come back from the journal.
    bool unfinishedSave = false;
    if (container) {
        try {
            unfinishedSave = container::LastBlockEnd(*container) != container->GetLength();
        } catch (const CFileException&) {
        }
    }
    auto content = std::make_unique<CVmDocContent>();
    if (LoadImageBlock(*file, entry.block.start, path, *content, entry.block.end(), true)
        != LoadStatus::loaded) {
        LogTimed("Journal %s: the image at %llu does not load\n", path.toUtf8().constData(),
                 static_cast<unsigned long long>(entry.block.start));
        return 0;
    }
    if (older) {
        KeepChunkStreams(*content, m_Chunks);
        AttachLegacyStreams(*content);
    } else {
        if (!entry.path.isEmpty())
            PointAtContainer(*content, entry.path);
        std::lock_guard containerLock(m_ContainerLock);
        m_ContainerFile = std::move(container);
        m_bContainerReadOnly = readOnly;
    }
    if (!entry.path.isEmpty())
        SetPathName(entry.path);
    CommitContent(*content);
    m_pJournal = MakeJournalWriter(std::move(file), size);
    if (entry.end() < size)
        LogTimed("Journal %s: %llu bytes of a torn entry after the last whole one\n",
                 path.toUtf8().constData(), static_cast<unsigned long long>(size - entry.end()));
    // Later entries follow the last whole one.
    try {
        m_pJournal->TakeUp(entry.end());
    } catch (const CFileException& e) {
        LogTimed("Journal %s not taken up: %s\n", path.toUtf8().constData(),
                 e.GetErrorMessage().toUtf8().constData());
    }
    m_UndoList.clear();
    m_nUndoIndex = -1;
    CompleteRecording(entry.kind == journal::kRecoveryPoint);
    if (entry.end() < size) {
        // An image from before anything was recorded restores no record.
        Message(FormatResString(IsEmpty() ? IDS_JOURNAL_SET_ASIDE : IDS_JOURNAL_FELL_BACK, path, copy),
                MB_OK | MB_ICONWARNING);
    }
    CheckAndRepair();
    m_bRebuilt = true;
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, HINT_RELOAD);
    if (unfinishedSave)
        Message(FormatResString(IDS_LAST_SAVE_UNFINISHED_JOURNAL, entry.path), MB_OK | MB_ICONWARNING);
    return 1;
}

void CVmDoc::CompleteRecording(bool recording)
{
    if (m_Chunks.GetSize() == 0)
        return;
    CChunk* chunk = m_Chunks[m_Chunks.GetSize() - 1];
    const AppServices* app = GetAppServices();
    const QString cache = app ? app->GetRecCachePath() : QString();
    // The recorder's files: in the cache folder, or beside the journal of a
    // cache folder given up while they were written.
    const QString folder = QFileInfo(chunk->m_strFileName).absolutePath();
    const QString journal = GetJournalPath();
    const bool recorded = (!cache.isEmpty() && folder == QDir(cache).absolutePath())
                          || (!journal.isEmpty() && folder == QFileInfo(journal).absolutePath());
    if (chunk->m_strFileName.isEmpty() || !recorded)
        return;
    CFile data;
    if (!data.Open(chunk->m_strFileName, CFile::modeRead | CFile::shareDenyNone))
        return;
    LONGLONG frames = 0;
    try {
        // A file the recorder did not close was being written when the run
        // ended. Else only a last entry taken while recording tells that
        // the image missed its end (a record cut afterwards must stay cut).
        bool closed = false;
        const ULONGLONG size = ChunkFileHeader::TrustedSize(data, &closed);
        if (closed && !recording)
            return;
        if (chunk->m_nBytesPerSample <= 0 || chunk->m_nFileOffset < 0
            || LONGLONG(size) < chunk->m_nFileOffset)
            return;
        frames = (LONGLONG(size) - chunk->m_nFileOffset) / chunk->m_nBytesPerSample;
    } catch (const CFileException&) {
        return;
    }
    const COleDateTime end = chunk->m_timeEnd;
    if (frames < chunk->m_nLength && frames >= chunk->m_nLeftMargin) {
        // An image taken while recording claims frames that a power cut
        // took before they were durable: none is made up.
        LogTimed("%lld frames of %s were not on disk\n",
                 static_cast<long long>(chunk->m_nLength - frames),
                 chunk->m_strFileName.toUtf8().constData());
        chunk->m_nLength = int(frames);
        chunk->m_timeEnd = ChunkEndTime(*chunk);
    } else if (frames > chunk->m_nLength) {
        LogTimed("Recovered %lld frames of %s\n", static_cast<long long>(frames - chunk->m_nLength),
                 chunk->m_strFileName.toUtf8().constData());
        chunk->m_nLength = int(std::min<LONGLONG>(frames, INT_MAX));
        chunk->m_timeEnd = ChunkEndTime(*chunk);
    }

    std::vector<float> marks;
    CEventPtrArr events;
    CVideoSegmentArray videos; // the view announced them; the image has them
    ReadSyncFile(chunk->m_strFileName, marks, events, videos);
    // Marks and events arrive in time order; the image holds those taken
    // up before it was written.
    const float lastMark = chunk->m_syncValues.empty() ? 0.0f : chunk->m_syncValues.back();
    for (const float mark : marks) {
        if (mark > lastMark)
            chunk->m_syncValues.push_back(mark);
    }
    for (qsizetype i = 0; i < events.GetSize(); ++i) {
        CVmEvent* event = events[i];
        if (!(event->m_time < end) && !HasEvent(m_Events, *event))
            m_Events.InsertSorted(event);
    }
}
