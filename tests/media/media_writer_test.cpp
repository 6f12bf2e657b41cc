// The writer's refusals and failures, its stop flag, deinterlacing, rate
// settings and the stream copy.

#include "tests/media/MediaTestSupport.h"
#include "tests/media/SplitSound.h"

#include "platform/CFile.h"
#include "platform/media/MediaCopy.h"
#include "platform/media/MediaFileProbe.h"
#include "platform/media/MediaWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <vector>

using namespace mediatest;

namespace {

// The default sound rate of 0 is used by the tests that write pictures only. Both sides are even
// because the writer refuses odd ones.
MediaWriterSettings SmallVideo(int soundRate = 0)
{
    MediaWriterSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.sampleRate = soundRate;
    return settings;
}

// A picture of the small size with \a number drawn in, over noise so that
// it does not shrink to nothing.
std::vector<uint8_t> Picture(qint64 number, int width = 64, int height = 48)
{
    // Three bytes a pixel and no padding between rows: 64 x 48 x 3 = 9216 bytes, so callers pass
    // 64 * 3 = 192 as the row length. The cast makes the product a size_t from the first factor
    // on.
    std::vector<uint8_t> picture(size_t(width) * height * 3);
    // The seed comes from the number alone, so the same number gives the same picture again and
    // neighbouring frames get different noise.
    quint32 state = quint32(number) * 2654435761u + 1;
    for (uint8_t& value : picture) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of a generator that wraps at a power of two
        // repeat after very few steps.
        value = uint8_t(state >> 24);
    }
    // The number goes in last, as the noise loop would overwrite it. NumberOf reads it back from
    // the decoded frames to tell which picture each one was.
    FrameNumberCode::Stamp(picture.data(), width, height, width * 3, number);
    return picture;
}

// Collects the writer's log lines.
struct LogLines
{
    // The returned function holds a pointer to this object, so the object must stay where it is
    // for as long as a line may still be logged.
    MediaWriter::LogFunction Sink()
    {
        return [this](const QString& line) { lines << line; };
    }
    QStringList lines;
};

// Makes every write to a file whose name contains \a part fail with \a err
// after \a allowed writes; removed when it goes.
class WriteFault
{
public:
    // The hook answers 0 to let an operation through and an errno value to make it fail. It
    // captures by copy, so the part of the name outlives the caller's string, and it is mutable
    // because it counts its own calls.
    WriteFault(const QString& part, int err, int allowed = 0)
    {
        CFile::SetFaultHook([=, count = 0](CFile::Fault fault, const QString& path) mutable {
            // Other kinds of operation and other files pass without touching the count, so only
            // matching writes use up the allowance.
            if (fault != CFile::Fault::Write || !path.contains(part))
                return 0;
            // With 3 allowed, the matching writes numbered 0, 1 and 2 return 0, and the fourth and
            // all later ones return err. The fault lasts, as a full disk does.
            return count++ < allowed ? 0 : err;
        });
    }
    // This installs an empty hook and does not bring back an earlier one, so the lifetimes of two
    // WriteFault objects must not overlap.
    ~WriteFault() { CFile::SetFaultHook({}); }
};

} // namespace

// One writer gets good and bad samples in turn. A refusal must not end the writing: the good
// samples after it are accepted, Close reports ok and the file holds just the accepted ones.
TEST(MediaWriter, RefusesOddSizesAndTimesNotAfterTheLastBeforeTheFile)
{
    const QString folder = vmtest::MakeTempFolder();
    MediaWriter writer;
    // An odd width, an odd height, a negative width and zeros. Only the first element names its
    // type, from which the list's element type is deduced for the plain braces after it.
    for (const auto& [width, height] : {std::pair{65, 48}, {64, 47}, {-2, 48}, {64, 0}, {0, 0}}) {
        MediaWriterSettings settings;
        settings.width = width;
        settings.height = height;
        EXPECT_EQ(writer.Open(folder + "/odd.wmv", settings), MediaStatus::refused) << width << "x" << height;
    }
    // A refused Open must leave the folder untouched, so the settings have to be checked before
    // the file is created.
    EXPECT_FALSE(QFileInfo::exists(folder + "/odd.wmv"));

    const QString path = folder + "/times.wmv";
    QStringList logged;
    writer.SetLog([&logged](const QString& line) { logged << line; });
    ASSERT_EQ(writer.Open(path, SmallVideo(8000)), MediaStatus::ok);
    // 160 bytes of 16-bit silence. For one channel at 8000 samples a second, 80 samples last 10
    // ms, so the blocks at 0 and 10 ms follow each other exactly.
    const std::vector<qint16> block(80, 0);
    const auto picture = Picture(0);
    struct Step {
        bool video;
        LONGLONG time;
        MediaStatus expected;
    };
    // Times are in units of 100 ns, but they are compared after rounding to whole milliseconds,
    // the precision the file keeps. A step of -1 is refused although its nearest millisecond is 0.
    // A refused sample does not move the last time, and each kind has its own: sound starts at 0
    // after video has reached 41 ms.
    const Step steps[] = {
        {true, -1, MediaStatus::refused},
        {true, 0, MediaStatus::ok},
        {true, 0, MediaStatus::refused},
        {true, 40 * kMs, MediaStatus::ok},
        {true, 40 * kMs + 4000, MediaStatus::refused}, // 40.4 ms is 40 ms again
        {true, 20 * kMs, MediaStatus::refused},
        {true, 40 * kMs + 6000, MediaStatus::ok},      // 40.6 ms is 41 ms
        {false, -kMs, MediaStatus::refused},
        {false, 0, MediaStatus::ok},
        {false, 0, MediaStatus::refused},
        {false, 10 * kMs, MediaStatus::ok},
    };
    for (const Step& step : steps) {
        // WriteVideo takes the bytes in one row, WriteAudio the bytes in the whole block, hence
        // the sample count times 2.
        const MediaStatus status = step.video
                                       ? writer.WriteVideo(picture.data(), 64 * 3, step.time)
                                       : writer.WriteAudio(block.data(), qsizetype(block.size()) * 2, step.time);
        EXPECT_EQ(status, step.expected) << (step.video ? "video " : "sound ") << step.time;
    }
    // Half a sample frame, a picture too narrow: refused as well.
    EXPECT_EQ(writer.WriteAudio(block.data(), 3, 20 * kMs), MediaStatus::refused);
    // A row of 10 bytes cannot hold 64 pixels, which need 192. The time of 80 ms is later than the
    // last frame, so the row length is the only reason to refuse.
    EXPECT_EQ(writer.WriteVideo(picture.data(), 10, 80 * kMs), MediaStatus::refused);
    ASSERT_EQ(writer.Close(), MediaStatus::ok);
    // Each refused sample counted by kind, and logged with its time and why.
    EXPECT_EQ(writer.GetSamplesRefused(MediaKind::video), 5);
    EXPECT_EQ(writer.GetSamplesRefused(MediaKind::audio), 3);
    // Five frames (-1, the second 0, 40.4 ms, 20 ms and the narrow one) and three sound blocks (-1
    // ms, the second 0 ms and the 3 bytes).
    EXPECT_EQ(writer.GetSamplesRefused(), 8);
    ASSERT_EQ(logged.size(), 8);
    // Lines come in the order of the refusals, so index 2 is the frame at 40.4 ms. The text shows
    // the rounded time, which is why both numbers read 40.
    EXPECT_EQ(logged[2], path + QStringLiteral(": Frame at 40 ms refused: Time 40 ms not after 40 ms"));
    EXPECT_EQ(logged[5], path + QStringLiteral(": Sound at 0 ms refused: Time 0 ms not after 0 ms"));

    MediaReader reader;
    ASSERT_EQ(reader.Open(path), MediaStatus::ok);
    Deliver(reader, false);
    std::vector<qint64> video, sound;
    for (const MediaSample& sample : ReadRange(reader))
        (sample.kind == MediaKind::video ? video : sound).push_back(Ms(sample.time));
    EXPECT_EQ(video, (std::vector<qint64>{0, 40, 41}));
    EXPECT_EQ(sound, (std::vector<qint64>{0, 10}));
}

// Each block has its own writer and log and meets the failure at a different point: creating the
// file, the first write, and a write some frames later.
TEST(MediaWriter, AnUnwritableFolderOrAFullDiskFailsWithALogLine)
{
    const QString folder = vmtest::MakeTempFolder();
    {
        MediaWriter writer;
        LogLines log;
        writer.SetLog(log.Sink());
        const QString path = folder + "/missing/clip.wmv";
        EXPECT_EQ(writer.Open(path, SmallVideo()), MediaStatus::failed);
        ASSERT_EQ(log.lines.size(), 1);
        EXPECT_TRUE(log.lines[0].contains(path));
        EXPECT_TRUE(log.lines[0].contains(QStringLiteral("No such file or directory")));
        const auto picture = Picture(0);
        // After a failed Open the writer answers failed, not refused, so a caller can tell a
        // broken output from a bad sample.
        EXPECT_EQ(writer.WriteVideo(picture.data(), 64 * 3, 0), MediaStatus::failed);
    }
    {
        // The disk is full from the start: nothing is left behind.
        WriteFault fault(QStringLiteral("full-at-once"), ENOSPC);
        MediaWriter writer;
        LogLines log;
        writer.SetLog(log.Sink());
        // With no write allowed, Open itself fails, so it must already write to the file. The file
        // had been created by then, and Open has to remove it again.
        EXPECT_EQ(writer.Open(folder + "/full-at-once.wmv", SmallVideo()), MediaStatus::failed);
        ASSERT_EQ(log.lines.size(), 1);
        EXPECT_TRUE(log.lines[0].contains(QStringLiteral("No space left on device")));
        EXPECT_FALSE(QFileInfo::exists(folder + "/full-at-once.wmv"));
    }
    {
        // The disk fills while writing: that write fails, and so does every
        // later call.
        WriteFault fault(QStringLiteral("fills"), ENOSPC, 3);
        MediaWriter writer;
        LogLines log;
        writer.SetLog(log.Sink());
        // Three writes must be enough for Open to succeed, or the test never gets as far as a
        // failing frame. An Open that needs more writes calls for a larger allowance above.
        ASSERT_EQ(writer.Open(folder + "/fills.wmv", SmallVideo()), MediaStatus::ok);
        MediaStatus status = MediaStatus::ok;
        int frame = 0;
        // Which frame meets the fourth write depends on how the writer gathers its output, so the
        // loop runs until a failure, with 200 frames as its bound. The increment still runs after
        // the failing call, which leaves frame one past it.
        for (; frame < 200 && status == MediaStatus::ok; ++frame) {
            const auto picture = Picture(frame);
            status = writer.WriteVideo(picture.data(), 64 * 3, frame * 40 * kMs);
        }
        EXPECT_EQ(status, MediaStatus::failed);
        EXPECT_LT(frame, 200);
        const auto picture = Picture(frame);
        // The time is later than all before it, so the answer comes from the earlier failure and
        // not from the check of times.
        EXPECT_EQ(writer.WriteVideo(picture.data(), 64 * 3, frame * 40 * kMs), MediaStatus::failed);
        EXPECT_EQ(writer.Close(), MediaStatus::failed);
        // One line for the whole failure: the later WriteVideo and Close fail again without
        // logging it again.
        ASSERT_EQ(log.lines.size(), 1);
        EXPECT_TRUE(log.lines[0].contains(QStringLiteral("No space left on device")));
    }
}

TEST(MediaWriter, TheStopFlagEndsWritingAndLeavesAnUnfinishedFile)
{
    const QString path = vmtest::MakeTempFolder() + "/stopped.wmv";
    // The writer is given the flag's address, so the flag is declared outside the block and
    // outlives the writer.
    MediaStopFlag stop{false};
    {
        MediaWriter writer;
        writer.SetStopFlag(&stop);
        ASSERT_EQ(writer.Open(path, SmallVideo()), MediaStatus::ok);
        for (int frame = 0; frame < 100; ++frame) {
            const auto picture = Picture(frame);
            ASSERT_EQ(writer.WriteVideo(picture.data(), 64 * 3, frame * 40 * kMs), MediaStatus::ok);
        }
        stop = true;
        const auto picture = Picture(100);
        // The flag is looked at during the write: the frame is valid and comes in order, yet the
        // answer is stopped. Close then gives the same answer instead of ok.
        EXPECT_EQ(writer.WriteVideo(picture.data(), 64 * 3, 100 * 40 * kMs), MediaStatus::stopped);
        EXPECT_EQ(writer.Close(), MediaStatus::stopped);
    }
    MediaReader reader;
    ASSERT_EQ(reader.Open(path), MediaStatus::ok);
    // A stopped Close leaves the duration at 0, but the file still opens and its samples can be
    // read.
    EXPECT_EQ(reader.GetDuration(), 0);
    Deliver(reader, true);
    const auto frames = ReadRange(reader);
    // Every frame written a second or more before the stop is there.
    ASSERT_GE(frames.size(), 75u);
    // The last frame accepted is number 99 at 3960 ms. Frame 74 at 2960 ms is a full second older,
    // hence at least 75 frames. Number i at place i means that only the tail may be missing, with
    // no gap before it.
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(NumberOf(frames[i]), qint64(i));
}

TEST(MediaWriter, DeinterlacingKeepsEveryFrameAndItsTime)
{
    TestMediaPlan plan;
    plan.seconds = 1;
    // Uneven times make the check strict: times worked out afresh from the frame rate would not
    // match the plan.
    plan.jitterMs = 5;
    plan.writer.deinterlace = true;
    const QString path = Make(plan);
    MediaReader reader;
    ASSERT_EQ(reader.Open(path), MediaStatus::ok);
    const auto frames = ReadRange(reader);
    const auto times = TestMediaMaker::PlanFrameTimes(plan);
    // Equal counts also catch a frame that the deinterlacer still holds when the file is closed.
    ASSERT_EQ(frames.size(), times.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].time, times[i]);
        EXPECT_EQ(NumberOf(frames[i]), qint64(i));
    }
}

TEST(MediaWriter, HigherQualityMakesLargerFiles)
{
    const auto sizeWith = [](int quality) {
        TestMediaPlan plan;
        plan.seconds = 2;
        plan.writer.quality = quality;
        return QFileInfo(Make(plan)).size();
    };
    // The plans differ in quality alone. The factor of two keeps a chance difference of a few
    // bytes from passing the test.
    EXPECT_GT(sizeWith(100), 2 * sizeWith(0));
}

TEST(MediaWriter, AStreamCopyKeepsSamplesTimesKeyFlagsAndAttributes)
{
    TestMediaPlan plan;
    // Nine seconds take the clip past 8 s, where the second key frame is expected. A shorter clip
    // would have one key frame and say nothing about their spacing.
    plan.seconds = 9;
    plan.jitterMs = 8;
    plan.soundRate = 11025;
    plan.writer.attributes = {{QStringLiteral("Title"), QStringLiteral("copy me")},
                              {QStringLiteral("Segment"), QStringLiteral("3")}};
    const QString path = Make(plan);
    const QString copy = path + QStringLiteral(".copy.wmv");
    QString error;
    ASSERT_EQ(CopyMediaFile(path, copy, &error), MediaStatus::ok) << qPrintable(error);

    MediaReader original, copied;
    ASSERT_EQ(original.Open(path), MediaStatus::ok);
    ASSERT_EQ(copied.Open(copy), MediaStatus::ok);
    EXPECT_EQ(copied.GetDuration(), original.GetDuration());
    EXPECT_EQ(MediaAttribute(copied.GetAttributes(), QStringLiteral("Title")), QStringLiteral("copy me"));
    EXPECT_EQ(MediaAttribute(copied.GetAttributes(), QStringLiteral("Segment")), QStringLiteral("3"));
    Deliver(original, false);
    Deliver(copied, false);
    const auto want = ReadRange(original);
    const auto got = ReadRange(copied);
    ASSERT_EQ(got.size(), want.size());
    int keys = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        // Comparing place by place also checks that sound and video are interleaved in the same
        // order, and equal data shows that nothing was encoded again.
        EXPECT_EQ(got[i].stream, want[i].stream);
        EXPECT_EQ(got[i].time, want[i].time);
        EXPECT_EQ(got[i].duration, want[i].duration);
        EXPECT_EQ(got[i].cleanPoint, want[i].cleanPoint);
        EXPECT_EQ(got[i].data, want[i].data);
        // The condition adds 0 or 1. Sound is left out, so only key frames of the video are
        // counted.
        keys += got[i].kind == MediaKind::video && got[i].cleanPoint;
    }
    EXPECT_EQ(keys, 2); // at 0 and 8 s
}

// A rate that is no whole number (a clip at 12.5 frames a second) is kept:
// each frame lasts its 80 ms, so the file ends one true period after its
// last frame, with the deinterlacer and without.
// Sound packets half a millisecond apart: the copy's writer refuses the
// second of each pair. The copy is made without them and fails, saying
// how many; so does the tool, with a line for each.
TEST(MediaWriter, ACopyThatLacksSamplesItsWriterRefusedFailsAndSaysHowMany)
{
    TestMediaPlan plan;
    plan.seconds = 3;
    plan.soundRate = 8000;
    const QString avi = vmtest::MakeTempFolder() + QStringLiteral("/split.avi");
    // Four samples at 8000 a second last 0.5 ms. Three seconds hold 24000 samples, which makes the
    // 6000 packets expected below.
    ASSERT_TRUE(SplitSoundIntoAvi(Make(plan), avi, 4));
    const auto countOf = [](const QString& path, MediaKind kind) {
        MediaReader reader;
        EXPECT_EQ(reader.Open(path), MediaStatus::ok);
        Deliver(reader, false);
        return qint64(OfKind(ReadRange(reader), kind).size());
    };
    const qint64 sound = countOf(avi, MediaKind::audio);
    ASSERT_EQ(sound, 6000);

    const QString copy = avi + QStringLiteral(".wmv");
    QString error;
    QStringList logged;
    EXPECT_EQ(CopyMediaFile(avi, copy, &error, [&logged](const QString& line) { logged << line; }),
              MediaStatus::refused);
    const qint64 lacking = sound - countOf(copy, MediaKind::audio);
    // Two packets fall on each millisecond once times are rounded, so about 3000 of the 6000 are
    // refused. The bound leaves some room at the ends.
    EXPECT_GT(lacking, 2900);
    EXPECT_EQ(countOf(copy, MediaKind::video), countOf(avi, MediaKind::video)) << "the rest is copied";
    // One arg call fills both places marked %1, so the total and the sound count are the same
    // number here.
    EXPECT_EQ(error, QStringLiteral("%1 samples refused (%1 sound, 0 video); the copy lacks them").arg(lacking));
    EXPECT_EQ(logged.filter(QStringLiteral(" refused: ")).size(), lacking);

    // The tool's copy fails and leaves what was at OUT as it was.
    const QString out = avi + QStringLiteral(".out.wmv");
    {
        // The inner block closes the file, so its content is on disk before the tool starts.
        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    QProcess tool;
    tool.start(QStringLiteral(VMTOOL_PATH), {QStringLiteral("media"), QStringLiteral("copy"), avi, out});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 1);
    const QString printed = QString::fromUtf8(tool.readAllStandardError());
    EXPECT_TRUE(printed.contains(QStringLiteral("%1 samples refused").arg(lacking))) << qPrintable(printed);
    EXPECT_EQ(printed.count(QStringLiteral(" refused: ")), lacking);
    // The messages must name the path given on the command line. The next check makes sure that no
    // name with .part gets into them.
    EXPECT_EQ(printed.count(out + QStringLiteral(": Sound at ")), lacking) << "named OUT";
    EXPECT_FALSE(printed.contains(QStringLiteral(".part"))) << qPrintable(printed);
    QFile kept(out);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
    // The three are split.avi, its copy and the kept output. A partial file left by the failed
    // tool would be a fourth.
    EXPECT_EQ(QDir(QFileInfo(avi).absolutePath()).entryList(QDir::Files).size(), 3) << "the file, its copy and OUT";
}

TEST(MediaWriter, AFractionalFrameRateIsKept)
{
    const QString folder = vmtest::MakeTempFolder();
    for (const bool deinterlace : {false, true}) {
        SCOPED_TRACE(deinterlace);
        MediaWriterSettings settings = SmallVideo();
        // 12.5 frames a second make a period of 80 ms, the step used for the times below.
        settings.frameRate = 12.5;
        settings.deinterlace = deinterlace;
        const QString path = folder + QStringLiteral("/rate%1.wmv").arg(int(deinterlace));
        MediaWriter writer;
        ASSERT_EQ(writer.Open(path, settings), MediaStatus::ok);
        for (qint64 i = 0; i < 10; ++i)
            ASSERT_EQ(writer.WriteVideo(Picture(i).data(), 64 * 3, i * 80 * kMs), MediaStatus::ok) << i;
        ASSERT_EQ(writer.Close(), MediaStatus::ok);
        LONGLONG duration = 0;
        double rate = 0;
        ASSERT_EQ(ProbeMediaFile(path, duration, rate), MediaProbeResult::ok);
        // The last frame starts at 9 x 80 = 720 ms and lasts 80 ms. A rate rounded to 12 or 13
        // would end the file near 803 or 797 ms instead.
        EXPECT_EQ(duration, 800 * kMs);
        EXPECT_DOUBLE_EQ(rate, 12.5);
    }
}
