/*
 * Maps typed event texts to state groups and values through one table, and picks the warning for a
 * repeated state. The table holds string ids, and both languages are loaded at each comparison.
 */
#include "model/EventClassification.h"

#include "core/strings/StringTable.h"
#include "model/CVmEvent.h"
#include "model/EventStringIds.h"

namespace {

struct StateText {
    UINT id;
    int group;
    int value;
};

constexpr StateText kStates[] = {
    {IDS_EVENT_HV, CVmEvent::kHyperventilation, 1},
    {IDS_EVENT_EO, CVmEvent::kEyes, 1},
    {IDS_EVENT_EC, CVmEvent::kEyes, 0},
    {IDS_EVENT_AWAKE, CVmEvent::kVigilance, 0},
    {IDS_EVENT_DROWSY, CVmEvent::kVigilance, 1},
    {IDS_EVENT_SLEEP, CVmEvent::kVigilance, 2},
};

bool SameText(const QString& a, const QString& b)
{
    // An empty table text matches nothing, so an empty typed text is not taken for a state.
    return !b.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool ClassifyEventText(const QString& text, int* group, int* value)
{
    for (const StateText& s : kStates) {
        if (SameText(text, LoadStrIn(UILanguage::English, s.id))
            || SameText(text, LoadStrIn(UILanguage::Russian, s.id))) {
            *group = s.group;
            *value = s.value;
            return true;
        }
    }
    return false;
}

UINT RepeatedStateWarning(int group, int value)
{
    if (group == CVmEvent::kEyes)
        return value != 0 ? IDS_EYES_ALREADY_OPEN : IDS_EYES_ALREADY_CLOSED;
    // Relies on the three warning ids being consecutive: sleep, value 2, gives 2577 + 2 = 2579.
    // The range check keeps other values from reaching unrelated ids.
    if (group == CVmEvent::kVigilance && value >= 0 && value <= 2)
        return IDS_AWAKE_TWICE + UINT(value);
    return 0;
}
