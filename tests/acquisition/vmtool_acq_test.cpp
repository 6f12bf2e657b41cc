// vmtool acq runs the demo driver in a real event loop with a settings
// store of its own.

#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {

TEST(VmtoolAcq, DemoDeliversAbout100FramesASecond)
{
    // The store path is kept in a variable because the file is read back after the tool has ended,
    // to check what the run wrote there.
    const QString store = vmtest::MakeTempFolder() + QStringLiteral("/registry.reg");
    QProcess tool;
    tool.start(QStringLiteral(VMTOOL_PATH),
               {QStringLiteral("acq"), QStringLiteral("--driver"), QStringLiteral("demo"),
                QStringLiteral("--seconds"), QStringLiteral("3"), QStringLiteral("--registry"),
                store});
    // Returns false on a timeout and also when the program could not be started, so the exit code
    // and output below are read from a finished run. Sixty seconds leave a slow machine ample room
    // over the three asked for.
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    // The newline is part of the match: 5 must be the whole list of states, so a run that passes
    // through another state first or falls out of 5 later fails here.
    EXPECT_TRUE(out.contains(QStringLiteral("states: 5\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("output rate: 100 Hz\n"))) << out.toStdString();
    const QRegularExpressionMatch frames =
        QRegularExpression(QStringLiteral("frames received: (\\d+)\n")).match(out);
    // Without a match, captured(1) is empty and toInt() gives 0, which would look like a run with
    // no frames; stopping here shows the output instead.
    ASSERT_TRUE(frames.hasMatch()) << out.toStdString();
    // Three seconds at 100 Hz, less the filter's start-up.
    EXPECT_GE(frames.captured(1).toInt(), 250);
    // 3 x 100 makes 300 frames; the window allows 50 fewer and 20 more, so it catches a wrong rate
    // such as 200 Hz (600 frames) but not the jitter of a real event loop.
    EXPECT_LE(frames.captured(1).toInt(), 320);
    EXPECT_TRUE(out.contains(QStringLiteral("frames per second: "))) << out.toStdString();

    QFile file(store);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Matches the end of a key's header line in the store, so the key may lie under any parent
    // path.
    EXPECT_TRUE(text.contains(QStringLiteral("\\DrvDemo25]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"channels\"=\"1001111111111111111111001\"")))
        << text.toStdString();
}

TEST(VmtoolAcq, SimulatedReceiversGetReadyAndDeliver200FramesASecond)
{
    for (const char* kind : {"nrf24", "radio"}) {
        QProcess tool;
        tool.start(QStringLiteral(VMTOOL_PATH), {QStringLiteral("acq"), QStringLiteral("--sim"), QLatin1String(kind),
                                                 QStringLiteral("--seconds"), QStringLiteral("3")});
        ASSERT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(tool.readAllStandardOutput());
        // Here 9 comes before 5, where the demo driver shows 5 alone. The newline after 5 makes a
        // link lost during the run fail the test.
        EXPECT_TRUE(out.contains(QStringLiteral("states: 9 5\n"))) << kind << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("output rate: 200 Hz\n"))) << kind << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("link level: 5\n"))) << kind << out.toStdString();
        const QRegularExpressionMatch frames =
            QRegularExpression(QStringLiteral("frames received: (\\d+)\n")).match(out);
        ASSERT_TRUE(frames.hasMatch()) << out.toStdString();
        // Three seconds at 200 Hz, less the 256 packets before the link.
        EXPECT_GE(frames.captured(1).toInt(), 300) << kind;
        // 600 frames would be the full three seconds. 256 packets take 1.28 s at 200 a second,
        // which leaves about 344 frames, and 0.64 s at 400 a second, which leaves about 472; the
        // lower bound of 300 lies under both.
        EXPECT_LE(frames.captured(1).toInt(), 650) << kind;
    }
}

TEST(VmtoolAcq, BadArgumentsAreRefused)
{
    // One mistake per list: no source at all, a driver and a simulator name that are not taken, a
    // fault that is not taken, two sources at once, a number that is none, and an option without
    // its value.
    for (const QStringList& args : {QStringList{"acq"}, QStringList{"acq", "--driver", "hid"},
                                    QStringList{"acq", "--sim", "nothing"},
                                    QStringList{"acq", "--sim", "radio", "--fault", "drop@1"},
                                    QStringList{"acq", "--sim", "radio", "--driver", "demo"},
                                    QStringList{"acq", "--driver", "demo", "--seconds", "x"},
                                    QStringList{"acq", "--driver"}}) {
        QProcess tool;
        tool.start(QStringLiteral(VMTOOL_PATH), args);
        ASSERT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), 2) << args.join(QLatin1Char(' ')).toStdString();
    }
}

} // namespace

namespace {

TEST(VmtoolAcq, SerialAmplifierOnTheSimulatorsTerminal)
{
    // The simulator runs beside the tool and is asked for 30 seconds, well over the tool's three,
    // so the terminal stays there for the whole acquisition; it is ended by hand further down.
    QProcess simulator;
    simulator.start(QStringLiteral(VMTOOL_PATH),
                    {QStringLiteral("devsim"), QStringLiteral("rs232"), QStringLiteral("--bios"),
                     QStringLiteral("0x80"), QStringLiteral("--seconds"), QStringLiteral("30")});
    ASSERT_TRUE(simulator.waitForStarted());
    // The terminal's name comes first, at once.
    QString port;
    // A wake-up may bring half a line or several lines, so the inner loop takes complete lines and
    // the outer one waits for more until the port is known. Ten seconds of silence or the
    // simulator's end stop the loop with an empty port, which the assertion below reports.
    while (port.isEmpty() && simulator.waitForReadyRead(10000)) {
        while (simulator.canReadLine()) {
            // Trimming drops the newline, then mid(5) drops "port ": "port /dev/pts/3" gives
            // "/dev/pts/3". Lines read here are gone from the output that is examined at the end.
            const QString line = QString::fromUtf8(simulator.readLine()).trimmed();
            if (line.startsWith(QStringLiteral("port ")))
                port = line.mid(5);
        }
    }
    ASSERT_TRUE(port.startsWith(QStringLiteral("/dev/"))) << port.toStdString();

    QProcess tool;
    tool.start(QStringLiteral(VMTOOL_PATH),
               {QStringLiteral("acq"), QStringLiteral("--driver"), QStringLiteral("rs232"), QStringLiteral("--port"),
                port, QStringLiteral("--seconds"), QStringLiteral("3"), QStringLiteral("--registry"),
                vmtest::MakeTempFolder() + QStringLiteral("/registry.reg")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    // The simulator is stopped after the tool has finished, and asked rather than killed, so that
    // it can still print its closing count. Its output is read once it has ended and is then
    // complete.
    simulator.terminate();
    ASSERT_TRUE(simulator.waitForFinished(10000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("states: 0 5\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("output rate: 100 Hz\n"))) << out.toStdString();
    // The tool was not told this number: the 0x80 given to the simulator has come across the
    // terminal and is printed in hex without a prefix.
    EXPECT_TRUE(out.contains(QStringLiteral("amplifier BIOS: 80\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("frames dropped: 0\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("keys: DrvRs10 Velmora\n"))) << out.toStdString();
    const QRegularExpressionMatch frames =
        QRegularExpression(QStringLiteral("frames received: (\\d+)\n")).match(out);
    ASSERT_TRUE(frames.hasMatch()) << out.toStdString();
    // About two seconds at 100 Hz once the port opened after the first.
    EXPECT_GE(frames.captured(1).toInt(), 120);
    // The upper bound lies below the 300 frames of three full seconds, so frames counted from the
    // very start of the run would fail.
    EXPECT_LE(frames.captured(1).toInt(), 220);

    const QString told = QString::fromUtf8(simulator.readAllStandardOutput());
    // Both lines must stand next to each other in this order: the simulator's view of the commands
    // the driver sends at start-up.
    EXPECT_TRUE(told.contains(QStringLiteral("Reset\nAdc Init\n"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("frames sent "))) << told.toStdString();
}

TEST(VmtoolAcq, DeviceSimulatorRefusesBadArguments)
{
    // Two acq cases belong here as well: the serial driver needs a port, and the demo driver
    // refuses one.
    for (const QStringList& args :
         {QStringList{"devsim"}, QStringList{"devsim", "scope"}, QStringList{"devsim", "rs232", "--bios"},
          QStringList{"devsim", "rs232", "--fault", "fire@2"}, QStringList{"devsim", "rs232", "--fault", "close"},
          QStringList{"devsim", "rs232", "--channels", "0"}, QStringList{"acq", "--driver", "rs232"},
          QStringList{"acq", "--driver", "demo", "--port", "/dev/ttyS0"}}) {
        QProcess tool;
        tool.start(QStringLiteral(VMTOOL_PATH), args);
        ASSERT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), 2) << args.join(QLatin1Char(' ')).toStdString();
    }
}

} // namespace
