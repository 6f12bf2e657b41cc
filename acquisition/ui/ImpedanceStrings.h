#pragma once
// Ids of the texts of the impedance window, its settings and the overscale
// indicator.

#include "platform/WinTypes.h"

constexpr UINT IDS_OVERSCALE = 159;          // "Overscale", the indicator's blinking caption
constexpr UINT IDS_NO_HARDWARE = 2657;       // "No harware is installed"
constexpr UINT IDS_HOOKUP_UNDEFINED = 2658;  // "Hookup is undefined"
constexpr UINT IDS_IMPEDANCE_TITLE = 40200;  // "Impedance check"
constexpr UINT IDS_IMPEDANCE_SETTINGS_BUTTON = 40201;
constexpr UINT IDS_IMPEDANCE_SETUP_TITLE = 40202;
constexpr UINT IDS_IMPEDANCE_YELLOW = 40203;
constexpr UINT IDS_IMPEDANCE_RED = 40204;
constexpr UINT IDS_IMPEDANCE_KOHM = 40205;
constexpr UINT IDS_IMPEDANCE_SOUND = 40206;
constexpr UINT IDS_IMPEDANCE_AUTO = 40207;
constexpr UINT IDS_IMPEDANCE_MINUTES = 40208;
constexpr UINT IDS_IMPEDANCE_DURATION = 40209;
constexpr UINT IDS_IMPEDANCE_SECONDS = 40210;
constexpr UINT IDS_OVERSCALE_TITLE = 40211;  // the indicator's window title
