#pragma once
// String-table ids of the state events' texts.

#include "platform/WinTypes.h"

constexpr UINT IDS_EVENT_EO = 2541;
constexpr UINT IDS_EVENT_EC = 2542;
constexpr UINT IDS_EVENT_HV = 2543;
constexpr UINT IDS_EVENT_AWAKE = 2544;
constexpr UINT IDS_EVENT_DROWSY = 2545;
constexpr UINT IDS_EVENT_SLEEP = 2546;
constexpr UINT IDS_EVENT_HV_END = 2547;
constexpr UINT IDS_EVENT_PHOTIC_OFF = 2558;
constexpr UINT IDS_EVENT_SOUND_OFF = 2562;
constexpr UINT IDS_EVENT_SOUND_ON = 2590;
constexpr UINT IDS_EVENT_PHOTIC_ON = 2591;
constexpr UINT IDS_EVENT_PHOTIC_HZ = 2627;   // with the frequency, "%g"
constexpr UINT IDS_EVENT_HV_RUNNING = 2648;  // minutes and seconds, "%d:%02d"

// The warnings on a state inserted twice in a row.
constexpr UINT IDS_EYES_ALREADY_CLOSED = 2575;
constexpr UINT IDS_EYES_ALREADY_OPEN = 2576;
constexpr UINT IDS_AWAKE_TWICE = 2577;  // 2578 drowsy, 2579 sleep
constexpr UINT IDS_MINUTES = 2667;      // "min"
