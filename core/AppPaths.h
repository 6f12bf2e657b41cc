#pragma once
// The folders the program keeps its files in. Start-up fills the program's
// own folder; tests point everything at temporary folders.

#include <QString>

namespace AppPaths {

// The user's data folder ($XDG_DATA_HOME, or ~/.local/share).
QString UserDataFolder();
void SetUserDataFolder(const QString& folder);

} // namespace AppPaths
