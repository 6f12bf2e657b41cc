/*
 * Finds the USB host controllers by resolving each root hub's sysfs link and grouping the hubs by
 * the folder they hang from. That parent path is both the grouping key and the prefix a device's
 * folder is later matched against, so lookups need canonical paths from the same sysfs root.
 */
#include "platform/UsbHostControllers.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace {

// The bus number of a root hub's name ("usb3"), -1 for any other name.
int RootHubBus(const QString& name)
{
    if (!name.startsWith(QLatin1String("usb")))
        return -1;
    bool ok = false;
    // "usb" with nothing after it, or with other text than a number, fails here and gives -1.
    const int bus = name.mid(3).toInt(&ok);
    return ok && bus > 0 ? bus : -1;
}

} // namespace

void EnumUsbHostControllers(QList<CUsbHostController>& list, const QString& sysfsRoot)
{
    list.clear();
    const QDir devices(sysfsRoot + QStringLiteral("/bus/usb/devices"));
    // Sorted by number: the folder listing would put "usb10" before "usb2".
    std::map<int, QString> hubs; // bus, canonical folder
    for (const QString& name : devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const int bus = RootHubBus(name);
        const QString folder = QFileInfo(devices.filePath(name)).canonicalFilePath();
        if (bus > 0 && !folder.isEmpty())
            hubs.emplace(bus, folder);
    }
    for (const auto& [bus, folder] : hubs) {
        // ".../0000:00:14.0/usb3" gives ".../0000:00:14.0"; two hubs of one controller meet in the
        // same path.
        const QString controller = QFileInfo(folder).path();
        const auto same = std::find_if(list.begin(), list.end(), [&](const CUsbHostController& c) {
            return c.m_strInstance == controller;
        });
        if (same != list.end()) {
            same->m_buses.append(bus);
            continue;
        }
        list.append({controller, QFileInfo(controller).fileName(), {bus}});
    }
}

int FindHostControllerIndex(const QList<CUsbHostController>& list, const QString& instance)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString& controller = list[i].m_strInstance;
        // The slash keeps a controller from matching a sibling whose name merely begins with its
        // own.
        if (!controller.isEmpty() && instance.startsWith(controller + u'/'))
            return int(i);
    }
    return -1;
}

int GetUsbFrameNumber(const CUsbHostController&)
{
    return -1;
}
