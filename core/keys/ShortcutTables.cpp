/*
 * Defines the default key bindings as constant arrays and builds one global table object from
 * each. A row pairs a command id with a key text, and the "end" row closes an array, as the
 * header's declarations give no length. Rows before a "virtuals" row are meant for accelerators,
 * rows after it for keys the window looks up itself; an array without that row has only the first
 * kind. Ids can repeat between arrays with different keys, so an id has to be looked up in the
 * table of the window concerned.
 */
#include "core/keys/ShortcutTables.h"

const ShortcutDef kMainShortcutDefs[] = {
    {33898, "Ctrl + Shift + Alt + C"}, // abnormal terminate
    {32915, "Ctrl + N"},
    {57601, "Ctrl + O"},
    {57603, "Ctrl + S"},
    {57607, "Ctrl + P"},
    {32972, "Ctrl + D"},
    {57665, "Alt + F4"},
    {57670, "F1"},
    {32858, "F11"},
    {33077, "Shift + F9"},
    {32845, "Ctrl + F11"},
    {33893, "Ctrl + Shift + D"},
    {0, kShortcutEnd},
};

// Modifiers are part of the key, so one arrow key can serve several commands: Left is 282, Ctrl +
// Left 285 and Alt + Left 233, the last as an accelerator because it stands before the divider.
const ShortcutDef kViewShortcutDefs[] = {
    {32887, "Ctrl + E"},
    {33091, "Ctrl + W"},
    {33085, "Ctrl + I"},
    {57643, "Ctrl + Z"},
    {57642, "Ctrl + A"},
    {32824, "F3"},
    {32831, "Shift + F3"},
    {32826, "F4"},
    {32832, "Shift + F4"},
    {32817, "F5"},
    {32818, "F6"},
    {32829, "F7"},
    {32838, "F9"},
    {32857, "F2"},
    {32799, "Ctrl + M"},
    {57608, "F12"},
    {232, "Alt + Right"},
    {233, "Alt + Left"},
    {33858, "Ctrl + T"},
    {32862, "Ctrl + H"},
    {33094, "Ctrl + Space"},
    {33000, "Ctrl + B"},
    {0, kShortcutVirtuals},
    {295, "M"},
    {292, "R"},
    {32819, "Escape"},
    {33082, "Ctrl + Home"},
    {33083, "Ctrl + End"},
    {282, "Left"},
    {283, "Right"},
    {284, "Ctrl + Right"},
    {285, "Ctrl + Left"},
    {286, "Shift + Up"},
    {287, "Shift + Down"},
    {296, "Ctrl + Up"},
    {297, "Ctrl + Down"},
    {288, "Down"},
    {289, "Up"},
    {291, "PageDown"},
    {290, "PageUp"},
    {293, ">"},
    {294, "<"},
    {32980, "Delete"},
    {271, "Space"}, // found first by the key handler
    {126, "Space"}, // asked whether held while the mouse moves
    {33895, "F"},
    {0, kShortcutEnd},
};

namespace {

const ShortcutDef kAddEventListDefs[] = {
    {33859, "Enter"}, {33860, "Ctrl + Z"}, {33863, "Delete"}, {33861, "Insert"},
    {33862, "F2"},    {2, "Escape"},       {0, kShortcutEnd},
};
const ShortcutDef kEventsListDefs[] = {
    {33095, "Delete"}, {33094, "Insert"}, {33092, "F2"}, {33877, "Enter"}, {2, "Escape"}, {0, kShortcutEnd},
};
const ShortcutDef kFileListDefs[] = {
    {33847, "Enter"}, {9, "Tab"}, {2, "Escape"}, {0, kShortcutEnd},
};
const ShortcutDef kIntervalsListDefs[] = {
    {33086, "Delete"}, {33085, "Insert"}, {33087, "F2"}, {2, "Escape"}, {0, kShortcutEnd},
};
const ShortcutDef kMontageListDefs[] = {
    {33849, "Enter"}, {33851, "Delete"}, {33850, "Insert"}, {33848, "F2"}, {2, "Escape"}, {0, kShortcutEnd},
};
const ShortcutDef kSaveHistoryDefs[] = {
    {266, "Enter"}, {2, "Escape"}, {0, kShortcutEnd},
};
// The digit of the key is the last digit of the id: Num 3 gives 303 and Ctrl + Num 3 gives 313.
const ShortcutDef kCaptureDefs[] = {
    {1006, "-"},          {1005, "+"},          {238, "A"},
    {301, "Num 1"},       {302, "Num 2"},       {303, "Num 3"},       {304, "Num 4"},
    {305, "Num 5"},       {306, "Num 6"},       {307, "Num 7"},       {308, "Num 8"},
    {311, "Ctrl + Num 1"}, {312, "Ctrl + Num 2"}, {313, "Ctrl + Num 3"}, {314, "Ctrl + Num 4"},
    {315, "Ctrl + Num 5"}, {316, "Ctrl + Num 6"}, {317, "Ctrl + Num 7"}, {318, "Ctrl + Num 8"},
    {0, kShortcutVirtuals},
    {320, "Up"},          {321, "Down"},        {322, "Left"},        {323, "Right"},
    {274, "Enter"},
    {0, kShortcutEnd},
};
// The player starts without bindings.
const ShortcutDef kPlayerDefs[] = {
    {0, kShortcutVirtuals},
    {0, kShortcutEnd},
};

} // namespace

// Only the main table has this window name; the other shortcut tables below share the view's, so
// that name alone does not tell them apart.
CShortcutTable g_MainShortcuts(IDS_MAIN_WINDOW_KEYS, kMainShortcutDefs);
CShortcutTable g_ViewShortcuts(IDS_EEG_WINDOW_KEYS, kViewShortcutDefs);
// Gets no rows here; building it from the view's table is a separate step.
CAccelTable g_hViewAccel;
CShortcutTable g_PlayerShortcuts(IDS_EEG_WINDOW_KEYS, kPlayerDefs);
CShortcutTable g_AddEventListShortcuts(IDS_EEG_WINDOW_KEYS, kAddEventListDefs);
CShortcutTable g_EventsListShortcuts(IDS_EEG_WINDOW_KEYS, kEventsListDefs);
CShortcutTable g_FileListShortcuts(IDS_EEG_WINDOW_KEYS, kFileListDefs);
CShortcutTable g_IntervalsListShortcuts(IDS_EEG_WINDOW_KEYS, kIntervalsListDefs);
CShortcutTable g_MontageListShortcuts(IDS_EEG_WINDOW_KEYS, kMontageListDefs);
CShortcutTable g_SaveHistoryShortcuts(IDS_EEG_WINDOW_KEYS, kSaveHistoryDefs);
CShortcutTable g_CaptureShortcuts(IDS_EEG_WINDOW_KEYS, kCaptureDefs);
