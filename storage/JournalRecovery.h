#pragma once
// Start-up after a run that ended abnormally: every undo journal still in
// the record cache folder belongs to a document that was not closed, and
// rebuilds it.

#include <QString>
#include <QStringList>

class CFile;
class CVmDoc;

/// The journals ("*.autosave_data") of the record cache folder \a folder,
/// oldest first.
QStringList FindAutoSaveJournals(const QString& folder);

enum class JournalRecovery {
    restored, // the document holds a record: keep it open
    empty,    // nothing was recorded: close the document (its journal goes with it)
    setAside, // the journal could not be used: close the document; the
              // journal was renamed aside, never deleted, and the user told
    inUse,    // a document still open, here or in a program that is ending,
              // holds the journal: close this one
    gone,     // the journal was removed since it was found (by the program
              // that wrote it, as it ended): close this one
};

/// Rebuilds the new document \a doc from the journal \a path.
JournalRecovery RecoverAutoSave(CVmDoc& doc, const QString& path);

/// RecoverAutoSave as a start takes it: a rebuild that throws leaves the
/// journal to no document and sets it aside (setAside), never tried again,
/// what failed in \a failure for the log.
JournalRecovery RebuildOrSetAside(CVmDoc& doc, const QString& path, QByteArray* failure);

/// The record file that the journal \a path rebuilds a document of, as its
/// last whole entry names it; empty for a record never saved, or a journal
/// that cannot be read.
QString JournalRecordPath(const QString& path);

/// Renames the journal \a path that could not be used aside, so that no
/// later start tries it again, and tells the user where it is, and why
/// when \a reason says; returns the new path (\a path when it could not be
/// renamed).
QString SetJournalAside(const QString& path, const QString& reason = {});

/// Copies the open journal \a journal, as it stands, to a name beside it
/// that no later start tries; returns the copy's path, empty when it failed.
QString CopyJournalAside(CFile& journal);
