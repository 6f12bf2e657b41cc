#pragma once
// Text from numbers, times and printf-style formats. Every conversion here
// ignores the user's locale: the decimal point is always ".", so the texts
// can be stored, sent and parsed back.

#include "platform/COleDateTime.h"
#include "platform/COleDateTimeSpan.h"
#include "platform/WinTypes.h"

#include <QString>

#include <cstdarg>
#include <vector>

#define VM_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))

/// printf-style formatting into a new string, in the "C" locale. The bytes
/// produced are read as UTF-8.
QString FormatString(const char* format, ...) VM_PRINTF_FORMAT(1, 2);
/// The same as FormatString.
QString StrFormat(const char* format, ...) VM_PRINTF_FORMAT(1, 2);
/// The va_list form behind both.
QString FormatStringV(const char* format, va_list args);

/// An integer with \a format ("%d" when null).
QString IntToString(int value, const char* format = nullptr);
/// A double with \a format ("%0.3f" when null).
QString DoubleToString(double value, const char* format = nullptr);
/// Signed 64-bit decimal.
QString Int64ToString(LONGLONG value);

/// \a x with \a digits significant digits: the integer part alone (truncated)
/// once it has that many digits, else rounded to the missing decimals with
/// trailing zeros and a bare point removed. 3.14159 gives "3.14", 1234.9
/// gives "1234". Not-a-number and infinities give "nan", "inf" and "-inf".
QString FormatSignificant(double x, int digits);
/// FormatSignificant(x, 3), a blank and the unit ("12.5 µV").
QString FormatValueUnit(double x, const QString& unit);

/// The time of day "H:MM:SS", with 1 to 3 decimals of the second for
/// \a precision 1 to 3. The time is rounded to the millisecond first, then
/// the decimals are cut.
QString FormatTimeHMS(const COleDateTime& time, int precision);
/// The shortest of "Dd HH:MM:SS" (as "%dd%02d:%02d:%02d"), "%2d:%02d:%02d",
/// "%2d:%02d" and seconds with 1 to 3 decimals. A negative span is its
/// magnitude with one leading "-".
QString FormatSpan(const COleDateTimeSpan& span);

/// Upward: the first table value above \a x; downward: the largest below it;
/// \a x when there is none. The table is sorted ascending.
double SnapToStep(double x, bool upward, const double* table, int count);

/// Every run of decimal digits of \a text, in order (a run too large for 32
/// bits gives 0xFFFFFFFF). Returns the count.
int ParseNumberList(const QString& text, std::vector<UINT>& out);
/// " %u" of each value into \a out; returns the count.
int FormatNumberList(const std::vector<UINT>& values, QString& out);

/// Grows \a rect so that it holds the point (x, y).
void ExtendRect(CRect& rect, int x, int y);
