/*
 * Offers a command to a chain of targets, from the active view through document, child frame and
 * main frame to the application, and stops at the first that answers true. Ids listed as not built
 * are refused before any target is asked. OnCommand first asks for the command's state and refuses
 * a disabled one; OnControlCommand goes straight to the targets.
 */
#include "core/messages/CCommandRouter.h"

#include <algorithm>

CCommandRouter::CCommandRouter(std::function<CommandRoute()> route, std::vector<UINT> notBuilt)
    : m_route(std::move(route)), m_notBuilt(std::move(notBuilt))
{
}

template <class F>
bool CCommandRouter::Route(F&& tryTarget) const
{
    // Fetched anew for each call, since the active targets can change between commands.
    const CommandRoute r = m_route();
    CCmdTarget* const order[] = {r.activeView, r.document, r.childFrame, r.mainFrame,
                                 r.application};
    for (size_t i = 0; i < std::size(order); ++i) {
        CCmdTarget* target = order[i];
        // A target that stands in two places (a frame that is also the
        // application's window) is asked once.
        if (!target || std::find(order, order + i, target) != order + i)
            continue;
        if (tryTarget(*target))
            return true;
    }
    return false;
}

bool CCommandRouter::IsBuilt(UINT id) const
{
    return std::find(m_notBuilt.begin(), m_notBuilt.end(), id) == m_notBuilt.end();
}

bool CCommandRouter::OnCommand(UINT id)
{
    if (!IsBuilt(id))
        return false;
    CCmdUI state(id);
    OnUpdateCommand(id, state);
    // A state that no handler set counts as enabled; the targets then decide by whether one
    // carries the command out.
    if (!state.Enabled().value_or(true))
        return false;
    return OnControlCommand(id);
}

bool CCommandRouter::OnControlCommand(UINT id)
{
    return IsBuilt(id) && Route([id](CCmdTarget& t) { return t.OnCommand(id); });
}

bool CCommandRouter::OnUpdateCommand(UINT id, CCmdUI& ui)
{
    if (!IsBuilt(id)) {
        ui.Enable(false);
        return true;
    }
    return Route([id, &ui](CCmdTarget& t) { return t.OnUpdateCommand(id, ui); });
}

bool CCommandRouter::HasCommandHandler(UINT id) const
{
    return IsBuilt(id) && Route([id](const CCmdTarget& t) { return t.HasCommandHandler(id); });
}
