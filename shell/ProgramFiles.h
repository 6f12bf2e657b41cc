#pragma once
// Where the files the program ships with lie: beside the program in the
// build tree, or in the freedesktop places of the prefix it is installed in
// (bin/velmora, share/velmora/help, share/applications/velmora.desktop).

#include <QString>

namespace ProgramFiles {

/// The folder of the help pages: "help" beside the program, else
/// "../share/velmora/help"; empty when neither is there.
QString HelpFolder(const QString& programFolder);

/// True when the program runs from an install prefix that carries its
/// desktop entry: the desktop knows its file types from there.
bool IsInstalled(const QString& programFolder);

} // namespace ProgramFiles
