// The keys of the workstation end to end through the application on the
// demo amplifier: keys from the settings, the EEG view's keys wherever the
// focus is in its window, event-template keys before every accelerator;
// the menus' key texts; the key capture dialog and the "Hot keys" page.

#include "core/keys/ShortcutTables.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "core/settings/CRegistryKey.h"
#include "core/strings/StringTable.h"
#include "core/ui/CommandActions.h"
#include "model/CVmEvent.h"
#include "shell/ShellCommandIds.h"
#include "shell/ui/CDlgCustomKeys.h"
#include "shell/ui/CShortcutKeyDlg.h"
#include "tests/shell_ui/FrameTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace frametest;

namespace {

// Where the keys go now.
QWidget* Focus()
{
    return QApplication::focusWidget();
}

// A key as the window system delivers it, with its scan code: the shortcut
// override, then the press and the release.
void Press(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode)
{
    // The focus is asked for once, so the three events reach the same widget even if the press
    // moves the focus.
    QWidget* focus = Focus();
    ASSERT_NE(focus, nullptr);
    for (QEvent::Type type : {QEvent::ShortcutOverride, QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, modifiers, scanCode, 0, 0);
        // A new event counts as accepted. An override has to start out ignored, so that being
        // accepted afterwards means that a widget claimed the key.
        if (type == QEvent::ShortcutOverride)
            event.ignore();
        QApplication::sendEvent(focus, &event);
    }
}

// The settings of the main window's and the view's keys are dropped after
// each test, and the two tables go back to their compiled-in keys.
class ShortcutsTest : public ::testing::Test
{
protected:
    // The two tables are global and outlive a test. The fixture is destroyed after the test's
    // body, so the application, a local of the body, is already gone when the keys go back.
    ~ShortcutsTest() override
    {
        for (const char* name : {"Main window", "EEG window", "KeysList"})
            RegistryStore::Instance().DeleteKey(GetApplicationKey(), QString::fromLatin1(name));
        for (CShortcutTable* table : {&g_MainShortcuts, &g_ViewShortcuts}) {
            // A table made afresh from the same definitions carries the compiled-in texts, which
            // are copied back entry by entry.
            const CShortcutTable defaults(0, table == &g_MainShortcuts ? kMainShortcutDefs : kViewShortcutDefs);
            for (int i = 0; i < table->GetCount(); ++i)
                table->SetText(i, defaults.GetText(i));
        }
        // The accelerators are built from the texts, so putting the texts back is not enough. The
        // main window's table is reached through its frame and needs no rebuilding here.
        g_ViewShortcuts.BuildAccelTable(g_hViewAccel);
    }
    // Without an active window there is no focus widget, and the tests send their keys to Focus().
    // So they must wait for this to succeed before the first key.
    static bool Activate(DemoApp& demo)
    {
        CMainFrame* frame = demo.app.GetMainFrame();
        frame->show();
        frame->activateWindow();
        return QTest::qWaitForWindowActive(frame);
    }
};

} // namespace

TEST_F(ShortcutsTest, AKeyChangedInTheSettingsStaysChangedUnderEveryLayout)
{
    // The setting has to be there before the application is made, which takes its keys from the
    // settings as it starts.
    CRegistryKey(QStringLiteral("Main window")).SetString(QStringLiteral("Opens document"), QStringLiteral("Ctrl + Q"));
    CScriptedPrompts prompts(vmtest::FailTest);
    DemoApp demo;
    ASSERT_TRUE(demo.started);
    ASSERT_TRUE(Activate(demo));

    // The empty name is the scripted answer to the question for a file. The test looks only at
    // whether that question was asked, as a sign that the open command ran.
    prompts.ExpectOpenFile(QString());
    QTest::keyClick(Focus(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(prompts.AllAnswered()) << "Ctrl + Q opens a record";
    QTest::keyClick(Focus(), Qt::Key_O, Qt::ControlModifier);
    // The history still holds the one question that Ctrl + Q brought up.
    EXPECT_EQ(prompts.History().size(), 1u) << "Ctrl + O opens nothing any more";

    // A Russian layout types "Й" on the Q key.
    prompts.ExpectOpenFile(QString());
    // The key code is the Cyrillic letter itself, so nothing in it says Q. Only the scan code 24,
    // the place of the key on the keyboard, can lead to the accelerator.
    Press(0x0419, Qt::ControlModifier, 24);
    EXPECT_TRUE(prompts.AllAnswered());

    // Two commands with one key: the first of them takes it.
    const int save = 3;
    // The tables are addressed by position. This check makes sure that entry 3 is still the save
    // command before its key is changed; the open command is entry 2 and so comes before it.
    ASSERT_EQ(g_MainShortcuts.GetCommand(save), ID_FILE_SAVE);
    g_MainShortcuts.SetText(save, QStringLiteral("Ctrl + Q"));
    // The new text takes effect as a key only when the frame's accelerators are built from the
    // table again.
    g_MainShortcuts.BuildAccelTable(demo.app.GetMainFrame()->GetAccelTable());
    prompts.ExpectOpenFile(QString());
    QTest::keyClick(Focus(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(prompts.AllAnswered()) << "Open, and no question where to save";
}

TEST_F(ShortcutsTest, TheViewsKeysWorkWhereverTheFocusIsInTheMainWindow)
{
    CScriptedPrompts prompts(vmtest::FailTest);
    DemoApp demo;
    ASSERT_TRUE(demo.started);
    ASSERT_TRUE(Activate(demo));
    CVmView* view = demo.Activate();
    ASSERT_NE(view, nullptr);
    CMainFrame* frame = demo.app.GetMainFrame();
    // The focus may be on the view itself or on a widget inside it, and both are right.
    EXPECT_TRUE(view == Focus() || view->isAncestorOf(Focus())) << "the record's window takes the keys at once";

    QTest::keyClick(Focus(), Qt::Key_F5);
    EXPECT_TRUE(view->GetDisplay().IsLive()) << "F5 monitors";
    QTest::keyClick(Focus(), Qt::Key_Escape);
    EXPECT_FALSE(view->GetDisplay().IsLive()) << "Escape stops";

    // In a tool bar's combo box what is typed is its text; F5 monitors.
    frame->GetToolBar(203)->show();
    QComboBox* speed = frame->GetToolbarCombo(ID_COMBO_SPEED);
    speed->setEnabled(true); // as the view enables it once it drives it
    // A widget takes the focus only when it is shown and enabled, hence the two calls before. The
    // assertion after it makes sure that the next keys go to the box and not to the view.
    speed->setFocus();
    ASSERT_EQ(Focus(), speed);
    // The box is emptied first so that the text compared below is the typed letter alone.
    speed->lineEdit()->clear();
    QTest::keyClick(Focus(), Qt::Key_M);
    EXPECT_EQ(speed->lineEdit()->text(), QStringLiteral("m"));
    QTest::keyClick(Focus(), Qt::Key_F5);
    EXPECT_TRUE(view->GetDisplay().IsLive()) << "F5 in a combo box";
    QTest::keyClick(Focus(), Qt::Key_Escape);
    EXPECT_FALSE(view->GetDisplay().IsLive());

    // A menu opened and closed with Escape.
    QMenuBar* bar = frame->menuBar();
    // The click goes to the middle of the first menu's title, in the menu bar's own coordinates.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions()[0]).center());
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    // While a menu is open it takes the keys, so Escape is sent to the popup and not to the focus
    // widget. Opening and closing are both waited for, or the next key could meet a menu that is
    // still there.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    QTest::keyClick(Focus(), Qt::Key_F5);
    EXPECT_TRUE(view->GetDisplay().IsLive()) << "F5 after a menu";
    EXPECT_TRUE(view == Focus() || view->isAncestorOf(Focus())) << "the menu bar let go";

    // A click on a tool bar's button: Stop.
    QToolBar* tools = frame->GetToolBar(203);
    // The button has no name to find it by. It is looked up by the command of its action, and the
    // tool bar then gives the widget it made for that action.
    QWidget* stop = nullptr;
    for (QAction* action : tools->actions())
        if (CommandId(action) == ID_EEG_STOP)
            stop = tools->widgetForAction(action);
    ASSERT_NE(stop, nullptr);
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_FALSE(view->GetDisplay().IsLive());
    // Focus() is asked again for each key, since the click may have moved the focus. The key has
    // to work wherever it is now.
    QTest::keyClick(Focus(), Qt::Key_F5);
    EXPECT_TRUE(view->GetDisplay().IsLive()) << "F5 after a click on the tool bar";
    QTest::keyClick(Focus(), Qt::Key_Escape);
    EXPECT_FALSE(view->GetDisplay().IsLive());
}

TEST_F(ShortcutsTest, ATemplateKeyInsertsItsEventBeforeAnyAccelerator)
{
    CScriptedPrompts prompts(vmtest::FailTest);
    DemoApp demo;
    ASSERT_TRUE(demo.started);
    ASSERT_TRUE(Activate(demo));
    ASSERT_NE(demo.Activate(), nullptr);
    CMainFrame* frame = demo.app.GetMainFrame();

    // The default templates take the view's keys: "HV" is Ctrl + H.
    QStringList labels, keys;
    // The two lists run in parallel, so the same position in both is the same template. Only the
    // first three are compared below; the templates after them may change freely.
    for (const auto& t : demo.app.m_EventTemplates) {
        labels << t->m_strLabel;
        keys << t->m_strSpare;
    }
    EXPECT_EQ(labels.mid(0, 3), (QStringList{"EO", "EC", "HV"}));
    EXPECT_EQ(keys.mid(0, 3), (QStringList{"", "", "Ctrl + H"}));

    QStringList inserted;
    // The inserter takes the place of the real insertion and notes the labels, so the test sees
    // which template took the key without a recording.
    frame->SetEventInserter([&inserted](QWidget*, CVmEvent& e) {
        inserted << e.m_strLabel;
        EXPECT_EQ(e.m_time, COleDateTime()) << "zero: now";
    });
    // Ctrl + H is an accelerator of the main window too: it would open a
    // record were the key translated.
    g_MainShortcuts.SetText(2, QStringLiteral("Ctrl + H"));
    // Entry 2 is the open command. With this rebuild the accelerator is really in force, and Ctrl
    // + H is wanted by both the template and the main window.
    g_MainShortcuts.BuildAccelTable(frame->GetAccelTable());
    QTest::keyClick(Focus(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(inserted, QStringList{"HV"});
    // The open command would have asked for a file, so an empty history shows that it did not run.
    EXPECT_TRUE(prompts.History().empty()) << "the accelerator was not translated";

    // Without a record window no template takes the key.
    demo.app.GetMdiArea()->closeAllSubWindows();
    // A window that is closed may be deleted by a posted event, which waits for the event loop.
    // Sending these events now makes sure that no record window is left when the key comes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    prompts.ExpectOpenFile(QString());
    // With the record windows gone there may be no focus widget at all; the frame then gets the
    // key.
    QTest::keyClick(Focus() ? Focus() : frame, Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(prompts.AllAnswered());
    // Still the one event from before: this time the key went to the accelerator alone.
    EXPECT_EQ(inserted.size(), 1);
}

TEST_F(ShortcutsTest, MenusShowTheKeysOfTheTablesInForce)
{
    FrameApp app;
    app.LoadScaleTables();
    CMainFrame frame(app);
    ASSERT_TRUE(frame.LoadFrame());
    // The popup is returned along with the action because the key texts are brought up to date
    // when that popup is about to show. If no menu has the command, both pointers are null.
    const auto find = [&frame](UINT menu, UINT id) -> std::pair<QMenu*, QAction*> {
        for (QMenu* popup : frame.GetMenus(menu))
            for (QAction* a : popup->actions())
                if (CommandId(a) == id)
                    return {popup, a};
        return {nullptr, nullptr};
    };
    auto [file, open] = find(CMainFrame::IDR_MAINFRAME, ID_FILE_OPEN);
    ASSERT_NE(open, nullptr);
    // The signal alone runs the update of the menu's texts; nothing opens on the screen and
    // nothing has to be closed.
    Q_EMIT file->aboutToShow();
    EXPECT_EQ(open->text(), QStringLiteral("&Open...\tCtrl + O"));
    // The key stands only in the text, after the tab, where a menu shows it in its right column.
    // Given to the action as a shortcut, it would be handled by Qt as well, next to the
    // accelerator table.
    EXPECT_TRUE(open->shortcut().isEmpty());

    // The view's keys while a record's window is active.
    auto [eeg, monitor] = find(CMainFrame::IDR_RECORD, ID_EEG_MONITOR);
    auto [unused, stop] = find(CMainFrame::IDR_RECORD, ID_EEG_STOP);
    Q_UNUSED(unused);
    ASSERT_NE(monitor, nullptr);
    Q_EMIT eeg->aboutToShow();
    // No record window is active yet, so the view's keys are not in force and the text shows none.
    EXPECT_EQ(monitor->text(), QStringLiteral("&Monitor"));
    frame.show();
    // The area becomes the parent of the child window and deletes it. An empty widget is enough as
    // its content, since only the kind of the active window matters here.
    auto* child = new CChildFrame(new QWidget);
    frame.GetMdiArea()->addSubWindow(child);
    child->show();
    frame.GetMdiArea()->setActiveSubWindow(child);
    Q_EMIT eeg->aboutToShow();
    EXPECT_EQ(monitor->text(), QStringLiteral("&Monitor\tF5"));
    EXPECT_EQ(stop->text(), QStringLiteral("S&top")) << "a key the view looks up shows in no menu";

    // A key changed shows the next time the menu opens.
    g_ViewShortcuts.SetText(9, QStringLiteral("Ctrl + F5"));
    // Entry 9 is the monitor command. Its accelerators were not rebuilt, so the menu takes the
    // text straight from the table at each opening.
    Q_EMIT eeg->aboutToShow();
    EXPECT_EQ(monitor->text(), QStringLiteral("&Monitor\tCtrl + F5"));
}

// One dialog goes through all the steps and keeps its key from one to the next, so their order
// matters. Enter and Tab are captured only while the key is empty; with a key they do their usual
// work. That is why Backspace comes before the first Tab, and the button's click before the last
// part.
TEST(ShortcutKeyDlg, CapturesKeysByTheRulesOfEnterTabAndBackspace)
{
    CShortcutKeyDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QLineEdit* edit = dialog.GetEdit();
    ASSERT_EQ(QApplication::focusWidget(), edit);

    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(dialog.GetText(), QStringLiteral("Enter")) << "an empty key takes Enter";
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(dialog.GetText(), QString()) << "Backspace clears a key";
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(dialog.GetText(), QStringLiteral("Tab"));
    QTest::keyClick(edit, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(dialog.GetText(), QStringLiteral("Tab")) << "a modifier alone is no key";
    QTest::keyClick(edit, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dialog.GetText(), QStringLiteral("Ctrl + Shift + D"));
    // The line edit shows the captured key and not the characters typed.
    EXPECT_EQ(edit->text(), dialog.GetText());
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(dialog.GetText(), QStringLiteral("Escape"));
    QTest::keyClick(edit, Qt::Key_Semicolon);
    EXPECT_EQ(edit->text(), QStringLiteral("Escape")) << "a key without a name types nothing";

    // This button empties the key as Backspace does. F5 then fills it again, so that the next Tab
    // meets a key and moves the focus.
    dialog.findChild<QPushButton*>(QStringLiteral("1003"))->click();
    EXPECT_EQ(dialog.GetText(), QString());
    QTest::keyClick(edit, Qt::Key_F5);
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), edit) << "with a key, Tab moves on";
    // The Tab before has moved the focus away, and Enter is to be judged by the edit.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << "with a key, Enter confirms";
    EXPECT_EQ(dialog.GetText(), QStringLiteral("F5"));
}

TEST_F(ShortcutsTest, HotKeysPageChangesRemovesAppliesAndCancels)
{
    // The page works on tables of this test, not on the global ones the application uses. What it
    // applies still goes to the common settings, which the fixture clears away.
    CShortcutTable main(IDS_MAIN_WINDOW_KEYS, kMainShortcutDefs);
    CShortcutTable view(IDS_EEG_WINDOW_KEYS, kViewShortcutDefs);
    main.LoadFromRegistry();
    view.LoadFromRegistry();
    CAccelTable mainKeys, viewKeys;
    // The page is held by pointer because the test destroys it before its own end, to see what is
    // saved then.
    auto page = std::make_unique<CDlgCustomKeys>(std::vector<CDlgCustomKeys::Table>{{&main, &mainKeys}, {&view, &viewKeys}});
    QString answer = QStringLiteral("Ctrl + Q");
    // The prompt answers in place of the key capture dialog, and true stands for a confirmed one.
    // It refers to the variable, so a new value of the answer counts from the next change on.
    page->SetKeyPrompt([&answer](QString& text) {
        text = answer;
        return true;
    });
    QListWidget* tables = page->GetTableList();
    QTreeWidget* keys = page->GetKeyList();
    ASSERT_EQ(tables->count(), 2);
    EXPECT_EQ(tables->item(0)->text(), QStringLiteral("Main window"));
    EXPECT_EQ(tables->item(1)->text(), QStringLiteral("EEG window"));
    EXPECT_EQ(keys->headerItem()->text(0), QStringLiteral("Commnad"));
    ASSERT_EQ(keys->topLevelItemCount(), 12);
    QStringList names;
    for (int i = 0; i < keys->topLevelItemCount(); ++i)
        names << keys->topLevelItem(i)->text(0);
    // Strings are compared here by their character codes, so capital letters sort before all small
    // ones.
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted) << "by name, case counting";

    // Exactly one row must have the name, or a later step would change some other command. A
    // failed assertion in here leaves the lambda, not the test.
    const auto select = [keys](const QString& name) {
        const QList<QTreeWidgetItem*> found = keys->findItems(name, Qt::MatchExactly, 0);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        keys->setCurrentItem(found[0]);
    };
    select(QStringLiteral("Opens document"));
    page->OnChange();
    EXPECT_EQ(keys->currentItem()->text(1), QStringLiteral("Ctrl + Q"));
    // A change reaches the table at once; the settings and the accelerators follow only with
    // OnApply.
    EXPECT_EQ(main.GetText(2), QStringLiteral("Ctrl + Q"));

    tables->setCurrentRow(1);
    EXPECT_EQ(keys->topLevelItemCount(), 45) << "every view entry but the marker";
    select(QStringLiteral("EEG monitor"));
    page->OnRemove();
    EXPECT_EQ(view.GetText(9), QString());

    EXPECT_TRUE(page->OnApply());
    EXPECT_EQ(CRegistryKey(QStringLiteral("Main window")).GetString(QStringLiteral("Opens document")),
              QStringLiteral("Ctrl + Q"));
    // The default "x" would come back if the value were missing. An empty text in its place shows
    // that a removed key is stored as empty, so it can be told from one that was never set.
    EXPECT_EQ(CRegistryKey(QStringLiteral("EEG window")).GetString(QStringLiteral("EEG monitor"), QStringLiteral("x")),
              QString());
    // The accelerator of a letter carries the code of the capital.
    EXPECT_EQ(mainKeys.Entries()[2].key, WORD('Q'));
    EXPECT_EQ(viewKeys.Entries().size(), 21u) << "F5 went";

    // Cancel puts back what was applied last.
    select(QStringLiteral("Ruler"));
    answer = QStringLiteral("Ctrl + R");
    page->OnChange();
    EXPECT_EQ(view.GetText(24), QStringLiteral("Ctrl + R"));
    page->OnCancel();
    EXPECT_EQ(view.GetText(24), QStringLiteral("R"));
    // The removal of F5 was applied, so it stays, while the ruler's key goes back from Ctrl + R to
    // R.
    EXPECT_EQ(view.GetText(9), QString());
    EXPECT_EQ(main.GetText(2), QStringLiteral("Ctrl + Q"));

    // The columns are kept when the page goes.
    keys->header()->resizeSection(0, 177);
    // The width is written when the page is destroyed. The pointers to its lists are dead from
    // here on, so only the settings are looked at.
    page.reset();
    EXPECT_EQ(GetProfileInt(QStringLiteral("KeysList"), QStringLiteral("Width0"), 0), 177);
}

// At a first opening the command column shows every command of either
// table whole, in both languages; a width the user gave stays.
TEST_F(ShortcutsTest, HotKeysPageOpensItsCommandsWholeAndKeepsAGivenWidth)
{
    // The language holds for the whole process. The guard puts it back even when an assertion ends
    // the test early.
    const auto restore = qScopeGuard([] { SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT); });
    CShortcutTable main(IDS_MAIN_WINDOW_KEYS, kMainShortcutDefs);
    CShortcutTable view(IDS_EEG_WINDOW_KEYS, kViewShortcutDefs);
    // No accelerator tables are given, since nothing is applied here.
    const std::vector<CDlgCustomKeys::Table> tables{{&main, nullptr}, {&view, nullptr}};
    for (const WORD language : {WORD(LANG_ENGLISH), WORD(LANG_RUSSIAN)}) {
        SetUILanguage(language, SUBLANG_DEFAULT);
        // The tables keep the names they loaded, so they must load them again after each change of
        // language.
        main.LoadNames();
        view.LoadNames();
        // The page of the previous language saved its width when it went. Without this deletion
        // the second round would not be a first opening.
        RegistryStore::Instance().DeleteKey(GetApplicationKey(), QStringLiteral("KeysList"));
        CDlgCustomKeys page(tables);
        page.resize(700, 500);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        QTreeWidget* keys = page.GetKeyList();
        // The tree widget declares this size hint protected, while the base class has it public;
        // hence the pointer to the base.
        const QAbstractItemView* rows = keys;
        const QHeaderView* header = keys->header();
        for (int table = 0; table < 2; ++table) {
            page.GetTableList()->setCurrentRow(table);
            const std::string where = std::to_string(language) + "/" + std::to_string(table);
            ASSERT_GT(keys->topLevelItemCount(), 0);
            EXPECT_GE(header->sectionSize(0), rows->sizeHintForColumn(0)) << where;
            EXPECT_GE(header->sectionSize(0), header->sectionSizeHint(0)) << where;
            int longest = 0;
            // The longest text is measured over all rows, also those scrolled out of view. The
            // column has to be wider than that, since a cell needs some margin around its text.
            for (int i = 0; i < keys->topLevelItemCount(); ++i)
                longest = std::max(longest, keys->fontMetrics().horizontalAdvance(keys->topLevelItem(i)->text(0)));
            EXPECT_GT(header->sectionSize(0), longest) << where;
        }
    }

    // Narrower than the texts, by the user's hand: so it opens again.
    {
        // The block ends the first page, and so saves its width, before the next one is made and
        // reads it.
        CDlgCustomKeys page(tables);
        page.GetKeyList()->header()->resizeSection(0, 60);
    }
    CDlgCustomKeys again(tables);
    EXPECT_EQ(again.GetKeyList()->header()->sectionSize(0), 60);
}
