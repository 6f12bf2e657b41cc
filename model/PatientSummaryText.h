#pragma once
// The patient summary as the text that Copy puts on the clipboard and Paste
// takes back: a "Patient info" line, then one "Key:value" line per field,
// CR LF separated, the summary last and running to the end.

#include "model/CFileSummary.h"

/// The copied text of \a summary.
QString FormatSummaryText(const CFileSummary& summary);
/// Fills \a summary from a pasted text. The first line is skipped; each key
/// is looked up at the start of a line before the summary's, and its value
/// runs to the line end (the summary to the end of the text). A missing key
/// gives an empty text; a missing or unusable birthday part, or sex, gives
/// -1 (not set), a missing handedness 0.
void ParseSummaryText(const QString& text, CFileSummary& summary);
