#pragma once
// The menus of the program, in English and Russian, read from the menu
// tables of the resources. A menu is a tree of submenus, commands (which
// carry command ids) and separators; the same menu has the same commands
// in both languages, only the texts differ.
//
// Table text: one entry a line, fields separated by TABs, leading blanks
// ignored, "#" comments and blank lines skipped:
//   MENU <id>          begins a menu, ended by END
//   POPUP <text>       begins a submenu, ended by END
//   ITEM <id> <text>   a command
//   SEPARATOR
//   END
// Texts take the escapes of the string tables; "&" marks the access key.

#include "core/strings/StringTable.h"

#include <map>
#include <vector>

struct MenuItem {
    enum class Kind { Command, Popup, Separator };

    Kind kind = Kind::Popup;
    UINT id = 0;          // a command's id; the menu's own id at the top
    QString text;
    std::vector<MenuItem> items; // of a submenu or menu
};

// Submenus nest at most this deep.
constexpr int kMaxMenuDepth = 8;

// Parses a menu table into \a out, by menu id. Returns one message per
// fault (bad line, unbalanced END, a menu id already in \a out); a menu
// with a fault is not taken.
QStringList ParseMenuTable(const QString& text, std::map<UINT, MenuItem>& out);

// Menu \a id in the current language, else in English; null when neither
// has it. Safe from any thread; the menus live as long as the process.
const MenuItem* LoadMenuResource(UINT id);

// The ids of the menus in \a language, ascending.
std::vector<UINT> MenuResourceIds(UILanguage language);

// The command ids of a menu, depth first, separators left out.
std::vector<UINT> MenuCommandIds(const MenuItem& menu);
