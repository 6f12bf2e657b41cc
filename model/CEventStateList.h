#pragma once
// The patient's states in force: the last event of each state group, fed in
// time order. Holds its own copies, at most one per group, in the order in
// which the groups first received a state.

#include "model/CVmEvent.h"

#include <QString>

#include <memory>
#include <vector>

class CEventStateList
{
public:
    CEventStateList() = default;
    CEventStateList(const CEventStateList&) = delete;
    CEventStateList& operator=(const CEventStateList&) = delete;

    qsizetype GetSize() const { return qsizetype(m_states.size()); }
    const CVmEvent* GetAt(qsizetype i) const { return m_states[size_t(i)].get(); }

    /// Overwrites the entry of the event's group with a copy of \a event,
    /// or appends one; plain labels (group -1) are ignored.
    void SetState(const CVmEvent& event);
    /// Removes the last entry (nothing when empty).
    void RemoveLast();
    /// Removes the entry of \a group (nothing when there is none).
    void RemoveGroup(int group);
    void RemoveAll() { m_states.clear(); }

    /// The value of the group's entry; -1 when there is none.
    int GetStateValue(int group) const;
    /// The comment of the photic entry; empty when there is none.
    QString GetPhoticComment() const;
    /// The texts of the states in force at \a now, from the last entry to
    /// the first, each followed by a blank; entries of value -1 are left
    /// out, and a running hyperventilation shows its time so far.
    QString GetStateText(const COleDateTime& now) const;

private:
    const CVmEvent* Find(int group) const;

    std::vector<std::unique_ptr<CVmEvent>> m_states;
};
