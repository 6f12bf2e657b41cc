// Serial ports are found in the sysfs tty class without opening them.

#include "platform/SerialPortList.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// Builds one entry of the simulated tty class. Without a type no such file is written, which the
// list must not take for a free slot: the USB entries below have none and are still expected.
void makeTty(const QString& root, const QString& name, bool device, const char* type = nullptr)
{
    const QString folder = root + QStringLiteral("/class/tty/") + name;
    ASSERT_TRUE(QDir().mkpath(folder));
    if (device) {
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/device")));
    }
    if (type) {
        QFile file(folder + QStringLiteral("/type"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(type);
    }
}

} // namespace

TEST(SerialPortList, TerminalsWithADeviceBehindThem)
{
    const QString root = vmtest::MakeTempFolder(QStringLiteral("sys"));
    // The entries are made out of order on purpose. The result must be sorted with numbers
    // compared as numbers, ttyACM2 before ttyACM10, where plain text order would turn them round.
    makeTty(root, QStringLiteral("tty1"), false);             // a virtual console
    makeTty(root, QStringLiteral("ttyS1"), true, "0\n");      // a free standard slot
    makeTty(root, QStringLiteral("ttyS0"), true, "4\n");
    makeTty(root, QStringLiteral("ttyUSB0"), true);
    makeTty(root, QStringLiteral("ttyACM10"), true);
    makeTty(root, QStringLiteral("ttyACM2"), true);
    EXPECT_EQ(ListSerialPorts(root), (QStringList{QStringLiteral("ttyACM2"), QStringLiteral("ttyACM10"),
                                                  QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")}));
    EXPECT_TRUE(ListSerialPorts(root + QStringLiteral("/none")).isEmpty());
}

TEST(SerialPortList, NamesOfTheSamePort)
{
    // COM numbers count from 1 and ttyS numbers from 0, so COM1 is ttyS0 and not ttyS1. Upper or
    // lower case in the COM name and a leading /dev/ make no difference.
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"COM1", "ttyS0", true},      {"com2", "/dev/ttyS1", true}, {"ttyUSB0", "/dev/ttyUSB0", true},
        {"COM1", "ttyS1", false},     {"ttyUSB0", "ttyUSB1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameSerialPort(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.same) << c.a << ' ' << c.b;
}
