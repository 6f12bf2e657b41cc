// The player's engine end to end through vmtool: a record with video in two
// segments around a pause, the first with a stall of the camera in its
// middle, played in steps at several speeds with the frame-time filter as
// the settings have it and off; vmtool's list of commands names play.

#include "tests/support/TestEnv.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

QStringList RunTool(const QStringList& args, const QString& registry = QString())
{
    QProcess tool;
    if (!registry.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_REGISTRY"), registry);
        tool.setProcessEnvironment(env);
    }
    tool.start(QStringLiteral(VMTOOL_PATH), args);
    EXPECT_TRUE(tool.waitForFinished(120000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    return QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

struct Frame {
    qint64 number;
    qint64 ms;
};

// A picture taken within the same millisecond as a tick may count either
// way; the filter may also show the picture before the newest, never one
// from before the one before nor one not yet taken.
void CheckPlayed(const QStringList& played, const std::vector<Frame>& frames, size_t second, bool filtered,
                 const QString& what)
{
    const qint64 firstEnd = frames[second - 1].ms;
    const qint64 secondBegin = frames[second].ms;
    const qint64 secondEnd = frames.back().ms;
    ASSERT_GT(played.size(), 2) << qPrintable(what);
    EXPECT_EQ(played.back(), QStringLiteral("stopped")) << qPrintable(what);
    bool resumed = false;
    qint64 lastMs = -1;
    for (const QString& line : played.mid(0, played.size() - 1)) {
        const QStringList f = line.split(u' ');
        ASSERT_EQ(f.size(), 3) << qPrintable(line);
        const qint64 ms = f[1].toLongLong();
        lastMs = ms;
        // The last picture taken at or before the time, none in the gap or
        // outside the segments.
        const bool inFirst = ms >= frames.front().ms && ms <= firstEnd;
        const bool inSecond = ms >= secondBegin && ms <= secondEnd;
        const qint64 segmentFirst = inSecond ? frames[second].number : frames.front().number;
        qint64 expected = -1, within = -1;
        if (inFirst || inSecond) {
            for (const Frame& frame : frames) {
                if (frame.ms <= ms)
                    expected = frame.number;
                if (std::abs(frame.ms - ms) <= 1)
                    within = frame.number;
            }
        }
        const qint64 shown = f[2] == QLatin1String("-") ? -1 : f[2].toLongLong();
        std::vector<qint64> allowed{expected};
        if (within >= 0)
            allowed.insert(allowed.end(), {within, within - 1});
        if (filtered && expected >= 0) {
            allowed.push_back(expected > segmentFirst ? expected - 1 : -1);
            if (within >= 0)
                allowed.push_back(within - 1 > segmentFirst ? within - 2 : -1);
        }
        // Within the millisecond of the last picture play may already have
        // stopped: the end is a sub-millisecond date.
        const bool atEnd = std::abs(ms - secondEnd) <= 1 && shown == -1;
        EXPECT_TRUE(std::find(allowed.begin(), allowed.end(), shown) != allowed.end() || atEnd)
            << qPrintable(what) << ": " << qPrintable(line) << " expected " << expected;
        resumed = resumed || std::abs(ms - secondBegin) <= 1;
    }
    EXPECT_TRUE(resumed) << qPrintable(what) << ": play goes on at the second segment's begin";
    EXPECT_GE(lastMs, secondEnd) << qPrintable(what) << ": play stops at the end of the last segment";
}

} // namespace

TEST(VideoPlayTool, EveryTickShowsThePictureTakenLastAtOrBeforeItsTimeAcrossAStallAndAGap)
{
    for (const bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "with sound" : "without sound");
        const QString folder = vmtest::MakeTempFolder();
        const QString record = folder + QStringLiteral("/video.tarvik_eeg");
        QStringList args{QStringLiteral("record"), QStringLiteral("--driver"), QStringLiteral("demo"),
                         QStringLiteral("--seconds"), QStringLiteral("5"), QStringLiteral("--save"), record,
                         QStringLiteral("--cache"), folder, QStringLiteral("--registry"),
                         folder + QStringLiteral("/r.reg"), QStringLiteral("--video"), QStringLiteral("--gap"),
                         QStringLiteral("1000"), QStringLiteral("--stall"), QStringLiteral("1000")};
        if (sound)
            args << QStringLiteral("--sound") << QStringLiteral("8000");
        std::vector<Frame> frames;
        for (const QString& line : RunTool(args)) {
            const QStringList f = line.split(u' ');
            if (f.size() == 3 && f[0] == QLatin1String("frame"))
                frames.push_back({f[1].toLongLong(), f[2].toLongLong()});
        }
        ASSERT_GT(frames.size(), 40u);
        // The stall, then the pause between the segments: the two steps of
        // more than half a second.
        std::vector<size_t> steps;
        for (size_t i = 1; i < frames.size(); ++i) {
            if (frames[i].ms - frames[i - 1].ms > 500)
                steps.push_back(i);
        }
        ASSERT_EQ(steps.size(), 2u);
        const size_t second = steps[1];
        const double gapMiddle = double(frames[second - 1].ms + frames[second].ms) / 2000.0;
        for (const bool filtered : {true, false}) {
            for (const QString& speed : {QStringLiteral("0.5"), QStringLiteral("1"), QStringLiteral("2")}) {
                for (const double from : {0.0, gapMiddle}) {
                    QStringList play{QStringLiteral("video"), QStringLiteral("play"), record,
                                     QStringLiteral("--step"), QStringLiteral("--speed"), speed,
                                     QStringLiteral("--from"), QString::number(from)};
                    if (!filtered)
                        play << QStringLiteral("--filter") << QStringLiteral("0");
                    CheckPlayed(RunTool(play), frames, second, filtered,
                                QStringLiteral("%1 filter %2 from %3").arg(speed).arg(filtered).arg(from));
                }
            }
        }
    }
}

TEST(VideoPlayTool, TheFilterIsTheSettingsChoiceUnlessOverriddenAndTheCommandIsListed)
{
    QProcess bare;
    bare.start(QStringLiteral(VMTOOL_PATH), {});
    ASSERT_TRUE(bare.waitForFinished(60000));
    const QString usage = QString::fromUtf8(bare.readAllStandardError());
    EXPECT_TRUE(usage.contains(QStringLiteral("video play FILE"))) << usage.toStdString();
    EXPECT_TRUE(usage.contains(QStringLiteral("video export RECORD"))) << usage.toStdString();

    // Pictures stamped with jitter: their smoothed times show others.
    const QString folder = vmtest::MakeTempFolder();
    const QString record = folder + QStringLiteral("/video.tarvik_eeg");
    RunTool({QStringLiteral("record"), QStringLiteral("--driver"), QStringLiteral("demo"), QStringLiteral("--seconds"),
             QStringLiteral("3"), QStringLiteral("--save"), record, QStringLiteral("--cache"), folder,
             QStringLiteral("--registry"), folder + QStringLiteral("/r.reg"), QStringLiteral("--video"),
             QStringLiteral("--jitter"), QStringLiteral("15")});
    const QString off = folder + QStringLiteral("/off.reg");
    vmtest::WriteFile(off, "Windows Registry Editor Version 5.00\n\n"
                           "[HKEY_CURRENT_USER\\Software\\Tarvik\\Velmora 6\\Velmora]\n"
                           "\"bFilterFrameTimes\"=dword:00000000\n");
    const QString fresh = folder + QStringLiteral("/fresh.reg");

    // What play shows, tick by tick, with \a extra options under \a registry.
    auto played = [&record](const QStringList& extra, const QString& registry) {
        // Slow, so that ticks fall between a picture's stamp and its smoothed time.
        return RunTool(QStringList{QStringLiteral("video"), QStringLiteral("play"), record, QStringLiteral("--step"),
                                   QStringLiteral("--speed"), QStringLiteral("0.1")}
                           + extra,
                       registry)
            .join(u'|')
            .toStdString();
    };
    const QStringList on{QStringLiteral("--filter"), QStringLiteral("1")};
    const std::string filtered = played(on, fresh);
    const std::string unfiltered = played({QStringLiteral("--filter"), QStringLiteral("0")}, fresh);
    ASSERT_NE(filtered, unfiltered) << "the jitter must tell the two apart";
    EXPECT_EQ(played({}, fresh), filtered) << "on unless the settings say otherwise";
    EXPECT_EQ(played({}, off), unfiltered) << "off as the settings have it";
    EXPECT_EQ(played(on, off), filtered);
}
