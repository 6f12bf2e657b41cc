/*
 * Finds or makes the folders for data, record cache and autosave, and keeps a list of former cache
 * folders in the profile. The path from CreateAppDataFolder is meant for the functions that build
 * folders below it, and an empty one stops them from building any. RememberFormerRecordCacheFolder
 * adds to the stored list, which FindJournalsOfCacheFolders searches and prunes.
 */
#include "shell/AppFolders.h"

#include "core/AppPaths.h"
#include "core/log/CLogFile.h"
#include "core/messages/UserPrompts.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "core/strings/ResFormat.h"
#include "platform/CFile.h"
#include "platform/DurableQueue.h"
#include "shell/ShellStrings.h"
#include "storage/JournalRecovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kFormerCaches = QStringLiteral("FormerRecCachePaths");

// Each folder made is made durable in its parent: a power cut soon after
// a first start would else take the record cache, and all recorded in it,
// along with it.
bool makeFolder(const QString& path)
{
    return CFile::MakeFolders(path);
}

// Skipping empty parts drops the piece after the last line feed, so the list reads back as
// writeFormerCacheFolders stored it.
QStringList formerCacheFolders()
{
    return GetProfileString(QStringLiteral("Main"), kFormerCaches).split(u'\n', Qt::SkipEmptyParts);
}

void writeFormerCacheFolders(const QStringList& folders)
{
    QString text;
    for (const QString& folder : folders)
        text += folder + u'\n';
    WriteProfileString(QStringLiteral("Main"), kFormerCaches, text);
}

} // namespace

namespace AppFolders {

QString CreateAppDataFolder()
{
    AppPaths::ResetAppDataFolder();
    const QString folder = AppPaths::AppDataFolder();
    if (folder.isEmpty() || !makeFolder(folder)) {
        // An empty name leaves no path to show, so that case fails without a message.
        if (!folder.isEmpty())
            AfxMessageBox(FormatResString(IDS_NO_APP_DATA_FOLDER, folder));
        AppPaths::SetAppDataFolder(QString());
        return {};
    }
    AppPaths::SetAppDataFolder(folder);
    return folder;
}

QString ResolveRecordCacheFolder(const QString& appDataDir)
{
    // A stored path that is no folder now is passed over but not erased, so it counts again once
    // the folder is back.
    const QString stored = GetProfileString(QStringLiteral("Main"), QStringLiteral("RecCachePath"));
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return QDir::cleanPath(stored);
    if (appDataDir.isEmpty())
        return {};
    const QString folder = appDataDir + QStringLiteral("/RecCache");
    if (!makeFolder(folder)) {
        AfxMessageBox(FormatResString(IDS_NO_RECORD_CACHE_FOLDER, folder));
        return {};
    }
    return folder;
}

QString CreateAutoSaveFolder(const QString& appDataDir)
{
    if (appDataDir.isEmpty())
        return {};
    const QString path = appDataDir + QStringLiteral("/AutoSave");
    const QFileInfo info(path);
    // A folder already there is kept with what it holds; only something else under that name is
    // removed.
    if (info.exists() && !info.isDir() && !QFile::remove(path)) {
        AfxMessageBox(FormatResString(IDS_CANNOT_DELETE_FILE, path));
        return {};
    }
    if (!makeFolder(path)) {
        AfxMessageBox(FormatResString(IDS_NO_AUTOSAVE_FOLDER, path));
        return {};
    }
    return path;
}

void SyncProgramFolders(const QStringList& folders, DurableQueue& queue)
{
    QStringList all = folders;
    // The paths are gathered now and copied into the step, which does not depend on the caller's
    // list when it runs.
    all << AppPaths::AppDataFolder() << AppPaths::LogFolder()
        << QFileInfo(RegistryStore::Instance().FilePath()).absolutePath();
    queue.Post([all] {
        if (!CFile::FlushFolderEntries(all))
            MainLog().Printf("The entries of the program's folders could not all be made durable: %s\n",
                             qPrintable(all.join(QStringLiteral(", "))));
    });
}

void RememberFormerRecordCacheFolder(const QString& folder)
{
    if (folder.isEmpty())
        return;
    // Cleaned so that "/a/b/" and "/a//b" are remembered as the one folder "/a/b".
    const QString path = QDir::cleanPath(folder);
    QStringList folders = formerCacheFolders();
    if (!folders.contains(path))
        folders.append(path);
    writeFormerCacheFolders(folders);
}

QStringList FindJournalsOfCacheFolders(const QString& cacheFolder)
{
    const QString current = cacheFolder.isEmpty() ? QString() : QDir::cleanPath(cacheFolder);
    QStringList journals = current.isEmpty() ? QStringList() : FindAutoSaveJournals(current);
    const QStringList former = formerCacheFolders();
    QStringList kept;
    for (const QString& folder : former) {
        // The current folder was searched above, and a second search would list its journals
        // twice. Being current, it also drops out of the former list.
        if (QDir::cleanPath(folder) == current || kept.contains(folder))
            continue;
        // A drive not mounted yet, or a network folder away: what it holds
        // is looked for again at the next start.
        if (!QFileInfo(folder).isDir()) {
            kept.append(folder);
            continue;
        }
        const QStringList found = FindAutoSaveJournals(folder);
        if (found.isEmpty())
            continue;
        journals += found;
        kept.append(folder);
    }
    // Written only when something changed. Of A not mounted, B without journals and C with some, A
    // and C stay.
    if (kept != former)
        writeFormerCacheFolders(kept);
    // Sorting by file name without the folder merges the journals of several folders into one
    // order. For equal names the stable sort keeps those of the current folder first.
    std::stable_sort(journals.begin(), journals.end(), [](const QString& a, const QString& b) {
        return QFileInfo(a).fileName() < QFileInfo(b).fileName();
    });
    return journals;
}

} // namespace AppFolders
