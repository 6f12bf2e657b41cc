#pragma once
// Ids of the string-table texts of recording and storage.

#include "platform/WinTypes.h"

constexpr UINT IDS_NO_DISK_ROOM = 185;            // "Not enough disk room in "%s""
constexpr UINT IDS_CANT_START_RECORDER = 39300;   // no driver, or an empty hookup
constexpr UINT IDS_RECORD_ALREADY_OPEN = 39301;   // a second record was refused
constexpr UINT IDS_RECORD_WRITE_FAILED = 39302;   // %1 the file, %2 the reason
constexpr UINT IDS_DEVICE_SILENT = 39303;         // no frames within the start wait
