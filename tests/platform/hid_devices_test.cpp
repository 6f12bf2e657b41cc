// HID devices found in a simulated sysfs tree, and the watch that tells
// when HID device nodes come and go.

#include "platform/CHotplugWatcher.h"
#include "platform/HidDeviceList.h"
#include "platform/HidOpener.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <tuple>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

namespace {

// hidraw<n> with the uevent of a device of bus, vendor and product.
void AddNode(const QString& sysfs, int n, const char* hidId)
{
    const QString device = QStringLiteral("%1/class/hidraw/hidraw%2/device").arg(sysfs).arg(n);
    ASSERT_TRUE(QDir().mkpath(device));
    QFile uevent(device + QStringLiteral("/uevent"));
    ASSERT_TRUE(uevent.open(QIODevice::WriteOnly));
    uevent.write(QByteArray("DRIVER=hid-generic\nHID_ID=") + hidId + "\nHID_NAME=Test\n");
}

// Runs the event loop for \a ms, or until \a done holds.
void Spin(int ms, const std::function<bool()>& done = {})
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && !(done && done())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Nodes open unless they are named among the closed ones.
class HidNodeOpener final : public HidOpener
{
public:
    int Open(const QString& path) override
    {
        opened << path;
        if (closed.contains(path)) {
            errno = EACCES;
            return -1;
        }
        return ::open("/dev/null", O_RDWR | O_CLOEXEC);
    }
    QStringList closed;
    QStringList opened;
};

} // namespace

TEST(HidDevices, FirstUsbNodeWithTheIdsInNodeOrder)
{
    const QString sysfs = vmtest::MakeTempFolder(QStringLiteral("sysfs"));
    AddNode(sysfs, 10, "0003:0000049A:00000005");
    AddNode(sysfs, 2, "0003:0000049a:00000005");
    AddNode(sysfs, 1, "0005:0000049A:00000005"); // Bluetooth: no USB device
    AddNode(sysfs, 3, "0003:00004321:0000000A");
    ASSERT_TRUE(QDir().mkpath(sysfs + QStringLiteral("/class/hidraw/other0/device")));
    HidNodeOpener opener;
    SysfsHidDeviceList list(sysfs, QStringLiteral("/devices"), &opener);

    QString instance = QStringLiteral("untouched");
    EXPECT_EQ(list.FindHidDevicePath(0x049A, 0x0005, &instance), QStringLiteral("/devices/hidraw2"));
    EXPECT_EQ(instance, QDir(sysfs + QStringLiteral("/class/hidraw/hidraw2/device")).canonicalPath());
    EXPECT_EQ(list.FindHidDevicePath(0x4321, 0x000A), QStringLiteral("/devices/hidraw3"));

    instance = QStringLiteral("untouched");
    EXPECT_EQ(list.FindHidDevicePath(0x049A, 0x0416, &instance), QString());
    EXPECT_EQ(instance, QStringLiteral("untouched")) << "nothing found, nothing stored";
    EXPECT_EQ(SysfsHidDeviceList(sysfs + QStringLiteral("/none")).FindHidDevicePath(0x049A, 0x0005), QString());

    // A node that does not open (not made yet, gone, not allowed) is passed
    // over for the next with the ids; with none that opens, none is found.
    opener.closed << QStringLiteral("/devices/hidraw2");
    EXPECT_EQ(list.FindHidDevicePath(0x049A, 0x0005, &instance), QStringLiteral("/devices/hidraw10"));
    EXPECT_EQ(instance, QDir(sysfs + QStringLiteral("/class/hidraw/hidraw10/device")).canonicalPath());
    opener.closed << QStringLiteral("/devices/hidraw10");
    EXPECT_EQ(list.FindHidDevicePath(0x049A, 0x0005), QString());
    EXPECT_TRUE(opener.opened.contains(QStringLiteral("/devices/hidraw10")));
}

TEST(HidDevices, UeventIds)
{
    const struct {
        const char* text;
        bool ok;
        WORD bus, vendor, product;
    } cases[] = {
        {"HID_ID=0003:0000049A:00000416", true, 3, 0x049A, 0x0416},
        {"A=1\nHID_ID=0003:0000049a:00008765\n", true, 3, 0x049A, 0x8765},
        {"HID_ID=0003:049A", false, 0, 0, 0},
        {"HID_ID=0003:0001049A:00000416", false, 0, 0, 0}, // beyond 16 bits
        {"HID_ID=0003:0000049G:00000416", false, 0, 0, 0},
        {"HID_ID=:0000049A:00000416", false, 0, 0, 0},
        {"HID_NAME=x", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        WORD bus = 0, vendor = 0, product = 0;
        EXPECT_EQ(SysfsHidDeviceList::ParseHidId(QByteArray(c.text), bus, vendor, product), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ((std::tuple{bus, vendor, product}), (std::tuple{c.bus, c.vendor, c.product})) << c.text;
        }
    }
}

TEST(HotplugWatcher, TellsOnceForHidNodesOnly)
{
    const QString dev = vmtest::MakeTempFolder(QStringLiteral("dev"));
    CHotplugWatcher watcher(dev);
    ASSERT_TRUE(watcher.IsWatching());
    int changed = 0;
    QObject::connect(&watcher, &CHotplugWatcher::devicesChanged, [&] { ++changed; });

    Touch(dev + QStringLiteral("/ttyUSB0"));
    Spin(CHotplugWatcher::kQuietMs * 2);
    EXPECT_EQ(changed, 0) << "not a HID node";

    // A device with two interfaces: two nodes, one notice.
    Touch(dev + QStringLiteral("/hidraw4"));
    Touch(dev + QStringLiteral("/hidraw5"));
    Spin(5000, [&] { return changed > 0; });
    Spin(CHotplugWatcher::kQuietMs * 2);
    EXPECT_EQ(changed, 1);

    ASSERT_TRUE(QFile::remove(dev + QStringLiteral("/hidraw4")));
    Spin(5000, [&] { return changed > 1; });
    EXPECT_EQ(changed, 2) << "leaving counts too";
}
