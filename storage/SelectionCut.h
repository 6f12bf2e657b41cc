#pragma once
// Cutting a record's lists to a set of time ranges: what lies inside the
// ranges is kept, one piece per item and range that meet, items in list
// order and, for each, the ranges in theirs. Ranges are [begin, end) and may
// overlap; nothing merges them. Chunks are cut by their times, margins,
// lengths and sync values; their data files are not touched.

#include "core/CRefObject.h"
#include "model/CTimeRange.h"
#include "platform/WinTypes.h"

#include <QtGlobal>

#include <vector>

class ARange;
class CChunk;
class CChunkPtrArr;
class CEventPtrArr;
class CIntervalArray;

using TimeRanges = std::vector<CTimeRange>;

/// Empties \a list and returns its items, each still held.
template <class T, class List>
std::vector<CRefPtr<T>> TakeItems(List& list)
{
    std::vector<CRefPtr<T>> items;
    items.reserve(size_t(list.GetSize()));
    for (qsizetype i = 0; i < list.GetSize(); ++i)
        items.emplace_back(list[i]);
    list.RemoveAll();
    return items;
}

/// The ranges of \a range, as they are.
TimeRanges RangesOf(const ARange& range);

/// Whole frames in \a days at \a rate frames per second, truncated; a count
/// a hair below a whole number (what day arithmetic gives for an exact
/// frame time) counts as that number.
LONGLONG FramesIn(double days, double rate);

/// A copy of \a chunk that reads its samples where \a chunk does.
CChunk* CopyChunk(const CChunk& chunk);
/// \a to reads its samples from its own handle on the stream of an older
/// record file that \a from reads them from; nothing when \a from reads a
/// file by its name.
void ShareDataStream(const CChunk& from, CChunk& to);

/// The chunks become their pieces inside \a ranges; no ranges leave none.
/// Returns the count.
qsizetype CutChunks(CChunkPtrArr& chunks, const TimeRanges& ranges);
/// Keeps the events at a time inside a range, both ends included, each
/// once; no ranges leave none. Returns the count.
qsizetype KeepEventsInRanges(CEventPtrArr& events, const TimeRanges& ranges);
/// The ranges of \a interval become their parts inside \a ranges; no
/// ranges leave none. Returns the count.
qsizetype CutIntervalRanges(ARange& interval, const TimeRanges& ranges);
/// Each interval is cut as above; one that keeps nothing goes. Returns the
/// count.
qsizetype CutIntervals(CIntervalArray& intervals, const TimeRanges& ranges);
