// The document's side of the container file: writing and loading blocks,
// opening a container, the recovery scan, and the saves that append.

#include "storage/CVmDoc.h"

#include "core/log/CLogFile.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/ResFormat.h"
#include "core/text/TextFormat.h"
#include "model/AppServices.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"
#include "storage/ContainerFormat.h"
#include "storage/StorageStrings.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstring>

namespace {

// Chunk frames are copied in pieces of this size.
constexpr qint64 kCopyPiece = 64 * 1024;

QString TextWithPath(UINT id, const QString& path)
{
    return FormatString(LoadStr(id).toUtf8().constData(), path.toUtf8().constData());
}

// A path whose extension names a record file.
bool IsRecordFileName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString extension = name.mid(dot + 1).toLower();
    return extension == u"tarvik_eeg" || extension == u"eeg";
}

// The records whose data the container holds point at it: chunks without a
// file name, segments without one or named after a record file.
void PointAtContainer(CVmDocContent& content, const QString& path)
{
    for (qsizetype i = 0; i < content.m_Chunks.GetSize(); ++i) {
        CChunk* chunk = content.m_Chunks[i];
        if (chunk->m_strFileName.isEmpty())
            chunk->m_strFileName = path;
    }
    for (qsizetype i = 0; i < content.m_Videos.GetSize(); ++i) {
        CVideoSegment* segment = content.m_Videos[i];
        if (segment->m_avi.isEmpty() || IsRecordFileName(segment->m_avi))
            segment->m_avi = path;
    }
}

// Copies the chunk's frames to the position of \a target; returns the
// whole frames copied, fewer than its length when its source ends early.
int CopyChunkFrames(const CChunk& chunk, CFile& target)
{
    if (chunk.m_nBytesPerSample <= 0 || chunk.m_nLength <= 0)
        return chunk.m_nLength;
    // A chunk of an older record reads its samples from a stream of that
    // file and has no file name of its own.
    std::unique_ptr<CFile> opened;
    const CFile* attached = chunk.GetDataFile();
    if (!attached)
        opened = std::make_unique<CFile>(chunk.m_strFileName, CFile::modeRead | CFile::shareDenyNone);
    const CFile& source = attached ? *attached : *opened;
    const LONGLONG bytes = LONGLONG(chunk.m_nLength) * chunk.m_nBytesPerSample;
    const ULONGLONG start = target.GetPosition();
    QByteArray piece(qsizetype(std::min<LONGLONG>(bytes, kCopyPiece)), Qt::Uninitialized);
    LONGLONG done = 0;
    while (done < bytes) {
        const qint64 want = qint64(std::min<LONGLONG>(bytes - done, piece.size()));
        const qint64 got = source.ReadAt(ULONGLONG(chunk.m_nFileOffset + done), piece.data(), want);
        if (got <= 0)
            break;
        target.Write(piece.constData(), got);
        done += got;
    }
    const int frames = int(done / chunk.m_nBytesPerSample);
    if (done < bytes) {
        const QString name = chunk.m_strFileName.isEmpty() ? QStringLiteral("an older record")
                                                           : chunk.m_strFileName;
        MainLog().Printf("The data of %s end after %d of %d frames\n", name.toUtf8().constData(),
                         frames, chunk.m_nLength);
        // No partial frame stays behind.
        const ULONGLONG end = start + ULONGLONG(frames) * ULONGLONG(chunk.m_nBytesPerSample);
        target.SetLength(end);
        target.Seek(LONGLONG(end), CFile::begin);
    }
    return frames;
}

} // namespace

QByteArray CVmDoc::BuildImage()
{
    CMemFile memory;
    CArchive ar(&memory, CArchive::store, 4096);
    SerializeContent(ar);
    ar.Close();
    return memory.Detach();
}

ULONGLONG CVmDoc::WriteContent(CFile& file)
{
    return container::WriteContentBlock(file, BuildImage());
}

CVmDoc::LoadStatus CVmDoc::LoadBlock(CFile& file, ULONGLONG start, const QString& path,
                                     CVmDocContent& content, ULONGLONG end)
{
    container::ContentBlock block;
    QByteArray image;
    try {
        switch (container::CheckContentBlock(file, start, &block)) {
        case container::BlockCheck::badTag: return LoadStatus::badTag;
        case container::BlockCheck::bad: return LoadStatus::damaged;
        case container::BlockCheck::ok: break;
        }
        if (end != 0 && block.end() != end)
            return LoadStatus::damaged;
        image = container::ReadContentImage(file, block);
    } catch (const CFileException&) {
        return LoadStatus::damaged;
    } catch (const std::bad_alloc&) {
        return LoadStatus::damaged;
    }
    if (image.size() != block.imageSize)
        return LoadStatus::damaged;
    WORD schema = 0;
    if (image.size() >= qsizetype(sizeof schema)) {
        std::memcpy(&schema, image.constData(), sizeof schema);
        if (schema > kSchema)
            return LoadStatus::newer;
    }
    try {
        CMemFile memory(image);
        CArchive ar(&memory, CArchive::load, 4096);
        ar.m_strFileName = path;
        content.SerializeContent(ar);
    } catch (const CException& e) {
        MainLog().Printf("Content block at %llu of %s: %s\n", (unsigned long long)start, path.toUtf8().constData(),
                     e.GetErrorMessage().toUtf8().constData());
        return LoadStatus::damaged;
    } catch (const std::bad_alloc&) {
        return LoadStatus::damaged;
    }
    if (content.m_SaveHistory.IsEmpty()) {
        const COleDateTime saved = COleDateTime::FromQDateTime(QFileInfo(path).lastModified());
        content.m_SaveHistory.Add(new CVmDocSaveHistoryItem(
            saved, CVmDocSaveHistoryItem::kSavedByUser, -1, LONGLONG(start)));
    }
    PointAtContainer(content, path);
    return LoadStatus::loaded;
}

CVmDoc::LoadStatus CVmDoc::LoadLast(CFile& file, ULONGLONG end, const QString& path,
                                    CVmDocContent& content)
{
    ULONGLONG start = 0;
    try {
        if (!container::BlockStartBefore(file, end, &start))
            return LoadStatus::damaged;
    } catch (const CFileException&) {
        return LoadStatus::damaged;
    }
    // The trailer is the last block's own back-offset; one that leads to a
    // block ending elsewhere is a stray value inside a torn block.
    return LoadBlock(file, start, path, content, end);
}

CVmDoc::LoadStatus CVmDoc::ScanBlocks(CFile& file, const QString& path, CVmDocContent& content,
                                      ULONGLONG* end)
{
    std::vector<container::ContentBlock> blocks;
    try {
        blocks = container::FindContentBlocks(file);
    } catch (const CFileException&) {
        return LoadStatus::damaged;
    }
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        auto attempt = std::make_unique<CVmDocContent>();
        const LoadStatus status = LoadBlock(file, it->start, path, *attempt);
        if (status == LoadStatus::newer)
            return status;
        if (status == LoadStatus::loaded) {
            content.TakeContent(*attempt);
            *end = it->end();
            return status;
        }
    }
    return LoadStatus::damaged;
}

void CVmDoc::CommitContent(CVmDocContent& content)
{
    TakeContent(content);
    // Chunk data are opened again by name when next needed.
    for (qsizetype i = 0; i < m_Chunks.GetSize(); ++i)
        m_Chunks[i]->CloseDataFile();
}

void CVmDoc::ReportLoadFailure(LoadStatus status, const QString& path)
{
    if (status == LoadStatus::badTag)
        Message(LoadStr(IDS_UNEXPECTED_FORMAT), MB_OK);
    else if (status == LoadStatus::newer)
        Message(FormatResString(IDS_NEWER_CONTAINER, path), MB_OK | MB_ICONERROR);
}

bool CVmDoc::FinishLoad(LoadStatus status, CVmDocContent& content)
{
    if (status != LoadStatus::loaded) {
        ReportLoadFailure(status, GetPathName());
        return false;
    }
    CommitContent(content);
    return true;
}

bool CVmDoc::ReadContent(CFile& file)
{
    CVmDocContent content;
    return FinishLoad(LoadBlock(file, file.GetPosition(), GetPathName(), content), content);
}

bool CVmDoc::ReadLastContent(CFile& file)
{
    CVmDocContent content;
    return FinishLoad(LoadLast(file, file.GetPosition(), GetPathName(), content), content);
}

bool CVmDoc::ScanForContent(CFile& file)
{
    CVmDocContent content;
    ULONGLONG end = 0;
    if (!FinishLoad(ScanBlocks(file, GetPathName(), content, &end), content))
        return false;
    ReportLostShare(file, end);
    return true;
}

void CVmDoc::ReportLostShare(CFile& file, ULONGLONG end)
{
    ULONGLONG size = end;
    try {
        size = file.GetLength();
    } catch (const CFileException&) {
    }
    const int lost = size > 0 ? int(std::trunc(100.0 - double(end) * 100.0 / double(size))) : 0;
    Message(FormatString(LoadStr(IDS_OPEN_LOST_SHARE).toUtf8().constData(), lost), MB_OK);
}

bool CVmDoc::OpenContainer(const QString& path)
{
    // The document's own container is read through the handle it holds.
    std::unique_ptr<CFile> opened;
    CFile* file = m_ContainerFile && m_ContainerFile->GetFilePath() == path ? m_ContainerFile.get()
                                                                             : nullptr;
    bool readOnly = m_bContainerReadOnly;
    if (!file) {
        opened = std::make_unique<CFile>();
        readOnly = false;
        if (!opened->Open(path, CFile::modeReadWrite | CFile::shareDenyWrite)) {
            if (!opened->Open(path, CFile::modeRead | CFile::shareDenyNone)) {
                Message(TextWithPath(IDS_FILE_NOT_FOUND, path), MB_OK);
                return false;
            }
            readOnly = true;
            Message(LoadStr(IDS_OPENED_READ_ONLY), MB_OK);
        }
        file = opened.get();
    }

    auto content = std::make_unique<CVmDocContent>();
    LoadStatus status = LoadStatus::damaged;
    bool recovered = false;
    ULONGLONG recoveredEnd = 0;
    {
        std::lock_guard lock(m_ContainerLock);
        try {
            status = LoadLast(*file, file->GetLength(), path, *content);
        } catch (const CFileException&) {
            status = LoadStatus::damaged;
        }
        // A quiet open repairs nothing.
        if (status != LoadStatus::loaded && status != LoadStatus::newer && !m_bQuiet) {
            auto scanned = std::make_unique<CVmDocContent>();
            const LoadStatus scan = ScanBlocks(*file, path, *scanned, &recoveredEnd);
            if (scan == LoadStatus::loaded) {
                content = std::move(scanned);
                recovered = true;
            }
            if (scan != LoadStatus::damaged)
                status = scan;
        }
    }
    if (status != LoadStatus::loaded) {
        ReportLoadFailure(status, path);
        if (status != LoadStatus::newer)
            Message(LoadStr(IDS_FAILED_TO_OPEN_DOC) + u' ' + path, MB_OK);
        return false;
    }

    std::lock_guard lock(m_ContainerLock);
    if (opened) {
        m_ContainerFile = std::move(opened);
        m_bContainerReadOnly = readOnly;
    }
    SetPathName(path);
    m_bWriteConfirmed = 0;
    CommitContent(*content);
    if (recovered)
        ReportLostShare(*m_ContainerFile, recoveredEnd);
    return true;
}

bool CVmDoc::AppendContentSave(int kind)
{
    std::lock_guard lock(m_ContainerLock);
    CFile* file = m_ContainerFile.get();
    if (!file || m_bContainerReadOnly || IsRecording())
        return false;
    const int oldIndex = m_nHistoryIndex;
    const qsizetype oldCount = m_SaveHistory.GetSize();
    ULONGLONG end = 0;
    bool appending = false;
    try {
        end = file->GetLength();
        appending = true;
        m_nHistoryIndex = int(m_SaveHistory.Add(
            new CVmDocSaveHistoryItem(AppGetTime(), kind, oldIndex, LONGLONG(end))));
        file->Seek(LONGLONG(end), CFile::begin);
        WriteContent(*file);
        file->Flush();
    } catch (const std::exception& e) {
        MainLog().Printf("%s Can't save to %s: %s\n", NowText().toUtf8().constData(),
                         GetPathName().toUtf8().constData(), e.what());
        while (m_SaveHistory.GetSize() > oldCount)
            m_SaveHistory.RemoveAt(m_SaveHistory.GetSize() - 1);
        m_nHistoryIndex = oldIndex;
        try {
            if (appending)
                file->SetLength(end);
        } catch (const CFileException&) {
        }
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

bool CVmDoc::WriteNewContainer(const QString& path)
{
    if (IsRecording())
        return false;
    std::lock_guard lock(m_ContainerLock);
    const bool ownFile = m_ContainerFile && !m_bContainerReadOnly
                         && m_ContainerFile->GetFilePath() == path;
    if (!ownFile && QFileInfo::exists(path)) {
        // Another document may hold it.
        CFile probe;
        CFileException error;
        if (!probe.Open(path, CFile::modeReadWrite | CFile::shareDenyWrite, &error)) {
            MainLog().Printf("%s Can't resave to %s: %s\n", NowText().toUtf8().constData(),
                             path.toUtf8().constData(),
                             error.GetErrorMessage().toUtf8().constData());
            return false;
        }
    }
    const QString partial = path + QStringLiteral(".partial");
    auto file = std::make_unique<CFile>();
    CFileException error;
    if (!file->Open(partial, CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyWrite,
                    &error)) {
        MainLog().Printf("%s Can't resave to %s: %s\n", NowText().toUtf8().constData(),
                         path.toUtf8().constData(), error.GetErrorMessage().toUtf8().constData());
        return false;
    }

    struct Source {
        LONGLONG offset;
        int length;
        QString name;
    };
    std::vector<Source> sources;
    CSaveHistoryArray oldHistory;
    oldHistory.Copy(m_SaveHistory);
    const int oldIndex = m_nHistoryIndex;
    try {
        for (qsizetype i = 0; i < m_Chunks.GetSize(); ++i) {
            CChunk* chunk = m_Chunks[i];
            sources.push_back({chunk->m_nFileOffset, chunk->m_nLength, chunk->m_strFileName});
            const LONGLONG offset = LONGLONG(file->GetPosition());
            const int frames = CopyChunkFrames(*chunk, *file);
            chunk->m_nFileOffset = offset;
            chunk->m_nLength = frames;
            // In the image, an empty name means this container.
            chunk->m_strFileName.clear();
        }
        file->Flush();
        m_SaveHistory.RemoveAll();
        m_nHistoryIndex = int(m_SaveHistory.Add(new CVmDocSaveHistoryItem(
            AppGetTime(), CVmDocSaveHistoryItem::kSavedByUser, -1, LONGLONG(file->GetPosition()))));
        WriteContent(*file);
        file->Flush();
        file->Close();
        CFile::Rename(partial, path);
        // The new name survives a power cut too.
        CFile::FlushFolder(QFileInfo(path).absolutePath());
    } catch (const std::exception& e) {
        MainLog().Printf("%s Can't save to %s: %s\n", NowText().toUtf8().constData(),
                         path.toUtf8().constData(), e.what());
        for (size_t i = 0; i < sources.size(); ++i) {
            CChunk* chunk = m_Chunks[qsizetype(i)];
            chunk->m_nFileOffset = sources[i].offset;
            chunk->m_nLength = sources[i].length;
            chunk->m_strFileName = sources[i].name;
        }
        m_SaveHistory.Copy(oldHistory);
        m_nHistoryIndex = oldIndex;
        file->Abort();
        QFile::remove(partial);
        return false;
    }

    for (qsizetype i = 0; i < m_Chunks.GetSize(); ++i) {
        m_Chunks[i]->m_strFileName = path;
        m_Chunks[i]->CloseDataFile();
    }
    m_ContainerFile.reset();
    auto opened = std::make_unique<CFile>();
    if (opened->Open(path, CFile::modeReadWrite | CFile::shareDenyWrite))
        m_ContainerFile = std::move(opened);
    m_bContainerReadOnly = false;
    SetPathName(path);
    m_bWriteConfirmed = 1;
    SetModifiedFlag(false);
    return true;
}
