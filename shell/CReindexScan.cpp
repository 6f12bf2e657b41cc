/*
 * Walks a folder tree, gathers facts from each record file it can read and passes them to
 * callbacks. Start runs ScanFolder on a thread, and ScanFolder calls the opener for each
 * candidate. OpenQuietly, which fits as that opener, first tries ReadFacts on the file's current
 * block and builds a whole document only when that stays undecided; both ways end in FactsOf. The
 * atomic m_bRun is shared between the scan and its owner: Stop clears it to end the scan early,
 * and the scan clears it when it finishes.
 */
#include "shell/CReindexScan.h"

#include "core/FileUtils.h"
#include "platform/CFile.h"
#include "platform/compound/CCompoundStorage.h"
#include "storage/CVmDoc.h"

#include <climits>
#include <cmath>
#include <cstring>

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A record file as the scan reads it: its last bytes, where the current
// block lies, come in one read; what lies before them is read when asked.
class CTailFile final : public CFile
{
public:
    static constexpr qint64 kTail = 16 * 1024;

    bool OpenTail(const QString& path)
    {
        if (!Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::modePeek))
            return false;
        try {
            m_size = CFile::GetLength();
            // A file of 40000 bytes gets a tail from 23616 on; one of 16384 bytes or less is held
            // whole.
            m_tailStart = m_size > ULONGLONG(kTail) ? m_size - ULONGLONG(kTail) : 0;
            m_tail.resize(qsizetype(m_size - m_tailStart));
            return CFile::ReadAt(m_tailStart, m_tail.data(), m_tail.size()) == m_tail.size();
        } catch (const CFileException&) {
            return false;
        }
    }
    // The size stays as it was at OpenTail, so it keeps matching the tail in memory even if
    // another program appends to the file.
    ULONGLONG GetLength() const override { return m_size; }
    qint64 ReadAt(ULONGLONG position, void* buffer, qint64 count) const override
    {
        // A read that starts before the tail or runs past the known end goes to the file itself,
        // even if part of it lies in the tail.
        if (position < m_tailStart || count < 0 || position + ULONGLONG(count) > m_size)
            return CFile::ReadAt(position, buffer, count);
        std::memcpy(buffer, m_tail.constData() + (position - m_tailStart), size_t(count));
        return count;
    }

private:
    ULONGLONG m_size = 0;
    ULONGLONG m_tailStart = 0;
    QByteArray m_tail;
};

} // namespace

bool CReindexScan::IsRecordFile(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot in a folder's name is no extension: "/a.eeg/notes" is refused.
    if (dot < 0 || dot < path.lastIndexOf(u'/'))
        return false;
    const QString extension = path.mid(dot + 1).toLower();
    return extension == QLatin1String(CVmDoc::kLegacyExtension) || extension == QLatin1String(CVmDoc::kContainerExtension);
}

CFileListItem CReindexScan::FactsOf(const CVmDocContent& doc, const QString& path, qint64 fileSize)
{
    CFileListItem item(path);
    item.m_dFileSize = fileSize >= 0 ? double(fileSize) : GetFileLength(path);
    for (qsizetype i = 0; i < doc.m_Videos.GetSize(); ++i) {
        // A video file named by several segments is counted once, so m_dVideoSize is the sum over
        // distinct files.
        const CVideoSegment* segment = doc.m_Videos[i];
        // Video kept inside the record is no file of its own.
        if (!segment || segment->m_avi.isEmpty() || segment->m_avi == path || item.m_VideoFiles.contains(segment->m_avi))
            continue;
        item.m_dVideoSize += GetFileLength(segment->m_avi);
        item.m_VideoFiles << segment->m_avi;
    }
    item.m_Date = doc.m_StartTime;
    const CFileSummary& s = doc.m_FileSummary;
    item.m_strName = s.m_strFamily + u' ' + s.m_strFirst + u' ' + s.m_strSecond;
    item.m_strID = s.m_strID;
    LONGLONG seconds = 0;
    for (qsizetype i = 0; i < doc.m_Chunks.GetSize(); ++i) {
        const CChunk* chunk = doc.m_Chunks[i];
        // Each chunk is cut to whole seconds before adding, so two chunks of 10.9 s give 20, not
        // 21. The rate test also keeps the division from a zero rate.
        if (chunk && chunk->GetSampleRate() > 0)
            seconds += LONGLONG(double(chunk->GetSampleCount()) / chunk->GetSampleRate());
    }
    item.m_nDuration = int(std::clamp<LONGLONG>(seconds, 0, INT_MAX));
    return item;
}

// Answers without a document only where the result is certain. A file that cannot be read here is
// undecided rather than noRecord, which leaves the verdict to the full open.
CReindexScan::Reading CReindexScan::ReadFacts(const QString& path, CFileListItem* facts)
{
    CTailFile file;
    if (!file.OpenTail(path))
        return Reading::undecided;
    if (CCompoundStorage::IsCompoundFile(file))
        return Reading::undecided;
    CVmDocContent content;
    if (!CVmDoc::LoadCurrentBlock(file, path, content))
        return Reading::noRecord;
    // The facts stay untouched, by which ScanFolder can count the record without reporting it.
    if (content.IsEmpty())
        return Reading::record;
    // The open keeps a segment of a file of its own as it stands when the
    // file is where the record says and the segment has its times; it
    // drops one without a start.
    for (qsizetype i = content.m_Videos.GetSize() - 1; i >= 0; --i) {
        // The loop runs backwards, so that RemoveAt shifts only segments already checked.
        const CVideoSegment* segment = content.m_Videos[i];
        if (segment->m_avi == path)
            continue;
        if (segment->m_begin.m_dt == 0.0) {
            content.m_Videos.RemoveAt(i);
            continue;
        }
        // An end equal to the start counts as no end at all.
        const bool ended = segment->m_end.m_dt != 0.0 && !(segment->m_end == segment->m_begin);
        if (!ended || !QFileInfo(segment->m_avi).isFile())
            return Reading::undecided;
    }
    *facts = FactsOf(content, path, qint64(file.GetLength()));
    return Reading::record;
}

bool CReindexScan::OpenQuietly(const QString& path, CFileListItem* facts)
{
    switch (ReadFacts(path, facts)) {
    case Reading::record: return true;
    case Reading::noRecord: return false;
    case Reading::undecided: break;
    }
    return OpenDocumentQuietly(path, facts);
}

bool CReindexScan::OpenDocumentQuietly(const QString& path, CFileListItem* facts)
{
    CVmDoc doc;
    doc.m_bQuiet = 1;
    if (!doc.OnOpenDocument(path))
        return false;
    if (doc.IsEmpty())
        return true;
    *facts = FactsOf(doc, path);
    // No size is passed to FactsOf here, so it looks the file's length up by path.
    return true;
}

int CReindexScan::ScanFolder(const QString& folder, const Opener& opener, const Callbacks& callbacks,
                             const std::atomic<bool>& run)
{
    if (callbacks.folder)
        callbacks.folder(folder);
    std::error_code ec;
    // With an error code instead of exceptions, a folder that cannot be read counts as 0 and the
    // scan goes on with the next entry of its parent.
    fs::directory_iterator it(fs::path(QFile::encodeName(folder).toStdString()), ec);
    int count = 0;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const QString path = QFile::decodeName(QByteArray::fromStdString(entry.path().native()));
        std::error_code kind;
        // is_directory follows links, so the link test must come first. A link to a regular file
        // passes the checks below and is opened like the file.
        if (entry.is_symlink(kind) && entry.is_directory(kind)) {
            // A link to a folder: never followed.
        } else if (entry.is_directory(kind)) {
            count += ScanFolder(path, opener, callbacks, run);
        } else if (entry.is_regular_file(kind) && IsRecordFile(path)) {
            // Only files: a pipe or device named like a record is passed
            // over, as reading one may wait for good.
            CFileListItem facts;
            if (opener(path, &facts)) {
                ++count;
                if (!facts.m_strPath.isEmpty() && callbacks.record)
                    callbacks.record(facts);
            }
        }
        // Tested after the entry, so a folder's first entry is handled even when the flag is
        // already false. After a stop in a subfolder, this test ends each enclosing folder's loop
        // in turn.
        if (!run.load())
            break;
    }
    return count;
}

void CReindexScan::Start(const QString& folder, Opener opener, Callbacks callbacks)
{
    // Also joins a scan that has finished by itself: assigning to a std::thread that is still
    // joinable would terminate the program.
    Stop();
    // Set before the thread starts, or the scan could find the flag false and end after one entry.
    m_bRun = true;
    m_thread = std::thread([this, folder, opener = std::move(opener), callbacks = std::move(callbacks)] {
        const int count = ScanFolder(folder, opener, callbacks, m_bRun);
        // Clears the flag and learns in one step whether Stop had cleared it first. IsRunning is
        // therefore already false when the done callback runs.
        const bool stopped = !m_bRun.exchange(false);
        if (callbacks.done)
            callbacks.done(count, stopped);
    });
}

void CReindexScan::Stop()
{
    // Waits until the entry in hand and the done callback are through. It must not be called from
    // a callback, as a thread cannot join itself.
    m_bRun = false;
    if (m_thread.joinable())
        m_thread.join();
}
