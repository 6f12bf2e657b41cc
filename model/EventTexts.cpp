/*
 * Looks up the fixed English text of a state event by its string id.
 */
#include "model/EventTexts.h"

QString EventText(UINT id)
{
    switch (id) {
    case IDS_EVENT_EO: return QStringLiteral("EO");
    case IDS_EVENT_EC: return QStringLiteral("EC");
    case IDS_EVENT_HV: return QStringLiteral("HV");
    case IDS_EVENT_AWAKE: return QStringLiteral("Awake");
    case IDS_EVENT_DROWSY: return QStringLiteral("Drowsy");
    case IDS_EVENT_SLEEP: return QStringLiteral("Sleep");
    case IDS_EVENT_HV_END: return QStringLiteral("HV end");
    case IDS_EVENT_PHOTIC_OFF: return QStringLiteral("Photic OFF");
    case IDS_EVENT_SOUND_OFF: return QStringLiteral("Sound OFF");
    case IDS_EVENT_SOUND_ON: return QStringLiteral("Sound ON");
    case IDS_EVENT_PHOTIC_ON: return QStringLiteral("Photic ON");
    // This text and the running hyperventilation text are printf formats, returned unfilled: the
    // caller supplies a double here, and two ints, minutes and seconds, there. Seconds are padded,
    // so 1 and 5 give HV(1:05).
    case IDS_EVENT_PHOTIC_HZ: return QStringLiteral("Photo %g Hz");
    case IDS_EVENT_HV_RUNNING: return QStringLiteral("HV(%d:%02d)");
    default: return {};
    }
}
