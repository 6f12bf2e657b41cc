#pragma once
// Where the workstation finds, opens and watches its USB devices: the
// machine's sysfs, device nodes and udev by default; a set of simulated
// devices gives its own.

#include "platform/HidOpener.h"
#include "platform/HotplugMonitor.h"

#include <QString>

#include <functional>
#include <memory>

struct UsbSystem {
    /// Laid out like "/sys".
    QString m_strSysfsRoot = QStringLiteral("/sys");
    /// Holds the device nodes; watched for changes when there is no monitor.
    QString m_strDeviceFolder = QStringLiteral("/dev");
    /// Outlives every device opened through it.
    HidOpener* m_pOpener = &DeviceNodeOpener::Instance();
    /// Null when there is none.
    std::function<std::unique_ptr<HotplugMonitor>()> m_createMonitor = [] { return UdevHotplugMonitor::Create(); };
};
