// Stream times of a segment's samples to date-times and back: absolute and
// relative timing, the smoothed table, latencies, and spans that give no
// scale.

#include "model/CVideoSegment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const COleDateTime kTimingBegin(2024, 3, 3, 14, 5, 9);
// One millisecond in stream units of 100 ns.
constexpr LONGLONG kMs = 10000;

// The process-wide filter flag, put back after each test.
class FilterFlag
{
public:
    // The old value is saved before the body sets the new one. The destructor puts it back however
    // the scope is left, so no case passes its setting on to the next.
    explicit FilterFlag(bool on) : m_saved(CVideoSegment::IsFrameTimeFilterOn())
    {
        CVideoSegment::SetFrameTimeFilter(on);
    }
    ~FilterFlag() { CVideoSegment::SetFrameTimeFilter(m_saved); }

private:
    bool m_saved;
};

double MsAfterBegin(const COleDateTime& date)
{
    // A span counts in days, and a day has 86,400,000 ms.
    return (date - kTimingBegin).GetTotalDays() * 86400000.0;
}

// Frames at 0, 40 and 80 ms whose smoothed times lie 10 ms later and earlier.
void Tabled(CVideoSegment& s)
{
    s.m_begin = kTimingBegin;
    s.m_end = kTimingBegin + COleDateTimeSpan(80.0 / 86400000.0);
    s.m_frame_times = {0, 40 * kMs, 80 * kMs};
    // The smoothed times still rise, so a date can be looked up in them. They differ from the raw
    // ones, which shows which table a result came from.
    s.m_smoothed_times = {0, 50 * kMs, 70 * kMs};
    s.m_ref_length = 80 * kMs;
}

// Relative timing: 1000 ms of stream over 2 s of record.
void Relative(CVideoSegment& s, LONGLONG length)
{
    // The frame-time table stays empty, which makes the timing relative. The used part starts at
    // 100 ms, so a start that is not subtracted shows in the result. A length of 0 or -1 gives no
    // scale.
    s.m_begin = kTimingBegin;
    s.m_end = kTimingBegin + COleDateTimeSpan(2.0 / 86400.0);
    s.m_ref_start = 100 * kMs;
    s.m_ref_length = length;
}

} // namespace

TEST(VideoSegmentTiming, SampleTimeToDate)
{
    struct Case
    {
        const char* what;
        std::function<void(CVideoSegment&)> setUp;
        bool filter;
        LONGLONG time;
        bool audio;
        double ms; // after kTimingBegin
    };
    // With the filter on, a picture's time picks the nearest raw frame and takes its smoothed
    // time: 95 ms is nearest to 80 and gives 70. Latency is added afterwards, 40 + 120 = 160.
    // Sound skips the table: 20 - 35 = -15. Relative timing gives (350 - 100) / 1000 * 2000 = 500
    // ms.
    const Case cases[] = {
        {"absolute, filter off", Tabled, false, 20 * kMs, false, 20},
        {"absolute from the used part's start",
         [](CVideoSegment& s) { Tabled(s); s.m_ref_start = 40 * kMs; }, false, 60 * kMs, false, 20},
        {"filtered: nearer frame", Tabled, true, 50 * kMs, false, 50},
        {"filtered: halfway takes the later frame", Tabled, true, 20 * kMs, false, 50},
        {"filtered: below the table", Tabled, true, -5 * kMs, false, 0},
        {"filtered: beyond the table", Tabled, true, 95 * kMs, false, 70},
        {"filtered: a stale smoothed table is left alone",
         [](CVideoSegment& s) { Tabled(s); s.m_smoothed_times.pop_back(); }, true, 20 * kMs, false, 20},
        {"video latency",
         [](CVideoSegment& s) { Tabled(s); s.m_VideoLatency = 120; }, false, 40 * kMs, false, 160},
        {"sound: stream time and its own latency",
         [](CVideoSegment& s) { Tabled(s); s.m_VideoLatency = 120; s.m_AudioLatency = -35; }, true,
         20 * kMs, true, -15},
        {"relative: spread over the segment", [](CVideoSegment& s) { Relative(s, 1000 * kMs); },
         false, 350 * kMs, false, 500},
        {"relative over length 0", [](CVideoSegment& s) { Relative(s, 0); }, false, 350 * kMs, false, 0},
        {"relative over length -1, latency kept",
         [](CVideoSegment& s) { Relative(s, -1); s.m_VideoLatency = 7; }, false, 350 * kMs, false, 7},
    };
    for (const Case& c : cases) {
        const FilterFlag flag(c.filter);
        CVideoSegment s;
        c.setUp(s);
        const COleDateTime date = s.SampleTimeToDate(c.time, c.audio);
        // Dividing by a length of 0 would give a date that is infinite or not a number.
        EXPECT_TRUE(std::isfinite(date.m_dt)) << c.what;
        EXPECT_NEAR(MsAfterBegin(date), c.ms, 1e-3) << c.what;
    }
}

TEST(VideoSegmentTiming, DateToStreamTime)
{
    struct Case
    {
        const char* what;
        std::function<void(CVideoSegment&)> setUp;
        bool filter;
        double ms; // after kTimingBegin
        LONGLONG time;
    };
    // This is no exact inverse of SampleTimeToDate. With the filter on, 60 ms finds 50 as the last
    // smoothed time not after it and gives that frame's raw time, 40. Latency is subtracted first,
    // 45 - 20 = 25. Relative timing gives 100 + 1000 / 2000 * 1000 = 600 ms. A record without
    // duration has no scale and gives the start of the used part.
    const Case cases[] = {
        {"exactly the begin gives the used part's start, even filtered",
         [](CVideoSegment& s) { Tabled(s); s.m_ref_start = 30 * kMs; }, true, 0, 30 * kMs},
        {"absolute", Tabled, false, 25, 25 * kMs},
        {"before the begin (clamped when seeking)", Tabled, false, -1000, -1000 * kMs},
        {"not beyond the used part", Tabled, false, 500, 80 * kMs},
        {"filtered: the raw time of the last frame smoothed not after it", Tabled, true, 60, 40 * kMs},
        {"filtered: below the smoothed table", Tabled, true, -3, 0},
        {"latency comes off first", [](CVideoSegment& s) { Tabled(s); s.m_VideoLatency = 20; },
         false, 45, 25 * kMs},
        {"relative", [](CVideoSegment& s) { Relative(s, 1000 * kMs); }, false, 1000, 600 * kMs},
        {"relative, begin equals end",
         [](CVideoSegment& s) { Relative(s, 1000 * kMs); s.m_end = s.m_begin; }, false, 10, 100 * kMs},
    };
    for (const Case& c : cases) {
        const FilterFlag flag(c.filter);
        CVideoSegment s;
        c.setUp(s);
        // A date of 2024 holds about a microsecond.
        EXPECT_NEAR(double(s.DateToStreamTime(kTimingBegin + COleDateTimeSpan(c.ms / 86400000.0))),
                    double(c.time), 20.0)
            << c.what;
    }
}
