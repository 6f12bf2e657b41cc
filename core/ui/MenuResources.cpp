#include "core/ui/MenuResources.h"

#include "core/ui/CommandActions.h"

#include <QAction>
#include <QMenu>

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
        case MenuItem::Kind::Popup: {
            auto* sub = new QMenu(item.text, menu);
            AppendMenuItems(sub, item, updater);
            updater.WatchMenu(sub);
            menu->addMenu(sub);
            break;
        }
        }
    }
}

QList<QMenu*> BuildMenus(const MenuItem& menu, CCommandUpdater& updater, QWidget* parent)
{
    QList<QMenu*> menus;
    for (const MenuItem& item : menu.items) {
        if (item.kind != MenuItem::Kind::Popup)
            continue;
        auto* sub = new QMenu(item.text, parent);
        AppendMenuItems(sub, item, updater);
        updater.WatchMenu(sub);
        menus.append(sub);
    }
    return menus;
}
