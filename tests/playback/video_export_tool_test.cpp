// vmtool video export end to end: a stretch of a record with video and
// sound exported through the clip export window, the file read back by
// ffprobe; a cancel after a few frames; bad arguments.

#include "tests/support/ProgramRun.h"
#include "tests/support/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace {

using vmtest::ProgramRun;

// What vmtool printed, line by line.
struct ToolLines
{
    int exitCode = -1;
    QStringList out;
    QString err;
};

ToolLines Tool(const QStringList& args)
{
    const ProgramRun run = vmtest::RunProgram(QStringLiteral(VMTOOL_PATH), args);
    return {run.exitCode, run.out.split(u'\n', Qt::SkipEmptyParts), run.err};
}

// Four seconds of EEG with test pictures and 8 kHz sound, made once.
const QString& Record()
{
    static const QString path = [] {
        const QString folder = vmtest::MakeTempFolder();
        const QString record = folder + QStringLiteral("/video.tarvik_eeg");
        const ToolLines made =
            Tool({QStringLiteral("record"), QStringLiteral("--driver"), QStringLiteral("demo"),
                  QStringLiteral("--seconds"), QStringLiteral("4"), QStringLiteral("--save"), record,
                  QStringLiteral("--cache"), folder, QStringLiteral("--registry"), folder + QStringLiteral("/r.reg"),
                  QStringLiteral("--video"), QStringLiteral("--sound"), QStringLiteral("8000")});
        EXPECT_EQ(made.exitCode, 0) << qPrintable(made.err);
        return record;
    }();
    return path;
}

ToolLines Export(const QString& out, const QStringList& options)
{
    return Tool(QStringList{QStringLiteral("video"), QStringLiteral("export"), Record(), out} + options);
}

// The output frames the tool says it wrote.
int FramesPrinted(const ToolLines& run)
{
    int frames = 0;
    for (const QString& line : run.out)
        frames += line.startsWith(QLatin1String("frame "));
    return frames;
}

// What ffprobe says of \a file, run with \a args.
QStringList Probe(const QString& file, const QStringList& args)
{
    const ProgramRun probe = vmtest::RunProgram(
        QStringLiteral("ffprobe"), QStringList{QStringLiteral("-v"), QStringLiteral("error")} + args + QStringList{file});
    EXPECT_EQ(probe.exitCode, 0) << "ffprobe (scripts/setup installs it): " << qPrintable(probe.err);
    return probe.out.split(u'\n', Qt::SkipEmptyParts);
}

// The stream of \a type ("video", "audio") in \a file as
// "codec_type=...|width=...|..."; empty when there is none.
QString ProbeStream(const QString& file, const char* type)
{
    const QStringList streams =
        Probe(file, {QStringLiteral("-show_entries"), QStringLiteral("stream=codec_type,width,height,sample_rate"),
                     QStringLiteral("-of"), QStringLiteral("compact=p=0")});
    for (const QString& stream : streams)
        if (stream.startsWith(QStringLiteral("codec_type=") + QLatin1String(type)))
            return stream;
    return {};
}

// The times of the video packets in \a file, in seconds.
std::vector<double> VideoTimes(const QString& file)
{
    std::vector<double> times;
    for (const QString& line : Probe(file, {QStringLiteral("-select_streams"), QStringLiteral("v"),
                                            QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time"),
                                            QStringLiteral("-of"), QStringLiteral("csv=p=0")}))
        times.push_back(line.toDouble());
    return times;
}

} // namespace

TEST(VideoExportTool, WritesTheStretchAtTheAskedSizeAndRateWithItsSound)
{
    const QString out = vmtest::MakeTempFolder() + QStringLiteral("/clip.wmv");
    // The source runs at 25 frames a second; the clip at 30.
    const ToolLines run = Export(out, {QStringLiteral("--from"), QStringLiteral("1.5"), QStringLiteral("--to"),
                                       QStringLiteral("3.5"), QStringLiteral("--fps"), QStringLiteral("30"),
                                       QStringLiteral("--size"), QStringLiteral("320x240")});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    ASSERT_FALSE(run.out.isEmpty());
    EXPECT_EQ(run.out.back(), QStringLiteral("done"));
    int progress = -1;
    for (const QString& line : run.out) {
        if (!line.startsWith(QLatin1String("progress ")))
            continue;
        const int p = line.mid(9).toInt();
        EXPECT_TRUE(p >= progress && p <= 32000) << qPrintable(line);
        progress = p;
    }
    EXPECT_GT(progress, 0);
    const int frames = FramesPrinted(run);
    EXPECT_GE(frames, 50); // about 60: two seconds at 30 frames a second

    const QString video = ProbeStream(out, "video");
    EXPECT_TRUE(video.contains(QLatin1String("width=320|height=240"))) << qPrintable(video);
    const std::vector<double> times = VideoTimes(out);
    ASSERT_EQ(qsizetype(times.size()), frames);
    // The output frames spread over the source's own timing: about 30 a
    // second, wherever the recording's pictures fell.
    const double rate = double(frames - 1) / (times.back() - times.front());
    EXPECT_NEAR(rate, 30.0, 1.5);
    const QString sound = ProbeStream(out, "audio");
    EXPECT_TRUE(sound.contains(QLatin1String("sample_rate=8000"))) << qPrintable(sound);
}

TEST(VideoExportTool, CancelledAfterFiveFramesLeavesAPlayableFileOfThoseFrames)
{
    const QString out = vmtest::MakeTempFolder() + QStringLiteral("/cancelled.wmv");
    const ToolLines run = Export(out, {QStringLiteral("--from"), QStringLiteral("0.5"), QStringLiteral("--to"),
                                       QStringLiteral("3.5"), QStringLiteral("--cancel-after"), QStringLiteral("5")});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    ASSERT_FALSE(run.out.isEmpty());
    EXPECT_EQ(run.out.back(), QStringLiteral("cancelled"));
    EXPECT_EQ(FramesPrinted(run), 5);
    EXPECT_EQ(VideoTimes(out).size(), 5u);
}

TEST(VideoExportTool, RefusesBadArgumentsWithAMessage)
{
    const QString out = vmtest::MakeTempFolder() + QStringLiteral("/never.wmv");
    const QString from = QStringLiteral("--from"), to = QStringLiteral("--to");
    const struct
    {
        QStringList options;
        int exitCode;
        const char* message;
    } cases[] = {
        {{from, QStringLiteral("1"), to, QStringLiteral("2"), QStringLiteral("--fps"), QStringLiteral("fast")},
         2, "bad value \"fast\" for --fps"},
        {{from, QStringLiteral("1"), to, QStringLiteral("2"), QStringLiteral("--size"), QStringLiteral("160")},
         2, "bad value \"160\" for --size"},
        // A cancel before the first frame could never come.
        {{from, QStringLiteral("1"), to, QStringLiteral("2"), QStringLiteral("--cancel-after"), QStringLiteral("0")},
         2, "bad value \"0\" for --cancel-after"},
        {{from, QStringLiteral("2"), to, QStringLiteral("1")}, 2, "usage: vmtool video export"},
        {{from, QStringLiteral("1")}, 2, "usage: vmtool video export"},
        // Past the end the view selects nothing, which must not export the
        // whole video.
        {{from, QStringLiteral("100"), to, QStringLiteral("101")}, 1, "100 to 101 s lies past the end of the record"},
    };
    for (const auto& c : cases) {
        const ToolLines run = Export(out, c.options);
        EXPECT_EQ(run.exitCode, c.exitCode) << qPrintable(c.options.join(u' '));
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << qPrintable(run.err);
        EXPECT_FALSE(run.out.contains(QStringLiteral("done")));
    }
    EXPECT_FALSE(QFile::exists(out));
}
