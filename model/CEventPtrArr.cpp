#include "model/CEventPtrArr.h"

#include "model/RecordListArchive.h"

namespace {
// Schema, tick count, two empty strings, group, value and data length.
constexpr quint64 kMinStoredEventSize = 2 + 4 + 1 + 1 + 4 + 4 + 4;
} // namespace

qsizetype CEventPtrArr::InsertSorted(CVmEvent* event)
{
    // After the last event not later than this one: an upper bound.
    qsizetype lo = 0, hi = GetSize();
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (event->m_time < GetAt(mid)->m_time)
            hi = mid;
        else
            lo = mid + 1;
    }
    m_events.InsertAt(lo, event);
    return lo;
}

void CEventPtrArr::Copy(const CEventPtrArr& other)
{
    if (&other == this)
        return;
    m_events.RemoveAll();
    for (qsizetype i = 0; i < other.GetSize(); ++i) {
        auto* copy = new CVmEvent;
        copy->Copy(*other.GetAt(i));
        m_events.Add(copy);
    }
}

void CEventPtrArr::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        StoreRecordList(ar, *this);
    else
        LoadRecordList<CVmEvent>(ar, "CEventPtrArr", kMinStoredEventSize,
                                 [this](CVmEvent* event) { InsertSorted(event); });
}
