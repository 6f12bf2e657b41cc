#pragma once
// Ids of the string-table texts of the EEG view and its drawing. The
// display's own texts take ids 39500..39699.

#include "platform/WinTypes.h"

constexpr UINT IDS_UNIT_UV = 2475;        // "uV"
constexpr UINT IDS_PAPER_SPEED_MM_S = 2514; // "%dmm/s"
constexpr UINT IDS_BIRTH_YEAR = 2523;     // "%d ": the birth year in page headers
constexpr UINT IDS_FILTER_HZ = 2525;      // "Hz"
constexpr UINT IDS_DELETE_VIDEO_CONFIRM = 278; // "Are you sure to delete video within selected interval?"
constexpr UINT IDS_NEW_EVENT = 2540;      // "New event"
constexpr UINT IDS_SCALES_PANE = 2553;    // "%dmm, %guV, [%g-%g]Hz"
constexpr UINT IDS_EEG_WINDOW = 32813;    // "EEG window": the view's shortcut table
constexpr UINT IDS_CONFIRM_EXISTING_FILE = 2583; // "...the earlier created file<%s>..."
constexpr UINT IDS_ANOTHER_RECORD_RECORDING = 39500; // Record refused: another record records
constexpr UINT IDS_STOP_RECORDING_TO_CLOSE = 39501;  // %1 the record's title
constexpr UINT IDS_READ_ONLY_NOT_RECORDED = 39502;   // %1 the record's file
constexpr UINT IDS_NO_VIDEO_FOR_CAMERA = 39503;      // a player asked for a camera without video
constexpr UINT IDS_ANALYSIS_PROGRESS = 39520;        // %1 percent of a long spectral computation
constexpr UINT IDS_ANALYSIS_TOO_SHORT = 39521;       // %1 the samples of one epoch
