// A writer that dies: the file it leaves has no duration, and its stream
// copy holds every frame written a second or more before the end, with its
// time and picture.

#include "tests/media/MediaTestSupport.h"

#include "platform/media/MediaCopy.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <csignal>
#include <limits>
#include <optional>
#include <map>

using namespace mediatest;

namespace {

struct Written
{
    qint64 frame;
    qint64 ms;
    qint64 arrivedMs; // when its line arrived
};

// The decoded frames of \a path by number: their times in ms.
std::map<qint64, qint64> DecodedFrames(const QString& path, LONGLONG* duration = nullptr)
{
    std::map<qint64, qint64> frames;
    MediaReader reader;
    EXPECT_EQ(reader.Open(path), MediaStatus::ok);
    if (duration)
        *duration = reader.GetDuration();
    for (const MediaSample& frame : OfKind(ReadRange(reader), MediaKind::video))
        frames[NumberOf(frame)] = Ms(frame.time);
    return frames;
}

} // namespace

TEST(MediaCrash, AKilledWriterLeavesAFileThatACopyRepairs)
{
    const QString path = vmtest::MakeTempFolder() + QStringLiteral("/killed.wmv");
    QProcess child;
    child.start(QStringLiteral(VMTOOL_PATH),
                {QStringLiteral("media"), QStringLiteral("make"), path, QStringLiteral("--seconds"),
                 QStringLiteral("60"), QStringLiteral("--realtime"), QStringLiteral("--sound"),
                 QStringLiteral("8000"), QStringLiteral("--jitter"), QStringLiteral("5")});
    ASSERT_TRUE(child.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    std::vector<Written> written;
    QByteArray pending;
    // Wait for enough frames that are a second old at the kill, however slow the machine is.
    const auto settled = [&] {
        const qint64 now = clock.elapsed();
        return std::count_if(written.begin(), written.end(),
                             [&](const Written& w) { return w.arrivedMs <= now - 1000; });
    };
    while (clock.elapsed() < 30000 && child.state() == QProcess::Running &&
           (clock.elapsed() < 2500 || settled() < 30)) {
        child.waitForReadyRead(50);
        pending += child.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> fields = pending.left(end).split(' ');
            pending.remove(0, end + 1);
            if (fields.size() == 3 && fields[0] == "frame")
                written.push_back({fields[1].toLongLong(), fields[2].toLongLong(), clock.elapsed()});
        }
    }
    const qint64 killedAt = clock.elapsed();
    ASSERT_EQ(::kill(pid_t(child.processId()), SIGKILL), 0);
    ASSERT_TRUE(child.waitForFinished(5000));
    ASSERT_GE(written.size(), 40u);

    LONGLONG duration = -1;
    const auto left = DecodedFrames(path, &duration);
    EXPECT_EQ(duration, 0);

    const QString repaired = path + QStringLiteral("_recovery");
    QString error;
    ASSERT_EQ(CopyMediaFile(path, repaired, &error), MediaStatus::ok) << qPrintable(error);
    const auto copied = DecodedFrames(repaired, &duration);
    EXPECT_EQ(copied, left);
    ASSERT_FALSE(copied.empty());
    // Sound may go on a little after the last frame.
    EXPECT_GE(duration, (copied.rbegin()->second + 40) * kMediaUnitsPerMs);
    int checked = 0;
    for (const Written& frame : written) {
        if (frame.arrivedMs > killedAt - 1000)
            continue;
        ++checked;
        const auto it = copied.find(frame.frame);
        ASSERT_NE(it, copied.end()) << "frame " << frame.frame << " written at " << frame.ms;
        EXPECT_EQ(it->second, frame.ms);
    }
    EXPECT_GE(checked, 25);
}

// Sound and pictures from the same moment, and a camera's sound that comes
// a few ms after its first picture: the unfinished file states no length
// either way, so that nothing takes the streams' first times for one.
TEST(MediaCrash, AnUnfinishedFileHasNoDurationAndItsCopyHasOne)
{
    for (const int soundDelayMs : {0, 1, 24}) {
        SCOPED_TRACE(soundDelayMs);
        TestMediaPlan plan;
        plan.seconds = 3;
        plan.soundRate = 8000;
        plan.soundDelayMs = soundDelayMs;
        const QString path = vmtest::MakeTempFolder() + QStringLiteral("/unfinished.wmv");
        TestMediaMaker maker;
        ASSERT_EQ(maker.MakeUnfinished(path, plan), MediaStatus::ok) << qPrintable(maker.GetErrorText());
        LONGLONG duration = -1;
        const auto left = DecodedFrames(path, &duration);
        EXPECT_EQ(duration, 0);
        ASSERT_GE(left.size(), 40u);
        EXPECT_EQ(left.begin()->first, 0);

        const QString copy = path + QStringLiteral(".copy");
        ASSERT_EQ(CopyMediaFile(path, copy), MediaStatus::ok);
        const auto copied = DecodedFrames(copy, &duration);
        EXPECT_EQ(copied, left);
        // To the end of the last picture, or of the sound that came later.
        const LONGLONG pictureEnd = (copied.rbegin()->second + 40) * kMediaUnitsPerMs;
        EXPECT_GE(duration, pictureEnd);
        EXPECT_LE(duration, pictureEnd + soundDelayMs * kMediaUnitsPerMs);
    }
}

// Where a file's samples end is read from its last packets, whatever its
// header states: a killed writer's 0, a length some 29,000 years long, 24 ms
// of 12 s, and a finished file's own. Reading from the start still delivers
// every frame, and only a finished header counts as finished.
TEST(MediaCrash, WhereAFilesSamplesEndIsTheirsWhateverItsHeaderStates)
{
    struct Case
    {
        const char* name;
        bool finished;
        std::optional<LONGLONG> states; // the length the header is made to state; none: as written
    };
    constexpr LONGLONG kForever = std::numeric_limits<LONGLONG>::max();
    TestMediaPlan plan;
    // Long enough that the last packets are looked for at the end.
    plan.seconds = 12;
    plan.soundRate = 8000;
    plan.soundDelayMs = 24;
    const std::vector<LONGLONG> times = TestMediaMaker::PlanFrameTimes(plan);
    for (const Case& c : {Case{"killed", false, std::nullopt}, Case{"killed, 0 and 0", false, -1},
                          Case{"killed, 2^64-1", false, kForever}, Case{"killed, 24 ms", false, 24 * kMs},
                          Case{"finished", true, std::nullopt}, Case{"finished, 2^64-1", true, kForever}}) {
        SCOPED_TRACE(c.name);
        const QString path = vmtest::MakeTempFolder() + QStringLiteral("/cam.wmv");
        TestMediaMaker maker;
        ASSERT_EQ(c.finished ? maker.Make(path, plan) : maker.MakeUnfinished(path, plan), MediaStatus::ok);
        // -1: both durations 0, the preroll left out too.
        if (c.states == -1) {
            StateAsfDurations(path, {0, 0});
        } else if (c.states == kForever) {
            StateAsfDurations(path, {~quint64(0), ~quint64(0)});
        } else if (c.states) {
            StateAsfDurations(path, StatingLength(path, *c.states));
        }
        MediaFileInput input;
        ASSERT_EQ(input.Open(path), 0);
        EXPECT_EQ(HeaderOf(path).IsFinished(input.GetSize()), c.finished);

        MediaReader reader;
        ASSERT_EQ(reader.Open(path), MediaStatus::ok);
        Deliver(reader, false);
        const std::vector<MediaSample> samples = ReadRange(reader);
        const std::vector<MediaSample> frames = OfKind(samples, MediaKind::video);
        ASSERT_GE(frames.size(), size_t(2 * plan.fps));
        for (size_t i = 0; i < frames.size(); ++i)
            ASSERT_EQ(frames[i].time, times[i]) << i;
        LONGLONG end = 0;
        for (const MediaSample& sample : samples)
            end = std::max(end, sample.time + sample.duration);
        EXPECT_EQ(reader.GetPacketEnd(), end);
        // A copy, finished, ends there too.
        const QString copy = path + QStringLiteral(".copy");
        ASSERT_EQ(CopyMediaFile(path, copy), MediaStatus::ok);
        MediaReader copied;
        ASSERT_EQ(copied.Open(copy), MediaStatus::ok);
        EXPECT_TRUE(HeaderOf(copy).IsFinished(QFileInfo(copy).size()));
        EXPECT_EQ(copied.GetPacketEnd(), end);
    }
}

// A killed writer's file of its header alone holds no samples; one none of
// whose packets can be read does not tell where they end.
TEST(MediaCrash, AFileWithoutReadablePacketsHasNoEndOfSamples)
{
    TestMediaPlan plan;
    plan.soundRate = 8000;
    const QString path = vmtest::MakeTempFolder() + QStringLiteral("/killed.wmv");
    TestMediaMaker maker;
    ASSERT_EQ(maker.MakeUnfinished(path, plan), MediaStatus::ok);
    const qint64 dataStart = HeaderOf(path).dataStart;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_GT(file.size(), dataStart + 3200);
    const qint64 size = file.size();
    // Its packets' bytes become zeros, then go.
    for (const qint64 kept : {size, dataStart}) {
        SCOPED_TRACE(kept);
        ASSERT_TRUE(file.resize(dataStart));
        ASSERT_TRUE(file.resize(kept));
        ASSERT_TRUE(file.flush());
        MediaReader reader;
        ASSERT_EQ(reader.Open(path), MediaStatus::ok);
        EXPECT_EQ(reader.GetPacketEnd(), kept > dataStart ? -1 : 0);
    }
}

// A power cut can leave a file grown to a size whose last bytes were never
// written (zeros): where its samples end is looked for further back, as far
// as the packets go.
TEST(MediaCrash, WhereTheSamplesEndIsFoundBeforeATailWithoutPackets)
{
    TestMediaPlan plan;
    plan.seconds = 3;
    plan.soundRate = 8000;
    const QString path = vmtest::MakeTempFolder() + QStringLiteral("/killed.wmv");
    TestMediaMaker maker;
    ASSERT_EQ(maker.MakeUnfinished(path, plan), MediaStatus::ok);
    const AsfHeader header = HeaderOf(path);
    ASSERT_GT(header.packetSize, 0u);
    LONGLONG end = 0;
    {
        MediaReader reader;
        ASSERT_EQ(reader.Open(path), MediaStatus::ok);
        Deliver(reader, false);
        for (const MediaSample& sample : ReadRange(reader))
            end = std::max(end, sample.time + sample.duration);
    }
    ASSERT_GT(end, 2 * kSecond);
    // Past the first look at the last 256 KB, and past the second too.
    qint64 grown = 0;
    for (const qint64 tail : {qint64(300) << 10, qint64(3) << 20}) {
        SCOPED_TRACE(tail);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 zeros = (tail + header.packetSize - 1) / header.packetSize * header.packetSize - grown;
        ASSERT_TRUE(file.resize(file.size() + zeros));
        grown += zeros;
        file.close();
        MediaReader reader;
        ASSERT_EQ(reader.Open(path), MediaStatus::ok);
        EXPECT_EQ(reader.GetPacketEnd(), end);
    }
}

// A header finishes its file only with a play duration beyond its preroll,
// however large a damaged preroll is.
TEST(MediaCrash, AFinishedHeaderStatesAPlayDurationBeyondItsPreroll)
{
    TestMediaPlan plan;
    plan.soundRate = 8000;
    const QString path = Make(plan);
    const AsfHeader written = HeaderOf(path);
    const qint64 size = QFileInfo(path).size();
    ASSERT_TRUE(written.IsFinished(size));
    struct Case
    {
        quint64 prerollMs;
        bool finished;
    };
    for (const Case& c : {Case{written.prerollMs, true}, Case{written.playDuration / 10000, false},
                          Case{quint64(1) << 63, false}, Case{~quint64(0) / 10000 + 1, false}}) {
        SCOPED_TRACE(c.prerollMs);
        StateAsfPreroll(path, c.prerollMs);
        EXPECT_EQ(HeaderOf(path).IsFinished(size), c.finished);
    }
}
