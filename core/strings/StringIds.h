#pragma once
// Ids of the string table's texts that are not command prompts (a command's
// text carries the command's own id, see core/messages/CommandIds.h).

#include "platform/WinTypes.h"

// Texts this program adds to the table (messages of its own checks) take ids
// 39000..39999, a block per library so that none collide:
//   core 39000, model 39100, acquisition 39200, storage 39300..39499,
//   display 39500..39699, shell 39700..39899, capture and playback 39900.

// The program's title, the caption of its message boxes.
constexpr UINT IDS_APP_TITLE = 57344;
// "Version %d.%d Rev.%d": major, minor and build number of the program.
constexpr UINT IDS_VERSION = 2744;
// "All Files": the name of the file dialogs' filter that shows every file.
constexpr UINT IDS_ALL_FILES = 39000;
