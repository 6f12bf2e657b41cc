/*
 * Fixes string numbers for three settings pages as plain constants, with no code behind them. The
 * numbers are grouped by page: 41300 on for captions and input messages, 41310 on for saving,
 * 41320 on for the tables, and 41330 to 41362 for the spectral page.
 */
#pragma once
// String-table ids of the save, tables and spectral settings pages.

#include "platform/WinTypes.h"

constexpr UINT IDS_PAGE_SAVE = 41300;
constexpr UINT IDS_PAGE_TABLES = 41301;
constexpr UINT IDS_PAGE_SPECTRAL = 41302;
constexpr UINT IDS_ENTER_INTEGER = 41303;       // a whole number was expected
constexpr UINT IDS_ENTER_INTEGER_RANGE = 41304; // "between %1 and %2"

constexpr UINT IDS_SAVE_EEG_DIR = 41310;
constexpr UINT IDS_SAVE_BROWSE = 41311;
constexpr UINT IDS_SAVE_RESERVE = 41312;
constexpr UINT IDS_SAVE_NAME_TEMPLATE = 41313;
constexpr UINT IDS_SAVE_TEMPLATE_NAME = 41314;
constexpr UINT IDS_SAVE_TEMPLATE_NAME_DATE = 41315;
constexpr UINT IDS_SAVE_REOPEN = 41316;
constexpr UINT IDS_SAVE_CACHE_DIR = 41317;
constexpr UINT IDS_SAVE_CACHE_SIZE = 41318;

constexpr UINT IDS_TABLES_SENSITIVITY = 41320;
constexpr UINT IDS_TABLES_SPEED = 41321;
constexpr UINT IDS_TABLES_LOWPASS = 41322;
constexpr UINT IDS_TABLES_HIGHPASS = 41323;
constexpr UINT IDS_TABLES_DEFAULTS = 41324;

constexpr UINT IDS_FFT_FROM = 41330;
constexpr UINT IDS_FFT_TO = 41331;
constexpr UINT IDS_FFT_GRID = 41332;
constexpr UINT IDS_FFT_EPOCH = 41333;
constexpr UINT IDS_FFT_NORM = 41334;
constexpr UINT IDS_FFT_WINDOW = 41335;
constexpr UINT IDS_FFT_MAPPING = 41336;
constexpr UINT IDS_FFT_SCALING = 41337;
constexpr UINT IDS_FFT_RHYTHMS = 41338;
constexpr UINT IDS_FFT_AXIS = 41339;
// Each id ending in _FIRST opens a run of consecutive numbers, entry i being the first id plus i.
// The 5 entries here fill 41340..41344 and the next run starts at 41345, so a sixth entry would
// take its first number.
constexpr UINT IDS_FFT_EPOCH_FIRST = 41340;   // 5 entries
constexpr UINT IDS_FFT_NORM_FIRST = 41345;    // 4 entries
constexpr UINT IDS_FFT_WINDOW_FIRST = 41349;  // 5 entries
constexpr UINT IDS_FFT_MAPPING_FIRST = 41354; // 3 entries
constexpr UINT IDS_FFT_SCALING_FIRST = 41357; // 2 entries
constexpr UINT IDS_FFT_BAND_NAME = 41360;
constexpr UINT IDS_FFT_BAND_LOW = 41361;
constexpr UINT IDS_FFT_BAND_HIGH = 41362;
