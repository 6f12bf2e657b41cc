// USB discovery on a simulated machine: HID nodes by ids, host controllers,
// hot-plug notices through udev's monitor or the folder watch, and the
// uevent text they are read from.

#include "platform/CHotplugWatcher.h"
#include "platform/HidDeviceList.h"
#include "platform/Uevent.h"
#include "platform/UsbHostControllers.h"
#include "simulators/SimDeviceSet.h"
#include "simulators/SimPatientButton.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <string_view>

using namespace std::string_view_literals;

namespace {

// Runs USB discovery against simulated machines instead of real hardware. Most tests fill a
// SimDeviceSet by plugging devices in, then hand its sysfs root, device folder and opener to the
// code under test and compare what comes back with the paths the set gave out. Notices need a
// running event loop, so the hot-plug test waits through Spin, which pumps Qt events until its
// condition holds or the time is up. Without a condition Spin waits the whole time, which is how a
// test shows that nothing more arrives. The uevent test needs no machine and feeds raw text to the
// parser.
void Spin(int ms, const std::function<bool()>& done = {})
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && !(done && done())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending, so without this pause the loop
        // would keep a core busy.
        QThread::msleep(5);
    }
}

std::shared_ptr<SimHidDevice> Device(WORD vendor, WORD product)
{
    return std::make_shared<SimHidDevice>(vendor, product, QStringLiteral("Device"));
}

} // namespace

TEST(UsbDiscovery, TheSimulatedMachineIsFoundAsTheKernelListsIt)
{
    SimDeviceSet set;
    // A Bluetooth device with the button's ids, behind a USB adapter, comes
    // first in node order: it is no USB device.
    set.AddBluetoothNode(SimPatientButton::kVendor, SimPatientButton::kProduct);
    const QString button = set.Plug(std::make_shared<SimPatientButton>());
    SysfsHidDeviceList list(set.SysfsRoot(), set.DeviceFolder(), &set.Opener());

    QString instance;
    EXPECT_EQ(list.FindHidDevicePath(SimPatientButton::kVendor, SimPatientButton::kProduct, &instance), button);
    EXPECT_EQ(instance, set.Instance(button));
    // Two nodes carry these ids, but the Bluetooth one must not be counted.
    EXPECT_EQ(list.Enumerate().size(), 1);

    set.Unplug(button);
    // A marker value: a failed lookup must leave the caller's string as it was.
    instance = QStringLiteral("untouched");
    EXPECT_EQ(list.FindHidDevicePath(SimPatientButton::kVendor, SimPatientButton::kProduct, &instance), QString());
    EXPECT_EQ(instance, QStringLiteral("untouched"));
}

TEST(UsbDiscovery, HostControllerOfADevice)
{
    SimDeviceSet set;
    const int usb3 = set.AddRootHub(1); // a second hub of the first controller
    const int other = set.AddController();
    // The last argument is the bus to plug into, so amplifier and photic share a controller
    // through different root hubs.
    const QString amplifier = set.Plug(Device(0x049A, 0x0005), 1);
    const QString photic = set.Plug(Device(0x049A, 0x0600), usb3);
    const QString radio = set.Plug(Device(0x4321, 0x000A), other);

    // Starts with a stale entry, so the size of 2 below also proves that enumeration replaces the
    // list rather than appending to it.
    QList<CUsbHostController> list{{QStringLiteral("stale"), {}, {}}};
    EnumUsbHostControllers(list, set.SysfsRoot());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].m_strId, QStringLiteral("0000:00:14.0"));
    EXPECT_EQ(list[0].m_buses, (QList<int>{1, usb3}));
    EXPECT_EQ(list[1].m_strId, QStringLiteral("0000:00:15.0"));
    EXPECT_EQ(list[1].m_buses, QList<int>{other});

    const struct {
        QString instance;
        // Expected position in the list, -1 for no match. The fourth path adds a digit directly to
        // the first controller's path, so a plain prefix comparison would wrongly give 0.
        int index;
    } cases[] = {
        {set.Instance(amplifier), 0},
        {set.Instance(photic), 0}, // the same controller, another root hub
        {set.Instance(radio), 1},
        {list[0].m_strInstance + QStringLiteral("1/usb9/9-1"), -1}, // a name that only begins alike
        {QStringLiteral("/sys/devices/virtual/misc/uhid/0003:049A:0005.0001"), -1},
        {QString(), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindHostControllerIndex(list, c.instance), c.index) << c.instance.toStdString();
    EXPECT_EQ(FindHostControllerIndex({}, set.Instance(amplifier)), -1);
    EXPECT_EQ(GetUsbFrameNumber(list[0]), -1) << "no frame numbers on Linux";

    // The list still holds two controllers here; a root that does not exist must empty it.
    EnumUsbHostControllers(list, set.SysfsRoot() + QStringLiteral("/none"));
    EXPECT_TRUE(list.isEmpty());
}

TEST(UsbDiscovery, APlugAndAnUnplugGiveOneNoticeEach)
{
    for (bool udev : {true, false}) {
        SimDeviceSet set;
        set.SetUdevRunning(udev);
        const UsbSystem usb = set.System();
        CHotplugWatcher watcher(usb.m_strDeviceFolder, usb.m_createMonitor());
        ASSERT_TRUE(watcher.IsWatching());
        EXPECT_EQ(watcher.Describe().contains(QStringLiteral("udev")), udev) << watcher.Describe().toStdString();
        int notices = 0;
        QObject::connect(&watcher, &CHotplugWatcher::devicesChanged, [&] { ++notices; });

        // The USB device and its HID node come together: one notice.
        const QString path = set.Plug(std::make_shared<SimPatientButton>());
        Spin(5000, [&] { return notices > 0; });
        // Waits on past the first notice, so that a second one from the same plug would be
        // counted.
        Spin(CHotplugWatcher::kQuietMs * 2);
        EXPECT_EQ(notices, 1) << "udev " << udev;
        set.Unplug(path);
        // The count is not reset after the plug, so the unplug has to bring it from 1 to 2.
        Spin(5000, [&] { return notices > 1; });
        Spin(CHotplugWatcher::kQuietMs * 2);
        EXPECT_EQ(notices, 2) << "udev " << udev;
    }
    EXPECT_EQ(UdevHotplugMonitor::Create(QStringLiteral("/nonexistent/udev/control")), nullptr)
        << "no udev: the folder is watched";
}

TEST(UsbDiscovery, UeventText)
{
    // The sv literals keep the embedded NULs that separate the fields; a plain C string would end
    // at the first one. Action and devpath are expected only from an "action@path" header, so
    // "ACTION=add" without one leaves both empty yet still counts as a node change. A value runs
    // from the first equals sign, hence "hidraw=x", which is not the hidraw subsystem.
    const struct {
        std::string_view text;
        const char* action;
        const char* devpath;
        const char* subsystem;
        bool hidNodeChange;
    } cases[] = {
        {"add@/devices/u/hidraw/hidraw3\0ACTION=add\0SUBSYSTEM=hidraw\0DEVNAME=hidraw3\0"sv, "add",
         "/devices/u/hidraw/hidraw3", "hidraw", true},
        {"remove@/d\0ACTION=remove\0SUBSYSTEM=hidraw\0"sv, "remove", "/d", "hidraw", true},
        {"change@/d\0ACTION=change\0SUBSYSTEM=hidraw\0"sv, "change", "/d", "hidraw", false},
        {"add@/d\0ACTION=add\0SUBSYSTEM=usb\0"sv, "add", "/d", "usb", false},
        {"ACTION=add\nSUBSYSTEM=hidraw\n"sv, "", "", "hidraw", true},               // a file's lines
        {"=x\0junk\0\0ACTION=add\0SUBSYSTEM=hidraw"sv, "", "", "hidraw", true},     // no header, no end
        {"@\0SUBSYSTEM=hidraw=x\0"sv, "", "", "hidraw=x", false},
        {""sv, "", "", "", false},
    };
    for (const auto& c : cases) {
        const Uevent event = Uevent::Parse(QByteArrayView(c.text.data(), qsizetype(c.text.size())));
        const std::string shown(c.text);
        EXPECT_EQ(event.m_action, c.action) << shown;
        EXPECT_EQ(event.m_devpath, c.devpath) << shown;
        EXPECT_EQ(event.Value("SUBSYSTEM"), c.subsystem) << shown;
        EXPECT_EQ(event.IsHidNodeChange(), c.hidNodeChange) << shown;
    }
}

TEST(UsbDiscovery, SimulatedDevicesNamedByTheEnvironment)
{
    // Entries are separated by commas, with or without a space, and only a button entry yields a
    // set. What follows its colon does not matter here: "button:0" and "button:x" both count.
    const struct {
        const char* kinds;
        bool button;
    } cases[] = {
        {"", false}, {"netcamera:8080", false}, {"button", true}, {"netcamera, button:0", true}, {"button:x", true},
    };
    for (const auto& c : cases) {
        const QString kinds = QString::fromLatin1(c.kinds);
        const std::unique_ptr<SimDeviceSet> set = SimDeviceSet::FromEnvironment(&kinds);
        ASSERT_EQ(set != nullptr, c.button) << c.kinds;
        // No set is the expected result for the rows without a button, and there is nothing to
        // search then.
        if (!set)
            continue;
        EXPECT_FALSE(SysfsHidDeviceList(set->SysfsRoot(), set->DeviceFolder(), &set->Opener())
                         .FindHidDevicePath(SimPatientButton::kVendor, SimPatientButton::kProduct)
                         .isEmpty())
            << c.kinds;
    }
}
