#pragma once
// The patient summary as the text that Copy puts on the clipboard and Paste
// takes back: a "Patient info" line, then one "Key:value" line per field,
// CR LF separated, the summary last and running to the end.

#include "model/CFileSummary.h"

class COleDateTime;

/// The copied text of \a summary.
QString FormatSummaryText(const CFileSummary& summary);
/// Fills \a summary from a pasted text. The first line is skipped; each key
/// is looked up at the start of a line before the summary's, and its value
/// runs to the line end (the summary to the end of the text). A missing key
/// gives an empty text; a missing or unusable birthday part, or sex, gives
/// -1 (not set), a missing handedness 0. A text with none of the keys is no
/// summary: it leaves \a summary as it was and gives false.
bool ParseSummaryText(const QString& text, CFileSummary& summary);

/// What the patient dialog's birthday edits take from a typed text: its
/// leading integer when it is a day (1..31), a month (1..12) or a year (not
/// 0, within 16 bits); else -1, not set.
short DayFromText(const QString& text);
short MonthFromText(const QString& text);
short YearFromText(const QString& text);

/// True when the day \a year-\a month-\a day can be a birthday at \a now:
/// a real date, and its last second less than a day after \a now (today or
/// earlier).
bool IsBirthdayAllowed(int year, int month, int day, const COleDateTime& now);
