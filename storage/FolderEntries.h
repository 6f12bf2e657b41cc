#pragma once
// The entries of a folder that the record's files and the journals are made
// in: without them a power cut leaves no file, however much of its data was
// made durable.

#include <QString>

class DurableQueue;

/// Makes the entries of \a folder (the files made in it) durable on
/// \a queue, one sync for every file made before it begins. A folder that
/// cannot be synced (one that may be written but not listed) costs a line
/// in the main log and a word to the user, never the files.
void MakeFolderEntriesDurable(DurableQueue& queue, const QString& folder);
