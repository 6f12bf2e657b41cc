#include "shell/AppFolders.h"

#include "core/AppPaths.h"
#include "core/messages/UserPrompts.h"
#include "core/settings/Profile.h"
#include "core/strings/ResFormat.h"
#include "shell/ShellStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool makeFolder(const QString& path)
{
    return QFileInfo(path).isDir() || QDir().mkpath(path);
}

} // namespace

namespace AppFolders {

QString CreateAppDataFolder()
{
    AppPaths::ResetAppDataFolder();
    const QString folder = AppPaths::AppDataFolder();
    if (folder.isEmpty() || !makeFolder(folder)) {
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

} // namespace AppFolders
