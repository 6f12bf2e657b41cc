#pragma once
// Something that carries out commands and tells their state: a view, a
// document, a frame, the application.

#include "core/messages/CCmdUI.h"

#include <functional>
#include <map>

class CCmdTarget
{
public:
    virtual ~CCmdTarget() = default;

    // Carries out command \a id; false passes it on to the next target.
    virtual bool OnCommand(UINT id);
    // Fills \a ui for command \a id; false when this target has no update
    // handler for it (the next target is asked).
    virtual bool OnUpdateCommand(UINT id, CCmdUI& ui);
    // True when OnCommand(\a id) would carry the command out.
    virtual bool HasCommandHandler(UINT id) const;
};

// A target whose handlers are registered by id or id range, the usual way
// to write one:
//   m_commands.On(ID_X, [this] { ... });
//   m_commands.OnUpdate(ID_X, [this](CCmdUI& ui) { ui.Enable(m_ready); });
class CCommandMap : public CCmdTarget
{
public:
    void On(UINT id, std::function<void()> handler);
    void OnUpdate(UINT id, std::function<void(CCmdUI&)> handler);
    // Handlers for every id of [first, last]; they are given the id.
    void OnRange(UINT first, UINT last, std::function<void(UINT)> handler);
    void OnUpdateRange(UINT first, UINT last, std::function<void(CCmdUI&)> handler);

    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(UINT id, CCmdUI& ui) override;
    bool HasCommandHandler(UINT id) const override;

private:
    template <class H>
    struct Range {
        UINT last;
        H handler;
    };
    // Ranges by their first id; a single id is a range of one.
    std::multimap<UINT, Range<std::function<void(UINT)>>> m_commands;
    std::multimap<UINT, Range<std::function<void(CCmdUI&)>>> m_updates;
};
