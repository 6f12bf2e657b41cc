#pragma once
// Which patient state a typed event text names. The texts of the states are
// recognised in English and in Russian whatever the interface language, so
// that templates and habits of either language keep working.

#include "platform/WinTypes.h"

#include <QString>

/// The state group and value named by \a text (case ignored); false, with
/// nothing stored, for any other text.
bool ClassifyEventText(const QString& text, int* group, int* value);
/// The warning shown when the state \a group / \a value is inserted twice
/// in a row; 0 for the states that have none (hyperventilation, labels).
UINT RepeatedStateWarning(int group, int value);
