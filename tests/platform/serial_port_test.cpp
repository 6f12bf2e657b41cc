// The termios serial port on a pseudo-terminal: names, raw bytes both
// ways, exclusive use, a full line and a line that goes away.

#include "platform/PseudoTerminal.h"
#include "platform/SerialPort.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cerrno>

namespace {

QByteArray ReadAll(PseudoTerminal& pty, int expected)
{
    QByteArray got;
    BYTE buffer[256];
    for (int tries = 0; tries < 200 && got.size() < expected; ++tries) {
        const int n = pty.Read(buffer, int(sizeof buffer), 10);
        if (n < 0)
            break;
        got.append(reinterpret_cast<const char*>(buffer), n);
    }
    return got;
}

} // namespace

TEST(SerialPort, PortNamesStandForDevices)
{
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},      {"com12", "/dev/ttyS11"},   {" COM2 ", "/dev/ttyS1"},
        {"ttyUSB0", "/dev/ttyUSB0"}, {"/tmp/amp", "/tmp/amp"},   {"COM0", "/dev/COM0"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SerialDevicePath(QString::fromLatin1(c.name)), QString::fromLatin1(c.path)) << c.name;
}

TEST(SerialPort, RawBytesBothWaysOnAPseudoTerminal)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Open()) << pty.GetError();
    TermiosSerialPort port;
    ASSERT_TRUE(port.Open(pty.GetName())) << qPrintable(port.LastErrorText());
    EXPECT_EQ(port.TakeLineErrors(), 0u) << "a pseudo-terminal counts no line errors";

    // Every byte value passes unchanged: no echo, no line editing, no
    // translation of line ends or flow-control characters.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    ASSERT_EQ(port.Write(reinterpret_cast<const BYTE*>(all.constData()), 256), 256);
    EXPECT_EQ(ReadAll(pty, 256), all);
    ASSERT_EQ(pty.Write(reinterpret_cast<const BYTE*>(all.constData()), 256), 256);
    QByteArray got;
    BYTE buffer[16];
    for (int tries = 0; tries < 100 && got.size() < 256; ++tries) {
        const int n = port.Read(buffer, 16, 10);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 16);
        got.append(reinterpret_cast<const char*>(buffer), n);
    }
    EXPECT_EQ(got, all);
    EXPECT_EQ(port.Read(buffer, 16, 1), 0) << "nothing more: the wait ends";

    // One program at a time; the line is free again once it closes.
    TermiosSerialPort second;
    EXPECT_FALSE(second.Open(pty.GetName()));
    EXPECT_EQ(second.LastError(), EBUSY);
    port.Close();
    EXPECT_TRUE(second.Open(pty.GetName())) << qPrintable(second.LastErrorText());
}

TEST(SerialPort, AFullLineTakesPartAndALostLineFails)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Open());
    TermiosSerialPort port;
    ASSERT_TRUE(port.Open(pty.GetName()));
    // Nobody reads the other end: the line fills and takes nothing more,
    // without waiting.
    const QByteArray block(1024, 'x');
    int total = 0;
    int taken = 0;
    do {
        taken = port.Write(reinterpret_cast<const BYTE*>(block.constData()), int(block.size()));
        ASSERT_GE(taken, 0);
        total += taken;
    } while (taken > 0 && total < (1 << 24));
    EXPECT_GT(total, 0);
    EXPECT_LT(total, 1 << 24);

    pty.Close();
    BYTE buffer[16];
    EXPECT_EQ(port.Read(buffer, 16, 100), -1);
    EXPECT_EQ(port.LastError(), EIO);
    EXPECT_EQ(port.Write(buffer, 1), -1);
    EXPECT_TRUE(port.IsOpen()) << "closing is its owner's business";

    TermiosSerialPort missing;
    EXPECT_FALSE(missing.Open(QStringLiteral("/dev/no-such-serial-port")));
    EXPECT_EQ(missing.LastError(), ENOENT);
    EXPECT_FALSE(missing.IsOpen());
}
