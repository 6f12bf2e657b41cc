#pragma once
// Readers of the small text formats: lines, tokens with double quotes and
// one-character punctuation, comma fields, a strict number parser and an
// INI-like "[Section]" / "key = value" layout.

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>

/// Lines of \a text: CR LF, CR and LF each end a line; a final line end
/// gives no empty last line. Returns the count.
int SplitLines(const QString& text, QStringList& out);
/// Pieces of \a text between \a separator characters; a trailing separator
/// gives no empty last piece, a leading one an empty first piece.
int SplitByChar(const QString& text, QChar separator, QStringList& out);

/// Parses a whole text as a number: decimal with an optional leading "-",
/// point and exponent ("1.5E2", the exponent a whole number in -299..299,
/// itself parsed by these rules), or hexadecimal after "0x" ("0x1F"; digits
/// before it count: "10x5" is 165). On success stores the value in \a value
/// (when not null). A failure leaves \a value untouched, except that a text
/// without digits ("", "-", ".") stores 0.
bool ParseNumber(const QString& text, double* value);
/// The integer at the start of \a text as atoi reads it (white space, a
/// sign, decimal digits), held within +-2^40 instead of overflowing; none
/// when no digit follows.
std::optional<long long> ParseLeadingInteger(const QString& text);
/// The number at the start of \a text as strtod reads it in the "C" locale
/// (white space, a sign, digits with a point and an exponent): "30 mm" is
/// 30; none when no number starts the text (or it overflows).
std::optional<double> ReadLeadingDouble(const QString& text);
/// As ReadLeadingDouble, 0 when no number starts the text.
double ParseLeadingDouble(const QString& text);
/// 0..15 for a hexadecimal digit, else -1.
int HexDigitValue(QChar c);
/// TAB, LF, CR and blank.
bool IsBlankChar(QChar c);
/// ",", ";" and "=".
bool IsPunctuationChar(QChar c);

/// Tokens separated by blanks; punctuation characters are tokens of their
/// own; double quotes group characters. Never yields an empty token.
int SplitTokens(const QString& text, QStringList& out);
/// Appends the comma-separated fields of \a text to \a out (empty fields
/// between commas kept, no empty field after a trailing comma); stops at two
/// values without a comma between them. Returns the size of \a out.
int SplitCommaFields(const QString& text, QStringList& out);
/// As SplitCommaFields, then pads \a out with empty fields up to
/// \a minCount; false when two values followed each other without a comma.
bool SplitCommaFieldsPadded(const QString& text, QStringList& out, int minCount);

/// An empty (blank) line or one whose first non-blank is "#".
bool IsCommentLine(const QString& line);
/// A "[ name ]" header: true with the trimmed name, else false.
bool GetSectionName(const QString& line, QString& name);
/// Every line of every block of \a section (case-sensitive), header lines
/// left out. Returns the count.
int FindLinesByName(const QString& text, const QString& section, QStringList& out);
/// The value of the first "key = value" line of \a section whose trimmed key
/// is \a key; "key =" with nothing after the "=" does not count.
bool GetNameValue(const QString& text, const QString& section, const QString& key,
                  QString& value);
