#pragma once
// Texts of the string table with inserts: "%1" to "%9" in the text take the
// arguments in order. Numbers are written without the user's locale.

#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"

#include <QLocale>
#include <QString>

#include <concepts>
#include <initializer_list>

// Replaces each "%1".."%9" of \a pattern that has an insert, in one pass (an
// insert that itself holds "%2" stays as it is). Other "%" are kept.
QString FormatInserts(const QString& pattern, std::initializer_list<QString> inserts);

inline QString InsertText(const QString& text) { return text; }
inline QString InsertText(const char* utf8) { return QString::fromUtf8(utf8); }
inline QString InsertText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}
template <std::integral T>
QString InsertText(T value)
{
    return QString::number(value);
}

// The text of \a id with its inserts filled, for example
// FormatResString(IDS_X, fileName, 3).
template <class... Args>
QString FormatResString(UINT id, const Args&... args)
{
    static_assert(sizeof...(Args) <= 9, "a text has at most nine inserts");
    return FormatInserts(LoadStr(id), {InsertText(args)...});
}

// A measured value with the unit of string \a unitId ("12.5 µV").
inline QString FormatValueUnitRes(double x, UINT unitId)
{
    return FormatValueUnit(x, LoadStr(unitId));
}
