/*
 * Works out the program's folders from three process-wide settings guarded by one mutex. The
 * public functions lock, directly or through AppDataFolder, and use the Locked helpers, which
 * expect the lock to be held; std::mutex is not recursive, so code under the lock must not call
 * the public functions. An explicit application folder wins over the one built from data folder
 * and title.
 */
#include "core/AppPaths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>
#include <optional>

namespace {

std::mutex g_mutex;
QString g_userDataFolder;
QString g_programTitle;
// Unset means the folder is derived; set but empty means there is none.
std::optional<QString> g_appDataFolder;

// Before the application object exists, the kernel still knows the binary.
QString executablePath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString userDataFolderLocked()
{
    if (g_userDataFolder.isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return g_userDataFolder;
}

QString programTitleLocked()
{
    // Worked out once and kept; completeBaseName drops only the last suffix, so "viewer.1.bin"
    // gives "viewer.1".
    if (g_programTitle.isEmpty())
        g_programTitle = QFileInfo(executablePath()).completeBaseName();
    return g_programTitle;
}

} // namespace

namespace AppPaths {

QString UserDataFolder()
{
    std::lock_guard lock(g_mutex);
    return userDataFolderLocked();
}

void SetUserDataFolder(const QString& folder)
{
    std::lock_guard lock(g_mutex);
    g_userDataFolder = folder;
}

QString ProgramTitle()
{
    std::lock_guard lock(g_mutex);
    return programTitleLocked();
}

void SetProgramTitle(const QString& title)
{
    std::lock_guard lock(g_mutex);
    g_programTitle = title;
}

QString AppDataFolder()
{
    std::lock_guard lock(g_mutex);
    if (g_appDataFolder)
        return *g_appDataFolder;
    const QString base = userDataFolderLocked();
    const QString title = programTitleLocked();
    // Without this an empty base would give a folder directly under the root.
    if (base.isEmpty() || title.isEmpty())
        return {};
    return base + u'/' + title;
}

void SetAppDataFolder(const QString& folder)
{
    std::lock_guard lock(g_mutex);
    g_appDataFolder = folder;
}

void ResetAppDataFolder()
{
    std::lock_guard lock(g_mutex);
    g_appDataFolder.reset();
}

QString LogFolder()
{
    const QString folder = AppDataFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Log");
}

} // namespace AppPaths
