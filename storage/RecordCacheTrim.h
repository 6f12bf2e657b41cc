#pragma once
// Keeps the record cache folder below a size: at exit the oldest of its
// files go first, by last write time. Only the cache's own kinds of file
// count and can go (chunk, sync, journal and video files), so a cache
// folder set to a folder of the user's loses nothing else; and never a file
// that a record still needs: one another handle writes, one an open record
// names, or one a journal left for the next start names.

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

class CVmDocContent;

class CRecordCacheTrim
{
public:
    explicit CRecordCacheTrim(const QString& folder);
    virtual ~CRecordCacheTrim() = default;
    CRecordCacheTrim(const CRecordCacheTrim&) = delete;
    CRecordCacheTrim& operator=(const CRecordCacheTrim&) = delete;

    /// True for a name of a kind the cache holds: ".chunk", ".sync",
    /// ".autosave_data", ".wmv" (the temporary clip among them) and a
    /// repaired copy of a video, in any case.
    static bool IsCacheFile(const QString& name);

    /// \a path stays, whatever its age.
    void Keep(const QString& path);
    /// The files of an open record stay: its chunk files with their sync
    /// files, and its video files.
    void KeepRecord(const CVmDocContent& record);
    /// Every journal of the folder rebuilds its record at the next start:
    /// one that holds a record stays, with the files that record names.
    void KeepJournalRecords();

    /// Deletes the oldest deletable files while the cache's files hold
    /// more than \a limit bytes. A failed deletion counts as done, as the
    /// file can go no sooner. Returns the paths deleted.
    QStringList Trim(qint64 limit);

protected:
    /// Deletes one file; false when it stays.
    virtual bool RemoveFile(const QString& path);

private:
    /// How the kept set names a path.
    static QString Key(const QString& path);
    /// True while another handle writes \a path or shuts writers out.
    static bool IsInUse(const QString& path);

    QString m_folder;
    QSet<QString> m_keep;
};

/// The trim at exit: the cache folder \a folder is brought to \a limit
/// bytes, keeping the files of \a openRecords and of the journals left for
/// the next start.
QStringList TrimRecordCache(const QString& folder, qint64 limit,
                            const std::vector<const CVmDocContent*>& openRecords = {});
