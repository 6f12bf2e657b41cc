// The main window: the drivers' messages, its toolbars and their layout,
// which toolbar shows when, the status panes, tool tips, menus, closing,
// hints, full screen, device changes and the device commands.

#include "acquisition/drivers/CDrvDemo.h"
#include "core/messages/AppMessages.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/UpdateHints.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "platform/CHotplugWatcher.h"
#include "core/ui/CommandActions.h"
#include "shell/ShellCommandIds.h"
#include "shell/ToolbarLayout.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CDateStatusBar.h"
#include "shell/ui/CLinkLevelPane.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/CToolbarCustomizeDlg.h"
#include "storage/RecorderView.h"
#include "tests/shell_ui/FrameTestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QTest>
#include <QToolBar>

#include <thread>

using namespace frametest;
using namespace shelltest;

namespace {

// Counts what a driver posts, and on which thread, then hands it on.
class CountingHost final : public DriverHost
{
public:
    // Build it on the user interface thread: m_ui takes the id of the constructing thread, and
    // Post judges every caller against it.
    explicit CountingHost(QObject* target) : m_target(target) {}
    // Runs on whichever thread the driver calls from, so it touches just the two atomics and the
    // message queue. The counts go up before the message is posted, fromWorkers ahead of posted,
    // so a test that reads posted finds the worker count already there, while the window may still
    // have that message waiting.
    void Post(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (std::this_thread::get_id() != m_ui)
            ++fromWorkers;
        ++posted;
        postAppMessage(m_target, message, wParam, lParam);
    }
    // Atomic because the driver's thread writes them while the test's thread reads them.
    std::atomic<int> posted{0};
    std::atomic<int> fromWorkers{0};

private:
    // Borrowed. The target and this host must both outlast the driver that posts through them.
    QObject* m_target;
    std::thread::id m_ui = std::this_thread::get_id();
};

// A view that counts the recorder's messages.
class CountingView final : public RecorderView
{
public:
    // The window's handler writes through m_count without a null test, so the pointer is set here,
    // before a message can be delivered. The address is good for the view's whole life, as both
    // are members of the same object.
    CountingView() { m_window.m_count = &newData; }
    QObject* GetViewWindow() override { return &m_window; }
    int newData = 0;

private:
    // The receiver is a nested object because the recorder reaches a view through GetViewWindow.
    // It handles WM_DRV_NEWDATA alone and answers 0.
    struct Window final : CMessageReceiver<QObject> {
        Window()
        {
            m_messages.On(WM_DRV_NEWDATA, [this](const AppMessageEvent&) {
                ++*m_count;
                return LRESULT(0);
            });
        }
        int* m_count = nullptr;
    } m_window;
};

// Gives a toolbar's buttons in order in the form the layouts use, with 0 for a separator, so the
// result can be compared directly with a stored or default layout.
std::vector<UINT> Ids(const QToolBar* bar)
{
    std::vector<UINT> ids;
    for (const QAction* a : bar->actions())
        ids.push_back(a->isSeparator() ? 0 : CommandId(a));
    return ids;
}

// Copies the default layout into a vector, so that it compares with Ids, Load and
// GetViewToolbarLayout whatever container it comes in.
std::vector<UINT> DefaultLayout()
{
    const auto d = ToolbarLayout::DefaultViewLayout();
    return {d.begin(), d.end()};
}

class MainFrameTest : public ::testing::Test
{
protected:
    // The scale tables are loaded before the test body runs, and so before MakeFrame builds a
    // window.
    MainFrameTest() { app.LoadScaleTables(); }

    // Builds the window and loads its frame. The check is an EXPECT because the fatal ASSERT
    // macros can't be used in a function that returns a value; after a failure the test goes on
    // with the frame as it is.
    std::unique_ptr<CMainFrame> MakeFrame()
    {
        auto frame = std::make_unique<CMainFrame>(app);
        EXPECT_TRUE(frame->LoadFrame());
        return frame;
    }
    // Adds a record window and makes it the active one. The MDI area takes the child over, so the
    // pointer returned is borrowed. With an empty path no path source is set, which stands for a
    // record without a file. Adding comes first, since an area can activate just the windows it
    // holds.
    CChildFrame* AddChild(CMainFrame& frame, const QString& path = {})
    {
        auto* child = new CChildFrame(new QWidget);
        if (!path.isEmpty())
            child->SetPathSource([path] { return path; });
        frame.GetMdiArea()->addSubWindow(child);
        child->show();
        frame.GetMdiArea()->setActiveSubWindow(child);
        return child;
    }
    // Asks the router for a command's state without running the command. The answers are optional
    // values, so comparing with optional<bool>(false) passes when a handler disabled the command
    // and fails when nobody answered at all.
    static CCmdUI Update(CMainFrame& frame, UINT id)
    {
        CCmdUI ui(id);
        frame.GetRouter().OnUpdateCommand(id, ui);
        return ui;
    }

    // A fixture member, so it outlives the frames, which are locals of the test bodies and hold a
    // reference to it.
    FrameApp app;
};

} // namespace

// Follows messages from the demo driver's worker through CountingHost to the window's handler, and
// compares the counts at both ends. Equal counts rule out lost messages as well as several merged
// into one.
TEST_F(MainFrameTest, NewDataRunsThePollOnTheUserInterfaceThreadOncePerMessage)
{
    auto frame = MakeFrame();
    int handled = 0;
    bool offThread = false;
    const std::thread::id ui = std::this_thread::get_id();
    // The handler runs inside Spin on the test's own thread if all is well, so plain variables are
    // enough; offThread remembers a single call from elsewhere.
    frame->SetNewDataHandler([&] {
        ++handled;
        offThread |= std::this_thread::get_id() != ui;
    });
    CountingHost host(frame.get());
    CVmDrv* demo = CDrvDemo::Create(&host);
    ASSERT_TRUE(Spin(5000, [&] { return host.posted >= 5; }));
    demo->Release(); // stops and joins its worker
    // Read after Release, when the worker has ended and the count is final. Taken earlier, it
    // could be out of date before the comparison.
    const int posted = host.posted;
    Spin(5000, [&] { return handled >= posted; });
    EXPECT_EQ(handled, posted) << "each message, once";
    EXPECT_EQ(host.fromWorkers.load(), posted) << "posted by the driver's thread";
    EXPECT_FALSE(offThread);
    // Waits once more with the driver gone, so that a late post or a second handling of an old
    // message would show in the counts below.
    Spin(200);
    EXPECT_EQ(host.posted.load(), posted) << "a stopped driver posts nothing";
    EXPECT_EQ(handled, posted);
}

// The test never polls the recorder itself: the frame position can advance only if the window
// answers the driver's messages by draining it.
TEST_F(MainFrameTest, NewDataDrainsTheRecorderIntoItsViews)
{
    auto frame = MakeFrame();
    CountingHost host(frame.get());
    app.SetDriver(CDrvDemo::Create(&host));
    CountingView view;
    ASSERT_EQ(app.m_Recorder.StartRecorder(&view), 1);
    // The position need not be 0 after the start, so progress is measured from here; with a start
    // at 4 the wait below ends at 24.
    const std::int64_t started = app.m_Recorder.GetFramePosition();
    const int before = host.posted;
    // From here on only the window's messages poll.
    ASSERT_TRUE(Spin(5000, [&] { return app.m_Recorder.GetFramePosition() >= started + 20; }));
    EXPECT_GT(host.posted.load(), before);
    // The view has its own wait, as its message may still be under way when the frame position has
    // already moved.
    EXPECT_TRUE(Spin(5000, [&] { return view.newData > 0; }));
    // The recorder lets go of the view and the app of the driver while view and host still exist.
    // Both are locals, and the driver holds a pointer to the host.
    app.m_Recorder.StopRecorder(&view);
    app.SetDriver(nullptr);
}

TEST_F(MainFrameTest, HostWarningsAndThePatientButton)
{
    auto frame = MakeFrame();
    CScriptedPrompts prompts;
    // Two answers are queued for the two messages posted below. If the window merged the warnings
    // into one box, an answer would be left over and AllAnswered would stay false.
    prompts.ExpectMessageBox(QStringLiteral("different USB host controllers"), IDOK)
        .ExpectMessageBox(QStringLiteral("different USB host controllers"), IDOK);
    postAppMessage(frame.get(), WM_DRV_HOSTWARNING);
    postAppMessage(frame.get(), WM_DRV_HOSTWARNING);
    Spin(5000, [&] { return prompts.AllAnswered(); });
    EXPECT_TRUE(prompts.AllAnswered()) << "each warning is shown";

    QStringList played;
    CVmApp::Hooks hooks;
    // Stands in for the player and notes the path, so the test can tell which sound was asked for
    // without making one.
    hooks.playSound = [&](const QString& path) {
        played << path;
        return true;
    };
    app.SetHooks(hooks);
    // The first press comes as a menu command, the second further down as a posted message; both
    // must end as an event in the recorder.
    EXPECT_TRUE(frame->GetRouter().OnCommand(ID_PATIENT_BUTTON));
    Spin(5000, [&] { return app.m_Recorder.GetEvents().GetSize() > 0; });
    // Fatal on failure, because the next line indexes element 0.
    ASSERT_EQ(app.m_Recorder.GetEvents().GetSize(), 1);
    EXPECT_EQ(app.m_Recorder.GetEvents()[0]->m_strLabel, QStringLiteral("Patient button"));
    // The whole list is compared, so a second hint for the same press would fail too.
    EXPECT_EQ(app.hints, QList<int>{HINT_MODIFIED});
    EXPECT_TRUE(played.isEmpty()) << "no button.wav: the default beep";

    // An empty file will do: the hook receives just the path and doesn't open it. What matters is
    // that the file exists when the button is pressed.
    const QString wav = QCoreApplication::applicationDirPath() + QStringLiteral("/button.wav");
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    postAppMessage(frame.get(), WM_PATIENT_BUTTON);
    Spin(5000, [&] { return app.m_Recorder.GetEvents().GetSize() > 1; });
    // Removed ahead of the checks and even if the wait timed out, since the first half of this
    // test needs the folder to have no button.wav on the next run.
    QFile::remove(wav);
    EXPECT_EQ(played, QStringList{wav});
    EXPECT_EQ(app.m_Recorder.GetEvents().GetSize(), 2);
}

TEST_F(MainFrameTest, ToolbarsCombosAndDefaultLayout)
{
    auto frame = MakeFrame();
    QToolBar* main = frame->GetToolBar(ToolbarLayout::kMainToolbar);
    QToolBar* view = frame->GetToolBar(ToolbarLayout::kViewToolbar);
    QToolBar* master = frame->GetToolBar(ToolbarLayout::kMasterToolbar);
    ASSERT_TRUE(main && view && master);
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Main"));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("View"));
    EXPECT_EQ(master->windowTitle(), QStringLiteral("Master"));
    EXPECT_EQ(Ids(main), (std::vector<UINT>{57600, 57601, 32858}));
    // The zeros are the separators, as Ids reports them.
    EXPECT_EQ(Ids(master), (std::vector<UINT>{4130, 4131, 0, 33831, 0, 33873, 33874, 0, 33112}));
    EXPECT_EQ(Ids(view), DefaultLayout());
    EXPECT_EQ(frame->GetViewToolbarLayout(), DefaultLayout());
    for (const QAction* a : main->actions())
        EXPECT_FALSE(a->icon().isNull()) << CommandId(a);

    // The expected id, width, editability and first entry of the five combos.
    const struct {
        UINT id;
        int width;
        bool editable;
        QString first;
    } combos[] = {
        {32794, 240, false, QString()},
        {32797, 80, true, QStringLiteral("15 mm/s")},
        {32796, 120, true, QStringLiteral("1 uV/mm")},
        {32834, 80, true, QStringLiteral("10 Hz")},
        {32844, 80, true, QStringLiteral("0.15 Hz")},
    };
    for (const auto& c : combos) {
        QComboBox* combo = frame->GetToolbarCombo(c.id);
        // Fatal, because the lines below dereference the combo; the streamed id tells which row of
        // the table failed.
        ASSERT_NE(combo, nullptr) << c.id;
        EXPECT_EQ(combo->width(), c.width) << c.id;
        EXPECT_EQ(combo->isEditable(), c.editable) << c.id;
        EXPECT_EQ(combo->itemText(0), c.first) << c.id;
    }
    // An id that has no combo gives null, so callers must test the result.
    EXPECT_EQ(frame->GetToolbarCombo(32799), nullptr);
    EXPECT_EQ(frame->GetToolbarCombo(32797)->count(), 4);
    QSlider* slider = frame->GetToleranceSlider();
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 10);
    // It shows the mouse tolerance, and a step by key or click sets it.
    app.SetMouseTolerance(7);
    // The app's tolerance reaches the slider when command 281 is updated. The other direction
    // needs no update: setValue below changes the app's value at once.
    Update(*frame, 281);
    EXPECT_EQ(slider->value(), 7);
    slider->setValue(2);
    EXPECT_EQ(app.GetMouseTolerance(), 2);

    // Without a view the combos, monitor and record are off.
    frame->UpdateStatusBar();
    frame->show();
    frame->UpdateStatusBar();
    for (UINT id : {32794u, 32797u, 32796u, 32834u, 32844u, 32817u, 32818u})
        EXPECT_EQ(Update(*frame, id).Enabled(), std::optional<bool>(false)) << id;
    EXPECT_FALSE(frame->GetToolbarCombo(32797)->isEnabled());
    // An unanswered state counts as disabled here, so these two commands must be switched on
    // explicitly.
    EXPECT_TRUE(Update(*frame, ID_LIST_COMMAND_A).Enabled().value_or(false));
    EXPECT_TRUE(Update(*frame, ID_LIST_COMMAND_B).Enabled().value_or(false));
}

TEST_F(MainFrameTest, ViewToolbarLayoutIsKeptAndCustomised)
{
    {
        // This frame lives just to the end of the block. The next one is a new object and can know
        // the layout only from the settings.
        auto frame = MakeFrame();
        // Of the six ids, 99999 is dropped as unknown and the second 32817 as a repeat, while the
        // first 32817 keeps its place. That leaves four entries, the separator among them.
        frame->OnViewToolbarChanged(std::vector<UINT>{32817, 0, 32818, 99999, 32794, 32817});
        EXPECT_EQ(frame->GetViewToolbarLayout(), (std::vector<UINT>{32817, 0, 32818, 32794}))
            << "unknown and repeated ids are left out";
    }
    auto frame = MakeFrame();
    frame->show();
    EXPECT_EQ(frame->GetViewToolbarLayout(), (std::vector<UINT>{32817, 0, 32818, 32794}));
    QToolBar* bar = frame->GetToolBar(ToolbarLayout::kViewToolbar);
    bar->show();
    Spin(20);
    // isVisibleTo asks whether the combo would show if the bar did, so the answer doesn't depend
    // on the main window's own state.
    EXPECT_TRUE(frame->GetToolbarCombo(32794)->isVisibleTo(bar));
    EXPECT_FALSE(frame->GetToolbarCombo(32797)->isVisibleTo(bar)) << "not on the toolbar";

    CToolbarCustomizeDlg dialog(*frame);
    QListWidget* available = dialog.GetAvailableList();
    QListWidget* current = dialog.GetToolbarList();
    EXPECT_EQ(current->count(), 4);
    EXPECT_EQ(available->item(0)->text(), QStringLiteral("Separator"));
    // The toolbar has four entries but just three buttons, as the 0 is a separator. So 47 - 3 = 44
    // buttons are left, and the Separator row, which stays on offer, makes 45.
    EXPECT_EQ(available->count(), 1 + 47 - 3) << "the separator and every button not shown";

    // Photic before the record button.
    for (int i = 0; i < available->count(); ++i)
        if (available->item(i)->data(Qt::UserRole).toUInt() == 32824)
            available->setCurrentRow(i);
    // Rows count from 0, so row 2 is 32818, and the added button goes in front of it.
    current->setCurrentRow(2);
    dialog.AddSelected();
    EXPECT_EQ(frame->GetViewToolbarLayout(), (std::vector<UINT>{32817, 0, 32824, 32818, 32794}));
    // No row is selected anew, so this also shows that the selection went to the button just
    // added: it is 32824 that moves up, past the separator.
    dialog.MoveSelected(-1);
    EXPECT_EQ(frame->GetViewToolbarLayout(), (std::vector<UINT>{32817, 32824, 0, 32818, 32794}));
    // Row 4 is the last one, combo 32794. Its removal must also hide the widget on the bar, which
    // is checked after the event loop has run.
    current->setCurrentRow(4);
    dialog.RemoveSelected();
    EXPECT_EQ(frame->GetViewToolbarLayout(), (std::vector<UINT>{32817, 32824, 0, 32818}));
    Spin(20);
    EXPECT_FALSE(frame->GetToolbarCombo(32794)->isVisibleTo(bar));
    EXPECT_EQ(ToolbarLayout::Load(), (std::vector<UINT>{32817, 32824, 0, 32818})) << "kept at once";

    dialog.Reset();
    EXPECT_EQ(frame->GetViewToolbarLayout(), DefaultLayout());
    // The reset is written to the settings as well, not just shown on the bar.
    EXPECT_EQ(ToolbarLayout::Load(), DefaultLayout());
}

TEST_F(MainFrameTest, ToolbarFollowsTheActiveRecordWindow)
{
    auto frame = MakeFrame();
    QToolBar* main = frame->GetToolBar(ToolbarLayout::kMainToolbar);
    QToolBar* view = frame->GetToolBar(ToolbarLayout::kViewToolbar);
    frame->show();
    frame->UpdateStatusBar();
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(frame->GetMenuId(), CMainFrame::IDR_MAINFRAME);
    EXPECT_FALSE(frame->GetToolBar(ToolbarLayout::kMasterToolbar)->isVisible());

    CChildFrame* child = AddChild(*frame);
    // The first parameter names the toolbar mode, the second tells activation (1) from
    // deactivation (0). The message is posted, so the event loop must run before the update and
    // the checks.
    postAppMessage(frame.get(), WM_VIEW_ACTIVATE, CToolbarMode::kView, 0);
    Spin(20);
    frame->UpdateStatusBar();
    EXPECT_FALSE(view->isVisible()) << "a deactivation asks for nothing";
    postAppMessage(frame.get(), WM_VIEW_ACTIVATE, CToolbarMode::kView, 1);
    Spin(20);
    frame->UpdateStatusBar();
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(frame->GetMenuId(), CMainFrame::IDR_RECORD);

    // The toolbar hidden and shown by the user.
    frame->GetRouter().OnCommand(ID_VIEW_TOOLBAR);
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(Update(*frame, ID_VIEW_TOOLBAR).Check(), std::optional<int>(0));
    frame->GetRouter().OnCommand(ID_VIEW_TOOLBAR);
    EXPECT_TRUE(view->isVisible());

    // No deactivation message is posted for the deleted window; the next update has to find out by
    // itself that no record window is left.
    delete child;
    frame->UpdateStatusBar();
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(frame->GetMenuId(), CMainFrame::IDR_MAINFRAME);

    // Master mode shows the master toolbar.
    app.m_bMasterMode = 1;
    // Sent rather than posted, so the handler has finished on return and the check can follow
    // without running the event loop.
    sendAppMessage(frame.get(), WM_MASTER_MODE);
    EXPECT_TRUE(frame->GetToolBar(ToolbarLayout::kMasterToolbar)->isVisible());

    // Hides the toolbars just before the window goes, so that the value saved is 0. The default of
    // -1 in the read below would give away a value that was not written.
    frame->GetRouter().OnCommand(ID_VIEW_TOOLBAR);
    frame->DestroyWindow(false);
    EXPECT_EQ(GetProfileInt(kProductSection, QStringLiteral("ToolbarVisible"), -1), 0);
    QByteArray state;
    EXPECT_TRUE(GetProfileBinary(QStringLiteral("BarState61"), QStringLiteral("State"), state));

    auto again = MakeFrame();
    again->show();
    // The update picks the toolbar for the mode, and must not show it against the saved setting.
    again->UpdateStatusBar();
    EXPECT_FALSE(again->GetToolBar(ToolbarLayout::kMainToolbar)->isVisible()) << "\"ToolbarVisible\" 0";
    EXPECT_FALSE(again->GetToolBar(ToolbarLayout::kViewToolbar)->isVisible());
}

TEST_F(MainFrameTest, StatusPanesWithoutAView)
{
    auto frame = MakeFrame();
    frame->show();
    frame->UpdateStatusBar();
    CDateStatusBar* bar = frame->GetStatusBar();
    // Without a view this pane carries a clock. The text changes all the time, so the test checks
    // that it parses as a time and not which time it is.
    EXPECT_TRUE(QTime::fromString(bar->GetPane(ID_INDICATOR_SCALES)->text(), QStringLiteral("H:mm:ss")).isValid())
        << bar->GetPane(ID_INDICATOR_SCALES)->text().toStdString();
    for (UINT id : {ID_INDICATOR_STATES, ID_INDICATOR_LENGTH, ID_INDICATOR_DATE}) {
        EXPECT_TRUE(bar->GetPane(id)->text().isEmpty()) << id;
        EXPECT_FALSE(bar->GetPane(id)->isEnabled()) << id;
    }
    EXPECT_EQ(bar->GetPane(ID_INDICATOR_DATE)->sizeHint(), bar->GetPane(ID_INDICATOR_LENGTH)->sizeHint());
    EXPECT_LT(frame->minimumSizeHint().width(), 500) << "the panes give way in a narrow window";

    CLinkLevelPane* device = frame->GetDevicePane();
    EXPECT_EQ(device->GetLinkLevel(), 0) << "no driver: level 0, five white bars";
    // Handed to the app by SetDriver and not touched again after SetDriver(nullptr).
    auto* driver = new FakeDriver(QStringLiteral("Radio"));
    driver->linkLevel = 3;
    app.SetDriver(driver);
    frame->UpdateStatusBar();
    EXPECT_EQ(device->text(), QStringLiteral("Radio"));
    EXPECT_EQ(device->GetLinkLevel(), 3);
    app.SetDriver(nullptr);
    // The pane follows the driver on an update, so one is needed after the driver is taken away as
    // after it is set.
    frame->UpdateStatusBar();
    EXPECT_EQ(device->text(), QString());
    EXPECT_EQ(device->GetLinkLevel(), 0) << "no driver: level 0, five white bars";
}

// Needs no main window, hence no fixture: grab paints the pane into an image without showing it.
TEST(LinkLevelPane, BarsUpToTheLevelAreGreen)
{
    CLinkLevelPane pane;
    pane.resize(120, 20);
    pane.SetLinkLevel(3);
    const QImage image = pane.grab().toImage();
    const QRect r = pane.contentsRect();
    for (int i = 1; i <= 5; ++i) {
        const QRect bar = CLinkLevelPane::BarRect(r, i);
        // Bars grow by a fifth of the height in whole pixels. With 20 pixels of height the fifth
        // is 4, so bar 1 is 1 + 4 = 5 high, bar 3 is 1 + 12 = 13, and all are 4 + 1 = 5 wide.
        EXPECT_EQ(bar.height(), 1 + i * (r.height() / 5)) << i;
        EXPECT_EQ(bar.width(), r.height() / 5 + 1) << i;
        EXPECT_EQ(image.pixelColor(bar.center()), i <= 3 ? QColor(Qt::green) : QColor(Qt::white)) << i;
    }
    // A negative level differs from 0: at 0 the pane has five white bars, below 0 it has none.
    pane.SetLinkLevel(-1);
    const QImage none = pane.grab().toImage();
    EXPECT_NE(none.pixelColor(CLinkLevelPane::BarRect(r, 1).center()), QColor(Qt::green)) << "no radio link, no bars";
}

TEST_F(MainFrameTest, ToolTipsCarryTheShortcut)
{
    auto frame = MakeFrame();
    // The program's tables: the EEG view's first, then the main window's.
    EXPECT_EQ(frame->GetCommandTipText(57601), QStringLiteral("Open (Ctrl + O)"));
    EXPECT_EQ(frame->GetCommandTipText(32817), QStringLiteral("Monitor (F5)"));
    EXPECT_EQ(frame->GetCommandTipText(32819), QStringLiteral("Stop (Escape)")) << "a key the view looks up";
    EXPECT_EQ(frame->GetCommandTipText(33085), QStringLiteral("Insert (Ctrl + I)")) << "the view's before the lists'";
    EXPECT_EQ(frame->GetCommandTipText(33032), QStringLiteral("Opens window for video capture"))
        << "a text without a line break is its own tip";
    // The master toolbar's buttons and the 50 Hz filter.
    EXPECT_EQ(frame->GetCommandTipText(4130), QStringLiteral("50Hz notch"));
    EXPECT_EQ(frame->GetCommandTipText(4131), QStringLiteral("Discharge HighPass filters"));
    EXPECT_EQ(frame->GetCommandTipText(33831), QStringLiteral("Calibration"));
    EXPECT_EQ(frame->GetCommandTipText(33872), QStringLiteral("Turns 50Hz reject filter"));
    // The tables are asked in order and the first key found wins. For 57601 the first table is
    // empty and the second says Ctrl + O, so F12 is not used; for 32817 the first two are empty
    // and the third decides.
    frame->SetShortcutTables({[](UINT) { return QString(); },
                              [](UINT id) { return id == 57601 ? QStringLiteral("Ctrl + O") : QString(); },
                              [](UINT) { return QStringLiteral("F12"); }});
    EXPECT_EQ(frame->GetCommandTipText(57601), QStringLiteral("Open (Ctrl + O)"));
    EXPECT_EQ(frame->GetCommandTipText(32817), QStringLiteral("Monitor (F12)"));
    EXPECT_EQ(frame->GetCommandTipText(0), QString());
    // The third table has a key for any id, yet the tip stays empty: a key without a text makes no
    // tip.
    EXPECT_EQ(frame->GetCommandTipText(65000), QString()) << "no text, no key";
    // The tip is cut at 80 characters: "Open (" takes 6, which leaves 74 of the 100 K's and no
    // room for the closing bracket.
    frame->SetShortcutTables({[](UINT) { return QString(100, u'K'); }});
    EXPECT_EQ(frame->GetCommandTipText(57601), QStringLiteral("Open (") + QString(74, u'K'));
}

TEST_F(MainFrameTest, ClosingListsTheRecordsFromTheActiveOneDown)
{
    auto frame = MakeFrame();
    frame->show();
    CChildFrame* a = AddChild(*frame, QStringLiteral("/r/a.tarvik_eeg"));
    CChildFrame* b = AddChild(*frame, QStringLiteral("/r/b.tarvik_eeg"));
    AddChild(*frame);
    AddChild(*frame, QStringLiteral("/r/c.tarvik_eeg"));
    // Each AddChild activated its window, so the stack from the top was c, the one without a path,
    // b, a. Raising b makes it b, c, the one without a path, a. The record without a path is left
    // out of the list.
    frame->GetMdiArea()->setActiveSubWindow(b);
    Q_UNUSED(a);
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(app.m_OpenedDocs, (QStringList{"/r/b.tarvik_eeg", "/r/c.tarvik_eeg", "/r/a.tarvik_eeg"}));
    EXPECT_TRUE(frame->GetMdiArea()->subWindowList().isEmpty());
}

TEST_F(MainFrameTest, HintShowsOnlyWhenTheCursorStayed)
{
    auto frame = MakeFrame();
    frame->show();
    // A hint needs the program's own window to be active, so without this wait the checks below
    // could fail for the wrong reason.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    QPoint cursor(100, 100);
    QStringList shown;
    int hidden = 0;
    // Captures the variable by reference: assigning to cursor later is what moves the mouse.
    frame->SetCursorSource([&] { return cursor; });
    QPoint shownAt;
    int shownFlags = 0;
    frame->SetHintPresenter(
        [&](const QString& text, QPoint at, int flags) {
            shown << text;
            shownAt = at;
            shownFlags = flags;
        },
        [&] { ++hidden; });

    frame->ShowCursorHint(QStringLiteral("moved"), QPoint(1, 2), 0, 300);
    // One pixel is enough to cancel the hint. The wait of 450 is longer than the delay of 300, so
    // the hint's moment has surely passed when the list is checked.
    cursor = QPoint(101, 100);
    Spin(450);
    EXPECT_TRUE(shown.isEmpty()) << "the mouse moved meanwhile";

    // The cursor is compared with where it was at the call and not with the point asked for: it
    // rests at (101, 100), the hint is placed at (1, 2), and it still appears.
    frame->ShowCursorHint(QStringLiteral("stayed"), QPoint(1, 2), 0, 300);
    EXPECT_FALSE(frame->IsHintShown()) << "not before its delay";
    Spin(5000, [&] { return !shown.isEmpty(); });
    EXPECT_EQ(shown, QStringList{"stayed"});
    EXPECT_TRUE(frame->IsHintShown());
    EXPECT_EQ(shownAt, QPoint(1, 2)) << "where the caller asked";

    // With a delay of 0 the hint is shown within the call, so no Spin is needed. The 8 must reach
    // the presenter unchanged.
    frame->ShowCursorHint(QStringLiteral("now"), QPoint(1, 2), 8, 0);
    EXPECT_EQ(shown, (QStringList{"stayed", "now"}));
    EXPECT_EQ(hidden, 1) << "the earlier hint went first";
    EXPECT_EQ(shownFlags, 8);
    frame->HideCursorHint();
    EXPECT_FALSE(frame->IsHintShown());

    // Another program's window is active: no hint.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Its delay is 0 as well, so a wrongly shown hint would already be in the list; the size stays
    // at the two from before.
    frame->ShowCursorHint(QStringLiteral("elsewhere"), QPoint(1, 2), 0, 0);
    EXPECT_EQ(shown.size(), 2);
}

TEST_F(MainFrameTest, FullScreenAndBack)
{
    auto frame = MakeFrame();
    frame->setGeometry(50, 60, 640, 480);
    frame->show();
    // Lets the window system settle the geometry before it is taken as the one to come back to.
    Spin(50);
    const QRect before = frame->geometry();
    frame->GetRouter().OnCommand(ID_VIEW_FULL_SCREEN);
    // Two different methods that differ in one letter's case: the frame's own state and Qt's
    // window state. They must agree.
    EXPECT_TRUE(frame->IsFullScreen());
    EXPECT_TRUE(frame->isFullScreen());
    EXPECT_FALSE(frame->GetStatusBar()->isVisible());
    EXPECT_FALSE(frame->menuBar()->isVisible());
    EXPECT_EQ(Update(*frame, ID_VIEW_FULL_SCREEN).Check(), std::optional<int>(1));
    frame->GetRouter().OnCommand(ID_VIEW_FULL_SCREEN);
    Spin(50);
    EXPECT_FALSE(frame->IsFullScreen());
    EXPECT_TRUE(frame->GetStatusBar()->isVisible());
    EXPECT_TRUE(frame->menuBar()->isVisible());
    EXPECT_EQ(frame->geometry(), before);

    // A hidden status bar stays hidden after full screen.
    frame->GetRouter().OnCommand(ID_VIEW_STATUS_BAR);
    frame->SetFullScreen(true);
    frame->SetFullScreen(false);
    EXPECT_FALSE(frame->GetStatusBar()->isVisible());
}

TEST_F(MainFrameTest, DeviceArrivalRerunsTheScan)
{
    // Written before CreateDriver, which picks the driver. With nothing plugged in the result is
    // the Null driver.
    WriteProfileInt(kProductSection, QStringLiteral("DriverNumber"), 139);
    auto frame = MakeFrame();
    app.CreateDriver();
    ASSERT_EQ(app.GetDriver()->GetDeviceName(), QStringLiteral("Null"));
    // Drops the hints of the first creation, so that the list below holds those of the rescan
    // alone.
    app.hints.clear();
    app.Devices().Plug(UsbDevices::kAmplifierModelA, QStringLiteral("/dev/hidraw7"));
    // The signal is raised by hand in place of a real device event. Its effect is checked directly
    // afterwards, so the rescan must be done by the time the emit returns.
    Q_EMIT frame->GetHotplugWatcher()->devicesChanged();
    EXPECT_EQ(app.GetDriver()->GetDeviceName(), QStringLiteral("ModelA:/dev/hidraw7"));
    EXPECT_EQ(app.hints, QList<int>{HINT_DRIVER_CHANGED});
    app.Devices().UnplugAll();
    Q_EMIT frame->GetHotplugWatcher()->devicesChanged();
    EXPECT_EQ(app.GetDriver()->GetDeviceName(), QStringLiteral("Null"));
}

TEST_F(MainFrameTest, DeviceCommandsNeedAReadyDevice)
{
    auto frame = MakeFrame();
    const UINT deviceCommands[] = {ID_EEG_PHOTIC,       ID_EEG_SOUND,      ID_EEG_IMPEDANCE,
                                   ID_EEG_PROPERTIES,   ID_STIMULATOR_SETTINGS, ID_PHOTIC_SETTINGS,
                                   ID_SOUND_SETTINGS,   ID_CALIBRATOR_SETTINGS};
    for (UINT id : deviceCommands)
        EXPECT_EQ(Update(*frame, id).Enabled(), std::optional<bool>(false)) << "no driver " << id;
    EXPECT_EQ(Update(*frame, ID_DUMP_FILTERS).Enabled(), std::optional<bool>(false)) << "no driver";

    auto* driver = new FakeDriver(QStringLiteral("Amp"));
    app.SetDriver(driver);
    // A driver alone is not enough: each command also needs its own part, here a stimulator, which
    // the fake reports once photic is 1.
    EXPECT_EQ(Update(*frame, ID_EEG_PHOTIC).Enabled(), std::optional<bool>(false)) << "no stimulator";
    EXPECT_EQ(Update(*frame, ID_EEG_PROPERTIES).Enabled(), std::optional<bool>(true));
    EXPECT_EQ(Update(*frame, ID_EEG_IMPEDANCE).Enabled(), std::optional<bool>(false))
        << "the impedance window is not there";
    driver->photic = 1;
    EXPECT_EQ(Update(*frame, ID_EEG_PHOTIC).Enabled(), std::optional<bool>(true));

    // The device windows, once they are there.
    bool impedanceOpen = false;
    QList<int> pages;
    CVmApp::DeviceWindows windows;
    windows.isImpedanceOpen = [&] { return impedanceOpen; };
    windows.showImpedance = [&] { impedanceOpen = true; };
    windows.closeImpedance = [&] { impedanceOpen = false; };
    // The stimulator window counts as open as soon as a page has been recorded, so the first
    // settings command opens it and the next one switches its page.
    windows.isStimulatorOpen = [&] { return !pages.isEmpty(); };
    windows.openStimulator = [&](int page) { pages << page; };
    // Adds 10 to tell a page switch from an opening in the same list.
    windows.showStimulatorPage = [&](int page) { pages << page + 10; };
    app.SetDeviceWindows(windows);
    EXPECT_EQ(Update(*frame, ID_PHOTIC_SETTINGS).Enabled(), std::optional<bool>(true));
    EXPECT_EQ(Update(*frame, ID_SOUND_SETTINGS).Enabled(), std::optional<bool>(true));
    EXPECT_EQ(Update(*frame, ID_CALIBRATOR_SETTINGS).Enabled(), std::optional<bool>(false)) << "no calibrator";
    frame->GetRouter().OnCommand(ID_EEG_IMPEDANCE);
    EXPECT_TRUE(impedanceOpen);
    EXPECT_EQ(Update(*frame, ID_EEG_IMPEDANCE).Check(), std::optional<int>(1));
    frame->GetRouter().OnCommand(ID_EEG_PROPERTIES);
    EXPECT_FALSE(impedanceOpen) << "the properties close the impedance window";
    // Run although it is disabled: the handler itself must check for the calibrator, not rely on
    // the greyed menu entry.
    frame->GetRouter().OnCommand(ID_CALIBRATOR_SETTINGS);
    EXPECT_TRUE(pages.isEmpty()) << "no calibrator";
    frame->GetRouter().OnCommand(ID_PHOTIC_SETTINGS);
    frame->GetRouter().OnCommand(ID_SOUND_SETTINGS);
    // Photic opened the window at page 0; sound found it open and switched to page 1, noted as 1 +
    // 10 = 11.
    EXPECT_EQ(pages, (QList<int>{0, 11}));

    // The amplifier's filter dump: asked of the driver, greyed without one.
    EXPECT_EQ(Update(*frame, ID_DUMP_FILTERS).Enabled(), std::optional<bool>(true));
    frame->GetRouter().OnCommand(ID_DUMP_FILTERS);
    EXPECT_EQ(driver->dumps, 1);
    // Goes to the app directly and not through the frame's router; it has no effect until master
    // mode is set.
    app.OnCommand(ID_SERVICE_CONFIG);
    EXPECT_EQ(driver->configDialogs, 0) << "only in master mode";
    app.m_bMasterMode = 1;
    app.OnCommand(ID_SERVICE_CONFIG);
    EXPECT_EQ(driver->configDialogs, 1);

    // The driver, its stimulator and the windows are all still there, so the lost link alone must
    // disable the commands.
    driver->SetState(DRV_NO_LINK);
    for (UINT id : deviceCommands)
        EXPECT_EQ(Update(*frame, id).Enabled(), std::optional<bool>(false)) << "not ready " << id;
    app.SetDriver(nullptr);
}

TEST_F(MainFrameTest, MenusOfBothLanguagesDrivenByTheCommands)
{
    auto frame = MakeFrame();
    const QList<QMenu*>& menus = frame->GetMenus(CMainFrame::IDR_MAINFRAME);
    ASSERT_FALSE(menus.isEmpty());
    EXPECT_EQ(menus[0]->title(), QStringLiteral("&File"));
    EXPECT_EQ(frame->menuBar()->actions().size(), menus.size());
    QMenu* viewMenu = menus[1];
    // Raised by hand, as opening the menu would do; this is when the entries take their check
    // marks and enabled states from the commands.
    Q_EMIT viewMenu->aboutToShow();
    const QAction* toolbar = viewMenu->actions()[0];
    EXPECT_EQ(CommandId(toolbar), ID_VIEW_TOOLBAR);
    EXPECT_TRUE(toolbar->isChecked());
    EXPECT_TRUE(toolbar->isEnabled());
    EXPECT_EQ(toolbar->statusTip(), QStringLiteral("Show or hide the toolbar"));

    // The language counts while the frame is being built. It is set back before the checks, so
    // these also show that a finished frame keeps its Russian menus, and later tests start in
    // English.
    SetUILanguage(LANG_RUSSIAN, SUBLANG_DEFAULT);
    auto russian = MakeFrame();
    SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT);
    EXPECT_EQ(russian->GetMenus(CMainFrame::IDR_MAINFRAME)[0]->title(), QStringLiteral("&Файл"));
    EXPECT_EQ(russian->GetMenus(CMainFrame::IDR_RECORD)[1]->title(), QStringLiteral("&Правка"));

    // The Window menu lists the record windows.
    frame->show();
    AddChild(*frame)->setWindowTitle(QStringLiteral("EEG1"));
    frame->UpdateStatusBar();
    QMenu* windowMenu = nullptr;
    // Found by title, so the test doesn't depend on the menu's place in the bar. The null check
    // below catches a missing one.
    for (QMenu* m : frame->GetMenus(CMainFrame::IDR_RECORD))
        if (m->title() == QStringLiteral("&Window"))
            windowMenu = m;
    ASSERT_NE(windowMenu, nullptr);
    Q_EMIT windowMenu->aboutToShow();
    EXPECT_EQ(windowMenu->actions().last()->text(), QStringLiteral("&1 EEG1"));
    EXPECT_TRUE(windowMenu->actions().last()->isChecked());
    // Opens the menu a second time with the same one window. A list that was added to would be
    // longer than 14.
    Q_EMIT windowMenu->aboutToShow();
    EXPECT_EQ(windowMenu->actions().size(), 14) << "the list is made anew, not added to";
}

// A record window opens maximised, also the first one, made while the main
// window is still hidden; restored or cascaded it gets a size of its own,
// not a bare title bar.
TEST_F(MainFrameTest, CascadeOfMaximisedRecordWindowsKeepsTheirContents)
{
    // Both ways out of the maximised state go through the same size checks, each with a frame of
    // its own.
    for (bool cascade : {true, false}) {
        SCOPED_TRACE(cascade ? "cascade" : "restore");
        WriteProfileInt(kProductSection, QStringLiteral("ChildMaximized"), 1);
        auto frame = MakeFrame();
        frame->resize(1000, 800);
        CChildFrame* windows[2];
        // A reference to the array's slot, so that the new window is stored in it.
        for (CChildFrame*& window : windows) {
            window = new CChildFrame(new QWidget);
            frame->GetMdiArea()->addSubWindow(window);
            window->ActivateFrame();
            // Comes after ActivateFrame on purpose: the first record window is activated while the
            // main window is hidden. For the second one the main window is already visible and
            // this changes nothing.
            frame->show();
            Spin(20);
        }
        ASSERT_TRUE(windows[1]->isMaximized());
        // The room is that of the viewport, the part of the area where the windows lie. With 700
        // pixels of height, a view must be at least 350 high.
        const QSize room = frame->GetMdiArea()->viewport()->size();
        if (cascade) {
            EXPECT_TRUE(frame->GetRouter().OnCommand(ID_WINDOW_CASCADE));
        } else {
            windows[1]->showNormal();
            windows[0]->showNormal();
        }
        Spin(20);
        for (const CChildFrame* window : windows) {
            EXPECT_FALSE(window->isMaximized());
            EXPECT_GE(window->GetActiveView()->height(), room.height() / 2);
            EXPECT_GE(window->GetActiveView()->width(), room.width() / 2);
        }
        if (cascade) {
            // One a title bar below and right of the other, the active on top.
            const QPoint step = windows[1]->pos() - windows[0]->pos();
            EXPECT_GT(step.x(), 0);
            EXPECT_EQ(step.x(), step.y());
            // Qt lists the stacking order from the bottom up, so the last entry is the window on
            // top.
            EXPECT_EQ(frame->GetMdiArea()->subWindowList(QMdiArea::StackingOrder).back(), windows[1]);
            EXPECT_EQ(frame->GetMdiArea()->activeSubWindow(), windows[1]);
        }
    }
}
