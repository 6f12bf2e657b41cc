/*
 * Finds command and update handlers by id and works out whether a command is enabled. CCommandMap
 * keeps the two kinds in separate maps of id ranges, while the base class answers false
 * throughout. DoUpdate runs the update handlers first and falls back on whether a command handler
 * exists.
 */
#include "core/messages/CCmdTarget.h"

#include "core/messages/CommandIds.h"

void CCmdUI::DoUpdate(CCmdTarget& target)
{
    target.OnUpdateCommand(m_nID, *this);
    if (!m_enabled && m_nID < ID_SYSTEM_COMMAND_FIRST)
        Enable(target.HasCommandHandler(m_nID));
}

bool CCmdTarget::OnCommand(UINT)
{
    return false;
}

bool CCmdTarget::OnUpdateCommand(UINT, CCmdUI&)
{
    return false;
}

bool CCmdTarget::HasCommandHandler(UINT) const
{
    return false;
}

namespace {

// The handler of the lowest-starting range that holds \a id.
template <class Map>
auto Find(const Map& ranges, UINT id) -> decltype(&ranges.begin()->second.handler)
{
    // Where ranges overlap, the lower start wins: with 10 to 20 and 15 to 15 registered, id 15
    // goes to the former.
    for (const auto& [first, range] : ranges) {
        if (first > id)
            break;
        if (id <= range.last)
            return &range.handler;
    }
    return nullptr;
}

} // namespace

void CCommandMap::On(UINT id, std::function<void()> handler)
{
    OnRange(id, id, [handler = std::move(handler)](UINT) { handler(); });
}

void CCommandMap::OnUpdate(UINT id, std::function<void(CCmdUI&)> handler)
{
    OnUpdateRange(id, id, std::move(handler));
}

void CCommandMap::OnRange(UINT first, UINT last, std::function<void(UINT)> handler)
{
    // Adds without replacing: of two ranges with the same start, the one registered first is tried
    // first.
    m_commands.emplace(first, Range<std::function<void(UINT)>>{last, std::move(handler)});
}

void CCommandMap::OnUpdateRange(UINT first, UINT last, std::function<void(CCmdUI&)> handler)
{
    m_updates.emplace(first, Range<std::function<void(CCmdUI&)>>{last, std::move(handler)});
}

bool CCommandMap::OnCommand(UINT id)
{
    auto* handler = Find(m_commands, id);
    if (!handler)
        return false;
    (*handler)(id);
    return true;
}

bool CCommandMap::OnUpdateCommand(UINT id, CCmdUI& ui)
{
    auto* handler = Find(m_updates, id);
    if (!handler)
        return false;
    (*handler)(ui);
    return true;
}

bool CCommandMap::HasCommandHandler(UINT id) const
{
    return Find(m_commands, id) != nullptr;
}
