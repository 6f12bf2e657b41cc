/*
 * Fills, updates and runs context menus whose actions carry command ids. TrackContextMenu goes
 * through the whole sequence, and the chosen id goes back to the same owner that updated the
 * items. UpdateMenuText works separately, on menus that already exist.
 */
#include "core/ui/MenuUtils.h"

#include "core/keys/CShortcutTable.h"
#include "core/messages/CommandIds.h"
#include "core/ui/CommandActions.h"

#include <QAction>
#include <QMenu>

void BuildPopupMenu(QMenu* menu, std::span<const UINT> ids)
{
    menu->clear();
    for (UINT id : ids) {
        if (id == ID_SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(CommandShortName(id));
        SetCommandId(action, id);
    }
}

void UpdatePopupMenu(QMenu* menu, CCmdTarget& owner)
{
    for (QAction* action : menu->actions())
        UpdateCommandAction(action, owner);
}

UINT TrackContextMenu(QPoint screenPos, std::span<const UINT> ids, CCmdTarget& owner,
                      QWidget* parent)
{
    QMenu menu(parent);
    BuildPopupMenu(&menu, ids);
    UpdatePopupMenu(&menu, owner);
    // Blocks until the menu closes and returns null if nothing was chosen. The action belongs to
    // the local menu, so its id is read before the function ends.
    QAction* chosen = menu.exec(screenPos);
    const UINT id = chosen ? CommandId(chosen) : 0;
    if (id != 0)
        owner.OnCommand(id);
    return id;
}

void UpdateMenuText(const CShortcutTable& table, QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        const QString text = action->text();
        if (text.isEmpty() || action->isSeparator() || action->menu() || CommandId(action) == 0)
            continue;
        const std::optional<QString> key = table.GetMenuKeyText(CommandId(action));
        if (!key)
            continue;
        // Only the part before the first TAB is kept, so a repeated call replaces the old key text
        // instead of adding another.
        const QString updated = text.section(u'\t', 0, 0) + u'\t' + *key;
        if (updated != text)
            action->setText(updated);
    }
}
