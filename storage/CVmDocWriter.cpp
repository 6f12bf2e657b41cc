// The document writer: a record saved into a container, appended to the
// open one under the document's own name, or written as a complete new file
// under another. Nothing of the document or of any file changes unless the
// save succeeds: a new file is written beside the target and renamed over
// it once durable, an append is cut back to where it began.

#include "storage/CVmDoc.h"

#include "core/FileUtils.h"
#include "core/log/CLogFile.h"
#include "core/messages/UserPrompts.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "core/strings/ResFormat.h"
#include "core/text/TextFormat.h"
#include "model/AppServices.h"
#include "model/PendingFrameTimes.h"
#include "platform/compound/CCompoundStorage.h"
#include "storage/CFileRangeStream.h"
#include "storage/CFileRangeStreamInput.h"
#include "storage/ChunkTime.h"
#include "storage/ClipCutter.h"
#include "storage/ContainerFormat.h"
#include "storage/DiskStep.h"
#include "storage/JournalFormat.h"
#include "storage/SaveProgress.h"
#include "storage/StorageStrings.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScopedValueRollback>

#include <cerrno>
#include <chrono>
#include <optional>

namespace {

// Data are moved in pieces of this size, through one buffer.
constexpr qint64 kPiece = 64 * 1024;
// Pre-trigger frames a saved chunk keeps at most.
constexpr int kMaxLeftMargin = 100;
// A kind-0 journal entry after a save: recovery then reopens the file
// saved, with its history.
const char kSavedEntryName[] = "saved";
// Where the new files of saves under way are noted ("Main"), each path
// followed by a line feed.
const char kUnfinishedSaves[] = "UnfinishedSaves";

QString AbsolutePath(const QString& path)
{
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

// Whether the writer of \a stream finished it; read from its start, where
// the stream is left.
bool IsFinished(ClipCutter& cutter, CFileRangeStream& stream)
{
    CFileRangeStreamInput head(stream);
    const bool finished = cutter.IsFinished(head);
    stream.Seek(0, CFileRangeStream::begin);
    return finished;
}

// The user cancelled; not an error.
struct SaveCancelled {
};

// The progress shown, ended whichever way the save ends.
class ProgressScope
{
public:
    ProgressScope(CSaveProgress* given, const QString& title, double total)
    {
        if (!given) {
            m_owned = CreateSaveProgress();
            given = m_owned.get();
        }
        m_progress = given;
        if (m_progress)
            m_progress->Start(title, total);
    }
    ~ProgressScope()
    {
        if (m_progress)
            m_progress->Finish();
    }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    void Step(qint64 bytes)
    {
        if (m_progress && m_progress->Step(double(bytes)))
            throw SaveCancelled{};
    }
    // Runs \a step, which waits on the disk, away from the window's thread,
    // the window showing the wait; \a cancellable false once the save has
    // gone too far to be cancelled.
    void WaitForDisk(const std::function<void()>& step, bool cancellable)
    {
        if (m_progress)
            m_progress->WaitingForDisk(cancellable);
        RunDiskStep(step);
    }
    CSaveProgress* Get() const { return m_progress; }

private:
    std::unique_ptr<CSaveProgress> m_owned;
    CSaveProgress* m_progress = nullptr;
};

} // namespace

struct CVmDoc::SaveRun {
    QString target;
    int kind = CVmDocSaveHistoryItem::kSavedByUser;
    bool append = false;           // to the open container
    CFile* file = nullptr;         // written
    std::unique_ptr<CFile> newFile;
    QString partial;               // the new file until it is complete
    ULONGLONG end = 0;             // the container's size before the save
    CChunkPtrArr chunks;           // the lists the save makes
    CVideoSegmentArray videos;
    std::vector<bool> videoStored; // the segment's stream is in the target
    QByteArray buffer;
    ProgressScope* progress = nullptr;

    // True when the save must copy data that lie in \a path.
    bool Copies(const QString& path) const { return !append || !SamePath(path, target); }
    // Appends \a bytes to the target.
    void Append(const char* bytes, qint64 count)
    {
        file->Write(bytes, count);
        progress->Step(count);
    }
    // \a segment's stream lies in the target from \a offset to the end.
    void Stored(CVideoSegment* segment, ULONGLONG offset)
    {
        segment->m_stream_offset = offset;
        segment->m_stream_size = file->GetPosition() - offset;
        segment->m_avi.clear();
        videos.Add(segment);
        videoStored.push_back(true);
    }
};

int CVmDoc::OnSaveDocument4(const QString& target, CSaveProgress* progress)
{
    return SaveDocument(AbsolutePath(target), CVmDocSaveHistoryItem::kSavedByUser, progress);
}

bool CVmDoc::AppendContentSave(int kind)
{
    if (!m_ContainerFile)
        return false;
    return SaveDocument(AbsolutePath(GetPathName()), kind, nullptr) != 0;
}

void CVmDoc::TakeFinishingVideo(bool wait, CSaveProgress* progress)
{
    std::vector<std::shared_ptr<PendingFrameTimes>> writers;
    for (qsizetype i = 0; wait && i < m_Videos.GetSize(); ++i) {
        if (auto pending = m_Videos[i]->GetPendingFrameTimes(); pending && !pending->IsComplete())
            writers.push_back(std::move(pending));
    }
    if (!writers.empty()) {
        // A writer ends its file on the disk: waited for away from the
        // window's thread, with the save's window up (one of its own
        // before the save shows one).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kVideoWriterWaitMs);
        std::unique_ptr<CSaveProgress> own;
        if (!progress && (own = CreateSaveProgress()))
            own->Start(LoadStr(IDS_FILE_SAVING), 0);
        if (CSaveProgress* shown = progress ? progress : own.get())
            shown->WaitingForDisk(progress != nullptr);
        RunDiskStep([&writers, deadline] {
            for (const auto& writer : writers)
                writer->WaitUntil(deadline);
        });
        if (own)
            own->Finish();
    }
    const auto now = std::chrono::steady_clock::now();
    for (qsizetype i = 0; i < m_Videos.GetSize(); ++i) {
        CVideoSegment* segment = m_Videos[i];
        if (segment->HasPendingFrameTimes() && !segment->TakePendingFrameTimes(now) && wait)
            LogTimed("The writer of %s did not finish within %d ms: its segment is stored without its frame times\n",
                     segment->m_avi.toUtf8().constData(), kVideoWriterWaitMs);
    }
}

int CVmDoc::SaveDocument(const QString& target, int kind, CSaveProgress* progress)
{
    if (target.isEmpty() || IsRecording() || m_bSaving || m_JournalLock)
        return 0;
    AppServices* app = GetAppServices();
    const bool ownPath = SamePath(target, GetPathName());
    if (ownPath && m_ContainerFile && m_bContainerReadOnly) {
        Message(LoadStr(IDS_OPENED_READ_ONLY), MB_OK | MB_ICONERROR);
        return 0;
    }
    SaveRun run;
    run.target = target;
    run.kind = kind;
    run.append = ownPath && m_ContainerFile;

    // What the target does not hold yet.
    LONGLONG needed = 0;
    for (qsizetype i = 0; i < m_Chunks.GetSize(); ++i) {
        const CChunk* chunk = m_Chunks[i];
        if (!run.append && !ownPath && SamePath(chunk->m_strFileName, target)) {
            Message(FormatResString(IDS_SAVE_TARGET_IN_USE, target), MB_OK | MB_ICONERROR);
            return 0;
        }
        if (run.Copies(chunk->m_strFileName))
            needed += LONGLONG(std::max(chunk->m_nLength, 0)) * std::max(chunk->m_nBytesPerSample, 0);
    }
    const CVideoSegmentArray& videos = m_pVideosToSave ? *m_pVideosToSave : m_Videos;
    for (qsizetype i = 0; i < videos.GetSize(); ++i) {
        const CVideoSegment* segment = videos[i];
        if (!run.append && !ownPath && SamePath(segment->m_avi, target)) {
            Message(FormatResString(IDS_SAVE_TARGET_IN_USE, target), MB_OK | MB_ICONERROR);
            return 0;
        }
        if (run.Copies(segment->m_avi)) {
            const ULONGLONG size = segment->m_stream_size != 0
                                       ? segment->m_stream_size
                                       : ULONGLONG(QFileInfo(segment->m_avi).size());
            needed += LONGLONG(size);
        }
    }

    const LONGLONG reservedMb = app ? app->GetReservedDiskSpace() : 200;
    const ULONGLONG free =
        app ? app->GetDiskFreeSpace(QFileInfo(target).absolutePath()) : GetDiskFree(target);
    if (free < ULONGLONG(needed) + (ULONGLONG(reservedMb) << 20)) {
        Message(LoadStr(IDS_NO_SPACE_TO_SAVE) + target
                    + FormatString("\nrequired %dMB\navailable %dMB",
                                   int((needed >> 20) + reservedMb), int(free >> 20)),
                MB_OK | MB_ICONERROR);
        return 0;
    }
    if (!run.append) {
        CFileException error;
        if (CCompoundStorage::IsCompoundFile(target)) {
            Message(FormatResString(IDS_OLDER_FILE_NOT_WRITTEN, target), MB_OK | MB_ICONERROR);
            return 0;
        }
        if (QFileInfo::exists(target)) {
            // Another window, or the reader of an older record, may hold it.
            CFile probe;
            if (!probe.Open(target, CFile::modeReadWrite | CFile::shareDenyWrite, &error)) {
                Message(error.m_cause == CFileException::sharingViolation
                            ? FormatResString(IDS_SAVE_TARGET_IN_USE, target)
                            : FormatResString(IDS_CANT_SAVE_TO, target, error.GetErrorMessage()),
                        MB_OK | MB_ICONERROR);
                return 0;
            }
        }
    }

    // From here the save's window is up, modal, and the window's thread
    // serves its events while the save waits on the disk: nothing may
    // start another save or change the record meanwhile. A message waits
    // until the window went.
    const QScopedValueRollback saving(m_bSaving, true);
    std::optional<ProgressScope> shown(std::in_place, progress, LoadStr(IDS_FILE_SAVING), double(needed));
    run.progress = &*shown;
    const auto fail = [&shown, this](const QString& text) {
        shown.reset();
        Message(text, MB_OK | MB_ICONERROR);
        return 0;
    };
    // A camera stopped with the record ends its file a moment later.
    TakeFinishingVideo(true, shown->Get());

    std::lock_guard lock(m_ContainerLock);
    RemoveStalePartial(target);
    if (run.append) {
        run.file = m_ContainerFile.get();
        try {
            run.end = CutBackToLastBlock(*run.file);
        } catch (const CFileException& e) {
            return fail(FormatResString(IDS_CANT_SAVE_TO, target, e.GetErrorMessage()));
        }
    } else {
        run.partial = PartialPath(target);
        NoteUnfinishedSave(run.partial, true);
        // Before the file exists: a run killed while writing it leaves its
        // name to the next start.
        bool kept = true;
        shown->WaitForDisk([&kept] { kept = RegistryStore::Instance().Flush(); }, true);
        if (!kept)
            LogTimed("The settings file was not written: a killed save may leave %s\n",
                     run.partial.toUtf8().constData());
        CFileException error;
        run.newFile = std::make_unique<CFile>();
        if (!run.newFile->Open(run.partial,
                               CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyWrite,
                               &error)) {
            NoteUnfinishedSave(run.partial, false);
            LogTimed("Can't resave to %s\n", target.toUtf8().constData());
            return fail(FormatResString(IDS_CANT_SAVE_TO, target, error.GetErrorMessage()));
        }
        run.file = run.newFile.get();
    }

    // Renamed over the target or removed, whichever way the save ends.
    const auto noted = qScopeGuard([&run] {
        if (!run.partial.isEmpty())
            NoteUnfinishedSave(run.partial, false);
    });
    QString failure;
    try {
        CopyRuns(run);
        CommitSave(run);
        return 1;
    } catch (const SaveCancelled&) {
        LogTimed("Saving %s cancelled\n", target.toUtf8().constData());
    } catch (const std::exception& e) {
        LogTimed("Can't save to %s: %s\n", target.toUtf8().constData(), e.what());
        const auto* fileError = dynamic_cast<const CException*>(&e);
        failure = FormatResString(IDS_CANT_SAVE_TO, target,
                                  fileError ? fileError->GetErrorMessage() : QString::fromUtf8(e.what()));
    }
    // Everything as it was before, the window still up.
    if (run.append) {
        QString error;
        shown->WaitForDisk(
            [&run, &error] {
                try {
                    run.file->SetLength(run.end);
                    run.file->Flush();
                } catch (const CFileException& e) {
                    error = e.GetErrorMessage();
                }
            },
            false);
        // The file then ends in bytes no trailer covers; opening it finds
        // the previous block.
        if (!error.isEmpty())
            LogTimed("Can't cut %s back: %s\n", target.toUtf8().constData(), error.toUtf8().constData());
    } else {
        run.newFile->Abort();
        QFile::remove(run.partial);
    }
    if (!failure.isEmpty())
        return fail(failure);
    return 0;
}

ULONGLONG CVmDoc::CutBackToLastBlock(CFile& file)
{
    const ULONGLONG size = file.GetLength();
    // Blocks before the newest one of the history need no search.
    ULONGLONG known = 0;
    for (qsizetype i = 0; i < m_SaveHistory.GetSize(); ++i)
        known = std::max(known, ULONGLONG(std::max<LONGLONG>(m_SaveHistory[i]->m_nOffset, 0)));
    const ULONGLONG end = container::LastBlockEnd(file, known < size ? known : 0);
    if (end == 0 || end == size)
        return size;
    // No block refers to what an unfinished save appended: each killed save
    // would otherwise leave its data in the file for good.
    LogTimed("%s: %llu bytes after the last complete save are cut off\n",
             file.GetFilePath().toUtf8().constData(), (unsigned long long)(size - end));
    file.SetLength(end);
    return end;
}

void CVmDoc::RemoveStalePartial(const QString& target)
{
    const QString partial = PartialPath(target);
    if (!QFileInfo::exists(partial))
        return;
    // A save still writing it holds it; removed while held, no other save
    // can take it up in between.
    CFile held;
    if (!held.Open(partial, CFile::modeReadWrite | CFile::shareDenyWrite))
        return;
    if (QFile::remove(partial))
        LogTimed("Removed %s, left by a save that did not finish\n", partial.toUtf8().constData());
}

QString CVmDoc::PartialPath(const QString& target)
{
    return target + QStringLiteral(".partial");
}

void CVmDoc::NoteUnfinishedSave(const QString& partial, bool underWay)
{
    const QString section = QStringLiteral("Main");
    const QString entry = QLatin1String(kUnfinishedSaves);
    QStringList noted = GetProfileString(section, entry).split(u'\n', Qt::SkipEmptyParts);
    noted.removeAll(partial);
    if (underWay)
        noted << partial;
    WriteProfileString(section, entry, noted.isEmpty() ? QString() : noted.join(u'\n') + u'\n');
}

void CVmDoc::RemoveUnfinishedSaves()
{
    const QString section = QStringLiteral("Main");
    const QString entry = QLatin1String(kUnfinishedSaves);
    const QString suffix = PartialPath(QString());
    QStringList left;
    for (const QString& partial : GetProfileString(section, entry).split(u'\n', Qt::SkipEmptyParts)) {
        if (!partial.endsWith(suffix))
            continue;
        RemoveStalePartial(partial.chopped(suffix.size()));
        // Held by a save of another run that still writes it.
        if (QFileInfo::exists(partial))
            left << partial;
    }
    WriteProfileString(section, entry, left.isEmpty() ? QString() : left.join(u'\n') + u'\n');
}

void CVmDoc::CopyRuns(SaveRun& run)
{
    run.buffer.resize(kPiece);
    run.file->Seek(LONGLONG(run.file->GetLength()), CFile::begin);

    for (qsizetype i = 0; i < m_Chunks.GetSize(); ++i) {
        CChunk* chunk = m_Chunks[i];
        const CRefPtr<CChunk> copy(new CChunk);
        copy->Copy(*chunk);
        run.chunks.Add(copy.get());
        if (!run.Copies(copy->m_strFileName)) {
            // In the image, an empty name is the container itself: it
            // follows the file when the file is moved.
            copy->m_strFileName.clear();
            continue;
        }
        MainLog().Printf("Saving chunk %d\n", int(i));
        const LONGLONG frameBytes = copy->m_nBytesPerSample;
        if (copy->m_nLeftMargin > kMaxLeftMargin) {
            const int excess = std::min(copy->m_nLeftMargin - kMaxLeftMargin, copy->m_nLength);
            copy->m_nFileOffset += excess * frameBytes;
            copy->m_nLength -= excess;
            copy->m_nLeftMargin = kMaxLeftMargin;
        }
        const ULONGLONG start = run.file->GetPosition();
        const LONGLONG bytes = LONGLONG(std::max(copy->m_nLength, 0)) * frameBytes;
        LONGLONG done = 0;
        if (bytes > 0) {
            // A chunk of an older record reads its samples from a stream
            // of that file and has no file name of its own.
            std::unique_ptr<CFile> opened;
            const CFile* source = chunk->GetDataFile();
            if (!source) {
                opened = std::make_unique<CFile>(chunk->m_strFileName,
                                                 CFile::modeRead | CFile::shareDenyNone);
                source = opened.get();
            }
            while (done < bytes) {
                const qint64 want = qint64(std::min<LONGLONG>(bytes - done, kPiece));
                const qint64 got =
                    source->ReadAt(ULONGLONG(copy->m_nFileOffset + done), run.buffer.data(), want);
                if (got <= 0)
                    break;
                run.Append(run.buffer.constData(), got);
                done += got;
            }
        }
        copy->m_nFileOffset = LONGLONG(start);
        if (done < bytes) {
            // Only whole frames of a source that ends early.
            const int frames = int(done / frameBytes);
            const QString name = chunk->m_strFileName.isEmpty() ? QStringLiteral("an older record")
                                                                : chunk->m_strFileName;
            MainLog().Printf("The data of %s end after %d of %d frames\n",
                             name.toUtf8().constData(), frames, copy->m_nLength);
            const ULONGLONG whole = start + ULONGLONG(frames) * ULONGLONG(frameBytes);
            run.file->SetLength(whole);
            run.file->Seek(LONGLONG(whole), CFile::begin);
            copy->m_nLength = frames;
            copy->m_nLeftMargin = std::min(copy->m_nLeftMargin, frames);
            copy->m_timeEnd = ChunkEndTime(*copy);
        }
        copy->m_strFileName.clear();
    }

    const AppServices* app = GetAppServices();
    ClipCutter* cutter = app ? app->GetClipCutter() : nullptr;
    // The save dialog's options leave video out of what is written, not
    // out of the record before the save succeeded.
    const CVideoSegmentArray& videos = m_pVideosToSave ? *m_pVideosToSave : m_Videos;
    for (qsizetype i = 0; i < videos.GetSize(); ++i) {
        const CRefPtr<CVideoSegment> copy(new CVideoSegment);
        copy->Copy(*videos[i]);
        if (!run.Copies(copy->m_avi)) {
            copy->m_avi.clear();
            run.videos.Add(copy.get());
            run.videoStored.push_back(true);
            continue;
        }
        MainLog().Printf("Saving video % d\n", int(i));
        CFileRangeStream stream;
        if (stream.Open(copy->m_avi, copy->m_stream_offset, copy->m_stream_size) != 0) {
            // The segment keeps pointing at its file, which may come back.
            const QString text = FormatResString(IDS_CANT_OPEN_VIDEO, NowText(), copy->m_avi);
            LogTimed("Can't open VideoSegment %s for resaving\n", copy->m_avi.toUtf8().constData());
            Message(text, MB_OK | MB_ICONWARNING);
            run.videos.Add(copy.get());
            run.videoStored.push_back(false);
            continue;
        }
        const ULONGLONG offset = run.file->GetPosition();
        // A part the user kept, and a stream whose writer never finished
        // it, go into the target as a finished stream of their own.
        if (cutter && (copy->IsTrimmed() || !IsFinished(*cutter, stream))) {
            MainLog().Printf("\nRepacking video % d\n", int(i));
            // The cut works on a copy: a failed one updates it only partly.
            const CRefPtr<CVideoSegment> cut(new CVideoSegment);
            cut->Copy(*copy);
            if (cutter->ClipCutInto(stream, *run.file, *cut)) {
                run.progress->Step(qint64(stream.GetSize()));
                copy->Copy(*cut);
                run.Stored(copy.get(), offset);
                continue;
            }
            // Stored whole, with its trim: nothing is lost.
            MainLog().Printf("Repacking video %d failed: %s; its stream is copied whole\n", int(i),
                             cutter->GetErrorText().toUtf8().constData());
            run.file->SetLength(offset);
            run.file->Seek(LONGLONG(offset), CFile::begin);
            stream.Seek(0, CFileRangeStream::begin);
        } else {
            MainLog().Printf("\nDirect videostream copy % d\n", int(i));
        }
        for (;;) {
            const qint64 got = stream.Read(run.buffer.data(), kPiece);
            if (got < 0)
                throw CFileException(CFileException::OsErrorToCause(stream.GetLastError()),
                                     stream.GetLastError(), stream.GetPath());
            if (got == 0)
                break;
            run.Append(run.buffer.constData(), got);
        }
        run.Stored(copy.get(), offset);
    }
}

void CVmDoc::CommitSave(SaveRun& run)
{
    // The runs are durable before a block points at them.
    run.progress->WaitForDisk([&run] { run.file->Flush(); }, true);
    // The last moment a cancel is taken: from here the save goes through
    // unless the disk fails.
    run.progress->Step(0);

    CSaveHistoryArray history;
    int parent = -1;
    if (run.append) {
        history.Copy(m_SaveHistory);
        parent = m_nHistoryIndex;
    }
    const ULONGLONG blockStart = run.file->GetPosition();
    const int index = int(history.Add(new CVmDocSaveHistoryItem(AppGetTime(), run.kind, parent,
                                                                LONGLONG(blockStart))));

    // The image of the document as the save makes it.
    QByteArray image;
    {
        CChunkPtrArr chunks;
        chunks.Copy(m_Chunks);
        CVideoSegmentArray videos;
        videos.Copy(m_Videos);
        CSaveHistoryArray oldHistory;
        oldHistory.Copy(m_SaveHistory);
        const int oldIndex = m_nHistoryIndex;
        const auto restore = qScopeGuard([&] {
            m_Chunks.Copy(chunks);
            m_Videos.Copy(videos);
            m_SaveHistory.Copy(oldHistory);
            m_nHistoryIndex = oldIndex;
        });
        m_Chunks.Copy(run.chunks);
        m_Videos.Copy(run.videos);
        m_SaveHistory.Copy(history);
        m_nHistoryIndex = index;
        image = BuildImage();
    }
    run.progress->WaitForDisk([&run, &image] { container::WriteContentBlock(*run.file, image, true); }, false);

    std::unique_ptr<CFile> container;
    bool readOnly = false;
    if (!run.append) {
        bool named = true;
        run.progress->WaitForDisk(
            [&run, &named] {
                run.newFile->Close();
                CFile::Rename(run.partial, run.target);
                // The new name survives a power cut too.
                named = CFile::FlushFolder(QFileInfo(run.target).absolutePath());
            },
            false);
        if (!named)
            LogTimed("The folder of %s was not flushed: a power cut may bring back the file it replaced\n",
                     run.target.toUtf8().constData());
        // From here the save has happened.
        container = std::make_unique<CFile>();
        if (!container->Open(run.target, CFile::modeReadWrite | CFile::shareDenyWrite)) {
            readOnly = container->Open(run.target, CFile::modeRead | CFile::shareDenyNone);
            if (!readOnly)
                container.reset();
        }
    }

    for (qsizetype i = 0; i < run.chunks.GetSize(); ++i) {
        run.chunks[i]->m_strFileName = run.target;
        run.chunks[i]->CloseDataFile();
    }
    for (qsizetype i = 0; i < run.videos.GetSize(); ++i) {
        if (run.videoStored[size_t(i)])
            run.videos[i]->m_avi = run.target;
        run.videos[i]->m_index = int(i);
    }
    m_Chunks.Copy(run.chunks);
    m_Videos.Copy(run.videos);
    m_SaveHistory.Copy(history);
    m_nHistoryIndex = index;
    if (!run.append) {
        m_ContainerFile = std::move(container);
        m_bContainerReadOnly = readOnly;
    }
    // Also a save into the open file: it heads the recent-file list again.
    SetPathName(run.target);
    // The chunks read their samples from the target now.
    m_pLegacyStorage.reset();
    m_LegacyChunks.clear();
    m_bWriteConfirmed = 1;
    SetModifiedFlag(false);
    m_nSavedUndoIndex = m_nUndoIndex;
    if (m_pJournal)
        AutoSave(journal::kRecoveryPoint, QString::fromLatin1(kSavedEntryName));
    // The file index describes the file as it now stands.
    if (AppServices* app = GetAppServices(); app && !m_bQuiet && !IsEmpty())
        app->UpdateFileListItem(this);
}
