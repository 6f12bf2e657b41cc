/*
 * Receives udev's events for hidraw nodes and reduces them to whether a node came or went. Create
 * sets up the context, the monitor and its filter in turn, and returns null if a step fails. The
 * owner waits on Descriptor, then calls ReadChanges to empty the queue.
 */
#include "platform/HotplugMonitor.h"

#include <QFileInfo>

#include <cstring>

#include <libudev.h>

struct UdevHotplugMonitor::Handles {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;

    // Lets Create return early at any step: whatever was made so far is released, the monitor
    // before its context.
    ~Handles()
    {
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
    }
};

std::unique_ptr<HotplugMonitor> UdevHotplugMonitor::Create(const QString& controlSocket)
{
    // Without the daemon a monitor would stay silent: the caller falls back
    // to watching the device folder.
    if (!QFileInfo::exists(controlSocket))
        return nullptr;
    auto handles = std::make_unique<Handles>();
    handles->context = udev_new();
    if (!handles->context)
        return nullptr;
    handles->monitor = udev_monitor_new_from_netlink(handles->context, "udev");
    // The filter is in place before receiving starts, so events of other subsystems do not queue
    // up.
    if (!handles->monitor || udev_monitor_filter_add_match_subsystem_devtype(handles->monitor, "hidraw", nullptr) < 0
        || udev_monitor_enable_receiving(handles->monitor) < 0 || udev_monitor_get_fd(handles->monitor) < 0)
        return nullptr;
    return std::unique_ptr<HotplugMonitor>(new UdevHotplugMonitor(std::move(handles)));
}

UdevHotplugMonitor::UdevHotplugMonitor(std::unique_ptr<Handles> handles) : m_handles(std::move(handles)) {}

// Defined here because deleting Handles needs its complete type.
UdevHotplugMonitor::~UdevHotplugMonitor() = default;

int UdevHotplugMonitor::Descriptor() const
{
    return udev_monitor_get_fd(m_handles->monitor);
}

bool UdevHotplugMonitor::ReadChanges()
{
    // The monitor's socket does not block: this ends when nothing waits.
    bool changed = false;
    // The loop goes on after a match, since leftover events would keep the descriptor readable.
    // Each device received is a reference to be released.
    while (udev_device* device = udev_monitor_receive_device(m_handles->monitor)) {
        const char* action = udev_device_get_action(device);
        if (action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0))
            changed = true;
        udev_device_unref(device);
    }
    return changed;
}

QString UdevHotplugMonitor::Describe() const
{
    return QStringLiteral("the udev monitor of the hidraw subsystem");
}
