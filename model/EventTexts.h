#pragma once
// Display texts of the state events, by string id.

#include "platform/WinTypes.h"

#include <QString>

enum : UINT {
    IDS_EVENT_EO = 2541,
    IDS_EVENT_EC = 2542,
    IDS_EVENT_HV = 2543,
    IDS_EVENT_AWAKE = 2544,
    IDS_EVENT_DROWSY = 2545,
    IDS_EVENT_SLEEP = 2546,
    IDS_EVENT_HV_END = 2547,
    IDS_EVENT_PHOTIC_OFF = 2558,
    IDS_EVENT_SOUND_OFF = 2562,
    IDS_EVENT_SOUND_ON = 2590,
    IDS_EVENT_PHOTIC_ON = 2591,
    IDS_EVENT_PHOTIC_HZ = 2627, // "Photo %g Hz"
    IDS_EVENT_HV_RUNNING = 2648, // "HV(%d:%02d)"
};

/// The text of one of the ids above (English); empty for another id.
QString EventText(UINT id);
