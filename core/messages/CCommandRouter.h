#pragma once
// Routes commands and their update requests through the targets in force:
// the active view, its document, the child frame, the main frame, the
// application. The first target that handles a command ends the route.

#include "core/messages/CCmdTarget.h"

#include <functional>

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
    // changes; missing targets are null.
    explicit CCommandRouter(std::function<CommandRoute()> route);

    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(UINT id, CCmdUI& ui) override;

private:
    template <class F>
    bool Route(F&& tryTarget) const;

    std::function<CommandRoute()> m_route;
};
