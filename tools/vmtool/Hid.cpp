// vmtool hid list [--sysfs ROOT] [--dev DIR]: the known USB devices that the
// workstation's discovery finds, one a line: name, node, ids and host
// controller. ROOT is laid out like /sys, DIR holds the nodes; without
// them, the machine's own, or the simulated ones VELMORA_SIMULATE names.

#include "tools/vmtool/Commands.h"

#include "platform/HidDeviceList.h"
#include "platform/UsbHostControllers.h"
#include "shell/UsbDevices.h"
#include "simulators/SimDeviceSet.h"

#include <cstdio>
#include <memory>

namespace {

const char* KnownName(const HidNode& node)
{
    for (const UsbDevices::KnownDevice& known : UsbDevices::kKnownDevices)
        if (known.id.vendor == node.m_nVendor && known.id.product == node.m_nProduct)
            return known.name;
    return nullptr;
}

int Usage()
{
    std::fprintf(stderr, "usage: vmtool hid list [--sysfs ROOT] [--dev DIR]\n");
    return 2;
}

} // namespace

int HidCommand(const QStringList& args)
{
    if (args.value(0) != QLatin1String("list"))
        return Usage();
    QString sysfs, dev;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& option = args[i];
        if (i + 1 >= args.size())
            return Usage();
        if (option == QLatin1String("--sysfs"))
            sysfs = args[++i];
        else if (option == QLatin1String("--dev"))
            dev = args[++i];
        else
            return Usage();
    }
    std::unique_ptr<SimDeviceSet> simulated;
    if (sysfs.isEmpty())
        simulated = SimDeviceSet::FromEnvironment();
    const UsbSystem usb = simulated ? simulated->System() : UsbSystem();
    if (sysfs.isEmpty())
        sysfs = usb.m_strSysfsRoot;
    if (dev.isEmpty())
        dev = usb.m_strDeviceFolder;

    QList<CUsbHostController> controllers;
    EnumUsbHostControllers(controllers, sysfs);
    int found = 0;
    for (const HidNode& node : SysfsHidDeviceList(sysfs, dev).Enumerate()) {
        const char* name = KnownName(node);
        if (!name)
            continue;
        ++found;
        const int index = FindHostControllerIndex(controllers, node.m_strInstance);
        const QString controller =
            index < 0 ? QStringLiteral("none") : QStringLiteral("%1 %2").arg(index).arg(controllers[index].m_strId);
        std::printf("%-18s %s  %04x:%04x  host controller %s\n", name, qPrintable(node.m_strPath), node.m_nVendor,
                    node.m_nProduct, qPrintable(controller));
    }
    if (found == 0)
        std::printf("No known USB device found\n");
    return 0;
}
