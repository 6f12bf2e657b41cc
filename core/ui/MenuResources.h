#pragma once
// Qt menus made from the menu resources: every command item is an action
// that carries its command id, updates through the command targets just
// before its submenu shows, and carries the command out when chosen.

#include "core/strings/MenuTable.h"

#include <QList>

class CCommandUpdater;
class QMenu;
class QWidget;

// The submenus of \a menu (its top-level popups, in order), made as
// children of \a parent.
QList<QMenu*> BuildMenus(const MenuItem& menu, CCommandUpdater& updater, QWidget* parent);

// Appends the items of \a popup to \a menu.
void AppendMenuItems(QMenu* menu, const MenuItem& popup, CCommandUpdater& updater);
