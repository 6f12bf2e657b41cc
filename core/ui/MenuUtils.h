#pragma once
// Context menus made from lists of command ids, with texts from the string
// table, updated through the command targets before they show.

#include "core/messages/CCmdTarget.h"

#include <QPoint>

#include <span>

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
