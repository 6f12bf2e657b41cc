#pragma once
// Routes commands and their update requests through the targets in force:
// the active view, its document, the child frame, the main frame, the
// application. The first target that handles a command ends the route.
//
// A command whose feature is not part of the build yet is greyed and never
// carried out, whoever has a handler for it; the feature that lands takes
// its id off the router's list.

#include "core/messages/CCmdTarget.h"

#include <functional>
#include <vector>

struct CommandRoute {
    CCmdTarget* activeView = nullptr;
    CCmdTarget* document = nullptr;
    CCmdTarget* childFrame = nullptr;
    CCmdTarget* mainFrame = nullptr;
    CCmdTarget* application = nullptr;
};

class CCommandRouter : public CCmdTarget
{
public:
    // \a route is asked anew for every command, since the active view
    // changes; missing targets are null. \a notBuilt: the commands whose
    // feature is not built yet.
    explicit CCommandRouter(std::function<CommandRoute()> route, std::vector<UINT> notBuilt = {});

    // Refuses a command that is not built, or that an update handler
    // disables just now: a key or a menu item not updated since must not
    // run what the user sees greyed.
    bool OnCommand(UINT id) override;
    // A control's own notification (a combo chosen from or left): carried
    // without asking the update handlers first. The control is greyed with
    // its command, and a handler's refresh would put the control's value
    // back over what the user typed before the command reads it.
    bool OnControlCommand(UINT id);
    bool OnUpdateCommand(UINT id, CCmdUI& ui) override;
    bool HasCommandHandler(UINT id) const override;

private:
    bool IsBuilt(UINT id) const;
    template <class F>
    bool Route(F&& tryTarget) const;

    std::function<CommandRoute()> m_route;
    std::vector<UINT> m_notBuilt;
};
