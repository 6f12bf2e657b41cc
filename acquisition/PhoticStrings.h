#pragma once
// Ids of the string-table texts of photic stimulation and the stimulator
// settings.

#include "platform/WinTypes.h"

constexpr UINT IDS_PHOTIC_PROGRAM_TITLE = 398;   // the built-in programs' title before " %d"
constexpr UINT IDS_STIMULATOR_SETTINGS = 2469;   // "Stimulator settings"
constexpr UINT IDS_UNIT_HZ = 2525;               // "Hz"
constexpr UINT IDS_FORMAT_TENTHS_HZ = 2554;      // "%d.%d Hz"
constexpr UINT IDS_FORMAT_TENTHS_S = 2555;       // "%d.%d s"
constexpr UINT IDS_UNIT_MJ = 2675;               // "mJ"
constexpr UINT IDS_PHOTIC_PAGE_TITLE = 40300;    // the photic page's and the programs dialog's title
constexpr UINT IDS_PHOTIC_VALUE_FIRST = 40304;   // to 40308, one label per program value
