#pragma once
// The folders the program keeps its files in, made at start-up, each made
// durable in its parent. A folder that cannot be made is reported to the user and left empty, and nothing
// is ever built on an empty folder: no log, record cache or autosave
// folder lands in the file-system root.

#include <QString>
#include <QStringList>

class DurableQueue;

namespace AppFolders {

/// The program's data folder (the user's data folder and the program's
/// title), made when missing. Empty, after a message, when it cannot be
/// made; every derived path (logs, cache) then stays empty too.
QString CreateAppDataFolder();

/// The record cache: "Main"/"RecCachePath" when that is a folder, else
/// "<appDataDir>/RecCache", made when missing. Empty, after a message, when
/// it cannot be made, and empty without a message when there is no data
/// folder to put it in.
QString ResolveRecordCacheFolder(const QString& appDataDir);

/// "<appDataDir>/AutoSave", made when missing; a file of that name goes
/// first. Empty, after a message, when it cannot be made, and empty without
/// a message when there is no data folder.
QString CreateAutoSaveFolder(const QString& appDataDir);

/// Makes the entries of the program's folders durable as a step of \a queue,
/// before every step posted after it and never on the caller's thread:
/// \a folders (those start-up resolved: record cache, autosave, records) and
/// the data, log and settings folders, with all their parents. A run that
/// made them and ended before it synced their parents left them to the
/// system's cache, where a power cut takes them along with all written into
/// them. A sync that fails costs a log line.
void SyncProgramFolders(const QStringList& folders, DurableQueue& queue);

/// Remembers \a folder, a record cache folder given up while journals or a
/// recording may still be in it ("Main"/"FormerRecCachePaths", each path
/// followed by a line feed), so that the next start still looks there.
void RememberFormerRecordCacheFolder(const QString& folder);
/// The journals a start rebuilds records from: those of \a cacheFolder and
/// of every former cache folder, ordered by name (their start times). A
/// former folder found without journals is forgotten; one that cannot be
/// reached (a drive not mounted) is kept until it can.
QStringList FindJournalsOfCacheFolders(const QString& cacheFolder);

} // namespace AppFolders
