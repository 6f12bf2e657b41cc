#include "core/messages/CCommandRouter.h"

CCommandRouter::CCommandRouter(std::function<CommandRoute()> route) : m_route(std::move(route)) {}

template <class F>
bool CCommandRouter::Route(F&& tryTarget) const
{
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

bool CCommandRouter::OnCommand(UINT id)
{
    return Route([id](CCmdTarget& t) { return t.OnCommand(id); });
}

bool CCommandRouter::OnUpdateCommand(UINT id, CCmdUI& ui)
{
    return Route([id, &ui](CCmdTarget& t) { return t.OnUpdateCommand(id, ui); });
}
