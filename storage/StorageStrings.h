#pragma once
// Ids of the string-table texts of recording and storage.

#include "platform/WinTypes.h"

constexpr UINT IDS_NO_DISK_ROOM = 185;            // "Not enough disk room in "%s""
constexpr UINT IDS_CANT_START_RECORDER = 41001;   // no driver, or an empty hookup
constexpr UINT IDS_RECORD_ALREADY_OPEN = 41002;   // a second record was refused
constexpr UINT IDS_RECORD_WRITE_FAILED = 41003;   // %1 the file, %2 the reason
constexpr UINT IDS_DEVICE_SILENT = 41004;         // no frames within the start wait
