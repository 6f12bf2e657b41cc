/*
 * Takes the snapshots a clip export works from: segment copies, and event and interval marks
 * reduced to plain times and texts. The functions skip null entries, so a result can be shorter
 * than its source and its indices need not match.
 */
#include "playback/ClipExportJob.h"

#include "model/ARange.h"
#include "model/CEventPtrArr.h"
#include "model/CIntervalArray.h"
#include "model/CVideoSegmentArray.h"
#include "model/CVmEvent.h"

#include <algorithm>

LONGLONG ClipExportJob::Total() const
{
    LONGLONG total = 0;
    // A negative length counts as zero instead of shortening the clip.
    for (const CRefPtr<CVideoSegment>& s : segments)
        total += std::max<LONGLONG>(0, s->m_ref_length);
    return total;
}

std::vector<CRefPtr<CVideoSegment>> CopyClipSegments(const CVideoSegmentArray& segments)
{
    std::vector<CRefPtr<CVideoSegment>> copies;
    for (qsizetype i = 0; i < segments.GetSize(); ++i) {
        const CVideoSegment* s = segments.GetAt(i);
        if (!s)
            continue;
        CRefPtr<CVideoSegment> copy(new CVideoSegment);
        copy->Copy(*s);
        // Assigned after Copy, so the source's duration stands whatever Copy left there.
        copy->m_duration = s->m_duration;
        copies.push_back(std::move(copy));
    }
    return copies;
}

std::vector<ClipEventMark> ClipEventMarks(const CEventPtrArr& events)
{
    std::vector<ClipEventMark> marks;
    // An upper bound, as null events add no mark.
    marks.reserve(size_t(events.GetSize()));
    for (qsizetype i = 0; i < events.GetSize(); ++i) {
        if (const CVmEvent* e = events.GetAt(i))
            marks.push_back({e->m_time, e->GetText()});
    }
    return marks;
}

std::vector<ClipIntervalMark> ClipIntervalMarks(const CIntervalArray& intervals)
{
    std::vector<ClipIntervalMark> marks;
    for (qsizetype i = 0; i < intervals.GetSize(); ++i) {
        const ARange* r = intervals.GetAt(i);
        if (r && !r->IsEmpty())
            marks.push_back({r->m_strName, r->GetBegin(), r->GetEnd()});
    }
    return marks;
}

QString ClipDescription(const QString& version, int quality, int mashtab)
{
    return QStringLiteral("Tarvik Velmora %1. Quality %2, maschtab %3")
        .arg(version)
        .arg(quality)
        .arg(mashtab);
}

int EvenFrameSize(int value)
{
    // Clearing the lowest bit turns 601 into 600; 1 becomes 0 and is raised to 2, as are negative
    // values.
    return std::max(2, value & ~1);
}
