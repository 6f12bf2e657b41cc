#pragma once
// The program's shortcut tables with their compiled-in keys. The main
// window's and the EEG view's are the user's to change (the "Hot keys"
// settings); the others keep their defaults. All live for the whole run.

#include "core/keys/CAccelTable.h"
#include "core/keys/CShortcutTable.h"

// The window names under which the two changeable tables are kept.
constexpr UINT IDS_MAIN_WINDOW_KEYS = 209;  // "Main window"
constexpr UINT IDS_EEG_WINDOW_KEYS = 32813; // "EEG window"

extern CShortcutTable g_MainShortcuts;
extern CShortcutTable g_ViewShortcuts;
// The EEG view's accelerators, built from g_ViewShortcuts: every view
// translates through it.
extern CAccelTable g_hViewAccel;
extern CShortcutTable g_PlayerShortcuts;

// The list windows' and the capture window's tables.
extern CShortcutTable g_AddEventListShortcuts;
extern CShortcutTable g_EventsListShortcuts;
extern CShortcutTable g_FileListShortcuts;
extern CShortcutTable g_IntervalsListShortcuts;
extern CShortcutTable g_MontageListShortcuts;
extern CShortcutTable g_SaveHistoryShortcuts;
extern CShortcutTable g_CaptureShortcuts;

// The default rows, each ended by its "end" row.
extern const ShortcutDef kMainShortcutDefs[];
extern const ShortcutDef kViewShortcutDefs[];
