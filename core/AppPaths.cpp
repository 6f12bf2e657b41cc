#include "core/AppPaths.h"

#include <QStandardPaths>

#include <mutex>

namespace {

std::mutex g_mutex;
QString g_userDataFolder;

} // namespace

namespace AppPaths {

QString UserDataFolder()
{
    std::lock_guard lock(g_mutex);
    if (g_userDataFolder.isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return g_userDataFolder;
}

void SetUserDataFolder(const QString& folder)
{
    std::lock_guard lock(g_mutex);
    g_userDataFolder = folder;
}

} // namespace AppPaths
