// What the camera saw stands at the same millisecond of the record: frames
// stamped by the application clock with jitter and a pause go through the
// writer into a segment, through the archive, and are read back from a
// range inside a larger file.

#include "tests/capture/CaptureTestSupport.h"

#include <algorithm>
#include <cstdio>

using namespace capturetest;

namespace {

constexpr int kJitterMs = 8;
constexpr qint64 kGapAtMs = 2000;
constexpr qint64 kGapMs = 200;
constexpr qint64 kFrames = 100;
constexpr qint64 kGapFrame = kGapAtMs / 40;
constexpr qint64 kHalfFilter = 15;

class ClockMapping : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString folder = vmtest::MakeTempFolder();
        TestRecordingPlan plan;
        plan.seconds = 4;
        plan.jitterMs = kJitterMs;
        plan.gapAtMs = kGapAtMs;
        plan.gapMs = kGapMs;
        plan.soundRate = 8000;
        plan.cameraNumber = 1;
        ASSERT_TRUE(RecordOnFakeClock(m_recording, folder, plan));
        m_stored = ArchiveRoundTrip(m_recording.Segment());
        ASSERT_TRUE(MoveIntoPaddedFile(*m_stored, folder + QStringLiteral("/container.bin"), 4099));
    }

    TestRecording m_recording;
    CRefPtr<CVideoSegment> m_stored;
};

} // namespace

TEST_F(ClockMapping, TheSegmentIsNamedAndTimedAsRecorded)
{
    const CVideoSegment& recorded = m_recording.Segment();
    EXPECT_TRUE(recorded.m_avi.endsWith(QStringLiteral("/24-03-03__14-05-09_(1).wmv")))
        << qPrintable(recorded.m_avi);
    ASSERT_EQ(recorded.m_frame_times.size(), size_t(kFrames));
    EXPECT_EQ(recorded.m_frame_times.front(), 0);
    EXPECT_EQ(recorded.m_ref_length, recorded.m_recorded_length);
    EXPECT_EQ(m_stored->m_frame_times, recorded.m_frame_times);
    EXPECT_EQ(m_stored->m_smoothed_times, recorded.m_smoothed_times);
    EXPECT_EQ(m_stored->m_begin, recorded.m_begin);
    // Whole milliseconds, as the file keeps them.
    for (const LONGLONG t : recorded.m_frame_times)
        EXPECT_EQ(t % kMs, 0);
    EXPECT_EQ(VideoTimes(recorded.m_avi), recorded.m_frame_times);
}

TEST_F(ClockMapping, EveryFrameStandsAtItsStamp)
{
    {
        const FilterFlag flag(false);
        const std::vector<FrameCheck> checks = CheckFrames(*m_stored, m_recording.Stamps());
        ASSERT_EQ(checks.size(), size_t(kFrames));
        for (size_t i = 0; i < checks.size(); ++i) {
            EXPECT_EQ(checks[i].number, qint64(i)) << "each frame shows its own number";
            EXPECT_LE(checks[i].differenceMs, 0.5) << "frame " << i;
        }
    }
    const FilterFlag flag(true);
    const std::vector<FrameCheck> checks = CheckFrames(*m_stored, m_recording.Stamps());
    ASSERT_EQ(checks.size(), size_t(kFrames));
    double fromStamp = 0;
    for (size_t i = 0; i < checks.size(); ++i) {
        // The smoothing takes jitter out: a picture stamped early moves
        // towards the steady clock's time of its frame, never before its
        // stamp nor past the next one; the pause starts the filter afresh,
        // so the frames at it keep their stamps.
        const qint64 n = qint64(i);
        const qint64 dueMs = n * 40 + (n >= kGapFrame ? kGapMs : 0);
        const COleDateTime steady = kStart + COleDateTimeSpan(dueMs / 86400000.0);
        const double late = (checks[i].date - checks[i].stamp).GetTotalDays() * 86400000.0;
        fromStamp = std::max(fromStamp, checks[i].differenceMs);
        EXPECT_GE(late, -0.5) << "frame " << i;
        if (i + 1 < checks.size()) {
            EXPECT_LE(checks[i].date, checks[i + 1].stamp + COleDateTimeSpan(0.5 / 86400000.0)) << "frame " << i;
        }
        const bool filtered = (n >= kHalfFilter && n < kGapFrame - kHalfFilter)
                              || (n >= kGapFrame + kHalfFilter && n < kFrames - kHalfFilter);
        if (!filtered) {
            EXPECT_LE(checks[i].differenceMs, 0.5) << "frame " << i << " keeps its stamp";
        } else if (checks[i].stamp < steady - COleDateTimeSpan(5.0 / 86400000.0)) {
            EXPECT_LE(DifferenceMs(checks[i].date, steady), DifferenceMs(checks[i].stamp, steady)) << "frame " << i;
        }
    }
    EXPECT_GT(fromStamp, 0.5) << "the filter was on";
    std::printf("filtered: largest move %.3f ms from the stamps\n", fromStamp);
}

TEST_F(ClockMapping, SeekingJustAfterAStampShowsThatFrame)
{
    const FilterFlag flag(false);
    const std::vector<COleDateTime>& stamps = m_recording.Stamps();
    for (size_t i = 0; i < stamps.size(); i += 3)
        EXPECT_EQ(FrameAfterSeek(*m_stored, stamps[i] + COleDateTimeSpan(20.0 / 86400000.0)),
                  qint64(i));
}

TEST_F(ClockMapping, RestoreAbsTimingReproducesTheTable)
{
    const std::vector<LONGLONG> table = m_stored->m_frame_times;
    m_stored->m_frame_times.clear();
    ASSERT_EQ(m_stored->RestoreAbsTiming(), S_OK);
    EXPECT_EQ(m_stored->m_frame_times, table);
}
