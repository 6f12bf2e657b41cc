#pragma once
// A record's events in time order; the list holds one reference on each.

#include "core/CRefObArray.h"
#include "model/CVmEvent.h"

class CEventPtrArr
{
public:
    CEventPtrArr() = default;
    CEventPtrArr(const CEventPtrArr&) = delete;
    CEventPtrArr& operator=(const CEventPtrArr&) = delete;
    virtual ~CEventPtrArr() = default;

    qsizetype GetSize() const { return m_events.GetSize(); }
    /// The event at \a i; no reference is taken.
    CVmEvent* GetAt(qsizetype i) const { return static_cast<CVmEvent*>(m_events.GetAt(i)); }
    CVmEvent* operator[](qsizetype i) const { return GetAt(i); }
    void RemoveAll() { m_events.RemoveAll(); }
    void RemoveAt(qsizetype i) { m_events.RemoveAt(i); }

    /// Inserts \a event after the last event not later than it and takes a
    /// reference; returns its index. Events of equal time keep the order in
    /// which they were inserted.
    qsizetype InsertSorted(CVmEvent* event);
    /// This list becomes new deep copies of \a other's events, in order.
    void Copy(const CEventPtrArr& other);

    /// Schema 10, a count, then each event. Loading adds the stored events
    /// to those already here, in time order; events of equal time keep
    /// their stored order.
    virtual void Serialize(CArchive& ar);

private:
    CRefObArray m_events;
};
