#pragma once
// The keys that key texts name, each with its virtual-key code, and the
// grammar of key texts: optional "Ctrl + ", "Shift + ", "Alt + " in that
// order, then one key name, all case-sensitive ("Ctrl + Shift + D",
// "PageDown", "Num 1"). Key texts are how shortcuts are stored and shown.

#include "platform/WinTypes.h"

#include <QString>
#include <QStringView>

#include <span>

struct KeyName {
    const char* name;
    UINT vk;
};

// Virtual-key codes named outside the table.
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12; // Alt
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_NUMPAD0 = 0x60;
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_OEM_COMMA = 0xBC;  // "<"
constexpr UINT VK_OEM_PERIOD = 0xBE; // ">"

// The 98 rows in their order.
std::span<const KeyName> KeyNameTable();
// The first row with that exact name, or with that code; null when none.
const KeyName* FindKeyByName(QStringView name);
const KeyName* FindKeyByCode(UINT vk);

// Which of Ctrl, Shift and Alt are held with a key.
struct KeyModifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool operator==(const KeyModifiers&) const = default;
};

// The key text of \a vk with the modifiers; empty for a code without a row.
QString KeyText(UINT vk, KeyModifiers modifiers);
