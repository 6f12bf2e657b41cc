/*
 * Keeps a list of record files on disk and lets the user filter, sort, open and delete them, or
 * rebuild the list from a folder. The rows live in m_index and m_model shows them, so Refresh must
 * follow a new filter or sort order. Scan callbacks are queued to the window's thread, where
 * UpdateItem changes the rows and starts the save timer; SaveIndex then takes the bytes and lets
 * m_indexWriter write them on its own thread. Filter, sort order, columns and the last scanned
 * folder are kept in the settings.
 */
#include "shell/ui/FileList.h"

#include "core/FileUtils.h"
#include "core/keys/ShortcutTables.h"
#include "core/log/CLogFile.h"
#include "core/messages/UserPrompts.h"
#include "core/settings/Profile.h"
#include "core/strings/ResFormat.h"
#include "core/strings/StringTable.h"
#include "core/ui/CAccelActions.h"
#include "core/ui/CommandActions.h"
#include "core/ui/CMyToolBar.h"
#include "core/ui/MenuUtils.h"
#include "core/ui/ShowInFileManager.h"
#include "model/AppServices.h"
#include "shell/ui/FileListModel.h"
#include "shell/ui/ToolbarPictures.h"
#include "storage/CVmDoc.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QTreeView>

#include <algorithm>
#include <memory>

namespace {

// These strings are the keys of stored settings, and kSection is also passed to the base class.
// After a change of one, values stored under the old key are no longer found and the defaults
// apply.
const QString kSection = QStringLiteral("FileList");
const QString kColumnsKey = QStringLiteral("FileListList");
const QString kSort = QStringLiteral("Sort");
const QString kFilter = QStringLiteral("Filter");
const QString kReindexPath = QStringLiteral("ReindexPath");

// ID_SEARCH only marks a place: the constructor puts the filter box there and takes the button
// away.
constexpr UINT kFileToolbar[] = {FileList::ID_OPEN_DOCUMENT,   0, FileList::ID_SEARCH, 0, FileList::ID_REINDEX,
                             FileList::ID_COPY_DOCUMENT, FileList::ID_DELETE_DOCUMENT};
// ID_LIST_COLUMNS is a placeholder as well: ShowContextMenu replaces it with a submenu of the
// columns.
constexpr UINT kFileMenu[] = {FileList::ID_OPEN_DOCUMENT,   FileList::ID_REINDEX, FileList::ID_DELETE_DOCUMENT,
                          FileList::ID_OPEN_FOLDER,     0,                    FileList::ID_LIST_COLUMNS,
                          0,                            CToolWnd::ID_TOGGLE_TOOLBAR, CToolWnd::ID_TOGGLE_STATUSBAR};

struct ColumnDef {
    UINT id;
    int width; // digits
    int format;
    bool visible;
};
// A record's file is named by a family name, a first name and a date, with
// its extension some 35 characters: mostly letters, narrower than digits.
constexpr ColumnDef kFileColumns[] = {
    {CFileListItem::IDC_DATE, 10, 0, true},     {CFileListItem::IDC_NAME, 30, 0, true},
    {CFileListItem::IDC_DURATION, 8, 1, true},  {CFileListItem::IDC_FILE_NAME, 36, 0, false},
    {CFileListItem::IDC_SIZE, 8, 1, false},     {CFileListItem::IDC_ID, 8, 0, false},
    {CFileListItem::IDC_VIDEO_SIZE, 8, 1, false},
};

// Middle half of the work area's width, from 7/12 to 11/12 of its height.
QRect DefaultRect()
{
    // Without a screen 1024 by 768 is assumed: the corners are then (256, 448) and (768, 704).
    // QRect counts both corners in, so the size is 513 by 257.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int left = area.left() + area.width() * 3 / 12;
    const int right = area.left() + area.width() * 9 / 12;
    const int top = area.top() + area.height() * 7 / 12;
    const int bottom = area.top() + area.height() * 11 / 12;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

FileList::FileList(QWidget* owner, const QString& indexPath)
    : CListToolWnd(kSection, LoadStr(IDS_TITLE), &g_FileListShortcuts, owner),
      m_strIndexPath(indexPath.isEmpty() ? CFileIndex::DefaultPath() : indexPath),
      m_model(new FileListModel(m_index, this)), m_scanOpener(&CReindexScan::OpenQuietly)
{
    CreateStatusBar();
    CMyToolBar* bar = GetToolBar();
    bar->SetButtons(kFileToolbar, *this, CommandIcon);
    bar->SetTextButton(ID_REINDEX);
    // The search button's place holds the filter box.
    m_filter = new QLineEdit(bar);
    m_filter->setObjectName(QString::number(IDC_FILTER));
    m_filter->setFixedWidth(150);
    if (QAction* search = bar->FindAction(ID_SEARCH)) {
        bar->insertWidget(search, m_filter);
        bar->removeAction(search);
    }
    CreateList(IDC_LIST);
    QTreeView* list = GetList();
    // The model is set before the columns are made and before the selection handler is connected
    // below: setModel gives the view a new selection model, and a connection to an earlier one
    // would stay silent.
    list->setModel(m_model);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setIconSize(QSize(16, 16));
    list->header()->setSectionsClickable(true);
    list->header()->setSortIndicatorShown(true);
    CreateColumns();
    g_FileListShortcuts.BuildAccelTable(m_filterAccel);
    m_pFilterKeys = new CAccelActions(m_filter, Qt::WidgetShortcut, m_filterAccel, [this] { return this; });
    RegisterCommands();

    m_filterTimer.setSingleShot(true);
    connect(&m_filterTimer, &QTimer::timeout, this, &FileList::OnFilterTimer);
    // Each edit restarts the single-shot timer, so the list is filtered once after a pause in
    // typing. setText does not emit textEdited, so the stored filter set below starts no timer.
    connect(m_filter, &QLineEdit::textEdited, this, [this] { m_filterTimer.start(kFilterDelay); });
    m_saveTimer.setSingleShot(true);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { SaveIndex(); });
    connect(list->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section < 0 || section >= int(FileListModel::kColumnIds.size()))
            return;
        // The section is the model's column number, not its place on screen, so it can index
        // kColumnIds even after the user has moved columns.
        m_index.ClickColumn(FileListModel::kColumnIds[size_t(section)]);
        Refresh();
    });
    connect(list->header(), &QHeaderView::sectionMoved, this, [this] { UpdateIconColumn(); });
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const std::vector<CFileListItem*> items = SelectedItems();
        SetStatus(items.empty() ? QString() : items.back()->m_strPath);
    });
    connect(list, &QTreeView::doubleClicked, this, [this] { OnOpenFile(); });
    list->installEventFilter(this);

    OnCreate(DefaultRect());

    const CFileIndex::LoadResult loaded = m_index.LoadIndex(m_strIndexPath);
    switch (loaded.status) {
    case CFileIndex::LoadResult::unreadable:
        MainLog().Printf("Can't open index file %s cause: %s\n", qPrintable(m_strIndexPath), qPrintable(loaded.error));
        break;
    case CFileIndex::LoadResult::damaged:
        if (loaded.asidePath.isEmpty())
            MainLog().Printf("The index file %s is damaged (%s) and could not be moved aside\n",
                             qPrintable(m_strIndexPath), qPrintable(loaded.error));
        else
            MainLog().Printf("The index file %s is damaged (%s); it was kept as %s\n", qPrintable(m_strIndexPath),
                             qPrintable(loaded.error), qPrintable(loaded.asidePath));
        break;
    default: break;
    }
    // The sign carries the direction: the default, minus the date column's id, means by date,
    // descending. Column and filter are set before ApplyFilter and SortItems, which work from
    // them, and Refresh comes last to show the result.
    m_index.SetSortColumn(GetProfileInt(kSection, kSort, -int(CFileListItem::IDC_DATE)));
    const QString filter = GetProfileString(kSection, kFilter);
    m_filter->setText(filter);
    m_index.SetFilter(filter);
    m_index.ApplyFilter();
    m_index.SortItems();
    Refresh();
}

FileList::~FileList()
{
    // The order matters: StopReindex takes in the last queued rows, which start the save timer,
    // and SaveIndex(false) writes only when that timer runs. The other way round those rows would
    // not be written.
    StopReindex();
    SaveIndex(false);
    // What is still to be written is waited for on the application's
    // durable queue, which the exit waits for and shows, never by the
    // closing window.
    if (const AppServices* app = GetAppServices(); app && app->GetDurableQueue())
        app->GetDurableQueue()->Post([writer = std::move(m_indexWriter)] { writer->Wait(); });
    // The writer may have been moved to the durable queue above, so nothing from here on may call
    // SaveIndex.
    m_columns.Save(kColumnsKey);
    WriteProfileInt(kSection, kSort, m_index.GetSortColumn());
    // The rows live in the index, which goes before the list: a layout still
    // due when the window closes must find none.
    GetList()->setModel(nullptr);
}

void FileList::CreateColumns()
{
    m_columns.Attach(GetList());
    for (const ColumnDef& c : kFileColumns) {
        // A column opens as many digits wide as it is counted in, and wider
        // where its header in either language (the widths stay when the
        // language changes) or a date of the locale (beside the picture the
        // first column has) needs more.
        QStringList texts{QString(c.width, u'0')};
        // Day 28 exists in every month and has two digits, so the twelve texts cover each month
        // name the locale may write.
        if (c.id == CFileListItem::IDC_DATE)
            for (int month = 1; month <= 12; ++month)
                texts << CFileListItem::DateText(QDate(2028, month, 28));
        const int model = FileListModel::ColumnOf(c.id);
        m_columns.AddColumn(c.id, m_columns.ReadableWidth(model, texts, &c == kFileColumns, LoadStrInEach(c.id)),
                            c.format, c.visible, model);
    }
    // The stored layout is loaded once every column has been added under its id, and applied
    // before UpdateIconColumn reads the order and visibility from the header.
    m_columns.Load(kColumnsKey);
    m_columns.Apply();
    UpdateIconColumn();
}

void FileList::UpdateIconColumn()
{
    // The picture stands in the first column shown; the filter looks at the
    // visible ones.
    const std::vector<ListColumn>& columns = m_columns.Layout().Columns();
    std::vector<UINT> visible;
    for (int i = 0; i < m_columns.Layout().VisibleCount(); ++i)
        visible.push_back(columns[size_t(i)].id);
    m_index.SetVisibleColumns(visible);
    const QHeaderView* header = GetList()->header();
    // v runs over places on screen and logicalIndex gives the model's column there: if column 1 is
    // shown and has been dragged to the front, v = 0 gives 1 and the picture moves to it.
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical)) {
            m_model->SetIconColumn(logical);
            break;
        }
    }
}

void FileList::RegisterCommands()
{
    On(ID_OPEN_DOCUMENT, [this] { OnOpenFile(); });
    OnUpdate(ID_OPEN_DOCUMENT, [this](CCmdUI& ui) {
        const std::vector<CFileListItem*> items = SelectedItems();
        ui.Enable(std::any_of(items.begin(), items.end(),
                              [](const CFileListItem* item) { return QFileInfo::exists(item->m_strPath); }));
    });
    On(ID_REINDEX, [this] { OnReindex(); });
    OnUpdate(ID_REINDEX, [this](CCmdUI& ui) {
        ui.Enable();
        ui.SetCheck(IsReindexing() ? 1 : 0);
    });
    On(ID_DELETE_DOCUMENT, [this] { OnDeleteDocument(); });
    OnUpdate(ID_DELETE_DOCUMENT, [this](CCmdUI& ui) { ui.Enable(!SelectedItems().empty()); });
    OnUpdate(ID_COPY_DOCUMENT, [](CCmdUI& ui) { ui.Enable(false); });
    On(ID_OPEN_FOLDER, [this] { OnOpenFolder(); });
    OnUpdate(ID_OPEN_FOLDER, [](CCmdUI& ui) { ui.Enable(); });
    On(ID_TAB, [this] {
        if (m_filter->hasFocus())
            GetList()->setFocus(Qt::TabFocusReason);
        else
            m_filter->setFocus(Qt::TabFocusReason);
    });
    OnUpdate(ID_TAB, [](CCmdUI& ui) { ui.Enable(); });
    for (const ColumnDef& c : kFileColumns) {
        const UINT id = c.id;
        On(id, [this, id] {
            // UpdateIconColumn hands the index the new set of visible columns; ApplyFilter must
            // follow it, or rows would still be chosen by the old set.
            m_columns.OnColumnCommand(id);
            UpdateIconColumn();
            m_index.ApplyFilter();
            m_index.SortItems();
            Refresh();
        });
        OnUpdate(id, [](CCmdUI& ui) { ui.Enable(); });
    }
}

bool FileList::OnCommand(UINT id)
{
    // Escape hides the index rather than going to the view.
    if (id == ID_CANCEL) {
        hide();
        return true;
    }
    return CListToolWnd::OnCommand(id);
}

bool FileList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == GetList() && event->type() == QEvent::ContextMenu) {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        ShowContextMenu(GetContextMenuPoint(menu->globalPos(), menu->reason() == QContextMenuEvent::Keyboard, GetList()));
        return true;
    }
    return CListToolWnd::eventFilter(watched, event);
}

void FileList::ShowContextMenu(QPoint at)
{
    QMenu menu(this);
    BuildPopupMenu(&menu, kFileMenu);
    // actions() returns a copy of the list, so the menu may be changed in the loop. The submenu
    // goes in before the placeholder is removed, because the placeholder gives the position.
    for (QAction* action : menu.actions()) {
        if (CommandId(action) != ID_LIST_COLUMNS)
            continue;
        auto* columns = new QMenu(LoadStr(ID_LIST_COLUMNS), &menu);
        m_columns.BuildHeaderMenu(columns);
        menu.insertMenu(action, columns);
        menu.removeAction(action);
        break;
    }
    UpdatePopupMenu(&menu, *this);
    QAction* chosen = menu.exec(at);
    // exec returns null when the menu is dismissed, which becomes id 0 and runs nothing. It also
    // returns actions chosen in the submenu, so the column ids reach OnCommand from here.
    if (const UINT id = chosen ? CommandId(chosen) : 0)
        OnCommand(id);
}

void FileList::Refresh()
{
    m_model->Reset();
    UpdateSortIndicator();
}

void FileList::UpdateSortIndicator()
{
    const int sort = m_index.GetSortColumn();
    const int column = FileListModel::ColumnOf(UINT(std::abs(sort)));
    GetList()->header()->setSortIndicator(column, sort < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void FileList::SetStatus(const QString& text)
{
    if (QStatusBar* bar = GetStatusBar())
        bar->showMessage(text);
}

QString FileList::StatusText() const
{
    return GetStatusBar() ? GetStatusBar()->currentMessage() : QString();
}

void FileList::OnFilterTimer()
{
    m_filterTimer.stop();
    if (!m_index.SetFilter(m_filter->text()))
        return;
    WriteProfileString(kSection, kFilter, m_index.GetFilter());
    m_index.ApplyFilter();
    m_index.SortItems();
    Refresh();
}

std::vector<CFileListItem*> FileList::SelectedItems() const
{
    std::vector<CFileListItem*> items;
    const QItemSelectionModel* selection = GetList()->selectionModel();
    if (!selection)
        return items;
    QModelIndexList rows = selection->selectedRows();
    // selectedRows promises no order, so the rows are sorted from top to bottom. The pointers
    // returned belong to the index and must be used before its items are removed.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& row : rows)
        if (CFileListItem* item = m_model->ItemAt(row.row()))
            items.push_back(item);
    return items;
}

void FileList::UpdateItem(CVmDoc* doc)
{
    if (!doc)
        return;
    // The index tells what the file holds: a record changed since it was
    // read or saved (one rebuilt after a crash) is described from its file.
    if (doc->IsModified()) {
        CFileListItem facts;
        if (CReindexScan::OpenQuietly(doc->GetPathName(), &facts))
            UpdateItem(facts);
        return;
    }
    UpdateItem(CReindexScan::FactsOf(*doc, doc->GetPathName()));
}

void FileList::UpdateItem(const CFileListItem& facts)
{
    if (facts.m_strPath.isEmpty())
        return;
    m_model->UpdateItem(facts);
    ScheduleSave();
}

void FileList::ScheduleSave()
{
    // Starting a running timer begins the delay anew, so updates that come closer together than
    // kSaveDelay, as in a scan, lead to one save after the last instead of one per row.
    m_saveTimer.start(kSaveDelay);
}

void FileList::SaveIndex(bool always, std::function<void()> then)
{
    // With always false this writes only what is waiting for the timer; when nothing is, it
    // returns and then is not called.
    if (!always && !m_saveTimer.isActive())
        return;
    // Stopped so that the same change is not written a second time. The bytes are made while the
    // lambda is built, on the calling thread, so the writer's thread never touches m_index.
    m_saveTimer.stop();
    // On the writer's thread, each after the one before: a slow disk holds
    // the index back, never the window (a save sets one off).
    m_indexWriter->Post([path = m_strIndexPath, bytes = m_index.IndexBytes(), then = std::move(then)] {
        QString error;
        if (!CFileIndex::WriteIndex(path, bytes, &error))
            MainLog().Printf("Can't create index file %s cause: %s\n", qPrintable(path), qPrintable(error));
        if (then)
            then();
    });
}

void FileList::OnOpenFile()
{
    for (const CFileListItem* item : SelectedItems()) {
        const QString path = item->m_strPath;
        if (QFileInfo::exists(path) && m_open)
            m_open(path);
    }
    activateWindow();
    GetList()->setFocus();
}

void FileList::OnReindex()
{
    // A second press while a scan runs ends it; what it found stays.
    if (IsReindexing()) {
        StopReindex();
        return;
    }
    // The folder scanned last is offered first, else the EEG folder of the application services;
    // an empty choice starts nothing.
    QString initial = GetProfileString(kSection, kReindexPath);
    if (initial.isEmpty())
        if (AppServices* app = GetAppServices())
            initial = app->GetEegDir();
    const QString folder = BrowseForFolder(this, {}, initial);
    if (!folder.isEmpty())
        Reindex(folder);
}

void FileList::Reindex(const QString& folder)
{
    // A running scan ends, with its queued rows taken in, before RemoveBelow clears the folder;
    // later those old rows would come back and be counted with the new ones.
    StopReindex();
    m_strReindexFolder = folder;
    WriteProfileString(kSection, kReindexPath, folder);
    m_index.RemoveBelow(folder);
    Refresh();
    m_nScanCount = 0;
    CReindexScan::Callbacks callbacks;
    // Everything the scan finds is handed over to this window's thread.
    callbacks.folder = [this](const QString& entered) {
        QMetaObject::invokeMethod(this, [this, entered] { OnScanFolder(entered); }, Qt::QueuedConnection);
    };
    callbacks.record = [this](const CFileListItem& facts) {
        // facts is a reference, and the queued call runs after the callback may have returned, so
        // it carries its own copy. The counter is changed only on the window's thread and needs no
        // lock.
        auto copy = std::make_shared<CFileListItem>(facts);
        QMetaObject::invokeMethod(this, [this, copy] {
            ++m_nScanCount;
            UpdateItem(*copy);
            SetStatus(m_strScanFolder + QStringLiteral("   ")
                      + FormatString(LoadStr(2747).toUtf8().constData(), m_nScanCount));
        }, Qt::QueuedConnection);
    };
    callbacks.done = [this](int count, bool) {
        QMetaObject::invokeMethod(this, [this, count] { OnScanDone(count); }, Qt::QueuedConnection);
    };
    m_scan.Start(folder, m_scanOpener, std::move(callbacks));
}

void FileList::OnScanFolder(const QString& folder)
{
    m_strScanFolder = folder;
    SetStatus(folder + QStringLiteral("   ") + FormatString(LoadStr(2747).toUtf8().constData(), m_nScanCount));
}

void FileList::OnScanDone(int count)
{
    SetStatus(FormatString(LoadStr(2747).toUtf8().constData(), count));
    // Told on the window's thread, to a list that may have gone meanwhile.
    SaveIndex(true, [list = QPointer(this), count] {
        QMetaObject::invokeMethod(
            qApp,
            [list, count] {
                // Emitted only after the write was tried, whether or not it worked, so a listener
                // does not act while the index is still waiting to be written.
                if (list)
                    Q_EMIT list->reindexDone(count);
            },
            Qt::QueuedConnection);
    });
}

void FileList::StopReindex()
{
    // Asked before Stop, since afterwards a scan that was running could no longer be told from
    // none.
    const bool running = IsReindexing();
    m_scan.Stop();
    if (!running)
        return;
    // The rows its last findings make are on their way; take them now.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

bool FileList::MoveToTrash(const QString& path)
{
    if (QFile::moveToTrash(path))
        return true;
    AfxMessageBox(FormatResString(41200, path), MB_OK | MB_ICONERROR);
    return false;
}

void FileList::OnDeleteDocument()
{
    QWidget* focus = QApplication::focusWidget();
    std::vector<CFileListItem*> marked;
    bool stop = false;
    for (CFileListItem* item : SelectedItems()) {
        // A record file that is already gone raises no question; its videos and its row are still
        // dealt with.
        if (QFileInfo::exists(item->m_strPath)) {
            const QString date = item->GetColumnText(CFileListItem::IDC_DATE);
            const QString question = FormatString(LoadStr(258).toUtf8().constData(), item->m_strPath.toUtf8().constData(),
                                                  date.toUtf8().constData());
            // No is the default button, so a hasty Enter deletes nothing. A No or a failed move
            // ends the loop before this record's videos are touched.
            if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
                stop = true;
                break;
            }
            if (!MoveToTrash(item->m_strPath)) {
                stop = true;
                break;
            }
        }
        if (!item->m_VideoFiles.isEmpty()) {
            const QString folder = QFileInfo(item->m_VideoFiles.front()).absolutePath();
            // The folder goes too, but only when this deletion emptied it: with 2 videos and
            // nothing else the count falls from 2 to 0, while a third file leaves 1 and the folder
            // stays. A folder that was empty before is left alone.
            const bool hadEntries = CountFolderEntries(folder) > 0;
            for (const QString& video : item->m_VideoFiles)
                if (QFileInfo::exists(video))
                    MoveToTrash(video);
            if (hadEntries && CountFolderEntries(folder) == 0)
                MoveToTrash(folder);
        }
        marked.push_back(item);
    }
    if (!stop && !marked.empty()) {
        // Cleared while the items still exist; the selection handler then empties the status bar.
        // The model is reset right after Remove, since its rows would otherwise refer to items no
        // longer in the index.
        GetList()->clearSelection();
        m_index.Remove(marked);
        m_model->Reset();
    }
    if (focus)
        focus->setFocus();
}

void FileList::OnOpenFolder()
{
    QStringList paths;
    for (const CFileListItem* item : SelectedItems())
        paths << item->m_strPath;
    if (paths.isEmpty())
        return;
    if (m_showFolder)
        m_showFolder(paths);
    else
        ShowInFolder(paths);
}

void FileList::ShowInFolder(const QStringList& paths)
{
    ShowInFileManager(paths, this);
}
