// vmtool hid list on a simulated machine: the known USB devices with their
// nodes and host controllers, never a Bluetooth node or an unknown device.

#include "simulators/SimDeviceSet.h"
#include "simulators/SimPatientButton.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

// Gives the tool's standard output. When the tool does not end or cannot be started, the text is
// one that no expectation matches and exitCode keeps the caller's value, which is why the first
// caller presets -1.
QString RunVmtool(const QStringList& args, int* exitCode = nullptr)
{
    QProcess tool;
    tool.start(QStringLiteral(VMTOOL_PATH), args);
    if (!tool.waitForFinished(60000))
        return QStringLiteral("(no end)");
    if (exitCode)
        *exitCode = tool.exitCode();
    return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace

TEST(VmtoolHid, ListsTheKnownUsbDevicesOfAFakeSysfs)
{
    SimDeviceSet set;
    // A second controller beside number 0, where devices plugged without a controller go; the two
    // expected lines differ in controller number and PCI address.
    const int other = set.AddController();
    const QString amplifier =
        set.Plug(std::make_shared<SimHidDevice>(0x049A, 0x0005, QStringLiteral("Amplifier")), other);
    // This node has the same vendor and product as the button plugged next, so a listing that went
    // by the ids alone would show three lines.
    set.AddBluetoothNode(SimPatientButton::kVendor, SimPatientButton::kProduct);
    const QString button = set.Plug(std::make_shared<SimPatientButton>());
    set.Plug(std::make_shared<SimHidDevice>(0x046D, 0xC52B, QStringLiteral("Mouse")));

    int exitCode = -1;
    const QString out = RunVmtool({QStringLiteral("hid"), QStringLiteral("list"), QStringLiteral("--sysfs"),
                                   set.SysfsRoot(), QStringLiteral("--dev"), set.DeviceFolder()},
                                  &exitCode);
    EXPECT_EQ(exitCode, 0);
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << out.toStdString();
    // In node order: the amplifier came first.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("HID amplifier ")));
    EXPECT_TRUE(lines[0].contains(amplifier + QStringLiteral("  049a:0005  host controller 1 0000:00:15.0")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("patient button ")));
    EXPECT_TRUE(lines[1].contains(button + QStringLiteral("  049a:8765  host controller 0 0000:00:14.0")))
        << lines[1].toStdString();

    // A sysfs root that does not exist gives the plain message, the same as a machine without
    // known devices.
    EXPECT_EQ(RunVmtool({QStringLiteral("hid"), QStringLiteral("list"), QStringLiteral("--sysfs"),
                         set.SysfsRoot() + QStringLiteral("/none")}),
              QStringLiteral("No known USB device found\n"));
    // exitCode still holds 0 from the first run, so the 2 can come from this run alone.
    RunVmtool({QStringLiteral("hid"), QStringLiteral("list"), QStringLiteral("--sysfs")}, &exitCode);
    EXPECT_EQ(exitCode, 2) << "an option without its value";
}
