#pragma once
// String-table ids of the settings sheet's own texts (labels, page
// captions, messages).

#include "platform/WinTypes.h"

constexpr UINT IDS_PAGE_PRINT = 41000;
constexpr UINT IDS_PAGE_VIEW = 41001;
constexpr UINT IDS_PAGE_HARDWARE = 41002;
constexpr UINT IDS_PAGE_HOT_KEYS = 41003;

constexpr UINT IDS_HW_MODEL = 41010;
constexpr UINT IDS_HW_COM_PORT = 41011;
constexpr UINT IDS_HW_PC_AUDIO = 41012;
constexpr UINT IDS_HW_CONFIGURE = 41013;
constexpr UINT IDS_HW_AUDIO_DEVICE = 41014;
constexpr UINT IDS_HW_BEEP_DISCONNECT = 41015;
constexpr UINT IDS_HW_BEEP_OVERSCALE = 41016;
constexpr UINT IDS_HW_HTTP_PORT = 41017;
constexpr UINT IDS_HW_RUN = 41018;
constexpr UINT IDS_HW_LOGS = 41019;
constexpr UINT IDS_HW_BAD_PORT = 41020;       // the HTTP port is not 1..65535
constexpr UINT IDS_HW_DEVICE_GROUP = 41021;
constexpr UINT IDS_HW_HTTP_GROUP = 41022;

constexpr UINT IDS_VIEW_COLORS = 41030;
constexpr UINT IDS_VIEW_CHOOSE_COLOR = 41031;
constexpr UINT IDS_VIEW_CHOOSE_FONT = 41032;
constexpr UINT IDS_VIEW_GRID_PLACE = 41033;
constexpr UINT IDS_VIEW_RESTORE = 41034;
constexpr UINT IDS_VIEW_CURVES = 41035;
constexpr UINT IDS_VIEW_NOT_SMOOTHED = 41036;
constexpr UINT IDS_VIEW_SMOOTHED = 41037;
constexpr UINT IDS_VIEW_SMOOTH_SCROLLING = 41038;
constexpr UINT IDS_VIEW_SCROLLING = 41039;
constexpr UINT IDS_VIEW_ASTRONOMIC = 41040;
constexpr UINT IDS_VIEW_LAYOUT = 41041;
constexpr UINT IDS_VIEW_FONT = 41042;
constexpr UINT IDS_RULER_TEXT = 2459;          // "30mm are equivalent to %1 pixels on the screen"
constexpr UINT IDS_RULER_TEXT_SINGULAR = 2461; // the same where the number ends in 1 but not 11

constexpr UINT IDS_PRN_APPLY_TO = 41050;
constexpr UINT IDS_PRN_LAYOUT_FIRST = 41051;  // 41051..41054: encephalograms, maps, spectra, rhythm values
constexpr UINT IDS_PRN_MARGINS = 41055;
constexpr UINT IDS_PRN_LEFT = 41056;
constexpr UINT IDS_PRN_TOP = 41057;
constexpr UINT IDS_PRN_RIGHT = 41058;
constexpr UINT IDS_PRN_BOTTOM = 41059;
constexpr UINT IDS_PRN_ORIENTATION = 41060;
constexpr UINT IDS_PRN_PORTRAIT = 41061;
constexpr UINT IDS_PRN_LANDSCAPE = 41062;
constexpr UINT IDS_PRN_HEADER = 41063;
constexpr UINT IDS_PRN_FOOTER = 41064;
constexpr UINT IDS_PRN_FILL_BACKGROUND = 41065;
constexpr UINT IDS_PRN_EXTEND = 41066;
constexpr UINT IDS_PRN_BLACK_WHITE = 41067;
constexpr UINT IDS_PRN_LINE_WIDTH = 41068;
constexpr UINT IDS_PRN_LINE_MIN = 41069;
constexpr UINT IDS_PRN_LINE_MAX = 41070;
constexpr UINT IDS_PRN_PRINTER = 41071;
constexpr UINT IDS_PRN_SETUP = 41072;
constexpr UINT IDS_PRN_BAD_MARGIN = 41073;    // a margin that is no whole number
constexpr UINT IDS_PRN_COMMON = 41074;
constexpr UINT IDS_PRN_NO_PRINTER = 41075;

// The menu of the header and footer fields.
constexpr UINT IDR_PAGE_FIELDS = 169;
