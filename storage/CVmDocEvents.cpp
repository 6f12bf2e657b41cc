// A record's events exported to a file of their own and imported back.

#include "storage/CVmDoc.h"

#include "core/FileUtils.h"
#include "core/messages/CommandIds.h"
#include "core/messages/UpdateHints.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/ResFormat.h"
#include "core/text/TextFormat.h"
#include "storage/EventsFile.h"
#include "storage/JournalFormat.h"
#include "storage/StorageStrings.h"

#include <QFile>
#include <QFileInfo>

namespace {

const char kEventsExtension[] = "events";

// FormatString takes narrow strings here, so both the resource text, which serves as the format,
// and the path are passed as UTF-8.
QString CantOpenText(const QString& path)
{
    return FormatString(LoadStr(IDS_CANT_OPEN_FILE).toUtf8().constData(), path.toUtf8().constData());
}

} // namespace

// An empty path ends the command quietly: either no file was chosen, or AskEventsFile has already
// told the user that there is no record.
void CVmDoc::OnExportEvents()
{
    const QString path = AskEventsFile(ID_EXPORT_EVENTS);
    if (!path.isEmpty())
        ExportEvents(path);
}

void CVmDoc::OnImportEvents()
{
    const QString path = AskEventsFile(ID_IMPORT_EVENTS);
    if (!path.isEmpty())
        ImportEvents(path);
}

// Serves both commands: the command ID picks the save or the open dialog and is also the string ID
// its title is read from.
QString CVmDoc::AskEventsFile(UINT command)
{
    if (m_Chunks.GetSize() == 0) {
        Message(LoadStr(IDS_EVENTS_NO_RECORD), MB_OK | MB_ICONWARNING);
        return {};
    }
    QString folder, title;
    SplitPath(GetPathName(), &folder, &title, nullptr);
    // A document without a path of its own offers its title as the file name.
    if (title.isEmpty())
        title = GetTitle();
    FileDialogRequest request;
    // Takes the part after the first line break of the command's string: "a\nb" gives "b", and a
    // string without a break gives an empty title.
    request.title = LoadStr(command).section(u'\n', 1, 1);
    request.folder = folder;
    request.fileName = title + u'.' + QLatin1String(kEventsExtension);
    request.filter = LoadStr(IDS_EVENTS_FILTER);
    request.defaultSuffix = QLatin1String(kEventsExtension);
    return command == ID_EXPORT_EVENTS ? UserPrompts().SaveFileName(nullptr, request)
                                       : UserPrompts().OpenFileName(nullptr, request);
}

bool CVmDoc::ExportEvents(const QString& path)
{
    // The record's start ties the file to the record.
    if (m_Chunks.GetSize() == 0) {
        Message(LoadStr(IDS_EVENTS_NO_RECORD), MB_OK | MB_ICONWARNING);
        return false;
    }
    // ImportEvents compares this start with the first chunk's, so the file goes back only into a
    // record that begins at the same time.
    const QByteArray bytes = eventsfile::Build(m_Chunks[0]->m_timeStart, m_Events);
    // A file already there is replaced only by a complete one.
    const QString partial = path + QStringLiteral(".partial");
    try {
        CFile file(partial, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive);
        file.Write(bytes.constData(), bytes.size());
        // Flushed and closed before the rename, so the final name is given only once every write
        // has succeeded.
        file.Flush();
        file.Close();
        CFile::Rename(partial, path);
        CFile::FlushFolder(QFileInfo(path).absolutePath());
    } catch (const CFileException& e) {
        LogTimed("Events not exported to %s: %s\n", path.toUtf8().constData(),
                 e.GetErrorMessage().toUtf8().constData());
        QFile::remove(partial);
        Message(CantOpenText(path), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

// Reads and checks everything into locals first; each refusal shows a message and returns before
// the document's events are touched.
bool CVmDoc::ImportEvents(const QString& path)
{
    if (m_Chunks.GetSize() == 0) {
        Message(LoadStr(IDS_EVENTS_NO_RECORD), MB_OK | MB_ICONWARNING);
        return false;
    }
    QByteArray bytes;
    try {
        CFile file(path, CFile::modeRead | CFile::shareDenyNone);
        bytes.resize(qsizetype(file.GetLength()));
        // Shrinks the buffer to the bytes really read, so a short read leaves no filler for the
        // parser.
        bytes.resize(qsizetype(file.Read(bytes.data(), bytes.size())));
    } catch (const CFileException&) {
        Message(CantOpenText(path), MB_OK | MB_ICONERROR);
        return false;
    }
    COleDateTime start;
    start.SetStatus(COleDateTime::invalid);
    CEventPtrArr events;
    const eventsfile::ParseResult result = eventsfile::Parse(bytes, start, events);
    // A file that is no events file has no start to compare and falls through to the damaged
    // message; a damaged one with another start is reported as another record's.
    if (result != eventsfile::ParseResult::notEventsFile && !(start == m_Chunks[0]->m_timeStart)) {
        Message(LoadStr(IDS_EVENTS_OF_OTHER_RECORD), MB_OK | MB_ICONWARNING);
        return false;
    }
    if (result != eventsfile::ParseResult::ok) {
        Message(FormatResString(IDS_EVENTS_FILE_DAMAGED, path), MB_OK | MB_ICONERROR);
        return false;
    }

    // Must precede RemoveAll, because AutoSave takes its image of the document at the call; undo
    // returns to this one, redo to the one taken after the change.
    AutoSave(journal::kBeforeAction, LoadStr(IDS_UNDO_IMPORT_EVENTS));
    // Replaced, not merged; the list is in time order, equal times in file
    // order.
    m_Events.RemoveAll();
    for (qsizetype i = 0; i < events.GetSize(); ++i)
        m_Events.InsertSorted(events[i]);
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, HINT_RELOAD);
    AutoSave(journal::kAfterAction, LoadStr(IDS_REDO_IMPORT_EVENTS));
    return true;
}
