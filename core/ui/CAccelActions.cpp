/*
 * Keeps one action per accelerator record on a window and carries out the one picked for a key.
 * CKeyPreTranslator drives it: it asks Applies, then Find, and calls Run at the key press; the
 * constructor registers the object there and the destructor takes it out. A change of the table
 * rebuilds the whole set, so an action pointer holds only until the next change and has to be kept
 * in a QPointer.
 */
#include "core/ui/CAccelActions.h"

#include "core/messages/CCmdTarget.h"
#include "core/ui/CKeyPreTranslator.h"
#include "core/ui/CommandActions.h"
#include "core/ui/KeyEvents.h"

#include <QAbstractItemView>
#include <QAction>
#include <QWidget>

CAccelActions::CAccelActions(QWidget* window, Qt::ShortcutContext context, const CAccelTable& table, Route route)
    : QObject(window), m_window(window), m_context(context), m_table(&table), m_route(std::move(route))
{
    connect(&table, &CAccelTable::changed, this, &CAccelActions::Rebuild);
    Rebuild();
    CKeyPreTranslator::Instance().Add(this);
}

CAccelActions::~CAccelActions()
{
    CKeyPreTranslator::Instance().Remove(this);
}

QList<QAction*> CAccelActions::Actions() const
{
    QList<QAction*> actions;
    for (const Entry& e : m_entries)
        if (e.action)
            actions.append(e.action);
    return actions;
}

void CAccelActions::Rebuild()
{
    // The window owns the actions and may have deleted them already; the QPointer is then null and
    // the delete does nothing.
    for (Entry& e : m_entries)
        delete e.action.data();
    m_entries.clear();
    if (!m_table || !m_window)
        return;
    for (const ACCEL& accel : m_table->Entries()) {
        const QList<QKeySequence> keys = ShortcutsOf(accel);
        auto* action = new QAction(CommandShortName(accel.cmd), m_window);
        SetCommandId(action, accel.cmd);
        action->setShortcuts(keys);
        action->setShortcutContext(m_context);
        // The lambda outlives this pass over the table, so it takes the id by value and not the
        // record.
        const UINT id = accel.cmd;
        connect(action, &QAction::triggered, this, [this, id] {
            if (CCmdTarget* target = m_route ? m_route() : nullptr)
                target->OnCommand(id);
        });
        m_window->addAction(action);
        m_entries.push_back({accel, action});
    }
}

QAction* CAccelActions::Find(UINT vk, KeyModifiers modifiers) const
{
    BYTE flags = FVIRTKEY;
    if (modifiers.ctrl)
        flags |= FCONTROL;
    if (modifiers.shift)
        flags |= FSHIFT;
    if (modifiers.alt)
        flags |= FALT;
    // The flags must match exactly: Ctrl+S looks for FVIRTKEY | FCONTROL, so a record that also
    // has FSHIFT is passed over, as is one without FVIRTKEY.
    for (const Entry& e : m_entries)
        if (e.action && e.accel.key == vk && e.accel.fVirt == flags)
            return e.action;
    return nullptr;
}

bool CAccelActions::HasShortcut(QKeyCombination key) const
{
    for (const Entry& e : m_entries)
        if (e.action && e.action->shortcuts().contains(QKeySequence(key)))
            return true;
    return false;
}

namespace {

// Whether \a focus is an editor that a list inside \a window opened on one
// of its rows (a label being renamed): the editor keeps Enter, Insert and
// the other keys of the list's own table.
bool IsListEditor(const QWidget* focus, const QWidget* window)
{
    // The walk starts at the parent, so a list that has the focus itself is no editor. The list
    // test comes before the stop at the window, because the window may be the list. Only children
    // of the viewport count; the list's header is not among them.
    for (const QWidget* w = focus->parentWidget(); w; w = w->parentWidget()) {
        if (const auto* list = qobject_cast<const QAbstractItemView*>(w))
            return list->viewport()->isAncestorOf(focus);
        if (w == window)
            break;
    }
    return false;
}

} // namespace

bool CAccelActions::Applies(const QWidget* focus) const
{
    if (!m_window || !focus)
        return false;
    if (m_context == Qt::WidgetWithChildrenShortcut || m_context == Qt::WidgetShortcut)
        return focus == m_window
               || (m_context == Qt::WidgetWithChildrenShortcut && m_window->isAncestorOf(focus)
                   && !IsListEditor(focus, m_window));
    return CKeyPreTranslator::IsWithin(focus, m_window->window());
}

void CAccelActions::Run(QAction* action)
{
    CCmdTarget* target = m_route ? m_route() : nullptr;
    if (!action || !target)
        return;
    // The handlers may disable the action here, so the enabled state is read only afterwards. The
    // trigger reaches the lambda made in Rebuild, which asks the route again.
    UpdateCommandAction(action, *target);
    if (action->isEnabled())
        action->trigger();
}
