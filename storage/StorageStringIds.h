#pragma once
// String-table ids of the document and its container.

#include "platform/WinTypes.h"

constexpr UINT IDS_FILE_NOT_FOUND = 213;       // "%s": the path
constexpr UINT IDS_OPEN_LOST_SHARE = 216;      // "%d%%": the share lost
constexpr UINT IDS_OPENED_READ_ONLY = 266;
constexpr UINT IDS_UNDO_RECORD = 345;
constexpr UINT IDS_REDO_RECORD = 346;
constexpr UINT IDS_NEWER_CONTAINER = 3470;     // "%s": the path
constexpr UINT IDS_FAILED_TO_OPEN_DOC = 61697;
constexpr UINT IDS_UNEXPECTED_FORMAT = 61728;
