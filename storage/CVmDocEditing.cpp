// Editing a record by time: keeping only what lies inside a set of ranges,
// for deleting a selection or its video and for a new record made of a
// selection.

#include "storage/CVmDoc.h"

#include "core/messages/UpdateHints.h"
#include "core/strings/StringTable.h"
#include "storage/JournalFormat.h"
#include "storage/SelectionCut.h"
#include "storage/StorageStrings.h"

qsizetype CVmDoc::CutVideoSegments(CVideoSegmentArray& segments, const TimeRanges& ranges)
{
    if (ranges.empty())
        return 0;
    const std::vector<CRefPtr<CVideoSegment>> held = TakeItems<CVideoSegment>(segments);
    for (const CRefPtr<CVideoSegment>& segment : held) {
        const COleDateTime& begin = segment->m_begin;
        const COleDateTime& end = segment->m_end;
        for (const CTimeRange& range : ranges) {
            // Only a range that shares time with the segment keeps a piece
            // (one that ends where the segment begins keeps nothing).
            if (!(range.m_begin < end) || !(begin < range.m_end))
                continue;
            const CRefPtr<CVideoSegment> piece(new CVideoSegment);
            piece->Copy(*segment);
            if (range.m_end < end)
                piece->TrimEnd(range.m_end);
            if (begin < range.m_begin)
                piece->TrimBegin(range.m_begin);
            segments.Add(piece.get());
        }
    }
    for (qsizetype i = 0; i < segments.GetSize(); ++i)
        segments[i]->m_index = int(i);
    return segments.GetSize();
}

void CVmDoc::DeleteSelection(const ARange& ranges)
{
    const TimeRanges keep = RangesOf(ranges);
    const ViewSuspension suspended(*this);
    // The views stop a recording when they are suspended; a record still
    // being written keeps its chunk.
    if (!IsRecording()) {
        std::lock_guard lock(m_ContainerLock);
        CutChunks(m_Chunks, keep);
        CutVideoSegments(m_Videos, keep);
        KeepEventsInRanges(m_Events, keep);
        CutIntervals(m_Intervals, keep);
        SetModifiedFlag(true);
        UpdateAllViews(nullptr, HINT_RELOAD);
    }
}

void CVmDoc::DeleteVideo(const ARange& ranges)
{
    const TimeRanges keep = RangesOf(ranges);
    const ViewSuspension suspended(*this);
    AutoSave(journal::kBeforeAction, LoadStr(IDS_UNDO_DELETE_VIDEO));
    {
        std::lock_guard lock(m_ContainerLock);
        // Nothing to keep is no video at all.
        if (keep.empty())
            m_Videos.RemoveAll();
        else
            CutVideoSegments(m_Videos, keep);
    }
    SetModifiedFlag(true);
    AutoSave(journal::kAfterAction, LoadStr(IDS_REDO_DELETE_VIDEO));
}

void CVmDoc::CopyFromSelection(const CVmDoc& source)
{
    DeleteContents();
    m_FileSummary = source.m_FileSummary;
    for (qsizetype i = 0; i < source.m_Chunks.GetSize(); ++i)
        m_Chunks.Add(CopyChunk(*source.m_Chunks[i]));
    for (qsizetype i = 0; i < source.m_Videos.GetSize(); ++i) {
        auto* segment = new CVideoSegment;
        segment->Copy(*source.m_Videos[i]);
        m_Videos.Add(segment);
    }
    for (qsizetype i = 0; i < source.m_Events.GetSize(); ++i) {
        auto* event = new CVmEvent;
        event->Copy(*source.m_Events[i]);
        m_Events.InsertSorted(event);
    }
    for (qsizetype i = 0; i < source.m_Intervals.GetSize(); ++i) {
        auto* interval = new ARange;
        interval->Copy(*source.m_Intervals[i]);
        m_Intervals.Add(interval);
    }
    for (qsizetype i = 0; i < source.m_Montages.GetSize(); ++i) {
        auto* montage = new CMontage;
        montage->Copy(*source.m_Montages[i]);
        m_Montages.Add(montage);
    }
    m_nCurMontage = source.m_nCurMontage;
    CopyDisplaySettings(source);
    // The copy is of the same record: its date and the patient's age stay.
    m_StartTime = source.m_StartTime;
    // Chunks of an older record read their samples from its streams.
    m_pLegacyStorage = source.m_pLegacyStorage;
    m_LegacyChunks.clear();
    for (const CRefPtr<CChunk>& chunk : source.m_LegacyChunks)
        m_LegacyChunks.emplace_back(CopyChunk(*chunk));
}
