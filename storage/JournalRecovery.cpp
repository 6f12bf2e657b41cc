#include "storage/JournalRecovery.h"

#include "core/log/CLogFile.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/ResFormat.h"
#include "platform/CFile.h"
#include "storage/CVmDoc.h"
#include "storage/StorageStrings.h"

#include <QDir>
#include <QFile>

namespace {

// Appended to a journal that could not be used.
const char kSetAsideSuffix[] = ".unrestored";

} // namespace

QStringList FindAutoSaveJournals(const QString& folder)
{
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
        CFile probe;
        CFileException error;
        if (!probe.Open(path, CFile::modeReadWrite | CFile::shareExclusive, &error)
            && error.m_cause == CFileException::sharingViolation)
            return JournalRecovery::inUse;
    }
    if (doc.RestoreFromAutoSave(path)) {
        if (!doc.IsEmpty())
            return JournalRecovery::restored;
        doc.SetModifiedFlag(false);
        return JournalRecovery::empty;
    }
    SetJournalAside(path);
    return JournalRecovery::setAside;
}

QString SetJournalAside(const QString& path)
{
    QString aside = path + QLatin1String(kSetAsideSuffix);
    for (int n = 2; QFile::exists(aside); ++n)
        aside = path + QLatin1String(kSetAsideSuffix) + QString::number(n);
    if (!QFile::rename(path, aside))
        aside = path;
    MainLog().Printf("Journal %s not restored; kept as %s\n", path.toUtf8().constData(),
                     aside.toUtf8().constData());
    AfxMessageBox(FormatResString(IDS_JOURNAL_SET_ASIDE, path, aside), MB_OK | MB_ICONWARNING);
    return aside;
}
