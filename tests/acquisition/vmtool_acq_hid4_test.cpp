// vmtool acq --sim: the HID amplifier's driver on the simulated amplifier
// through the real discovery and hidraw code, healthy and with faults.

#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include <memory>
#include <vector>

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

// A USB amplifier pulled in mid-record: its chunk ends holding every frame
// the recorder had before the unplug and all the driver delivered after,
// and the record goes on in a new chunk once it is back.
TEST(VmtoolAcqHid4, PulledAmplifierEndsTheChunkAndTheRecordGoesOn)
{
    const QStringList kinds{QStringLiteral("hid4"), QStringLiteral("modela")};
    std::vector<std::unique_ptr<QProcess>> tools;
    for (const QString& kind : kinds) {
        tools.push_back(std::make_unique<QProcess>());
        tools.back()->start(QStringLiteral(VMTOOL_PATH),
                            {QStringLiteral("record"), QStringLiteral("--sim"), kind, QStringLiteral("--seconds"),
                             QStringLiteral("14"), QStringLiteral("--fault"), QStringLiteral("unplug@3"),
                             QStringLiteral("--cache"), vmtest::MakeTempFolder(kind), QStringLiteral("--registry"),
                             vmtest::MakeTempFolder() + QStringLiteral("/registry.reg")});
    }
    const QRegularExpression pulled(QStringLiteral("unplugged at 3 s, (\\d+) frames into the chunk\n"));
    const QRegularExpression ended(QStringLiteral("chunk ended: (\\d+) frames, (\\d+) delivered"));
    for (size_t i = 0; i < tools.size(); ++i) {
        SCOPED_TRACE(kinds[int(i)].toStdString());
        QProcess& tool = *tools[i];
        ASSERT_TRUE(tool.waitForFinished(90000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(tool.readAllStandardOutput());
        EXPECT_EQ(out.count(QStringLiteral("chunk: ")), 2) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("status: Device in not connected\n"))) << out.toStdString();
        const QRegularExpressionMatch before = pulled.match(out);
        ASSERT_TRUE(before.hasMatch()) << out.toStdString();
        // Every frame the driver delivered is in its chunk, in both chunks;
        // the first holds all the recorder had at the unplug.
        int chunks = 0;
        for (auto it = ended.globalMatch(out); it.hasNext(); ++chunks) {
            const QRegularExpressionMatch match = it.next();
            EXPECT_EQ(match.captured(1), match.captured(2)) << out.toStdString();
            EXPECT_GT(match.captured(1).toInt(), 100) << out.toStdString();
            if (chunks == 0) {
                EXPECT_GE(match.captured(1).toInt(), before.captured(1).toInt()) << out.toStdString();
            }
        }
        EXPECT_EQ(chunks, 2) << out.toStdString();
        EXPECT_GT(before.captured(1).toInt(), 100) << out.toStdString();
    }
}

// Every simulated amplifier and receiver records end to end through the
// real recorder: one chunk holding every frame its driver delivered.
TEST(VmtoolAcqHid4, RecordsFromEverySimulatedAmplifierAndReceiver)
{
    const QStringList kinds{QStringLiteral("hid4-50"), QStringLiteral("modela"), QStringLiteral("nrf24"),
                            QStringLiteral("radio"), QStringLiteral("rs232")};
    // All at once: each takes its seconds.
    std::vector<std::unique_ptr<QProcess>> tools;
    for (const QString& kind : kinds) {
        tools.push_back(std::make_unique<QProcess>());
        tools.back()->start(QStringLiteral(VMTOOL_PATH),
                            {QStringLiteral("record"), QStringLiteral("--sim"), kind, QStringLiteral("--seconds"),
                             QStringLiteral("4"), QStringLiteral("--cache"), vmtest::MakeTempFolder(kind),
                             QStringLiteral("--registry"), vmtest::MakeTempFolder() + QStringLiteral("/registry.reg")});
    }
    const QRegularExpression ended(QStringLiteral("chunk ended: (\\d+) frames, (\\d+) delivered"));
    for (size_t i = 0; i < tools.size(); ++i) {
        SCOPED_TRACE(kinds[int(i)].toStdString());
        QProcess& tool = *tools[i];
        ASSERT_TRUE(tool.waitForFinished(90000));
        const QString out = QString::fromUtf8(tool.readAllStandardOutput());
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString() << out.toStdString();
        EXPECT_EQ(out.count(QStringLiteral("chunk: ")), 1) << out.toStdString();
        const QRegularExpressionMatch match = ended.match(out);
        ASSERT_TRUE(match.hasMatch()) << out.toStdString();
        EXPECT_EQ(match.captured(1), match.captured(2)) << out.toStdString();
        EXPECT_GT(match.captured(1).toInt(), 100) << out.toStdString();
    }
    // Only a USB amplifier is pulled.
    QProcess refused;
    refused.start(QStringLiteral(VMTOOL_PATH), {QStringLiteral("record"), QStringLiteral("--sim"), QStringLiteral("nrf24"),
                                                QStringLiteral("--fault"), QStringLiteral("unplug@1")});
    ASSERT_TRUE(refused.waitForFinished(60000));
    EXPECT_EQ(refused.exitCode(), 2);
}

// The usage, of vmtool and of the command, names every simulated kind the
// command takes.
TEST(VmtoolAcqHid4, TheUsageNamesEverySimulatedKindTaken)
{
    const auto usage = [](const QStringList& args) {
        QProcess tool;
        tool.start(QStringLiteral(VMTOOL_PATH), args);
        EXPECT_TRUE(tool.waitForFinished(60000));
        return QString::fromUtf8(tool.readAllStandardError());
    };
    // The kinds named after "--sim" in the lines of \a text about \a command.
    const auto named = [](const QString& text, const QString& command) {
        QStringList kinds;
        const QRegularExpression sim(command + QStringLiteral(" --sim ([a-z0-9|-]+)"));
        for (auto it = sim.globalMatch(text); it.hasNext();)
            kinds += it.next().captured(1).split(u'|');
        return kinds;
    };
    const QStringList models{QStringLiteral("hid4"), QStringLiteral("hid4-50"), QStringLiteral("modela"),
                             QStringLiteral("modela-1"), QStringLiteral("modela-old"), QStringLiteral("nrf24"),
                             QStringLiteral("radio")};
    const QString all = usage({});
    for (const auto& [command, kinds] :
         {std::pair{QStringLiteral("acq"), models}, std::pair{QStringLiteral("record"), models + QStringList{"rs232"}}}) {
        const QString own = usage({command, QStringLiteral("--sim"), QStringLiteral("hid5")});
        for (const QString& kind : kinds) {
            EXPECT_TRUE(named(all, command).contains(kind)) << qPrintable(command) << " " << qPrintable(kind);
            EXPECT_TRUE(named(own, QStringLiteral("vmtool ") + command).contains(kind))
                << qPrintable(command) << " " << qPrintable(kind) << "\n" << qPrintable(own);
        }
    }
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
