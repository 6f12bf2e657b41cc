// A segment's own reader on generated files: opening, positioning by
// date-time, and the frame times rebuilt from a file.

#include "tests/capture/CaptureTestSupport.h"

#include "platform/media/synth/FrameNumberCode.h"
#include "platform/media/synth/TestMediaMaker.h"

using namespace capturetest;

namespace {

// Two seconds at 25 frames per second, frame k at 40 k ms.
QString MakeFile(int soundRate = 0, bool unfinished = false)
{
    TestMediaPlan plan;
    plan.seconds = 2;
    plan.soundRate = soundRate;
    const QString path = vmtest::MakeTempFolder() + QStringLiteral("/clip.wmv");
    TestMediaMaker maker;
    // The unfinished file is the one that states no length.
    const MediaStatus status = unfinished ? maker.MakeUnfinished(path, plan) : maker.Make(path, plan);
    EXPECT_EQ(status, MediaStatus::ok) << qPrintable(maker.GetErrorText());
    return path;
}

// Dates count in days and a day has 86400000 ms. Fractions and negative values work too:
// AtMs(-5000) lies five seconds before the begin.
COleDateTime AtMs(double ms)
{
    return kStart + COleDateTimeSpan(ms / 86400000.0);
}

// A segment of \a path with its frame table; the smoothed times lie 20 ms
// after the raw ones.
void Fill(CVideoSegment& s, const QString& path)
{
    s.m_avi = path;
    s.m_begin = kStart;
    // The last of the 50 frames begins at 49 * 40 = 1960 ms.
    s.m_end = AtMs(1960);
    // The table is written by hand and has to match the frames MakeFile puts into the file.
    for (LONGLONG k = 0; k < 50; ++k) {
        s.m_frame_times.push_back(k * 40 * kMs);
        s.m_smoothed_times.push_back(k * 40 * kMs + 20 * kMs);
    }
}

} // namespace

TEST(SegmentReader, InitReaderTakesStreamsAndDuration)
{
    const CRefPtr<CVideoSegment> s(new CVideoSegment);
    Fill(*s, MakeFile(8000));
    ASSERT_EQ(s->InitReader(), S_OK);
    EXPECT_EQ(s->m_reader_state, 2);
    // The last frame begins at 1960 ms, so a shorter duration would cut it off. The upper limit
    // allows 100 ms beyond the two seconds.
    EXPECT_GE(s->m_duration, 1960 * kMs);
    EXPECT_LE(s->m_duration, 2100 * kMs);
    EXPECT_EQ(s->m_wVideoStreamNum, 1);
    EXPECT_EQ(s->m_wAudioStreamNum, 2);
    EXPECT_EQ(s->m_video_info.width, 160);
    EXPECT_EQ(s->m_audio_format.sampleRate, 8000);
    // Recorded without a length: the file's.
    EXPECT_EQ(s->m_ref_length, s->m_duration);
    EXPECT_EQ(s->m_recorded_length, s->m_duration);
    ASSERT_NE(s->GetReader(), nullptr);
    s->CloseReader();
    EXPECT_EQ(s->GetReader(), nullptr);
}

TEST(SegmentReader, AMissingFile)
{
    const CRefPtr<CVideoSegment> s(new CVideoSegment);
    Fill(*s, vmtest::MakeTempFolder() + QStringLiteral("/gone.wmv"));
    // A copy, to show below that a failed restore leaves the table as it was.
    const auto table = s->m_frame_times;
    EXPECT_EQ(s->InitReader(), E_INVALIDARG);
    EXPECT_EQ(s->GetReader(), nullptr);
    EXPECT_EQ(s->m_duration, -1);
    EXPECT_EQ(s->m_reader_state, 0);
    EXPECT_EQ(s->m_ref_length, 0) << "a length of -1 would map frames backwards";
    EXPECT_EQ(s->RestoreAbsTiming(), E_INVALIDARG);
    EXPECT_EQ(s->m_frame_times, table);
    s->Seek(AtMs(100)); // positions nothing, and does not fail
    EXPECT_EQ(s->GetReader(), nullptr);
}

TEST(SegmentReader, SeekShowsTheFrameOfTheDate)
{
    const QString path = MakeFile(8000);
    // refStart is where the used part begins inside the file, ms the time after the segment's
    // begin to seek to, and frame the number that must then show.
    struct Case
    {
        const char* what;
        bool filter;
        LONGLONG refStart;
        double ms;
        qint64 frame;
    };
    // With the used part starting at 400 ms, the exact begin gives frame 400 / 40 = 10. Half a
    // millisecond later the smoothed times decide: frame 9 stands at 380, frame 10 at 420, so
    // 400.5 gives 9. At 90 ms the raw times 80 and 120 give frame 2, the smoothed 60 and 100 give
    // frame 1.
    const Case cases[] = {
        {"exactly the begin gives the used part's start, with a table", true, 400 * kMs, 0, 10},
        {"without the exact begin the smoothed table decides", true, 400 * kMs, 0.5, 9},
        {"before the begin: the stream's start", false, 0, -5000, 0},
        {"filter off: the frame shown at that time", false, 0, 90, 2},
        {"filtered: the raw time of the last frame smoothed not after it", true, 0, 90, 1},
        {"the last frame", false, 0, 1975, 49},
    };
    for (const Case& c : cases) {
        const FilterFlag flag(c.filter);
        // A new segment for each case, so that no open reader or position carries over from the
        // one before.
        const CRefPtr<CVideoSegment> s(new CVideoSegment);
        Fill(*s, path);
        s->m_ref_start = c.refStart;
        // The used part ends at 1960 ms wherever it starts: from 400 ms on it is 1560 ms long.
        s->m_ref_length = 1960 * kMs - c.refStart;
        EXPECT_EQ(FrameAfterSeek(*s, AtMs(c.ms)), c.frame) << c.what;
    }
}

// A file its writer never finished states no length: its segment plays as
// far as its samples go.
TEST(SegmentReader, AFileWithoutDurationPlaysAsFarAsItsSamplesGo)
{
    const CRefPtr<CVideoSegment> s(new CVideoSegment);
    const QString path = MakeFile(0, true);
    Fill(*s, path);
    ASSERT_EQ(s->InitReader(), S_OK);
    // A second reader on the same file shows what the file itself states, a duration of 0, beside
    // what the segment made of it.
    MediaReader reader;
    ASSERT_EQ(reader.Open(path), MediaStatus::ok);
    EXPECT_EQ(reader.GetDuration(), 0);
    // Without this limit the next check would also pass if both values were close to nothing.
    EXPECT_GT(s->m_duration, 1000 * kMs);
    EXPECT_EQ(s->m_duration, reader.GetPacketEnd());
    EXPECT_EQ(s->m_reader_state, 2);
    EXPECT_EQ(s->m_ref_length, s->m_duration);
    const FilterFlag flag(false);
    // Now the used part is as long as the time from begin to end, so a time after the begin is the
    // same time in the file: 1000 / 40 = frame 25.
    s->m_ref_length = 1960 * kMs;
    EXPECT_EQ(FrameAfterSeek(*s, AtMs(1000)), 25);
}

TEST(SegmentReader, RestoreAbsTimingTakesOneTimePerVideoSample)
{
    // With sound the file holds samples of a second stream, and none of their times may get into
    // the table.
    for (const int soundRate : {0, 8000}) {
        TestMediaPlan plan;
        plan.seconds = 2;
        plan.jitterMs = 7;
        // Jitter and a pause take the frames off the even 40 ms grid, so times worked out from the
        // frame rate alone would not match.
        plan.gaps = {{1000, 300}};
        plan.soundRate = soundRate;
        const QString path = vmtest::MakeTempFolder() + QStringLiteral("/jitter.wmv");
        TestMediaMaker maker;
        ASSERT_EQ(maker.Make(path, plan), MediaStatus::ok);
        const CRefPtr<CVideoSegment> s(new CVideoSegment);
        s->m_avi = path;
        // A wrong table to begin with: the restored times must replace it, not be added to it.
        s->m_frame_times = {1, 2, 3};
        s->SmoothFrameTimes();
        ASSERT_EQ(s->RestoreAbsTiming(), S_OK);
        EXPECT_EQ(s->m_frame_times, maker.GetFrameTimes()) << soundRate;
        // Smoothed times belong to the table they were made from, so they must not outlive it.
        EXPECT_TRUE(s->m_smoothed_times.empty());
        EXPECT_EQ(s->GetReader(), nullptr) << "a reader of its own";
    }
}
