#pragma once
// Context menus made from lists of command ids, with texts from the string
// table, updated through the command targets before they show.

#include "core/messages/CCmdTarget.h"

#include <QPoint>

#include <span>

class CShortcutTable;
class QMenu;
class QWidget;

// Empties \a menu and appends one item per id: 0 gives a separator, any
// other id an action carrying it, named by CommandShortName.
void BuildPopupMenu(QMenu* menu, std::span<const UINT> ids);

// Updates every item of \a menu through \a owner (UpdateCommandAction).
void UpdatePopupMenu(QMenu* menu, CCmdTarget& owner);

// Builds, updates and shows the menu at \a screenPos; the chosen command
// goes to \a owner. Returns the chosen id, 0 when the menu was dismissed.
UINT TrackContextMenu(QPoint screenPos, std::span<const UINT> ids, CCmdTarget& owner,
                      QWidget* parent = nullptr);

// Writes the keys of \a table's accelerators after a TAB in the items of
// \a menu ("&Open\tCtrl + O"; an empty key leaves a bare TAB), keeping each
// item's check and enabled state; Qt shows them in the shortcut column.
// Items whose command has no accelerator entry keep their text.
void UpdateMenuText(const CShortcutTable& table, QMenu* menu);
