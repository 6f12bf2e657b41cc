#pragma once
// Texts of the legacy record reader. The older program showed them as fixed
// texts; here they are string-table entries in both languages.

#include "platform/WinTypes.h"

constexpr UINT IDS_LEGACY_FILE_DAMAGED = 39450;    // "File damaged! We can try to recover it"
constexpr UINT IDS_LEGACY_CANT_OPEN = 39451;       // "Can't open file %1"
constexpr UINT IDS_LEGACY_SIZE_MISMATCH = 39452;   // "size mistmatch!"
constexpr UINT IDS_LEGACY_REPAIR_FINISHED = 39453; // "Finished!"
constexpr UINT IDS_LEGACY_SEGMENTS_LOST = 39454;   // %1 of %2 segments lost
constexpr UINT IDS_LEGACY_FILE_FILTER = 39455;     // "EEG Files (*.eeg)"
constexpr UINT IDS_LEGACY_EMBEDDED_ITEM = 39456;   // opened without what follows an embedded object
