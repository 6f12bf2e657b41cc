// The document's life cycle as the document template drives it: a new
// record, opening a file, saving (with the save dialog and its video
// options), asking to save, emptying and closing.

#include "storage/CVmDoc.h"

#include "core/FileUtils.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessages.h"
#include "core/messages/UpdateHints.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/ResFormat.h"
#include "core/text/TextFormat.h"
#include "model/AppServices.h"
#include "platform/compound/CCompoundStorage.h"
#include "storage/SelectionCut.h"
#include "storage/StorageStrings.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStandardPaths>

#include <utility>

namespace {

// Characters of a file name made from patient names: short enough for any
// file system also in two-byte letters.
constexpr qsizetype kMaxNameLength = 100;

// A file name made of text typed by the user stays one name inside its
// folder, one that other systems take too: no separators, no characters
// they refuse, no control characters, no leading dot.
QString SafeFileName(QString name)
{
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || c == u'/' || c == u'\\' || c == u':' || c == u'*'
            || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|' || c.unicode() == 0x7F)
            c = u'_';
    }
    name = name.trimmed().left(kMaxNameLength);
    while (name.startsWith(u'.'))
        name.replace(0, 1, u'_');
    return name;
}

// \a folder when it is one, else the documents folder (or home).
QString RecordFolder(const QString& folder)
{
    QString dir = folder;
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    return QDir::cleanPath(dir);
}

// "<dir>/<name>.<extension>", else the first of "<dir>/<name>_2.<extension>",
// "_3" ... that no file has.
QString FreeFileName(const QString& dir, const QString& name, const QString& extension)
{
    const QString folder = dir.endsWith(u'/') ? dir : dir + u'/';
    QString path = folder + name + u'.' + extension;
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder + QStringLiteral("%1_%2.").arg(name).arg(n) + extension;
    return path;
}

} // namespace

CVmDoc::ViewSuspension::ViewSuspension(CVmDoc& doc) : m_doc(doc)
{
    m_doc.SendToAllViews(WM_VIEW_SUSPEND);
}

CVmDoc::ViewSuspension::~ViewSuspension()
{
    m_doc.SendToAllViews(WM_VIEW_RESUME);
    m_doc.UpdateAllViews(nullptr, HINT_RELOAD);
}

bool CVmDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return false;
    SetTitle(LoadStr(IDS_NEW_EEG));
    return true;
}

bool CVmDoc::OnOpenDocument(const QString& path)
{
    // An older record file is for its own reader only, which has told the
    // user when it failed.
    if (CCompoundStorage::IsCompoundFile(path)) {
        if (!LoadLegacyFile(path))
            return false;
    } else if (!OpenContainer(path)) {
        return false;
    }

    AppServices* app = GetAppServices();
    const QFileInfo file(path);
    QString title;
    SplitPath(file.fileName(), nullptr, &title, nullptr);
    QStringList folders{file.absolutePath() + u'/' + title + QStringLiteral(".files"),
                        file.absolutePath()};
    if (app)
        folders += app->GetVideoFolders();
    LocateVideoFiles(folders);

    // A record opened for the file index only is no file the user opened.
    SetPathName(path, !m_bQuiet);
    if (app && !m_bQuiet && !IsEmpty())
        app->UpdateFileListItem(this);
    // (A hookup without a montage of its own leaves the choice to the view.)
    if (m_Montages.IsEmpty() && m_Chunks.GetSize() > 0
        && m_Chunks[0]->m_hookup.m_montage.GetTraceCount() > 0) {
        auto montage = std::make_unique<CMontage>();
        montage->Copy(m_Chunks[0]->m_hookup.m_montage);
        montage->m_bLibrary = 0;
        m_Montages.Add(montage.release());
        m_nCurMontage = 0;
    }
    // A repair is kept only when the record is saved: the user is asked.
    SetModifiedFlag(CheckAndRepair());
    return true;
}

bool CVmDoc::OnSaveDocument(const QString& path)
{
    QString target = path;
    QString title, extension;
    SplitPath(QFileInfo(path).fileName(), nullptr, &title, &extension);
    if (SamePath(path, GetPathName()) && extension.toLower() == QLatin1String(kLegacyExtension)) {
        // An older record file is never written: its record goes to a new
        // container beside it.
        const QString proposal =
            FreeFileName(QFileInfo(path).absolutePath(), title, QLatin1String(kContainerExtension));
        const QString question = FormatString(LoadStr(IDS_LEGACY_SAVE_AS).toUtf8().constData(),
                                              path.toUtf8().constData(),
                                              proposal.toUtf8().constData());
        if (Message(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        target = proposal;
    }

    const ViewSuspension suspended(*this);
    const int saved = OnSaveDocument4(target);
    if (saved) {
        if (std::exchange(m_bRebuilt, false))
            Q_EMIT titleChanged();
        UpdateAllViews(nullptr, HINT_RECORD_CHANGED);
    } else {
        LogTimed("Can't save to %s.\n", target.toUtf8().constData());
    }
    return saved != 0;
}

bool CVmDoc::DoSave(const QString& path, bool replace)
{
    if (!path.isEmpty())
        return OnSaveDocument(path);

    AppServices* app = GetAppServices();
    QString name = GetPathName();
    if (name.isEmpty() && replace)
        name = MakeDefaultFileName(app ? app->GetEegDir() : QString(),
                                   QLatin1String(kContainerExtension));
    // A file that cannot be written is no name to offer: the record's own
    // name, numbered, beside it, or in the records folder when its folder is
    // closed too.
    if (!name.isEmpty() && !CanWriteUnder(name)) {
        const QFileInfo file(name);
        QString title;
        SplitPath(file.fileName(), nullptr, &title, nullptr);
        const QString folder = file.absolutePath();
        name = FreeFileName(QFileInfo(folder).isWritable() ? folder : RecordFolder(app ? app->GetEegDir() : QString()),
                            title, QLatin1String(kContainerExtension));
    }
    const bool optionsWanted = HasVideo() && app && app->IsControlKeyDown();

    FileDialogRequest request;
    request.title = LoadStr(IDS_SAVE_AS_TITLE);
    if (!name.isEmpty()) {
        request.folder = QFileInfo(name).absolutePath();
        request.fileName = QFileInfo(name).fileName();
    }
    request.filter = FileDialogFilter(LoadStr(IDS_EEG_FILE_FILTER));
    request.defaultSuffix = QLatin1String(kContainerExtension);

    SaveFileOptions options;
    for (qsizetype i = 0; i < m_Intervals.GetSize(); ++i) {
        const ARange* interval = m_Intervals[i];
        const COleDateTime length(interval->GetDuration().GetTotalDays());
        options.rows.push_back({interval->m_strName,
                                interval->GetBegin().Format(QStringLiteral("%H:%M:%S")),
                                length.Format(QStringLiteral("%H:%M:%S")), true});
    }

    QString chosen;
    for (;;) {
        chosen = optionsWanted ? UserPrompts().SaveFileNameWithOptions(nullptr, request, options)
                               : UserPrompts().SaveFileName(nullptr, request);
        if (chosen.isEmpty())
            return false;
        // The options leave video out of the file: never of the open one.
        if (options.option != 0 && SamePath(chosen, GetPathName())) {
            Message(LoadStr(IDS_SAVE_OPTIONS_SAME_NAME), MB_OK | MB_ICONWARNING);
            request.folder = QFileInfo(chosen).absolutePath();
            request.fileName = QFileInfo(chosen).fileName();
            continue;
        }
        break;
    }

    // The video the file gets; the record keeps its own unless the save
    // succeeds (the record is then the file saved). Copies cut to the
    // intervals need the frame times of a camera that just stopped.
    if (options.option == 2) {
        // Its wait serves the window's events: no record starts under it,
        // as under the save.
        const QScopedValueRollback saving(m_bSaving, true);
        TakeFinishingVideo();
    }
    std::unique_ptr<CVideoSegmentArray> videos;
    if (options.option == 1) {
        videos = std::make_unique<CVideoSegmentArray>();
    } else if (options.option == 2) {
        videos = std::make_unique<CVideoSegmentArray>();
        ARange keep;
        for (size_t i = 0; i < options.rows.size() && qsizetype(i) < m_Intervals.GetSize(); ++i) {
            if (options.rows[i].checked)
                keep.AddRanges(*m_Intervals[qsizetype(i)]);
        }
        // No interval chosen keeps no video.
        if (!keep.IsEmpty()) {
            for (qsizetype i = 0; i < m_Videos.GetSize(); ++i) {
                auto* copy = new CVideoSegment;
                copy->Copy(*m_Videos[i]);
                videos->Add(copy);
            }
            CutVideoSegments(*videos, RangesOf(keep));
        }
    }
    const auto dropVideos = qScopeGuard([this] { m_pVideosToSave.reset(); });
    m_pVideosToSave = std::move(videos);
    return OnSaveDocument(chosen);
}

bool CVmDoc::CanWriteUnder(const QString& path) const
{
    if (m_ContainerFile && m_bContainerReadOnly && SamePath(m_ContainerFile->GetFilePath(), path))
        return false;
    const QFileInfo file(path);
    return !file.exists() || file.isWritable();
}

bool CVmDoc::DoFileSave()
{
    if (!GetPathName().isEmpty() && !CanWriteUnder(GetPathName()))
        return DoSave(QString());
    return CDocument::DoFileSave();
}

bool CVmDoc::SaveModified()
{
    if (!IsModified())
        return true;
    const QString name = GetPathName().isEmpty() ? LoadStr(IDS_NEW_EEG) : GetTitle();
    switch (Message(FormatResString(kAskToSave, name), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDCANCEL: return false;
    case IDYES: return DoFileSave();
    default:
        MainLog().Printf("%s, Selected NOT save Document %s\n", NowText().toUtf8().constData(),
                         GetPathName().toUtf8().constData());
        return true;
    }
}

void CVmDoc::DeleteContents()
{
    // The recording chunk is the recorder's as long as the record runs.
    if (IsRecording())
        return;
    std::lock_guard lock(m_ContainerLock);
    m_Chunks.RemoveAll();
    m_OldSyncWords.clear();
    m_Events.RemoveAll();
    m_Intervals.RemoveAll();
    m_Selection.RemoveAll();
    m_Videos.RemoveAll();
    m_SaveHistory.RemoveAll();
    m_nHistoryIndex = -1;
    // A record filled afterwards brings its own montages.
    m_Montages.RemoveAll();
    m_nCurMontage = -1;
}

void CVmDoc::OnCloseDocument()
{
    SendToAllViews(WM_VIEW_SUSPEND);
    {
        std::lock_guard lock(m_ContainerLock);
        m_ContainerFile.reset();
        m_bContainerReadOnly = false;
    }
    if (IsFileStructureOpen())
        CloseFileStructure();
    CDocument::OnCloseDocument();
}

QString CVmDoc::MakeDefaultFileName(const QString& folder, const QString& extension) const
{
    QStringList names;
    for (const QString& part :
         {m_FileSummary.m_strFamily, m_FileSummary.m_strFirst, m_FileSummary.m_strSecond}) {
        if (!part.isEmpty())
            names << part;
    }
    QString name = SafeFileName(names.join(u'_'));
    if (name.isEmpty())
        name = LoadStr(IDS_NEW_EEG);
    const AppServices* app = GetAppServices();
    if (app && app->GetFileNameTemplate() == 1)
        name += u'_' + m_StartTime.Format(QStringLiteral("%Y-%m-%d"));
    return FreeFileName(RecordFolder(folder), name, extension);
}
