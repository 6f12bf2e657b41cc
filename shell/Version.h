#pragma once
// The program's version, fixed when it is built.

#include <QString>

/// "Version <major>.<minor> Rev.<build>" in the current language.
QString GetVersionString();
