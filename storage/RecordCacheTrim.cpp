/*
 * Brings a cache folder under a byte limit by deleting files in order of their last write time,
 * sparing those marked to stay. The free function at the end shows the order the class needs: the
 * files of open records and of journals go into the kept set first, and the deletion, which
 * consults that set, comes last. Paths are stored and looked up through the same normalising
 * function, so two spellings of one file compare equal.
 */
#include "storage/RecordCacheTrim.h"

#include "core/log/CLogFile.h"
#include "platform/CFile.h"
#include "storage/CSyncFile.h"
#include "storage/CVmDoc.h"
#include "storage/JournalRecovery.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

struct CacheFile {
    QString path;
    qint64 size = 0;
    qint64 written = 0; // ms since the epoch
};

} // namespace

CRecordCacheTrim::CRecordCacheTrim(const QString& folder) : m_folder(folder) {}

bool CRecordCacheTrim::IsCacheFile(const QString& name)
{
    // A repaired copy of a video is named after it: "<video>_recovery",
    // with "_<n>" for one cut out of a container.
    static const QRegularExpression kinds(
        QStringLiteral("\\.(chunk|sync|autosave_data|wmv|wmv_recovery(_\\d+)?)$"),
        QRegularExpression::CaseInsensitiveOption);
    // The pattern is tied to the end of the name: "a.chunk" and "a.wmv_recovery_2" match,
    // "a.chunk.bak" does not.
    return kinds.match(name).hasMatch();
}

QString CRecordCacheTrim::Key(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // Qt gives an empty canonical path for a file that does not exist; the cleaned absolute path
    // stands in for it.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

void CRecordCacheTrim::Keep(const QString& path)
{
    if (!path.isEmpty())
        m_keep.insert(Key(path));
}

void CRecordCacheTrim::KeepRecord(const CVmDocContent& record)
{
    for (qsizetype i = 0; i < record.m_Chunks.GetSize(); ++i) {
        const QString& file = record.m_Chunks[i]->m_strFileName;
        if (file.isEmpty())
            continue;
        Keep(file);
        // A record does not list its sync files, so their paths are derived from the chunk's.
        Keep(CSyncFile::PathForChunk(file));
    }
    for (qsizetype i = 0; i < record.m_Videos.GetSize(); ++i)
        Keep(record.m_Videos[i]->m_avi);
}

void CRecordCacheTrim::KeepJournalRecords()
{
    // One that holds no record rebuilds nothing and goes by its age.
    for (const QString& journal : FindAutoSaveJournals(m_folder)) {
        CVmDocContent record;
        if (!CVmDoc::ReadJournalRecord(journal, record))
            continue;
        Keep(journal);
        KeepRecord(record);
    }
}

bool CRecordCacheTrim::IsInUse(const QString& path)
{
    CFile probe;
    CFileException error;
    // A file that fails to open for another reason does not count as in use, and its deletion is
    // tried.
    return !probe.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)
           && error.m_cause == CFileException::sharingViolation;
}

bool CRecordCacheTrim::RemoveFile(const QString& path)
{
    return QFile::remove(path);
}

QStringList CRecordCacheTrim::Trim(qint64 limit)
{
    if (m_folder.isEmpty())
        return {};
    const QDir dir(m_folder);
    std::vector<CacheFile> files;
    qint64 total = 0;
    // A link is nothing the cache makes: neither counted nor followed.
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        if (!IsCacheFile(info.fileName()))
            continue;
        files.push_back({info.absoluteFilePath(), info.size(),
                         info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch()});
        total += info.size();
    }
    QStringList deleted;
    // The total includes kept files, so the folder may stay above the limit when they alone exceed
    // it.
    if (total <= limit)
        return deleted;
    // Oldest first; files written at the same time go by name.
    std::stable_sort(files.begin(), files.end(),
                     [](const CacheFile& a, const CacheFile& b) { return a.written < b.written; });
    for (const CacheFile& file : files) {
        // With a limit of 100 and files of 60, 50 and 40 bytes, the total of 150 falls to 90 after
        // the first, and the other two stay.
        if (total <= limit)
            break;
        if (m_keep.contains(Key(file.path)) || IsInUse(file.path))
            continue;
        if (RemoveFile(file.path)) {
            deleted << file.path;
            MainLog().Printf("Record cache: %s deleted\n", file.path.toUtf8().constData());
        } else {
            MainLog().Printf("Record cache: %s could not be deleted\n", file.path.toUtf8().constData());
        }
        total -= file.size;
    }
    return deleted;
}

QStringList TrimRecordCache(const QString& folder, qint64 limit,
                            const std::vector<const CVmDocContent*>& openRecords)
{
    CRecordCacheTrim trim(folder);
    for (const CVmDocContent* record : openRecords)
        trim.KeepRecord(*record);
    trim.KeepJournalRecords();
    return trim.Trim(limit);
}
