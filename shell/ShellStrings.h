#pragma once
// String-table ids of the application shell's texts.

#include "platform/WinTypes.h"

constexpr UINT IDS_MONITOR_BANNER = 111;      // "Monitor. No data recording"
constexpr UINT IDS_COLOR_EVENT_BACKGROUND = 252;
constexpr UINT IDS_COLOR_NAMED_INTERVAL = 2712;
constexpr UINT IDS_COLOR_BACKGROUND = 2713;
constexpr UINT IDS_COLOR_SELECTION = 2714;    // 2714..2741: the colours from "Selection" on
constexpr UINT IDS_COLOR_SPECTRA = 2741;
constexpr UINT IDS_FILE_TYPE = 2745;          // "Electroencephalogram"
constexpr UINT IDS_WEB_PAGE = 3236;           // the About box's links
constexpr UINT IDS_EMAIL = 3237;

// Messages of the shell's own, each with its place in "%1".
constexpr UINT IDS_NO_APP_DATA_FOLDER = 39700;
constexpr UINT IDS_NO_RECORD_CACHE_FOLDER = 39701;
constexpr UINT IDS_CANNOT_DELETE_FILE = 39702;
constexpr UINT IDS_NO_AUTOSAVE_FOLDER = 39703;
constexpr UINT IDS_INHIBIT_REASON = 39704;     // what the desktop shows while sleep is held off
