// The commands of the real main window with a record open: what its menus,
// toolbars and context menus show enabled, and that what they show enabled
// is carried out.

#include "core/messages/AppMessages.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "core/settings/Profile.h"
#include "shell/CAppSettings.h"
#include "core/ui/CommandActions.h"
#include "display/ui/CVmView.h"
#include "display/ui/EEGWnd.h"
#include "shell/ShellCommandIds.h"
#include "shell/ToolbarLayout.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/CToolbarCustomizeDlg.h"
#include "storage/CVmDoc.h"
#include "storage/ui/CSaveHistoryWnd.h"
#include "storage/ui/CWndRecordCache.h"
#include "storage/ui/CXmlViewWnd.h"
#include "tests/storage/RecordCacheFixtures.h"
#include "tests/shell_ui/FrameTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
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
        {ID_VIEW_CALIBRATION, MasterBar, false, "not built: no driver has a calibration signal yet"},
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
