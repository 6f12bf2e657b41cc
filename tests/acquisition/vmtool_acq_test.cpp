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
    const QString store = vmtest::MakeTempFolder() + QStringLiteral("/registry.reg");
    QProcess tool;
    tool.start(QStringLiteral(VMTOOL_PATH),
               {QStringLiteral("acq"), QStringLiteral("--driver"), QStringLiteral("demo"),
                QStringLiteral("--seconds"), QStringLiteral("3"), QStringLiteral("--registry"),
                store});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("states: 5\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("output rate: 100 Hz\n"))) << out.toStdString();
    const QRegularExpressionMatch frames =
        QRegularExpression(QStringLiteral("frames received: (\\d+)\n")).match(out);
    ASSERT_TRUE(frames.hasMatch()) << out.toStdString();
    // Three seconds at 100 Hz, less the filter's start-up.
    EXPECT_GE(frames.captured(1).toInt(), 250);
    EXPECT_LE(frames.captured(1).toInt(), 320);
    EXPECT_TRUE(out.contains(QStringLiteral("frames per second: "))) << out.toStdString();

    QFile file(store);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("\\DrvDemo25]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"channels\"=\"1001111111111111111111001\"")))
        << text.toStdString();
}

TEST(VmtoolAcq, BadArgumentsAreRefused)
{
    for (const QStringList& args : {QStringList{"acq"}, QStringList{"acq", "--driver", "hid"},
                                    QStringList{"acq", "--driver", "demo", "--seconds", "x"},
                                    QStringList{"acq", "--driver"}}) {
        QProcess tool;
        tool.start(QStringLiteral(VMTOOL_PATH), args);
        ASSERT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), 2) << args.join(QLatin1Char(' ')).toStdString();
    }
}

} // namespace
