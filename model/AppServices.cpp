/*
 * Gives the services their defaults from the settings, the system clock and the disk, and keeps
 * the process-wide pointer through which the free functions reach them. AppGetTime,
 * AppGetVersionString and AppIsMasterMode each load that pointer once and have a fallback for
 * null, so they work before registration. Replacing the pointer waits for no caller, so the old
 * object must outlive calls still running on other threads.
 */
#include "model/AppServices.h"

#include "core/AppPaths.h"
#include "core/FileUtils.h"
#include "core/settings/Profile.h"
#include "core/strings/StringIds.h"
#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "platform/DurableQueue.h"

#include <atomic>

namespace {
std::atomic<AppServices*> g_services{nullptr};
} // namespace

AppServices::AppServices() : m_pDurableQueue(std::make_shared<DurableQueue>()) {}

AppServices::~AppServices() = default;

COleDateTime AppServices::GetTime() const
{
    return COleDateTime::GetCurrentTime();
}

QString AppServices::GetRecCachePath() const
{
    return GetProfileString(QStringLiteral("Main"), QStringLiteral("RecCachePath"),
                            AppPaths::AppDataFolder() + QStringLiteral("/RecCache"));
}

QString AppServices::GetEegDir() const
{
    return GetProfileString(QStringLiteral("Velmora"), QStringLiteral("EegDir"));
}

int AppServices::GetFileNameTemplate() const
{
    return GetProfileInt(QStringLiteral("Velmora"), QStringLiteral("FileNameTemplate"), 0);
}

bool AppServices::CheckFreeDiskSpace(const QString& folder) const
{
    // Megabytes to bytes, widened before the shift because 4000 MB is 4194304000 bytes, too large
    // for a 32-bit int. An unknown free space of 0 never exceeds the reserve and so counts as
    // full.
    const ULONGLONG reserved = ULONGLONG(GetReservedDiskSpace()) << 20;
    const QString where = folder.isEmpty() ? GetRecCachePath() : folder;
    // No folder (the data folder could not be made) has no room.
    return !where.isEmpty() && GetDiskFreeSpace(where) > reserved;
}

ULONGLONG AppServices::GetDiskFreeSpace(const QString& path) const
{
    return GetDiskFree(path);
}

QString ProgramVersionText()
{
    // The loaded string is the format itself, so each translation must take exactly these three
    // integers.
    return FormatString(LoadStr(IDS_VERSION).toUtf8().constData(), VM_VERSION_MAJOR,
                        VM_VERSION_MINOR, VM_VERSION_PATCH);
}

QString AppServices::GetVersionString() const
{
    return ProgramVersionText();
}

void GetAppTime(COleDateTime& out)
{
    out = AppGetTime();
}

AppServices* GetAppServices()
{
    return g_services.load(std::memory_order_acquire);
}

void SetAppServices(AppServices* services)
{
    // Pairs with the acquire load: a thread that sees the pointer also sees the object as set up
    // before registration.
    g_services.store(services, std::memory_order_release);
}

bool AppIsMasterMode()
{
    const AppServices* app = GetAppServices();
    return app && app->IsMasterMode();
}

COleDateTime AppGetTime()
{
    const AppServices* app = GetAppServices();
    return app ? app->GetTime() : COleDateTime::GetCurrentTime();
}

QString AppGetVersionString()
{
    const AppServices* app = GetAppServices();
    return app ? app->GetVersionString() : ProgramVersionText();
}
