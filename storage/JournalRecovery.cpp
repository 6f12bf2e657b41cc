/*
 * Takes each leftover journal to one outcome: rebuilt, empty, in use, gone or set aside.
 * RebuildOrSetAside wraps RecoverAutoSave and turns whatever it throws into setAside; both hand an
 * unusable journal to SetJournalAside, which renames it so that FindAutoSaveJournals no longer
 * matches it. CopyJournalAside uses the same naming but leaves the original in place.
 */
#include "storage/JournalRecovery.h"

#include "core/log/CLogFile.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/ResFormat.h"
#include "core/strings/StringTable.h"
#include "platform/CFile.h"
#include "storage/CVmDoc.h"
#include "storage/JournalFormat.h"
#include "storage/StorageStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <new>

namespace {

// Appended to a journal that could not be used.
const char kSetAsideSuffix[] = ".unrestored";

} // namespace

QStringList FindAutoSaveJournals(const QString& folder)
{
    // QDir takes an empty path as the working directory, which would then be searched for
    // journals.
    if (folder.isEmpty())
        return {};
    const QDir dir(folder);
    QStringList journals;
    // Named after their first undo point: by name is oldest first.
    for (const QString& name : dir.entryList({QStringLiteral("*.autosave_data")}, QDir::Files,
                                             QDir::Name))
        journals.append(dir.filePath(name));
    return journals;
}

JournalRecovery RecoverAutoSave(CVmDoc& doc, const QString& path)
{
    {
        // The probe has a block of its own, so that its exclusive hold ends before the document
        // opens the same file. Only a sharing violation means inUse; after another error the code
        // goes on, and the restore itself decides.
        CFile probe;
        CFileException error;
        if (!probe.Open(path, CFile::modeReadWrite | CFile::shareExclusive, &error)
            && error.m_cause == CFileException::sharingViolation)
            return JournalRecovery::inUse;
    }
    // Its writer removes a journal before it lets it go: one found free but
    // gone was removed, and rebuilds nothing.
    if (!QFileInfo::exists(path))
        return JournalRecovery::gone;
    QString reason;
    if (doc.RestoreFromAutoSave(path, &reason)) {
        if (!doc.IsEmpty())
            return JournalRecovery::restored;
        // There is nothing to save in an empty document, so it is marked unmodified before the
        // caller closes it.
        doc.SetModifiedFlag(false);
        return JournalRecovery::empty;
    }
    SetJournalAside(path, reason);
    return JournalRecovery::setAside;
}

QString JournalRecordPath(const QString& path)
{
    CFile file;
    journal::Entry entry;
    try {
        // Opened without denying others access, since this only looks. A failed open, a journal
        // without a whole entry and a read that throws CFileException all give an empty path.
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::modePeek)
            || !journal::FindLastEntry(file, &entry))
            return {};
    } catch (const CFileException&) {
        return {};
    }
    return entry.path;
}

namespace {

// Gives the first free name: x.autosave_data.unrestored, then the same with 2, 3 and so on. The
// suffix follows the extension, so the search pattern *.autosave_data misses it.
QString AsideName(const QString& path)
{
    QString aside = path + QLatin1String(kSetAsideSuffix);
    for (int n = 2; QFile::exists(aside); ++n)
        aside = path + QLatin1String(kSetAsideSuffix) + QString::number(n);
    return aside;
}

} // namespace

QString CopyJournalAside(CFile& journal)
{
    const QString path = journal.GetFilePath();
    const QString aside = AsideName(path);
    try {
        CFile to(aside, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        ULONGLONG at = 0;
        // Positioned reads of up to 1 MiB, each moving on by the bytes really read, so a short
        // read leaves no gap in the copy.
        for (qint64 n; (n = journal.ReadAt(at, buffer.data(), buffer.size())) > 0; at += ULONGLONG(n))
            to.Write(buffer.constData(), n);
        to.Flush();
        to.Close();
        // Syncing the file does not cover its name in the folder, which needs a sync of its own.
        CFile::FlushFolder(QFileInfo(aside).absolutePath());
    } catch (const CFileException& e) {
        MainLog().Printf("Journal %s not copied to %s: %s\n", path.toUtf8().constData(),
                         aside.toUtf8().constData(), e.GetErrorMessage().toUtf8().constData());
        return {};
    }
    MainLog().Printf("Journal %s kept as %s\n", path.toUtf8().constData(), aside.toUtf8().constData());
    return aside;
}

// The failure pointer must not be null; it is written only when the rebuild throws.
JournalRecovery RebuildOrSetAside(CVmDoc& doc, const QString& path, QByteArray* failure)
{
    QString reason; // what the user reads; the log has the failure
    try {
        return RecoverAutoSave(doc, path);
    } catch (const CException& e) {
        *failure = e.what();
        reason = e.GetErrorMessage();
    } catch (const std::bad_alloc& e) {
        *failure = e.what();
        // This handler has to stand before the one for std::exception, its base class, or the
        // memory message would not be reached. The handlers below leave the reason empty, and the
        // user gets the shorter text.
        reason = LoadStr(IDS_JOURNAL_NO_MEMORY);
    } catch (const std::exception& e) {
        *failure = e.what();
    } catch (...) {
        *failure = "unknown exception";
    }
    // The document lets the journal go before the rename below, and has nothing left to ask a save
    // for.
    doc.DetachJournal();
    doc.SetModifiedFlag(false);
    // The record may still be in it: kept, but never tried again.
    if (QFileInfo::exists(path))
        SetJournalAside(path, reason);
    return JournalRecovery::setAside;
}

QString SetJournalAside(const QString& path, const QString& reason)
{
    QString aside = AsideName(path);
    try {
        CFile::Rename(path, aside);
        CFile::FlushFolder(QFileInfo(aside).absolutePath());
    } catch (const CFileException&) {
        // The journal still has its old name, so the log, the message and the return value all
        // give that one.
        aside = path;
    }
    MainLog().Printf("Journal %s not restored; kept as %s\n", path.toUtf8().constData(),
                     aside.toUtf8().constData());
    AfxMessageBox(reason.isEmpty() ? FormatResString(IDS_JOURNAL_SET_ASIDE, path, aside)
                                   : FormatResString(IDS_JOURNAL_SET_ASIDE_WHY, path, aside, reason),
                  MB_OK | MB_ICONWARNING);
    return aside;
}
