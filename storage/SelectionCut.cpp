/*
 * Cuts chunks, events and intervals down to time ranges. The list functions share one pattern:
 * TakeItems empties the list while keeping its items alive, then whatever survives is added back
 * to the same list, so empty ranges leave it empty. Chunks and intervals are replaced by cut
 * copies, while events go back as the same objects. Chunk times become frame counts through
 * FramesIn, and margin, length and sync marks are all adjusted by those same counts so that they
 * stay in step.
 */
#include "storage/SelectionCut.h"

#include "core/log/CLogFile.h"
#include "model/ARange.h"
#include "model/CChunkPtrArr.h"
#include "model/CEventPtrArr.h"
#include "model/CIntervalArray.h"
#include "platform/compound/CCompoundStream.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Day arithmetic on dates near 45,000 days carries errors of about 1e-11
// days: a few thousandths of a frame at the highest rates.
constexpr double kFrameTolerance = 0.01;

// Removes the values from the first one above \a limit on.
void DropMarksAfter(std::vector<float>& marks, LONGLONG limit)
{
    // Relies on ascending marks: everything behind the first one above the limit goes too. A mark
    // equal to the limit stays.
    const auto after = std::find_if(marks.begin(), marks.end(),
                                    [limit](float mark) { return double(mark) > double(limit); });
    marks.erase(after, marks.end());
}

// Counts the marks from \a frames frames later; those before go.
void MoveMarksBack(std::vector<float>& marks, LONGLONG frames)
{
    // Marks count frames from the chunk's start. When 200 frames are skipped, 100 becomes -100 and
    // is dropped, 200 becomes 0 and stays, 250 becomes 50.
    for (float& mark : marks)
        mark = float(double(mark) - double(frames));
    std::erase_if(marks, [](float mark) { return mark < 0.0f; });
}

int ToLength(LONGLONG frames)
{
    // Frame sums are made in 64 bits; the clamp keeps them from wrapping when stored in the
    // chunk's int fields.
    return int(std::clamp<LONGLONG>(frames, 0, INT_MAX));
}

// The piece of \a chunk inside [b, e), or null when they do not meet.
CChunk* CutChunk(const CChunk& chunk, const CTimeRange& range)
{
    const COleDateTime& start = chunk.m_timeStart;
    const COleDateTime& end = chunk.m_timeEnd;
    const COleDateTime& b = range.m_begin;
    const COleDateTime& e = range.m_end;
    const double rate = chunk.m_dSamplingRate;
    const LONGLONG samples = std::max<LONGLONG>(chunk.GetSampleCount(), 0);
    auto framesBetween = [&](const COleDateTime& from, const COleDateTime& to) {
        // Capped because the chunk's times may span more frames than it holds samples.
        return std::min(FramesIn((to - from).GetTotalDays(), rate), samples);
    };
    if (b < start) {
        if (e < start)
            return nullptr;
        CChunk* piece = CopyChunk(chunk);
        if (e < end) {
            const LONGLONG kept = framesBetween(start, e);
            // The length counts from before the left margin, so the margin is added to the frames
            // kept.
            piece->m_nLength = ToLength(LONGLONG(chunk.m_nLeftMargin) + kept);
            piece->m_timeEnd = e;
            DropMarksAfter(piece->m_syncValues, kept);
        }
        return piece;
    }
    if (!(b < end))
        return nullptr;
    CChunk* piece = CopyChunk(chunk);
    // Example at 100 frames per second: a chunk with margin 100, length 1100 and 1000 samples, cut
    // from second 2 to second 5, skips 200 frames. Its margin becomes 300, 300 frames are kept and
    // its length becomes 600; a sync mark at 350 moves to 150.
    const LONGLONG skipped = framesBetween(start, b);
    piece->m_nLeftMargin = ToLength(LONGLONG(chunk.m_nLeftMargin) + skipped);
    piece->m_timeStart = b;
    MoveMarksBack(piece->m_syncValues, skipped);
    if (e < end) {
        // The lambda caps only at the whole chunk's samples; the second bound keeps skipped and
        // kept frames together within them, even when both counts were rounded up.
        const LONGLONG kept = std::min(framesBetween(b, e), samples - skipped);
        piece->m_nLength = ToLength(LONGLONG(piece->m_nLeftMargin) + kept);
        piece->m_timeEnd = e;
        DropMarksAfter(piece->m_syncValues, kept);
    }
    return piece;
}

// The part of [p, q) inside [b, e) joins \a interval.
void AddInside(ARange& interval, const CTimeRange& own, const CTimeRange& range)
{
    const COleDateTime& p = own.m_begin;
    const COleDateTime& q = own.m_end;
    const COleDateTime& b = range.m_begin;
    const COleDateTime& e = range.m_end;
    // For an own range 10 to 20, a cut of 5 to 15 adds 10 to 15, and a cut of 12 to 30 adds 12 to
    // 20.
    if (b < p) {
        if (e < p)
            return;
        interval.AddRange(p, e < q ? e : q);
    } else if (b < q) {
        interval.AddRange(b, e < q ? e : q);
    }
}

} // namespace

TimeRanges RangesOf(const ARange& range)
{
    TimeRanges ranges;
    ranges.reserve(size_t(range.GetSize()));
    for (qsizetype i = 0; i < range.GetSize(); ++i)
        ranges.push_back(range.GetRange(i));
    return ranges;
}

LONGLONG FramesIn(double days, double rate)
{
    const double frames = days * 86400.0 * rate;
    // Tested before the conversion below, since casting an infinity or not-a-number to an integer
    // is undefined.
    if (!std::isfinite(frames) || rate <= 0)
        return 0;
    const double nearest = std::round(frames);
    // 999.995 frames count as 1000, while 999.98 lies outside the tolerance and is truncated to
    // 999.
    if (std::abs(frames - nearest) < kFrameTolerance)
        return LONGLONG(nearest);
    return LONGLONG(std::trunc(frames));
}

CChunk* CopyChunk(const CChunk& chunk)
{
    // The caller gets a bare pointer and must hand it to an owner, as CutChunks does with Add.
    auto* copy = new CChunk;
    copy->Copy(chunk);
    ShareDataStream(chunk, *copy);
    return copy;
}

void ShareDataStream(const CChunk& from, CChunk& to)
{
    // A chunk of an older record reads a stream of that file, which has no
    // name to open it by.
    const auto* stream = dynamic_cast<const CCompoundStream*>(from.GetDataFile());
    // The cast also gives null when the chunk has no data file at all.
    if (!stream)
        return;
    try {
        // Duplicated so that the two chunks do not share one stream object.
        to.AttachDataFile(stream->Duplicate());
    } catch (const CFileException& e) {
        MainLog().Printf("Stream %s not shared with another chunk: %s\n",
                         stream->GetStreamName().toUtf8().constData(),
                         e.GetErrorMessage().toUtf8().constData());
    }
}

qsizetype CutChunks(CChunkPtrArr& chunks, const TimeRanges& ranges)
{
    const std::vector<CRefPtr<CChunk>> held = TakeItems<CChunk>(chunks);
    if (ranges.empty())
        return 0;
    for (const CRefPtr<CChunk>& chunk : held) {
        for (const CTimeRange& range : ranges) {
            // Overlapping ranges each get their own piece, so the same samples may appear in
            // several chunks.
            if (CChunk* piece = CutChunk(*chunk, range))
                chunks.Add(piece);
        }
    }
    return chunks.GetSize();
}

qsizetype KeepEventsInRanges(CEventPtrArr& events, const TimeRanges& ranges)
{
    const std::vector<CRefPtr<CVmEvent>> held = TakeItems<CVmEvent>(events);
    for (const CRefPtr<CVmEvent>& event : held) {
        const COleDateTime& t = event->m_time;
        // Once, also when it lies in several ranges.
        const bool inside = std::any_of(ranges.begin(), ranges.end(), [&t](const CTimeRange& r) {
            return !(t < r.m_begin) && !(r.m_end < t);
        });
        if (inside)
            events.InsertSorted(event.get());
    }
    return events.GetSize();
}

qsizetype CutIntervalRanges(ARange& interval, const TimeRanges& ranges)
{
    // Taken before RemoveAll, because the parts are added back to the interval they come from.
    const TimeRanges own = RangesOf(interval);
    interval.RemoveAll();
    for (const CTimeRange& p : own) {
        for (const CTimeRange& range : ranges)
            AddInside(interval, p, range);
    }
    return interval.GetSize();
}

qsizetype CutIntervals(CIntervalArray& intervals, const TimeRanges& ranges)
{
    const std::vector<CRefPtr<ARange>> held = TakeItems<ARange>(intervals);
    for (const CRefPtr<ARange>& interval : held) {
        // The cut is made on a copy, so the original interval stays whole for anyone else who
        // holds it.
        const CRefPtr<ARange> copy(new ARange);
        copy->Copy(*interval);
        if (CutIntervalRanges(*copy, ranges) > 0)
            intervals.Add(copy.get());
    }
    return intervals.GetSize();
}
