#pragma once
// The event templates' rules that the template list follows: how a row
// reads, what a rename does to the key, and where a dragged template lands.

#include "core/CRefObject.h"

#include <QString>

#include <vector>

class CVmEvent;

namespace EventTemplates {

/// "label (key)" when the template has a key text, else the label.
QString RowText(const CVmEvent& t);
/// \a text on one line: every line break becomes a blank, so that the
/// stored lists, one template per line, keep their lines.
QString OneLine(const QString& text);
/// A new label \a text: a template named \a hv before loses its key, one
/// named \a hv now takes \a hvKey. Empty text changes nothing (false).
bool Rename(CVmEvent& t, const QString& text, const QString& hv, const QString& hvKey);
/// Moves template \a source before the row at \a target (the count: to
/// the end). Returns the template's new index; -1 when an index is out of
/// range.
int Move(std::vector<CRefPtr<CVmEvent>>& templates, int source, int target);

} // namespace EventTemplates
