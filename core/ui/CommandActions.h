#pragma once
// Menu items and toolbar buttons as QActions that carry command ids, and the
// update pass that asks the command targets for their state: for toolbars
// and other bars when the program is idle, for menus just before they show.

#include "core/messages/CCmdTarget.h"

#include <QList>
#include <QObject>
#include <QPointer>

class CIdleHook;
class QAction;
class QMenu;
class QWidget;

// The command id an action carries (0: none).
void SetCommandId(QAction* action, UINT id);
UINT CommandId(const QAction* action);

// Applies what an update handler said to \a action.
void ApplyCmdUI(QAction* action, const CCmdUI& ui);

// Updates the action from \a target (CCmdUI::DoUpdate): an ordinary
// command that no update handler enables or disables is enabled when
// \a target would carry it out, else greyed. Separators, submenus and
// actions without an id are skipped.
void UpdateCommandAction(QAction* action, CCmdTarget& target);

// The short name of a command for menus and tool tips: the second line of
// its string-table text when there is one, else the whole text.
QString CommandShortName(UINT id);

class CCommandUpdater : public QObject
{
    Q_OBJECT
public:
    // Commands go to \a target (usually the router); the bars are updated on
    // \a idle's passes. Both must outlive the updater.
    CCommandUpdater(CCmdTarget& target, CIdleHook& idle, QObject* parent = nullptr);
    ~CCommandUpdater() override;

    // An action for command \a id: text and tool tip are the command's
    // short name, the status tip its prompt; triggering carries it out.
    QAction* CreateAction(UINT id, QObject* parent);

    // The actions of \a bar (a toolbar, a status pane) are updated on idle.
    void WatchBar(QWidget* bar);
    // The actions of \a menu are updated each time before it shows.
    void WatchMenu(QMenu* menu);

    // Updates every watched bar now.
    void UpdateBars();

private:
    CCmdTarget& m_target;
    CIdleHook& m_idle;
    int m_idleHandle = 0;
    QList<QPointer<QWidget>> m_bars;
};
