/*
 * Turns a tree of MenuItem records into a tree of QMenu objects. AppendMenuItems and MakeSubmenu
 * call each other, so popups may nest to any depth, and each submenu becomes a child of the menu
 * that holds it. BuildMenus starts this for the top-level popups and skips entries of other kinds.
 */
#include "core/ui/MenuResources.h"

#include "core/ui/CommandActions.h"

#include <QAction>
#include <QMenu>

namespace {

// The submenu of \a popup, its items updated through \a updater.
QMenu* MakeSubmenu(const MenuItem& popup, CCommandUpdater& updater, QWidget* parent)
{
    auto* menu = new QMenu(popup.text, parent);
    AppendMenuItems(menu, popup, updater);
    updater.WatchMenu(menu);
    return menu;
}

} // namespace

// Only the submenus made here are registered with the updater; \a menu itself is not, so a direct
// caller has to see to that.
void AppendMenuItems(QMenu* menu, const MenuItem& popup, CCommandUpdater& updater)
{
    for (const MenuItem& item : popup.items) {
        switch (item.kind) {
        case MenuItem::Kind::Separator:
            menu->addSeparator();
            break;
        case MenuItem::Kind::Command: {
            QAction* action = updater.CreateAction(item.id, menu);
            action->setText(item.text);
            menu->addAction(action);
            break;
        }
        case MenuItem::Kind::Popup:
            menu->addMenu(MakeSubmenu(item, updater, menu));
            break;
        }
    }
}

QList<QMenu*> BuildMenus(const MenuItem& menu, CCommandUpdater& updater, QWidget* parent)
{
    QList<QMenu*> menus;
    for (const MenuItem& item : menu.items)
        if (item.kind == MenuItem::Kind::Popup)
            menus.append(MakeSubmenu(item, updater, parent));
    return menus;
}
