#pragma once
// The string table: every text the user sees, by numeric id, in English and
// Russian. The built-in tables come from the program's resources; a Russian
// text that is still missing falls back to the English one.

#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

enum class UILanguage { English, Russian };

// Windows language ids, as SetUILanguage takes them.
constexpr WORD LANG_ENGLISH = 0x09;
constexpr WORD LANG_RUSSIAN = 0x19;
constexpr WORD SUBLANG_DEFAULT = 0x01;

// The text of \a id in the current language, else in English, else empty.
// Safe from any thread.
QString LoadStr(UINT id);

// The text of \a id in \a language only; empty when that table has none.
QString LoadStrIn(UILanguage language, UINT id);
// The texts of \a id in each language that has one: what a place must hold
// to show it whichever language runs.
QStringList LoadStrInEach(UINT id);

// Selects the language of the texts by a Windows language id (primary |
// sublanguage << 10): Russian for LANG_RUSSIAN, English for anything else.
// Number formats are not touched: stored and parsed numbers never follow the
// language.
void SetUILanguage(WORD primaryLanguage, WORD subLanguage);
UILanguage CurrentUILanguage();

// The command-line switch: "-en" selects English, else "-ru" Russian (whole
// arguments only); without either, Russian when the system's locale is.
UILanguage LanguageFromArguments(const QStringList& arguments);
// Applies LanguageFromArguments through SetUILanguage.
void ApplyLanguageSwitch(const QStringList& arguments);

// Parses table text (lines "id<TAB>text"; escapes \n, \t, \\; "#" comments
// and blank lines skipped) into \a out. Returns one message per bad line
// (an id already in \a out counts as a repeat); good lines are taken.
QStringList ParseStringTable(const QString& text, std::map<UINT, QString>& out);

// Undoes the escapes of a table text (\n, \t, \\); false for a stray
// backslash.
bool UnescapeTableText(QStringView text, QString& out);
// A table id: decimal, 1 to 65535.
bool ParseTableId(QStringView text, UINT& id);

// Adds the texts of a table file to \a language, replacing texts of the same
// ids. Returns false, with the reasons in \a errors, when the file cannot be
// read or has bad lines.
bool LoadStringTable(UILanguage language, const QString& path, QStringList* errors = nullptr);

// The ids that \a language has a text of its own for, ascending.
std::vector<UINT> StringTableIds(UILanguage language);
