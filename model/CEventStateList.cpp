/*
 * Keeps the current state of each event group as a private copy of the event that set it. SetState
 * replaces or adds a group's entry, and the other methods look entries up by group or join them
 * into one status text. The list order is that in which groups were first added.
 */
#include "model/CEventStateList.h"

#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "model/EventStringIds.h"

void CEventStateList::SetState(const CVmEvent& event)
{
    if (event.m_nStateGroup == CVmEvent::kLabel)
        return;
    for (auto& state : m_states) {
        if (state->m_nStateGroup == event.m_nStateGroup) {
            // Overwriting in place keeps the group's position, so RemoveLast drops the group added
            // last, not the one changed last.
            state->Copy(event);
            return;
        }
    }
    auto copy = std::make_unique<CVmEvent>();
    copy->Copy(event);
    m_states.push_back(std::move(copy));
}

void CEventStateList::RemoveLast()
{
    if (!m_states.empty())
        m_states.pop_back();
}

void CEventStateList::RemoveGroup(int group)
{
    std::erase_if(m_states, [group](const auto& state) { return state->m_nStateGroup == group; });
}

// The pointer belongs to the list. It survives the adding of other groups, but not the removal of
// its own.
const CVmEvent* CEventStateList::Find(int group) const
{
    for (const auto& state : m_states)
        if (state->m_nStateGroup == group)
            return state.get();
    return nullptr;
}

int CEventStateList::GetStateValue(int group) const
{
    const CVmEvent* state = Find(group);
    // -1 stands for a missing group as well as for a stored value of -1, which GetStateText skips.
    return state ? state->m_nStateValue : -1;
}

QString CEventStateList::GetPhoticComment() const
{
    const CVmEvent* state = Find(CVmEvent::kPhotic);
    return state ? state->m_strComment : QString();
}

QString CEventStateList::GetStateText(const COleDateTime& now) const
{
    QString text;
    for (auto it = m_states.rbegin(); it != m_states.rend(); ++it) {
        const CVmEvent& state = **it;
        if (state.m_nStateValue == -1)
            continue;
        if (state.m_nStateGroup == CVmEvent::kHyperventilation && state.m_nStateValue == 1) {
            const long long elapsedMs = (now - state.m_time).GetTotalMilliseconds();
            // A time before the start counts as 0. Otherwise 125400 ms give 125 s, shown as 2
            // minutes and 5 seconds.
            const long long seconds = std::max(0LL, elapsedMs / 1000);
            // The loaded string serves as the format, so every translation must take two ints,
            // minutes first.
            text += FormatString(LoadStr(IDS_EVENT_HV_RUNNING).toUtf8().constData(),
                                 int(seconds / 60), int(seconds % 60));
        } else {
            text += state.GetText();
        }
        text += u' ';
    }
    return text;
}
