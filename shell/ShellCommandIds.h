#pragma once
// Command ids the application and its main window handle, and the ids of
// the toolbar controls and status panes. They keep their historic values,
// which stored toolbar layouts and shortcut tables refer to.

#include "core/messages/CommandIds.h"

// The window system's own commands (Close and Save with the document's in
// core/messages/CommandIds.h).
constexpr UINT ID_APP_EXIT = 57665;
constexpr UINT ID_HELP = 57670;
// The recent files in the File menu: the first, and up to 15 more.
constexpr UINT ID_FILE_MRU_FILE1 = 57616;
constexpr UINT ID_FILE_MRU_LAST = 57631;
constexpr UINT ID_WINDOW_NEW = 57648;
constexpr UINT ID_WINDOW_CASCADE = 57650;
constexpr UINT ID_WINDOW_TILE_HORZ = 57651;
constexpr UINT ID_WINDOW_TILE_VERT = 57652;
constexpr UINT ID_VIEW_TOOLBAR = 59392;
constexpr UINT ID_VIEW_STATUS_BAR = 59393;
// The record windows listed at the end of the Window menu.
constexpr UINT ID_FIRST_MDICHILD = 0xFF00;

// The main window's commands.
constexpr UINT ID_FILES_INDEX = 32858;
constexpr UINT ID_WINDOW_EVENTS = 32887;
constexpr UINT ID_WINDOW_INTERVALS = 33091;
constexpr UINT ID_WINDOW_MONTAGES = ID_SELECT_MONTAGE;
constexpr UINT ID_WINDOW_EVENT_TEMPLATES = 33858;
constexpr UINT ID_WINDOW_INTERVALS_SUMMARY = 33906;
constexpr UINT ID_SAVE_HISTORY = 33879;
constexpr UINT ID_SETTINGS = 33002;
constexpr UINT ID_CUSTOMIZE_TOOLBAR = 33864;
constexpr UINT ID_CUSTOMIZE_TOOLBAR_MENU = 33866;
constexpr UINT ID_PATIENT_BUTTON = 32941;
constexpr UINT ID_LIST_COMMAND_A = 235;  // always enabled
constexpr UINT ID_LIST_COMMAND_B = 239;  // always enabled

// Device commands of the application (Monitor, Record and Stop are the
// EEG view's, in core/messages/CommandIds.h).
constexpr UINT ID_EEG_PHOTIC = 32824;
constexpr UINT ID_EEG_SOUND = 32826;
constexpr UINT ID_EEG_IMPEDANCE = 32829;
constexpr UINT ID_PHOTIC_SETTINGS = 32831;
constexpr UINT ID_SOUND_SETTINGS = 32832;
constexpr UINT ID_CALIBRATOR_SETTINGS = 32833;
constexpr UINT ID_STIMULATOR_SETTINGS = 32835;
constexpr UINT ID_EEG_PROPERTIES = 32838;
constexpr UINT ID_SERVICE_CONFIG = 33077;
constexpr UINT ID_DUMP_FILTERS = 33893;
// Divides by zero, for the fault handler.
constexpr UINT ID_ABNORMAL_TERMINATE = 33898;

// The slider of the view toolbar (its combos in core/messages/CommandIds.h).
constexpr UINT ID_SLIDER_TOLERANCE = 281;

// The status bar's last pane (the others, which the EEG view fills, in
// core/messages/CommandIds.h).
constexpr UINT ID_INDICATOR_DEVICE = 364;
