#pragma once
// The folders the program keeps its files in. Start-up fills the program's
// own folder; tests point everything at temporary folders. Every call is
// safe from any thread.

#include <QString>

namespace AppPaths {

// The user's data folder ($XDG_DATA_HOME, or ~/.local/share).
QString UserDataFolder();
void SetUserDataFolder(const QString& folder);

// The program's file title (its executable's name without folder and
// extension) unless start-up or a test set another.
QString ProgramTitle();
void SetProgramTitle(const QString& title);

// The program's own data folder: the user's data folder plus the program
// title, unless set explicitly (start-up sets it empty when it could not be
// created). Other modules know it as g_strAppDataDir.
QString AppDataFolder();
void SetAppDataFolder(const QString& folder);
// Forgets an explicit setting: the folder follows the two above again.
void ResetAppDataFolder();

// "<AppDataFolder>/Log", where the module logs live; empty without an
// application-data folder.
QString LogFolder();

} // namespace AppPaths
