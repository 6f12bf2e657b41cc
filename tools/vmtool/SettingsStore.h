#pragma once
// The settings store of a vmtool command: the file named with --registry,
// or a fresh one that goes with the command's temporary folder, so that a
// run never touches the user's own settings.

#include <QString>

class QTemporaryDir;

/// Points the settings store at \a registry, or, when none is named, at a
/// new file in \a folder (set into \a registry). False when \a folder could
/// not be made.
bool UseSettingsStore(QString& registry, const QTemporaryDir& folder);
