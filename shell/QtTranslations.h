#pragma once
// Qt's own texts (the buttons of message boxes, the file dialogs) in the
// language of the program's texts, from the translations Qt ships.

#include "core/strings/StringTable.h"

#include <QTranslator>

#include <memory>

// The translator installed on the application for \a language; it goes
// with the pointer. Null for English, which Qt speaks itself, and when the
// translations are not installed.
std::unique_ptr<QTranslator> InstallQtTranslations(UILanguage language);
