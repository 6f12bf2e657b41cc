// The document's side of the container file: writing and loading blocks,
// opening a container and the recovery scan.

#include "storage/CVmDoc.h"

#include "core/log/CLogFile.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/ResFormat.h"
#include "core/text/TextFormat.h"
#include "model/AppServices.h"
#include "storage/JournalFormat.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"
#include "storage/ContainerFormat.h"
#include "storage/StorageStrings.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstring>

namespace {

// The resource text itself is the format and the path its one argument. Both byte arrays are
// temporaries, but they live until the whole expression is done, so the raw pointers stay valid
// during the call.
QString TextWithPath(UINT id, const QString& path)
{
    return FormatString(LoadStr(id).toUtf8().constData(), path.toUtf8().constData());
}

// A path whose extension names a record file.
bool IsRecordFileName(const QString& name)
{
    // Only the last dot counts. With a dot in a folder name alone, as in "a.b/rec", the part taken
    // is "b/rec", which matches neither extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    // The name is lowered and the constants are not, so both constants have to be lower case to
    // match.
    const QString extension = name.mid(dot + 1).toLower();
    return extension == QLatin1String(CVmDoc::kContainerExtension)
           || extension == QLatin1String(CVmDoc::kLegacyExtension);
}

} // namespace

// Fills in where the data of a freshly loaded content lie. A chunk that already names a file keeps
// that name. A video segment is redirected even when it names a record file, so one stored under
// an earlier path of the container follows the path given here.
void CVmDoc::PointAtContainer(CVmDocContent& content, const QString& path)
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

QByteArray CVmDoc::BuildImage()
{
    CMemFile memory;
    CArchive ar(&memory, CArchive::store, 4096);
    SerializeContent(ar);
    // Closing flushes the archive's 4096-byte buffer into the memory file. Detaching before that
    // would lose the tail of the image.
    ar.Close();
    return memory.Detach();
}

ULONGLONG CVmDoc::WriteContent(CFile& file)
{
    // The image is complete in memory before the block writer is called, so an exception while
    // serializing leaves the file as it was.
    return container::WriteContentBlock(file, BuildImage());
}

// Goes from cheap checks to costly ones: the block's tag and bounds, the image bytes, the seal if
// there is one, the schema word, and then the full read. Failures come back as a status, with
// file, archive and memory exceptions caught here. The content may be partly filled after a
// failure, so callers pass one they can throw away.
CVmDoc::LoadStatus CVmDoc::LoadImageBlock(CFile& file, ULONGLONG start, const QString& path,
                                          CVmDocContent& content, ULONGLONG end, bool sealed)
{
    container::ContentBlock block;
    QByteArray image;
    try {
        switch (container::CheckContentBlock(file, start, &block)) {
        case container::BlockCheck::badTag: return LoadStatus::badTag;
        case container::BlockCheck::bad: return LoadStatus::damaged;
        case container::BlockCheck::ok: break;
        }
        // An end of 0 means the caller does not know where the block stops. Otherwise the block
        // must stop exactly there: with an end of 5000, a block that ends at 4800 is refused.
        if (end != 0 && block.end() != end)
            return LoadStatus::damaged;
        image = container::ReadContentImage(file, block);
    } catch (const CFileException&) {
        return LoadStatus::damaged;
    } catch (const std::bad_alloc&) {
        return LoadStatus::damaged;
    }
    if (image.size() != block.imageSize || (sealed && !journal::Unseal(image)))
        return LoadStatus::damaged;
    WORD schema = 0;
    // The schema is the first word StoreImage writes. Peeking at it here lets a newer image be
    // told from a broken one; LoadImage would also refuse it, but by an exception that the handler
    // below turns into damaged. With kSchema at 24, a word of 25 returns newer.
    if (image.size() >= qsizetype(sizeof schema)) {
        std::memcpy(&schema, image.constData(), sizeof schema);
        if (schema > kSchema)
            return LoadStatus::newer;
    }
    try {
        CMemFile memory(image);
        CArchive ar(&memory, CArchive::load, 4096);
        // LoadImage passes this name on when it raises an archive exception.
        ar.m_strFileName = path;
        content.SerializeContent(ar);
    } catch (const CException& e) {
        MainLog().Printf("Content block at %llu of %s: %s\n", (unsigned long long)start, path.toUtf8().constData(),
                     e.GetErrorMessage().toUtf8().constData());
        return LoadStatus::damaged;
    } catch (const std::bad_alloc&) {
        return LoadStatus::damaged;
    }
    return LoadStatus::loaded;
}

CVmDoc::LoadStatus CVmDoc::LoadBlock(CFile& file, ULONGLONG start, const QString& path,
                                     CVmDocContent& content, ULONGLONG end)
{
    if (const LoadStatus status = LoadImageBlock(file, start, path, content, end);
        status != LoadStatus::loaded)
        return status;
    // Images older than schema 20 carry no save history. They get a single item made from the
    // file's modification time and the block's offset, so a loaded content has at least one save.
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

// Takes the end of the file as the end of the last block. Bytes left behind it by an unfinished
// save therefore make this fail, and OpenContainer then turns to ScanBlocks.
CVmDoc::LoadStatus CVmDoc::LoadCurrent(CFile& file, const QString& path, CVmDocContent& content)
{
    try {
        return LoadLast(file, file.GetLength(), path, content);
    } catch (const CFileException&) {
        return LoadStatus::damaged;
    }
}

bool CVmDoc::LoadCurrentBlock(CFile& file, const QString& path, CVmDocContent& content)
{
    return LoadCurrent(file, path, content) == LoadStatus::loaded;
}

// Tries the complete blocks from the last to the first and keeps the first one that loads. The
// outputs are set on success only. With three blocks of which the last is damaged, the second is
// taken, end becomes the end of that second block and newest is false.
CVmDoc::LoadStatus CVmDoc::ScanBlocks(CFile& file, const QString& path, CVmDocContent& content,
                                      ULONGLONG* end, bool* newest)
{
    std::vector<container::ContentBlock> blocks;
    try {
        blocks = container::FindContentBlocks(file);
    } catch (const CFileException&) {
        return LoadStatus::damaged;
    }
    if (blocks.empty())
        return LoadStatus::noBlock;
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        // Each try gets a fresh content, because a failed load can leave its target half filled.
        auto attempt = std::make_unique<CVmDocContent>();
        const LoadStatus status = LoadBlock(file, it->start, path, *attempt);
        // A newer schema stops the search. Going on would present an older save as if it were the
        // current one.
        if (status == LoadStatus::newer)
            return status;
        if (status == LoadStatus::loaded) {
            content.TakeContent(*attempt);
            *end = it->end();
            if (newest)
                *newest = it == blocks.rbegin();
            return status;
        }
    }
    return LoadStatus::damaged;
}

// Replaces what the document holds, so FinishLoad and OpenContainer come here only with a content
// that loaded completely.
void CVmDoc::CommitContent(CVmDocContent& content)
{
    TakeContent(content);
    // Chunk data are opened again by name when next needed; a chunk without
    // a name reads a stream of an older record file that it holds.
    for (qsizetype i = 0; i < m_Chunks.GetSize(); ++i) {
        if (!m_Chunks[i]->m_strFileName.isEmpty())
            m_Chunks[i]->CloseDataFile();
    }
}

// Speaks for two outcomes only. Damaged and noBlock pass silently, and OpenContainer adds its own
// text for them.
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
    // The block starts at the file's current position, and no end is given to check it against.
    return FinishLoad(LoadBlock(file, file.GetPosition(), GetPathName(), content), content);
}

bool CVmDoc::ReadLastContent(CFile& file)
{
    CVmDocContent content;
    // Here the current position is the end of the block, not its start.
    return FinishLoad(LoadLast(file, file.GetPosition(), GetPathName(), content), content);
}

bool CVmDoc::ScanForContent(CFile& file)
{
    CVmDocContent content;
    ULONGLONG end = 0;
    bool newest = false;
    if (!FinishLoad(ScanBlocks(file, GetPathName(), content, &end, &newest), content))
        return false;
    ReportRecoveredOpen(file, end, newest);
    return true;
}

void CVmDoc::ReportRecoveredOpen(CFile& file, ULONGLONG end, bool newest)
{
    // After the newest complete save come only the bytes of one that did
    // not finish: no save is lost, and the file is cut back at the next.
    if (newest) {
        Message(FormatResString(IDS_LAST_SAVE_UNFINISHED, file.GetFilePath()), MB_OK | MB_ICONWARNING);
        return;
    }
    // If the length can't be read, size stays equal to end and the share comes out as 0.
    ULONGLONG size = end;
    try {
        size = file.GetLength();
    } catch (const CFileException&) {
    }
    // The share of the file behind the recovered block, in whole percent, cut and not rounded. An
    // end of 750 in 1000 bytes gives 25, and 1 in 3 gives 66. An empty file would divide by zero,
    // hence the test.
    const int lost = size > 0 ? int(std::trunc(100.0 - double(end) * 100.0 / double(size))) : 0;
    Message(FormatString(LoadStr(IDS_OPEN_LOST_SHARE).toUtf8().constData(), lost), MB_OK);
}

// Loads into a separate content and changes the document only after that succeeded, so a failed
// open keeps the previous container, path and record.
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
        // Asks for write access first while keeping other writers out. If that is refused, a plain
        // read that lets others write is tried, and the container counts as read-only.
        if (!opened->Open(path, CFile::modeReadWrite | CFile::shareDenyWrite)) {
            if (!opened->Open(path, CFile::modeRead | CFile::shareDenyNone)) {
                Message(TextWithPath(IDS_FILE_NOT_FOUND, path), MB_OK);
                return false;
            }
            readOnly = true;
        }
        file = opened.get();
    }

    auto content = std::make_unique<CVmDocContent>();
    LoadStatus status = LoadStatus::damaged;
    bool recovered = false;
    bool noBlock = false;
    bool newest = false;
    ULONGLONG recoveredEnd = 0;
    {
        std::lock_guard lock(m_ContainerLock);
        status = LoadCurrent(*file, path, *content);
        // A quiet open repairs nothing.
        if (status != LoadStatus::loaded && status != LoadStatus::newer && !m_bQuiet) {
            // The scan has its own content since the failed load may have left the first one
            // partly filled. It takes over only if a block loads.
            auto scanned = std::make_unique<CVmDocContent>();
            const LoadStatus scan = ScanBlocks(*file, path, *scanned, &recoveredEnd, &newest);
            if (scan == LoadStatus::loaded) {
                content = std::move(scanned);
                recovered = true;
            }
            noBlock = scan == LoadStatus::noBlock;
            // Only loaded or newer replaces the first status. If the scan finds nothing usable, a
            // badTag from the first try survives and still gets its own message.
            if (scan != LoadStatus::damaged && !noBlock)
                status = scan;
        }
    }
    if (status != LoadStatus::loaded) {
        ReportLoadFailure(status, path);
        // For a newer container ReportLoadFailure has already given the full reason.
        if (status != LoadStatus::newer) {
            QString text = LoadStr(IDS_FAILED_TO_OPEN_DOC) + u' ' + path;
            if (noBlock)
                text += u'\n' + LoadStr(IDS_NO_COMPLETE_SAVE);
            Message(text, MB_OK);
        }
        return false;
    }

    std::lock_guard lock(m_ContainerLock);
    // Must be worked out before the move below, which leaves the pointer empty and would make this
    // false.
    const bool openedReadOnly = opened && readOnly;
    if (opened) {
        m_ContainerFile = std::move(opened);
        m_bContainerReadOnly = readOnly;
    }
    // The open or rebuild that reads the container names it in the list.
    SetPathName(path, false);
    m_bWriteConfirmed = 0;
    CommitContent(*content);
    if (recovered)
        ReportRecoveredOpen(*m_ContainerFile, recoveredEnd, newest);
    // Said of a record that opened: a file that is no record gets only
    // the reason why.
    if (openedReadOnly)
        Message(LoadStr(IDS_OPENED_READ_ONLY), MB_OK);
    return true;
}
