#pragma once
// String-table ids of the application shell's texts.

#include "platform/WinTypes.h"

constexpr UINT IDS_MONITOR_BANNER = 111;      // "Monitor. No data recording"
constexpr UINT IDS_COLOR_EVENT_BACKGROUND = 252;
constexpr UINT IDS_COLOR_NAMED_INTERVAL = 2712;
constexpr UINT IDS_COLOR_BACKGROUND = 2713;
constexpr UINT IDS_COLOR_SELECTION = 2714;    // 2714..2741: the colours from "Selection" on
constexpr UINT IDS_COLOR_SPECTRA = 2741;
constexpr UINT IDS_UNHANDLED_EXCEPTION = 2742; // asked after a fault the program survives
constexpr UINT IDS_HOST_WARNING = 267;        // EEG device and photic stimulator on different host controllers
constexpr UINT IDS_PATIENT_BUTTON = 275;      // the label of the patient button's event
constexpr UINT IDS_UNIT_MM_PER_S = 2481;      // "mm/s"
constexpr UINT IDS_UNIT_UV_PER_MM = 2482;     // "uV/mm"
constexpr UINT IDS_UNIT_HZ = 2525;            // "Hz"
constexpr UINT IDS_PHOTIC_COMMENT = 2557;     // "Photic %d.%dHz 0.%02dJ": Hz, tenths, energy in 10 mJ
constexpr UINT IDS_FILE_TYPE = 2745;          // "Electroencephalogram"
constexpr UINT IDS_WEB_PAGE = 3236;           // the About box's links
constexpr UINT IDS_EMAIL = 3237;

// Messages of the shell's own, each with its place in "%1".
constexpr UINT IDS_NO_APP_DATA_FOLDER = 39700;
constexpr UINT IDS_NO_RECORD_CACHE_FOLDER = 39701;
constexpr UINT IDS_CANNOT_DELETE_FILE = 39702;
constexpr UINT IDS_NO_AUTOSAVE_FOLDER = 39703;
constexpr UINT IDS_INHIBIT_REASON = 39704;     // what the desktop shows while sleep is held off
constexpr UINT IDS_PHOTIC_START_FAILED = 39705;
// The window of an exit that waits for the disk; %1 steps run of %2.
constexpr UINT IDS_EXIT_WAIT_TEXT = 39706;
constexpr UINT IDS_EXIT_WAIT_STEPS = 39707;
constexpr UINT IDS_HELP_MISSING = 39730;      // %1 the page's path
constexpr UINT IDS_HELP_NOT_SHOWN = 39731;    // no browser took it; %1 the page's path
// The toolbar customisation dialog.
constexpr UINT IDS_CUSTOMIZE_TITLE = 39710;
constexpr UINT IDS_CUSTOMIZE_AVAILABLE = 39711;
constexpr UINT IDS_CUSTOMIZE_CURRENT = 39712;
constexpr UINT IDS_CUSTOMIZE_ADD = 39713;
constexpr UINT IDS_CUSTOMIZE_REMOVE = 39714;
constexpr UINT IDS_CUSTOMIZE_UP = 39715;
constexpr UINT IDS_CUSTOMIZE_DOWN = 39716;
constexpr UINT IDS_CUSTOMIZE_RESET = 39717;
constexpr UINT IDS_CUSTOMIZE_CLOSE = 39718;
constexpr UINT IDS_CUSTOMIZE_SEPARATOR = 39719;
// The status bar while a start waits for the device; %1 what the driver is doing.
// The "Hot keys" settings page and the key capture dialog.
constexpr UINT IDS_HOT_KEYS = 39740;
constexpr UINT IDS_KEYS_COMMAND = 39741;      // "Commnad": the first column
constexpr UINT IDS_KEYS_KEY = 39742;
constexpr UINT IDS_KEYS_CHANGE = 39743;
constexpr UINT IDS_KEYS_REMOVE = 39744;
constexpr UINT IDS_KEY_CAPTURE_TITLE = 39745;
constexpr UINT IDS_KEY_CAPTURE_DELETE = 39746;
