// The player's engine end to end through vmtool: a record with video in two
// segments around a pause, played in steps at several speeds.

#include "tests/support/TestEnv.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QStringList RunTool(const QStringList& args)
{
    QProcess tool;
    tool.start(QStringLiteral(VMTOOL_PATH), args);
    EXPECT_TRUE(tool.waitForFinished(120000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    return QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

struct Frame {
    qint64 number;
    qint64 ms;
};

} // namespace

TEST(VideoPlayTool, EveryTickShowsTheLastPictureTakenAtOrBeforeItsTime)
{
    const QString folder = vmtest::MakeTempFolder();
    const QString record = folder + QStringLiteral("/video.tarvik_eeg");
    const QStringList recorded = RunTool(
        {QStringLiteral("record"), QStringLiteral("--driver"), QStringLiteral("demo"),
         QStringLiteral("--seconds"), QStringLiteral("4"), QStringLiteral("--save"), record,
         QStringLiteral("--cache"), folder, QStringLiteral("--registry"), folder + QStringLiteral("/r.reg"),
         QStringLiteral("--video"), QStringLiteral("--gap"), QStringLiteral("1000"),
         QStringLiteral("--sound"), QStringLiteral("8000")});
    std::vector<Frame> frames;
    for (const QString& line : recorded) {
        const QStringList f = line.split(u' ');
        if (f.size() == 3 && f[0] == QLatin1String("frame"))
            frames.push_back({f[1].toLongLong(), f[2].toLongLong()});
    }
    ASSERT_GT(frames.size(), 40u);
    // The pause: the one step of more than half a second.
    size_t second = 0;
    for (size_t i = 1; i < frames.size(); ++i) {
        if (frames[i].ms - frames[i - 1].ms > 500)
            second = i;
    }
    ASSERT_GT(second, 0u);
    const qint64 firstEnd = frames[second - 1].ms;
    const qint64 secondBegin = frames[second].ms;
    const qint64 secondEnd = frames.back().ms;

    const double gapMiddle = double(firstEnd + secondBegin) / 2000.0;
    for (const QString& speed : {QStringLiteral("0.5"), QStringLiteral("1"), QStringLiteral("2")}) {
        for (const double from : {0.0, gapMiddle}) {
            const QStringList played =
                RunTool({QStringLiteral("video"), QStringLiteral("play"), record, QStringLiteral("--step"),
                         QStringLiteral("--speed"), speed, QStringLiteral("--from"), QString::number(from)});
            ASSERT_GT(played.size(), 2);
            EXPECT_EQ(played.back(), QStringLiteral("stopped"));
            bool resumed = false;
            qint64 lastMs = -1;
            for (const QString& line : played.mid(0, played.size() - 1)) {
                const QStringList f = line.split(u' ');
                ASSERT_EQ(f.size(), 3) << qPrintable(line);
                const qint64 ms = f[1].toLongLong();
                lastMs = ms;
                // The last picture taken at or before the time, none in the
                // gap or outside the segments; a picture taken within the
                // same millisecond may count either way.
                qint64 expected = -1, within = -1;
                if ((ms >= frames.front().ms && ms <= firstEnd) || (ms >= secondBegin && ms <= secondEnd)) {
                    for (const Frame& frame : frames) {
                        if (frame.ms <= ms)
                            expected = frame.number;
                        if (std::abs(frame.ms - ms) <= 1)
                            within = frame.number;
                    }
                }
                const qint64 shown = f[2] == QLatin1String("-") ? -1 : f[2].toLongLong();
                // Within the millisecond of the last picture play may already
                // have stopped: the end is a sub-millisecond date.
                const bool atEnd = std::abs(ms - secondEnd) <= 1 && shown == -1;
                if (within >= 0)
                    EXPECT_TRUE(shown == expected || shown == within - 1 || shown == within || atEnd)
                        << qPrintable(line);
                else
                    EXPECT_EQ(shown, expected) << qPrintable(speed) << " from " << from << ": " << qPrintable(line);
                resumed = resumed || std::abs(ms - secondBegin) <= 1;
            }
            EXPECT_TRUE(resumed) << "play goes on at the second segment's begin";
            EXPECT_GE(lastMs, secondEnd) << "play stops at the end of the last segment";
        }
    }
}
