#pragma once
// Command ids of menus, toolbars and shortcuts. They keep their historic
// values: stored shortcut tables and toolbar layouts refer to them, and the
// string table holds each command's prompt under the same id.

#include "platform/WinTypes.h"

// In command lists, 0 stands for a separator.
constexpr UINT ID_SEPARATOR = 0;

constexpr UINT ID_SELECT_MONTAGE = 32799;

// Ids from here up are the window system's own commands; menus leave them
// alone when nothing handles them.
constexpr UINT ID_SYSTEM_COMMAND_FIRST = 0xF000;

// Application commands.
constexpr UINT ID_FILE_NEW = 57600;
constexpr UINT ID_FILE_OPEN = 57601;
constexpr UINT ID_FILE_PRINT_SETUP = 57606;
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_FILE_NEW_RECORD = 32915;
constexpr UINT ID_TOGGLE_DRAW_MODE = 32999;
constexpr UINT ID_TOGGLE_VERTICAL_SYNC = 33003;
constexpr UINT ID_RECORD_CACHE = 33890;

// Document commands.
constexpr UINT ID_EDIT_UNDO = 57643;
constexpr UINT ID_EDIT_REDO = 57644;
constexpr UINT ID_IMPORT_EVENTS = 33901;
constexpr UINT ID_EXPORT_EVENTS = 33902;

// Events of the patient's states, as the EEG view inserts them.
constexpr UINT ID_EVENT_AWAKE = 32814;
constexpr UINT ID_EVENT_SLEEP = 32815;
constexpr UINT ID_EVENT_DROWSY = 32827;
constexpr UINT ID_EVENT_EYES_OPEN = 32860;
constexpr UINT ID_EVENT_EYES_CLOSED = 32861;
constexpr UINT ID_EVENT_HYPERVENTILATION = 32862;
