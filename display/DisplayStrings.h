#pragma once
// Ids of the string-table texts of the EEG view and its drawing. The
// display's own texts take ids 39500..39699.

#include "platform/WinTypes.h"

constexpr UINT IDS_NEW_EVENT = 2540;      // "New event"
constexpr UINT IDS_EEG_WINDOW = 32813;    // "EEG window": the view's shortcut table
constexpr UINT IDS_CONFIRM_EXISTING_FILE = 2583; // "...the earlier created file<%s>..."
constexpr UINT IDS_ANOTHER_RECORD_RECORDING = 39500; // Record refused: another record records
