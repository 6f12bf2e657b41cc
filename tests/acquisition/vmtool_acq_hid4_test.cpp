// vmtool acq --sim: the HID amplifier's driver on the simulated amplifier
// through the real discovery and hidraw code, healthy and with faults.

#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

namespace {

QProcess* StartTool(QProcess& tool, const QStringList& args)
{
    QStringList all{QStringLiteral("acq"), QStringLiteral("--registry"),
                    vmtest::MakeTempFolder() + QStringLiteral("/registry.reg")};
    tool.start(QStringLiteral(VMTOOL_PATH), all + args);
    return &tool;
}

double Number(const QString& out, const char* label)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QString::fromLatin1(label) + QStringLiteral(": ([0-9.]+)")).match(out);
    return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
}

TEST(VmtoolAcqHid4, HealthyStartAndFaultsEndToEnd)
{
    // Both runs at once: the faults take their time.
    QProcess healthy, faulty;
    StartTool(healthy, {"--sim", "hid4-50", "--seconds", "7", "--photic", "same"});
    StartTool(faulty, {"--sim", "hid4", "--seconds", "16", "--fault", "silence@5", "--fault", "garbage@8",
                       "--fault", "unplug@10"});
    ASSERT_TRUE(healthy.waitForFinished(90000));
    ASSERT_TRUE(faulty.waitForFinished(90000));

    const QString out = QString::fromUtf8(healthy.readAllStandardOutput());
    EXPECT_EQ(healthy.exitCode(), 0) << healthy.readAllStandardError().toStdString();
    // A loaded machine can hold the simulated amplifier back past the
    // driver's silence limit: a silence (10) and the stream's return (5)
    // may come between any two reports, and nothing else.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("states: 1 2 3 4 8 5( 10 5)*\n")).match(out).hasMatch())
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("output rate: 99.7506 Hz\n"))) << out.toStdString();
    EXPECT_NEAR(Number(out, "frames per second"), 99.75, 3.0) << out.toStdString();
    EXPECT_EQ(Number(out, "reports discarded"), 0.0) << out.toStdString();
    EXPECT_GT(Number(out, "flash marks"), 2.0) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("message:"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("host warning"))) << out.toStdString();

    const QString faults = QString::fromUtf8(faulty.readAllStandardOutput());
    EXPECT_EQ(faulty.exitCode(), 0) << faulty.readAllStandardError().toStdString();
    // Silence gives state 10 and the returning stream 5 again; the pulled
    // amplifier ends its driver (0), and the new one starts afresh.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("states: 1 2 3 4 8 5( 10 5)+ 0 \\| 1 2 3 4 8 5( 10 5)*\n"))
                    .match(faults)
                    .hasMatch())
        << faults.toStdString();
    EXPECT_TRUE(faults.contains(QStringLiteral("amplifier plugged in again"))) << faults.toStdString();
    EXPECT_TRUE(faults.contains(QStringLiteral("state now: 5"))) << faults.toStdString();
    EXPECT_FALSE(faults.contains(QStringLiteral("message:"))) << faults.toStdString();
    // Garbage costs at most the frames it fell into: one in twenty.
    const double assembled = Number(faults, "frames assembled");
    EXPECT_GT(assembled, 0.0) << faults.toStdString();
    EXPECT_LE(Number(faults, "reports discarded"), 30.0) << faults.toStdString();
}

TEST(VmtoolAcqHid4, PulledAmplifierEndsTheChunkAndTheRecordGoesOn)
{
    const QString cache = vmtest::MakeTempFolder(QStringLiteral("cache"));
    QProcess tool;
    tool.start(QStringLiteral(VMTOOL_PATH),
               {QStringLiteral("record"), QStringLiteral("--sim"), QStringLiteral("hid4"), QStringLiteral("--seconds"),
                QStringLiteral("14"), QStringLiteral("--fault"), QStringLiteral("unplug@3"), QStringLiteral("--cache"),
                cache, QStringLiteral("--registry"), vmtest::MakeTempFolder() + QStringLiteral("/registry.reg")});
    ASSERT_TRUE(tool.waitForFinished(90000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_EQ(out.count(QStringLiteral("chunk: ")), 2) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("status: Device in not connected\n"))) << out.toStdString();
    // Every frame the driver delivered is in its chunk, in both chunks.
    const QRegularExpression ended(QStringLiteral("chunk ended: (\\d+) frames, (\\d+) delivered"));
    int chunks = 0;
    for (auto it = ended.globalMatch(out); it.hasNext(); ++chunks) {
        const QRegularExpressionMatch match = it.next();
        EXPECT_EQ(match.captured(1), match.captured(2)) << out.toStdString();
        EXPECT_GT(match.captured(1).toInt(), 100) << out.toStdString();
    }
    EXPECT_EQ(chunks, 2) << out.toStdString();
}

TEST(VmtoolAcqHid4, BadFaultsAreRefused)
{
    for (const QStringList& args : {QStringList{"--sim", "hid5"}, QStringList{"--sim", "hid4", "--fault", "melt@1"},
                                    QStringList{"--sim", "hid4", "--fault", "unplug"},
                                    QStringList{"--sim", "hid4", "--driver", "demo"}}) {
        QProcess tool;
        StartTool(tool, args);
        ASSERT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), 2) << args.join(QLatin1Char(' ')).toStdString();
    }
}

} // namespace
