// The commands of the real main window with a record open: what its menus,
// toolbars and context menus show enabled, and that what they show enabled
// is carried out.

#include "core/messages/AppMessages.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "shell/CAppSettings.h"
#include "core/ui/CommandActions.h"
#include "display/ui/CVmView.h"
#include "display/ui/EEGWnd.h"
#include "model/MontageLibrary.h"
#include "model/ui/DialogRunner.h"
#include "shell/ShellCommandIds.h"
#include "shell/ToolbarLayout.h"
#include "shell/ui/AddEventListWnd.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/CToolbarCustomizeDlg.h"
#include "shell/ui/EventsList.h"
#include "shell/ui/IntervalsList.h"
#include "shell/ui/MontageListWnd.h"
#include "storage/CVmDoc.h"
#include "storage/ui/CSaveHistoryWnd.h"
#include "storage/ui/CWndRecordCache.h"
#include "storage/ui/CXmlViewWnd.h"
#include "tests/model/MontageTestSupport.h"
#include "tests/storage/RecordCacheFixtures.h"
#include "tests/shell_ui/FrameTestSupport.h"
#include "tests/shell_ui/RecordFixtures.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTreeView>
#include <QTreeWidget>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using namespace frametest;

namespace {

// The action of command \a id in the record window's menus, updated as it
// is before its menu shows; null when no menu has it.
QAction* MenuAction(CMainFrame& frame, UINT id)
{
    for (QMenu* menu : frame.GetMenus(CMainFrame::IDR_RECORD)) {
        for (QAction* action : menu->actions()) {
            if (CommandId(action) == id) {
                Q_EMIT menu->aboutToShow();
                return action;
            }
        }
    }
    return nullptr;
}

QAction* ToolbarAction(CMainFrame& frame, UINT toolbar, UINT id)
{
    frame.UpdateStatusBar();
    for (QAction* action : frame.GetToolBar(toolbar)->actions())
        if (CommandId(action) == id)
            return action;
    return nullptr;
}

// What the route tells a context menu about \a id.
bool EnabledInRoute(CMainFrame& frame, UINT id)
{
    CCmdUI ui(id);
    ui.DoUpdate(frame.GetRouter());
    return ui.Enabled().value_or(true);
}

// Chooses command \a id from the next context menu that opens, as the
// user does with the keys; returns whether the menu showed it enabled.
std::shared_ptr<bool> ChooseFromNextPopup(UINT id)
{
    auto enabled = std::make_shared<bool>(false);
    QTimer::singleShot(0, [id, enabled] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            if (CommandId(action) == id && action->isEnabled()) {
                *enabled = true;
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
            }
        }
        if (menu->isVisible())
            menu->close();
    });
    return enabled;
}

// Closes the first visible dialog of type T that shows within a second;
// returns whether one did.
template <class T>
std::shared_ptr<bool> CloseNextDialog()
{
    auto shown = std::make_shared<bool>(false);
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(100);
    QObject::connect(poll, &QTimer::timeout, [poll, shown, tries] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<T*>(w); dialog && dialog->isVisible()) {
                *shown = true;
                dialog->reject();
            }
        }
        if (*shown || --*tries == 0)
            poll->deleteLater();
    });
    poll->start(10);
    return shown;
}

class CommandRouteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Whatever an earlier test left in the settings: the toolbars show.
        WriteProfileInt(kProductSection, QStringLiteral("ToolbarVisible"), 1);
        ASSERT_TRUE(app.InitInstance({}));
        app.SetDriver(new shelltest::FakeDriver(QStringLiteral("Amp")));
        ASSERT_TRUE(app.IsDeviceReady());
        frame = app.GetMainFrame();
        frame->show();
        // The master toolbar shows, and its buttons are updated.
        app.m_bMasterMode = 1;
        sendAppMessage(frame, WM_MASTER_MODE);
        // One new record, whatever the start reopened.
        qDeleteAll(app.GetMdiArea()->subWindowList());
        app.OnCommand(ID_FILE_NEW);
        ASSERT_EQ(app.GetMdiArea()->subWindowList().size(), 1);
    }
    void TearDown() override
    {
        EXPECT_TRUE(prompts.AllAnswered());
        app.ExitInstance();
    }

    CScriptedPrompts prompts{vmtest::FailTest};
    FrameApp app;
    CMainFrame* frame = nullptr;
};

} // namespace

TEST_F(CommandRouteTest, WhatTheRecordWindowShowsEnabled)
{
    enum Where { Menu, ViewBar, MasterBar };
    struct Case {
        UINT id;
        Where where;
        bool enabled;
        const char* what;
    };
    const Case cases[] = {
        {ID_FILE_SAVE, Menu, true, "the document's update handler"},
        {ID_FILE_CLOSE, Menu, true, "the application's update handler"},
        {ID_VIEW_TRACE_LABELS, Menu, true, "the view's update handler only sets the check"},
        {ID_VIEW_FULL_SCREEN, Menu, true, "the main window's command"},
        {ID_EEG_MONITOR, ViewBar, true, "the view's update wins over the main window's"},
        {ID_EEG_PROPERTIES, Menu, true, "the application's properties, with a ready device"},
        {ID_PATIENT_INFO, Menu, true, "the document's patient data dialog"},
        {57634, Menu, false, "Copy: the new record is empty"},
        {ID_WINDOW_EVENTS, Menu, true, "the events list window"},
        {ID_VIEW_REJECT50, MasterBar, true, "the view's switch"},
        {ID_VIEW_DISCHARGE_FILTERS, MasterBar, true, "the view's switch"},
        {ID_VIEW_CALIBRATION, MasterBar, true, "the driver's calibration signal"},
        {ID_WINDOW_EVENTS_SUMMARY, Menu, false, "the events summary shows nothing: greyed"},
        {ID_WINDOW_INTERVALS_SUMMARY, Menu, false, "the intervals summary shows nothing: greyed"},
        {33873, MasterBar, true, "the view's peak-to-peak values"},
        {ID_FILE_STRUCTURE, MasterBar, true, "the document's file-structure window"},
        {ID_RECORD_CACHE, Menu, true, "the application's record cache window"},
    };
    for (const Case& c : cases) {
        QAction* action = c.where == Menu ? MenuAction(*frame, c.id)
                          : ToolbarAction(*frame,
                                          c.where == ViewBar ? ToolbarLayout::kViewToolbar
                                                             : ToolbarLayout::kMasterToolbar,
                                          c.id);
        ASSERT_NE(action, nullptr) << c.id;
        EXPECT_EQ(action->isEnabled(), c.enabled) << c.id << ": " << c.what;
    }
    // Commands of the document that no menu offers yet (the events list's
    // toolbar) and Customize of the toolbar's context menu.
    for (UINT id : {ID_EXPORT_EVENTS, ID_IMPORT_EVENTS, ID_CUSTOMIZE_TOOLBAR, ID_CUSTOMIZE_TOOLBAR_MENU})
        EXPECT_TRUE(EnabledInRoute(*frame, id)) << id;
    // The driver's filter dump (Ctrl + Shift + D) with a driver there; a
    // summary window that shows nothing is refused as well as greyed.
    EXPECT_TRUE(EnabledInRoute(*frame, ID_DUMP_FILTERS));
    for (UINT id : {ID_WINDOW_EVENTS_SUMMARY, ID_WINDOW_INTERVALS_SUMMARY})
        EXPECT_FALSE(frame->GetRouter().OnCommand(id)) << id;

    // The view's switches on the master toolbar are greyed while no record
    // window is there, and enabled again with the next one.
    QAction* reject50 = ToolbarAction(*frame, ToolbarLayout::kMasterToolbar, ID_VIEW_REJECT50);
    delete app.GetMdiArea()->subWindowList()[0];
    frame->UpdateStatusBar();
    EXPECT_FALSE(reject50->isEnabled());
    app.OnCommand(ID_FILE_NEW);
    frame->UpdateStatusBar();
    EXPECT_TRUE(reject50->isEnabled());
}

TEST_F(CommandRouteTest, ContextMenusReachTheMainWindowsCommands)
{
    // Full screen from the pane's menu, which the main window carries out.
    auto* view = qobject_cast<CVmView*>(frame->GetActiveChild()->GetActiveView());
    ASSERT_NE(view, nullptr);
    auto shown = ChooseFromNextPopup(ID_VIEW_FULL_SCREEN);
    view->OnPaneContextMenu(view->GetEegWnd()->mapToGlobal(QPoint(10, 10)), false);
    EXPECT_TRUE(*shown);
    EXPECT_TRUE(frame->IsFullScreen());
    frame->SetFullScreen(false);

    // Customize from the view toolbar's menu opens the customisation
    // dialog.
    Spin(20);
    frame->UpdateStatusBar();
    QToolBar* bar = frame->GetToolBar(ToolbarLayout::kViewToolbar);
    ASSERT_TRUE(bar->isVisible());
    const auto dialog = CloseNextDialog<CToolbarCustomizeDlg>();
    shown = ChooseFromNextPopup(ID_CUSTOMIZE_TOOLBAR_MENU);
    QContextMenuEvent event(QContextMenuEvent::Mouse, bar->mapTo(frame, QPoint(2, 2)),
                            bar->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(frame, &event);
    EXPECT_TRUE(*shown);
    EXPECT_TRUE(*dialog);

    // Over the menu bar the frame's own menu too, not Qt's list of bars.
    ASSERT_TRUE(frame->statusBar()->isVisible());
    shown = ChooseFromNextPopup(ID_VIEW_STATUS_BAR);
    QWidget* menuBar = frame->menuBar();
    QContextMenuEvent onMenuBar(QContextMenuEvent::Mouse, menuBar->mapTo(frame, QPoint(400, 5)),
                                menuBar->mapToGlobal(QPoint(400, 5)));
    QApplication::sendEvent(frame, &onMenuBar);
    EXPECT_TRUE(*shown);
    EXPECT_FALSE(frame->statusBar()->isVisible());
}

TEST_F(CommandRouteTest, TheStorageWindowsOpenFromTheirCommands)
{
    // The record cache window rebuilds a record of the chunk left there.
    const QString chunk = reccachetest::WriteChunk(app.m_strRecCachePath, QStringLiteral("24-03-05__10-00-00.chunk"),
                                                   COleDateTime(2024, 3, 5, 10, 0, 0), 10);
    const auto removeChunk = qScopeGuard([&] { QFile::remove(chunk); });
    MenuAction(*frame, ID_RECORD_CACHE)->trigger();
    QPointer<CWndRecordCache> cache;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<CWndRecordCache*>(widget))
            cache = window;
    ASSERT_FALSE(cache.isNull());
    // Earlier tests of the process may have recorded there too.
    const QList<QTreeWidgetItem*> rows =
        cache->GetList()->findItems(QFileInfo(chunk).fileName(), Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    rows.first()->setSelected(true);
    const qsizetype row = cache->GetList()->indexOfTopLevelItem(rows.first());
    QTest::mouseClick(cache->GetCreateButton(), Qt::LeftButton);
    ASSERT_EQ(app.GetMdiArea()->subWindowList().size(), 2);
    auto* view = qobject_cast<CVmView*>(frame->GetActiveChild()->GetActiveView());
    ASSERT_NE(view, nullptr);
    CVmDoc* rebuilt = view->GetDocument();
    ASSERT_EQ(rebuilt->m_Chunks.GetSize(), 1);
    EXPECT_EQ(rebuilt->m_Chunks[0]->m_strFileName, chunk);
    EXPECT_NE(rebuilt->m_Chunks[0], cache->GetListing().GetChunk(row)) << "a copy of the window's";
    EXPECT_TRUE(rebuilt->IsModified());
    cache->close();

    // The file-structure window of the active record, from the master toolbar.
    for (int i = 0; i < 2; ++i)
        ToolbarAction(*frame, ToolbarLayout::kMasterToolbar, ID_FILE_STRUCTURE)->trigger();
    EXPECT_TRUE(rebuilt->IsFileStructureVisible());
    int structureWindows = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        structureWindows += qobject_cast<CXmlViewWnd*>(widget) && widget->isVisible() ? 1 : 0;
    EXPECT_EQ(structureWindows, 1) << "one window at a time";
    CVmDoc::CloseFileStructure();

    // The save history shows the active record's.
    QAction* history = MenuAction(*frame, ID_SAVE_HISTORY);
    ASSERT_TRUE(history->isEnabled());
    history->trigger();
    frame->UpdateStatusBar();
    CSaveHistoryWnd* historyWindow = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<CSaveHistoryWnd*>(widget); window && window->isVisible())
            historyWindow = window;
    ASSERT_NE(historyWindow, nullptr);
    EXPECT_EQ(historyWindow->GetDocument(), rebuilt);
    history->trigger();
    EXPECT_FALSE(historyWindow->isVisible());
    rebuilt->SetModifiedFlag(false);
}

namespace {

// Counts the dialogs the program runs, and cancels each.
class CountingDialogs final : public CDialogRunner
{
public:
    CountingDialogs() : m_previous(SetDialogRunner(this)) {}
    ~CountingDialogs() override { SetDialogRunner(m_previous); }
    int Run(QDialog&) override
    {
        ++runs;
        return IDCANCEL;
    }
    int runs = 0;

private:
    CDialogRunner* m_previous;
};

// The label editor the list has open, once the program's idle work has
// opened it.
QLineEdit* OpenLabelEditor(QTreeView* list)
{
    QLineEdit* editor = nullptr;
    RunLoop(5000, [&] {
        editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return editor && list->viewport()->isAncestorOf(editor);
    });
    return editor && list->viewport()->isAncestorOf(editor) ? editor : nullptr;
}

} // namespace

// While a list's label editor is open, Enter ends the rename and Insert
// stays in the editor: none of the list's own commands runs. F2, typing and
// Enter in each of the four lists.
TEST_F(CommandRouteTest, ListLabelEditorsKeepEnterAndInsert)
{
    montagetest::ScopedMontageLibrary library;
    const QString path = vmtest::MakeTempFolder(QStringLiteral("lists")) + QStringLiteral("/lists.tarvik_eeg");
    ASSERT_TRUE(recordfixture::SaveRecord(path));
    ASSERT_TRUE(app.OpenDocumentFile(path));
    auto* view = qobject_cast<CVmView*>(frame->GetActiveChild()->GetActiveView());
    ASSERT_NE(view, nullptr);
    CVmDoc* doc = view->GetDocument();
    ASSERT_EQ(doc->GetPathName(), path);
    // The program's idle work, as the event loop runs it.
    const auto idle = [] { RunLoop(100, [] { return false; }); };
    CountingDialogs dialogs;
    // F2 in the list's window (unless the list opened the editor itself,
    // and took the keyboard for it), the new name, Insert and Enter, as the
    // user types them.
    const auto rename = [&](CListToolWnd* window, const QString& text, bool f2) {
        QTreeView* list = window->GetList();
        if (f2) {
            window->show();
            window->activateWindow();
            EXPECT_TRUE(Spin(5000, [window] { return QApplication::activeWindow() == window; }));
            list->setFocus();
            // The user's own choice of a row, where none is chosen yet.
            if (list->selectionModel()->selectedRows().isEmpty())
                list->setCurrentIndex(list->model()->index(0, 0));
            idle();
            QTest::keyClick(list, Qt::Key_F2);
        }
        QLineEdit* editor = OpenLabelEditor(list);
        if (!editor)
            return false;
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Insert);
        QTest::keyClick(editor, Qt::Key_Return);
        idle();
        return !list->viewport()->isAncestorOf(QApplication::focusWidget());
    };

    // The event templates: Enter inserts no template into the record.
    app.m_EventTemplates.clear();
    CRefPtr<CVmEvent> spike(new CVmEvent);
    spike->m_strLabel = QStringLiteral("Spike");
    app.m_EventTemplates.push_back(spike);
    auto* templates = qobject_cast<AddEventListWnd*>(frame->GetToolWindow(ID_WINDOW_EVENT_TEMPLATES));
    ASSERT_NE(templates, nullptr);
    templates->Refill();
    templates->SelectRow(0);
    ASSERT_TRUE(rename(templates, QStringLiteral("Sharp wave"), true));
    ASSERT_EQ(app.m_EventTemplates.size(), 1u) << "Insert made no template";
    EXPECT_EQ(app.m_EventTemplates[0]->m_strLabel, QStringLiteral("Sharp wave"));
    EXPECT_EQ(doc->m_Events.GetSize(), 0) << "Enter inserted no event";

    // The events list: Enter opens no "Edit event" to undo the rename.
    CVmEvent event;
    event.m_strLabel = QStringLiteral("Blink");
    event.m_time = doc->m_Chunks[0]->m_timeStart + COleDateTimeSpan(0.5 / 86400);
    view->InsertEvent(&event);
    ASSERT_EQ(doc->m_Events.GetSize(), 1);
    ASSERT_TRUE(rename(qobject_cast<EventsList*>(frame->GetToolWindow(ID_WINDOW_EVENTS)), QStringLiteral("Eyes blink"), true));
    ASSERT_EQ(doc->m_Events.GetSize(), 1) << "Insert made no event";
    EXPECT_EQ(doc->m_Events[0]->m_strLabel, QStringLiteral("Eyes blink"));

    // The intervals list, open beside the record: an interval made from the
    // selection while the record's window has the keyboard opens its name
    // for editing, and the list takes the keyboard.
    auto* intervals = qobject_cast<IntervalsList*>(frame->GetToolWindow(ID_WINDOW_INTERVALS));
    ASSERT_NE(intervals, nullptr);
    intervals->show();
    frame->activateWindow();
    ASSERT_TRUE(Spin(5000, [this] { return QApplication::activeWindow() == frame; }));
    view->GetSelectionRanges().Add(50, 150);
    ASSERT_TRUE(view->OnCommand(ID_INTERVAL_CREATE));
    ASSERT_TRUE(rename(intervals, QStringLiteral("Sleep"), false));
    ASSERT_EQ(doc->m_Intervals.GetSize(), 1) << "Insert made no interval";
    EXPECT_EQ(doc->m_Intervals[0]->m_strName, QStringLiteral("Sleep"));
    ASSERT_TRUE(rename(intervals, QStringLiteral("Deep sleep"), true));
    ASSERT_EQ(doc->m_Intervals.GetSize(), 1);
    EXPECT_EQ(doc->m_Intervals[0]->m_strName, QStringLiteral("Deep sleep"));

    // The montage list: Enter opens no montage editor.
    MontageLibrary& montages = view->GetMontageLibrary();
    const int count = montages.GetSize();
    ASSERT_TRUE(rename(qobject_cast<MontageListWnd*>(frame->GetToolWindow(ID_WINDOW_MONTAGES)), QStringLiteral("Mine"), true));
    EXPECT_EQ(montages.GetSize(), count) << "Insert made no montage";
    EXPECT_EQ(montages.GetCurrentMontage()->m_strName, QStringLiteral("Mine"));

    EXPECT_EQ(dialogs.runs, 0) << "Enter ran no command of a list";
    RegistryStore::Instance().DeleteKey(GetApplicationKey(), QStringLiteral("EventTemplatesList"));
    doc->SetModifiedFlag(false);
}
