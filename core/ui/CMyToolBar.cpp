/*
 * Fills a toolbar with actions made by a command updater, which keeps them in step with the
 * target's commands. SetButtons builds a new idle hook and updater each time; the other methods
 * look up or refresh the actions it made. Text buttons must be set again after each SetButtons,
 * because the actions are new.
 */
#include "core/ui/CMyToolBar.h"

#include "core/messages/CIdleHook.h"
#include "core/strings/StringTable.h"
#include "core/ui/CommandActions.h"

#include <QAction>
#include <QToolButton>

CMyToolBar::CMyToolBar(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QString::number(kToolbarId));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

CMyToolBar::~CMyToolBar()
{
    // The updater's actions go with the bar; it must not outlive them.
    m_pUpdater.reset();
}

void CMyToolBar::SetButtons(std::span<const UINT> ids, CCmdTarget& target, const std::function<QIcon(UINT)>& icon)
{
    // The old updater was built on the old idle hook, so it goes before that hook is replaced.
    m_pUpdater.reset();
    clear();
    m_pIdle = std::make_unique<CIdleHook>();
    m_pUpdater = std::make_unique<CCommandUpdater>(target, *m_pIdle);
    for (UINT id : ids) {
        if (id == 0) {
            addSeparator();
            continue;
        }
        QAction* action = m_pUpdater->CreateAction(id, this);
        action->setToolTip(TipText(id));
        if (icon)
            action->setIcon(icon(id));
        addAction(action);
    }
    m_pUpdater->WatchBar(this);
}

QString CMyToolBar::TipText(UINT id)
{
    if (id == 0)
        return {};
    // "Open\nOpens a file" gives "Open"; a first line of 95 characters is cut to 80.
    return LoadStr(id).section(u'\n', 0, 0).left(kMaxTipLength);
}

QAction* CMyToolBar::FindAction(UINT id) const
{
    for (QAction* action : actions())
        if (!action->isSeparator() && CommandId(action) == id)
            return action;
    return nullptr;
}

int CMyToolBar::SetTextButton(UINT id)
{
    QAction* action = FindAction(id);
    if (!action)
        return -1;
    action->setText(TipText(id));
    action->setIcon(QIcon());
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action)))
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Separators are actions too and count: in a bar of button, separator, button, the last has
    // index 2.
    return int(actions().indexOf(action));
}

void CMyToolBar::UpdateButtons()
{
    if (m_pUpdater)
        m_pUpdater->UpdateBars();
}
