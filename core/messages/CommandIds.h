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
