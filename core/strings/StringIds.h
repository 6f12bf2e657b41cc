#pragma once
// Ids of the string table's texts that are not command prompts (a command's
// text carries the command's own id, see core/messages/CommandIds.h).

#include "platform/WinTypes.h"

// The program's title, the caption of its message boxes.
constexpr UINT IDS_APP_TITLE = 57344;
// "Version %d.%d Rev.%d": major, minor and build number of the program.
constexpr UINT IDS_VERSION = 2744;
