// The probe: the first stream's stated length and the frame rate counted
// from the frame times.

#include "tests/media/MediaTestSupport.h"

#include "platform/media/MediaFileProbe.h"

#include <QFile>

using namespace mediatest;

// Runs ProbeMediaFile over a table of made videos and of paths that hold no readable video, and
// compares its result, length and frame rate with what the plans say. A path that does not exist
// is told apart from one that exists but cannot be read. In both cases the probe must still set
// its outputs, to length 0 and 25 frames a second.
TEST(MediaProbe, LengthAndCountedRateOrTheDefaults)
{
    const QString folder = vmtest::MakeTempFolder();
    TestMediaPlan ten;
    ten.seconds = 10;
    TestMediaPlan slow;
    slow.seconds = 3;
    slow.fps = 10;
    TestMediaPlan jittered;
    jittered.seconds = 4;
    jittered.jitterMs = 8;
    jittered.gaps = {{2000, 200}};
    const auto jitteredTimes = TestMediaMaker::PlanFrameTimes(jittered);
    // A long pause after the counted first seconds: the file is not read
    // that far for its rate.
    TestMediaPlan paused;
    paused.seconds = 13;
    paused.gaps = {{11000, 5000}};
    const auto pausedTimes = TestMediaMaker::PlanFrameTimes(paused);
    TestMediaMaker maker;
    ASSERT_EQ(maker.MakeUnfinished(folder + "/unfinished.wmv", ten), MediaStatus::ok);
    QFile text(folder + "/notes.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a video\n");
    text.close();

    struct Case {
        QString path;
        MediaProbeResult result;
        // In units of 100 ns. With uneven times it is the last frame's time plus 400000, one frame
        // of 40 ms.
        LONGLONG duration;
        // Frames a second, counted over intervals: n frames starting at 0 span n - 1 of them, so
        // 101 frames with the last at 4 s give 25.
        double rate;
    };
    const Case cases[] = {
        {folder + "/missing.wmv", MediaProbeResult::missing, 0, 25.0},
        {Make(ten), MediaProbeResult::ok, 100000000, 25.0},
        {Make(slow), MediaProbeResult::ok, 30000000, 10.0},
        {Make(jittered), MediaProbeResult::ok, jitteredTimes.back() + 400000,
         double(jitteredTimes.size() - 1) * 1e7 / double(jitteredTimes.back())},
        {Make(paused), MediaProbeResult::ok, pausedTimes.back() + 400000, 25.0},
        {folder + "/unfinished.wmv", MediaProbeResult::failed, 0, 25.0},
        {folder + "/notes.txt", MediaProbeResult::failed, 0, 25.0},
        {folder, MediaProbeResult::failed, 0, 25.0},
    };
    for (const Case& c : cases) {
        // No case expects -5, so a probe that leaves an output untouched is noticed.
        LONGLONG duration = -5;
        double rate = -5;
        EXPECT_EQ(ProbeMediaFile(c.path, duration, rate), c.result) << qPrintable(c.path);
        EXPECT_EQ(duration, c.duration) << qPrintable(c.path);
        EXPECT_DOUBLE_EQ(rate, c.rate) << qPrintable(c.path);
    }
}
