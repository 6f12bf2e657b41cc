#include "shell/AppFolders.h"

#include "core/AppPaths.h"
#include "core/messages/UserPrompts.h"
#include "core/settings/Profile.h"

#include <QDir>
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
            AfxMessageBox(QStringLiteral("Unable to create directory \"%1\" for application data files!").arg(folder));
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
        AfxMessageBox(QStringLiteral("Unable to create directory \"%1\" for record cache!").arg(folder));
        return {};
    }
    return folder;
}

} // namespace AppFolders
