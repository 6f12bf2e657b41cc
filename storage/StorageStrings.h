#pragma once
// Ids of the string-table texts of recording and storage.

#include "platform/WinTypes.h"

constexpr UINT IDS_NO_DISK_ROOM = 185;            // "Not enough disk room in "%s""
constexpr UINT IDS_FILE_NOT_FOUND = 213;          // "%s": the path
constexpr UINT IDS_OPEN_LOST_SHARE = 216;         // "%d%%": the share lost
constexpr UINT IDS_OPENED_READ_ONLY = 266;
constexpr UINT IDS_UNDO_RECORD = 345;
constexpr UINT IDS_REDO_RECORD = 346;
constexpr UINT IDS_CANT_START_RECORDER = 39300;   // no driver, or an empty hookup
constexpr UINT IDS_RECORD_ALREADY_OPEN = 39301;   // a second record was refused
constexpr UINT IDS_RECORD_WRITE_FAILED = 39302;   // %1 the file, %2 the reason
constexpr UINT IDS_DEVICE_SILENT = 39303;         // no frames within the start wait
constexpr UINT IDS_NEWER_CONTAINER = 39400;       // %1 the path
constexpr UINT IDS_FAILED_TO_OPEN_DOC = 61697;
constexpr UINT IDS_UNEXPECTED_FORMAT = 61728;
