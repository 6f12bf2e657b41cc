// The sound stimulator on ALSA's null device, which plays without a sound
// card (and as fast as it is fed), in process and through vmtool.

#include "tests/stim/StimTestSupport.h"

#include "acquisition/sound/CSoundStim.h"
#include "tests/support/FakeSoundBackend.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

using namespace stimtest;

// No backend is passed, so the stimulus opens ALSA itself. The null device keeps no real time, so
// the test waits for the notice of the end and checks no durations. That notice leaves the
// stimulus on: the stop event comes from Stop.
TEST(StimAlsa, ThreeLoopsOnTheNullDeviceEndWithTheToggleCommand)
{
    RecordingHost host;
    CSoundStim stim;
    stim.SetHost(&host);
    stim.ToneAmount = 3;
    ASSERT_TRUE(stim.Start(QStringLiteral("null")));
    ASSERT_TRUE(vmtest::WaitUntil([&] { return !host.Ends().empty(); }, 30000));
    EXPECT_TRUE(stim.IsCurrent(host.Ends()[0]));
    EXPECT_EQ(stim.GetLoopsPlayed(), 3);
    stim.Stop();
    ASSERT_EQ(host.events.size(), 2u);
    stim.SetHost(nullptr);
}

QString RunTool(const QStringList& args, int& exitCode)
{
    QProcess tool;
    tool.start(QStringLiteral(VMTOOL_PATH), QStringList{QStringLiteral("stim")} + args);
    // Also false when the tool could not be started; exitCode then keeps the caller's value.
    if (!tool.waitForFinished(60000))
        return QStringLiteral("timeout");
    exitCode = tool.exitCode();
    // Standard output comes whole before standard error, so the text does not show the order in
    // which lines of the two were printed.
    return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
}

TEST(VmtoolStim, PlaysOnTheNullDeviceAndPrintsTheEvents)
{
    int code = -1;
    QString out = RunTool({"sound", "--device", "null", "--amount", "3"}, code);
    EXPECT_EQ(code, 0) << out.toStdString();
    // Comparing the whole text also proves the order, with the stop event last, and that nothing
    // went to standard error.
    EXPECT_EQ(out, QStringLiteral("samples of a period: 9600\nsample rate: 48000\nloops: 3\n"
                                  "event 1 Tone 1000Hz 1/4s 10% 10.0Hz 0dB\nloops played: 3\n"
                                  "event -1 Sound OFF\n"));

    // The rate is in tenths of a hertz here too: 250 is 25 Hz, 1920 frames or 3840 samples.
    out = RunTool({"sound", "--device", "null", "--type", "clicks", "--rate", "250", "--amount", "2"}, code);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("samples of a period: 3840\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("event 1 Clicks cond mon 1/4ms 25.0Hz 0dB\nloops played: 2\n")))
        << out.toStdString();

    out = RunTool({"sound", "--device", "no such device", "--amount", "1"}, code);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(out.contains(QStringLiteral("Audio device was not selected"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("event"))) << out.toStdString();

    // Bad arguments exit with 2, a stimulus that cannot start with 1. Rate 0 is refused here,
    // while a stored 0 is held to the slowest rate.
    for (const QStringList& bad : {QStringList{"light"}, QStringList{"sound", "--type", "noise"},
                                   QStringList{"sound", "--rate", "0"}, QStringList{"sound", "--amount"}}) {
        RunTool(bad, code);
        EXPECT_EQ(code, 2) << bad.join(QLatin1Char(' ')).toStdString();
    }
}

} // namespace
