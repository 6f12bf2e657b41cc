// vmtool impedance: the impedance window on the simulated HID amplifier,
// whose electrodes have the impedances asked for.

#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {

TEST(VmtoolImpedance, PrintsTheColoursOfTheImpedancesGiven)
{
    const QString folder = vmtest::MakeTempFolder();
    const QString png = folder + QStringLiteral("/impedance.png");
    QProcess tool;
    // The four impedances are handed to the electrodes in turn, one for each colour: 5 green, 15
    // yellow, 30 red, 2000 black.
    tool.start(QStringLiteral(VMTOOL_PATH),
               {"impedance", "--registry", folder + QStringLiteral("/registry.reg"), "--sim", "hid4", "--z",
                "5,15,30,2000", "--seconds", "2", "--png", png});
    ASSERT_TRUE(tool.waitForFinished(120000));
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    ASSERT_EQ(tool.exitCode(), 0) << out.toStdString() << tool.readAllStandardError().toStdString();

    // One line per electrode: name, value, colour; the impedances in turn.
    const QRegularExpression line(QStringLiteral("^(\\S+) +(-?[0-9.]+) +(\\w+)$"), QRegularExpression::MultilineOption);
    QStringList colours;
    QList<double> values;
    // With MultilineOption, ^ and $ match at line ends, so lines of another shape are passed over
    // and the two lists stay in step.
    for (auto it = line.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        values << m.captured(2).toDouble();
        colours << m.captured(3);
    }
    // Eight electrodes make two full rounds of the four impedances; electrode 5 is 5 % 4 = 1 and
    // must be yellow again.
    ASSERT_GE(colours.size(), 8) << out.toStdString();
    const QStringList expected{"green", "yellow", "red", "black"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(colours[i], expected[i % 4]) << i << "\n" << out.toStdString();
    EXPECT_NEAR(values[0], 5.0, 1.0) << out.toStdString();
    EXPECT_NEAR(values[1], 15.0, 1.5) << out.toStdString();
    // The 2000 asked for is shown as exactly 1000, the value for a contact that is not closed, so
    // no tolerance applies here.
    EXPECT_EQ(values[3], 1000.0) << "an open contact";
    EXPECT_FALSE(out.contains(QStringLiteral("message:"))) << out.toStdString();

    // A PNG picture of the window: signature, then the header's size.
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // 24 bytes reach to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk type,
    // then width at 16 and height at 20.
    const QByteArray head = file.read(24);
    ASSERT_EQ(head.size(), 24);
    EXPECT_TRUE(head.startsWith("\x89PNG\r\n\x1a\n"));
    // PNG numbers are big-endian. The cast to quint8 comes first because a signed char of 0x80 or
    // more would fill the upper bits with ones; 00 00 01 2C gives 300.
    const auto be32 = [&](int at) {
        return (quint32(quint8(head[at])) << 24) | (quint32(quint8(head[at + 1])) << 16)
               | (quint32(quint8(head[at + 2])) << 8) | quint32(quint8(head[at + 3]));
    };
    EXPECT_GT(be32(16), 250u);
    EXPECT_GT(be32(20), 300u);
}

TEST(VmtoolImpedance, RefusesBadArguments)
{
    for (const QStringList& args : {QStringList{"impedance"}, QStringList{"impedance", "--sim", "radio"},
                                    QStringList{"impedance", "--sim", "hid4", "--z", "5,x"},
                                    QStringList{"impedance", "--sim", "hid4", "--z", "-3"}}) {
        QProcess tool;
        tool.start(QStringLiteral(VMTOOL_PATH), args);
        ASSERT_TRUE(tool.waitForFinished(30000));
        EXPECT_EQ(tool.exitCode(), 2) << args.join(u' ').toStdString();
        // The usage text shows that the arguments were refused, not that the tool failed later
        // with the same code.
        EXPECT_TRUE(tool.readAllStandardError().contains("usage: vmtool impedance"));
    }
}

} // namespace
