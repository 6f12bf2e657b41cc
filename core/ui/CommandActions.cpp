/*
 * Ties QActions to command ids and keeps their state in step with a command target. The id rides
 * on the action as a property; UpdateCommandAction reads it, asks the target through a CCmdUI and
 * applies the answer. CCommandUpdater runs this over the watched bars from the idle hook, and
 * sends a triggered action's id to the same target.
 */
#include "core/ui/CommandActions.h"

#include "core/messages/CIdleHook.h"
#include "core/messages/CommandIds.h"
#include "core/strings/StringTable.h"
#include "core/text/TextParse.h"
#include "core/ui/MenuUtils.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

static const char* const kCommandIdProperty = "commandId";

void SetCommandId(QAction* action, UINT id)
{
    action->setProperty(kCommandIdProperty, id);
}

UINT CommandId(const QAction* action)
{
    // An action without the property yields an invalid variant, which converts to 0.
    return action->property(kCommandIdProperty).toUInt();
}

void ApplyCmdUI(QAction* action, const CCmdUI& ui)
{
    // Each of the three answers is optional, and one that was not given leaves that side of the
    // action as it was.
    if (ui.Enabled())
        action->setEnabled(*ui.Enabled());
    if (ui.Check()) {
        action->setCheckable(true);
        action->setChecked(*ui.Check() != 0);
    }
    if (ui.Text())
        action->setText(*ui.Text());
}

void UpdateCommandAction(QAction* action, CCmdTarget& target)
{
    const UINT id = CommandId(action);
    if (id == ID_SEPARATOR || action->isSeparator() || action->menu())
        return;
    CCmdUI ui(id);
    ui.DoUpdate(target);
    ApplyCmdUI(action, ui);
}

QString CommandShortName(UINT id)
{
    const QString text = LoadStr(id);
    QStringList lines;
    // "Open a file\nOpen" gives "Open"; a text of one line is returned whole.
    return SplitLines(text, lines) >= 2 ? lines[1] : text;
}

CCommandUpdater::CCommandUpdater(CCmdTarget& target, CIdleHook& idle, QObject* parent)
    : QObject(parent), m_target(target), m_idle(idle)
{
    m_idleHandle = m_idle.Add([this](int) {
        UpdateBars();
        return false;
    });
}

CCommandUpdater::~CCommandUpdater()
{
    // The hook's callback captures this, so it must not outlive the updater.
    m_idle.Remove(m_idleHandle);
}

QAction* CCommandUpdater::CreateAction(UINT id, QObject* parent)
{
    auto* action = new QAction(CommandShortName(id), parent);
    SetCommandId(action, id);
    action->setToolTip(action->text());
    action->setStatusTip(LoadStr(id).section(u'\n', 0, 0));
    // With this as context the connection ends with the updater, so an action that lives longer no
    // longer calls into it.
    connect(action, &QAction::triggered, this, [this, id] { m_target.OnCommand(id); });
    return action;
}

void CCommandUpdater::WatchBar(QWidget* bar)
{
    m_bars.append(bar);
}

void CCommandUpdater::WatchMenu(QMenu* menu)
{
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdatePopupMenu(menu, m_target); });
}

void CCommandUpdater::UpdateBars()
{
    // Bars deleted meanwhile read null and are dropped first, as the loop dereferences each entry.
    m_bars.removeAll(nullptr);
    for (const QPointer<QWidget>& bar : m_bars) {
        // Hidden bars are skipped, as nobody sees them.
        if (!bar->isVisible())
            continue;
        for (QAction* action : bar->actions())
            UpdateCommandAction(action, m_target);
    }
}
