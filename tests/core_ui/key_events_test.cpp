// Keys as the program names them, whatever the layout, and the way a key
// reaches the accelerators: an edit box keeps what is typed into it, hooks
// come first, then the innermost window's accelerators; a greyed command
// never runs; the held-key state follows the keys.

#include "core/keys/CHeldKeys.h"
#include "core/keys/CShortcutTable.h"
#include "core/messages/CCmdTarget.h"
#include "core/ui/CAccelActions.h"
#include "core/ui/CKeyPreTranslator.h"
#include "core/ui/KeyEvents.h"
#include "core/ui/MenuUtils.h"
#include "core/ui/CommandActions.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

namespace {

// X keycodes of a pc105 keyboard.
constexpr quint32 kScanE = 26, kScanA = 38, kScan1 = 10, kScan2 = 11, kScanComma = 59, kScanKeypad1 = 87;

QKeyEvent Key(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode = 0,
              QEvent::Type type = QEvent::KeyPress)
{
    return QKeyEvent(type, key, modifiers, scanCode, 0, 0);
}

// A key as the window system delivers it: the shortcut override first,
// then, unless a shortcut took it, the key press.
void Press(QWidget* focus, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, quint32 scanCode = 0,
           const QString& text = {})
{
    QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, scanCode, 0, 0, text);
    override.ignore();
    QApplication::sendEvent(focus, &override);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
    QApplication::sendEvent(focus, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, scanCode, 0, 0, text);
    QApplication::sendEvent(focus, &release);
}

// Records the commands that reach it; a command can be greyed.
class Commands : public CCommandMap
{
public:
    explicit Commands(std::initializer_list<UINT> ids)
    {
        for (UINT id : ids) {
            On(id, [this, id] { done.push_back(id); });
            OnUpdate(id, [this, id](CCmdUI& ui) { ui.Enable(id != greyed); });
        }
    }
    std::vector<UINT> done;
    UINT greyed = 0;
};

// Accelerators of a table made from \a rows.
void Fill(CAccelTable& table, const ShortcutDef* rows)
{
    CShortcutTable(0, rows).BuildAccelTable(table);
}

// A main window with a view (keys of its own) and an edit box beside it.
struct Windows {
    Windows()
    {
        main.setObjectName(QStringLiteral("main"));
        auto* layout = new QVBoxLayout(&main);
        view = new QWidget(&main);
        view->setFocusPolicy(Qt::StrongFocus);
        inner = new QWidget(view);
        inner->setFocusPolicy(Qt::StrongFocus);
        edit = new QLineEdit(&main);
        layout->addWidget(view);
        layout->addWidget(edit);
        main.show();
        main.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
    }
    QWidget main;
    QWidget* view;
    QWidget* inner;
    QLineEdit* edit;
};

} // namespace

TEST(KeyEvents, KeysAreNamedByTheirPlaceWhateverTheLayoutAndShift)
{
    struct Case {
        const char* expected;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scan;
    };
    const Case cases[] = {
        // A Russian layout types Cyrillic letters on the Latin keys.
        {"Ctrl + E", 0x0423, Qt::ControlModifier, kScanE},
        {"Ctrl + E", 0x0423, Qt::ControlModifier, 0},
        {"Ctrl + Shift + E", 0x0423, Qt::ControlModifier | Qt::ShiftModifier, kScanE},
        {"<", 0x0411, Qt::NoModifier, kScanComma},
        // Shift gives the digits' symbols, on either layout.
        {"Shift + 1", Qt::Key_Exclam, Qt::ShiftModifier, kScan1},
        {"Shift + 1", Qt::Key_Exclam, Qt::ShiftModifier, 0},
        {"Shift + 2", Qt::Key_QuoteDbl, Qt::ShiftModifier, kScan2},
        // A layout with the letters elsewhere: the key is where it lies.
        {"Q", Qt::Key_A, Qt::NoModifier, 24},
        {"A", Qt::Key_Q, Qt::NoModifier, kScanA},
        // The keypad: digits with Num Lock, its navigation keys without.
        {"Num 1", Qt::Key_1, Qt::KeypadModifier, kScanKeypad1},
        {"End", Qt::Key_End, Qt::KeypadModifier, kScanKeypad1},
        {"+", Qt::Key_Plus, Qt::KeypadModifier, 86},
        {"Enter", Qt::Key_Enter, Qt::KeypadModifier, 104},
        {"<", Qt::Key_Comma, Qt::NoModifier, kScanComma},
        {"Shift + <", Qt::Key_Less, Qt::ShiftModifier, kScanComma},
        {"Shift + Tab", Qt::Key_Backtab, Qt::ShiftModifier, 23},
        {"Alt + F4", Qt::Key_F4, Qt::AltModifier, 70},
        {"Ctrl + Space", Qt::Key_Space, Qt::ControlModifier, 65},
        {"", Qt::Key_Control, Qt::ControlModifier, 37},
        {"", Qt::Key_Semicolon, Qt::NoModifier, 47},
    };
    for (const Case& c : cases) {
        const QKeyEvent event = Key(c.key, c.modifiers, c.scan);
        EXPECT_EQ(KeyTextFromMessage(&event), QString::fromLatin1(c.expected))
            << c.expected << " from key " << c.key << " scan " << c.scan;
    }
    const QKeyEvent release = Key(Qt::Key_F5, Qt::NoModifier, 71, QEvent::KeyRelease);
    EXPECT_EQ(KeyTextFromMessage(&release), QStringLiteral("F5"));
    const QMouseEvent click(QEvent::MouseButtonPress, QPointF(), QPointF(), Qt::LeftButton, Qt::LeftButton,
                            Qt::ControlModifier);
    EXPECT_EQ(KeyTextFromMessage(&click), QString());
    EXPECT_EQ(LatinKeyOfScanCode(kScanE), UINT('E')) << "the US keymap was made";
    EXPECT_EQ(LatinKeyOfScanCode(9), 0u) << "Escape is no Latin key";
}

TEST(KeyEvents, AcceleratorsBecomeQtShortcuts)
{
    EXPECT_EQ(ShortcutsOf({FVIRTKEY | FCONTROL | FSHIFT, 'D', 1}), QList<QKeySequence>{QKeySequence("Ctrl+Shift+D")});
    EXPECT_EQ(ShortcutsOf({FVIRTKEY, VK_RETURN, 1}),
              (QList<QKeySequence>{QKeySequence(Qt::Key_Return), QKeySequence(Qt::KeypadModifier | Qt::Key_Enter)}));
    EXPECT_EQ(ShortcutsOf({FVIRTKEY | FALT, 0x61, 1}),
              QList<QKeySequence>{QKeySequence(Qt::AltModifier | Qt::KeypadModifier | Qt::Key_1)});
    EXPECT_EQ(ShortcutsOf({FVIRTKEY, 0xBE, 1}), QList<QKeySequence>{QKeySequence(Qt::Key_Period)});
    EXPECT_EQ(ShortcutsOf({FVIRTKEY, 0x2E, 1}), QList<QKeySequence>{QKeySequence(Qt::Key_Delete)});
}

TEST(KeyEvents, MenusShowTheAcceleratorsAfterATab)
{
    const ShortcutDef rows[] = {{10, "Ctrl + O"}, {11, ""}, {0, kShortcutVirtuals}, {12, "F3"}, {0, kShortcutEnd}};
    const CShortcutTable table(0, rows);
    QMenu menu;
    const auto add = [&menu](UINT id, const QString& text) {
        QAction* a = menu.addAction(text);
        SetCommandId(a, id);
        return a;
    };
    QAction* open = add(10, QStringLiteral("&Open\tF9"));
    open->setCheckable(true);
    open->setChecked(true);
    open->setEnabled(false);
    QAction* bare = add(11, QStringLiteral("&Bare"));
    QAction* self = add(12, QStringLiteral("&Self"));
    QAction* other = add(13, QStringLiteral("&Other"));
    menu.addSeparator();
    UpdateMenuText(table, &menu);
    EXPECT_EQ(open->text(), QStringLiteral("&Open\tCtrl + O"));
    EXPECT_TRUE(open->isChecked());
    EXPECT_FALSE(open->isEnabled());
    EXPECT_TRUE(open->shortcut().isEmpty()) << "the key is shown, not bound a second time";
    EXPECT_EQ(bare->text(), QStringLiteral("&Bare\t"));
    EXPECT_EQ(self->text(), QStringLiteral("&Self")) << "keys after the marker show in no menu";
    EXPECT_EQ(other->text(), QStringLiteral("&Other"));
}

TEST(KeyEvents, InnermostAcceleratorsFirstEditsKeepTypedKeysGreyedCommandsNeverRun)
{
    Windows w;
    Commands commands({1, 2, 3, 4, 5, 6});
    const ShortcutDef mainRows[] = {
        {1, "Ctrl + O"}, {2, "F5"}, {3, "M"}, {6, "Ctrl + E"}, {0, kShortcutEnd},
    };
    const ShortcutDef viewRows[] = {{4, "Ctrl + O"}, {5, "F5"}, {3, "F5"}, {0, kShortcutEnd}};
    CAccelTable mainTable, viewTable;
    Fill(mainTable, mainRows);
    Fill(viewTable, viewRows);
    auto* mainKeys = new CAccelActions(&w.main, Qt::WindowShortcut, mainTable, [&] { return &commands; });
    new CAccelActions(w.view, Qt::WidgetWithChildrenShortcut, viewTable, [&] { return &commands; });
    ASSERT_EQ(mainKeys->Actions().size(), 4);
    EXPECT_EQ(mainKeys->Actions()[0]->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(mainKeys->Actions()[0]->shortcutContext(), Qt::WindowShortcut);

    // In the view (or a child of it) its own keys win; elsewhere the main
    // window's; of two view entries with F5 the first takes it.
    w.inner->setFocus();
    QTest::keyClick(w.inner, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(w.inner, Qt::Key_F5);
    w.edit->setFocus();
    QTest::keyClick(w.edit, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(w.edit, Qt::Key_F5);
    EXPECT_EQ(commands.done, (std::vector<UINT>{4, 5, 1, 2})) << "each key ran one command once";

    // A single key typed into an edit box is its text.
    commands.done.clear();
    QTest::keyClick(w.edit, Qt::Key_M, Qt::NoModifier);
    EXPECT_EQ(w.edit->text(), QStringLiteral("m"));
    w.view->setFocus();
    QTest::keyClick(w.view, Qt::Key_M, Qt::NoModifier);
    EXPECT_EQ(commands.done, std::vector<UINT>{3});

    // Under a Russian layout the key with "У" on it is still E.
    commands.done.clear();
    Press(w.view, 0x0423, Qt::ControlModifier, kScanE, QStringLiteral("\x05"));
    EXPECT_EQ(commands.done, std::vector<UINT>{6});

    // A greyed command takes its key and does nothing.
    commands.done.clear();
    commands.greyed = 2;
    w.edit->setFocus();
    QTest::keyClick(w.edit, Qt::Key_F5);
    EXPECT_TRUE(commands.done.empty());
    EXPECT_FALSE(mainKeys->Actions()[1]->isEnabled()) << "the action shows what the update said";

    // A table changed later is followed.
    commands.greyed = 0;
    const ShortcutDef moved[] = {{2, "F6"}, {0, kShortcutEnd}};
    Fill(mainTable, moved);
    QTest::keyClick(w.edit, Qt::Key_F5);
    QTest::keyClick(w.edit, Qt::Key_F6);
    EXPECT_EQ(commands.done, std::vector<UINT>{2});
}

TEST(KeyEvents, HooksComeBeforeTheAccelerators)
{
    Windows w;
    Commands commands({1});
    const ShortcutDef rows[] = {{1, "Ctrl + H"}, {0, kShortcutEnd}};
    CAccelTable table;
    Fill(table, rows);
    new CAccelActions(&w.main, Qt::WindowShortcut, table, [&] { return &commands; });
    QObject owner;
    QStringList hooked;
    CKeyPreTranslator::Instance().AddHook(&owner, [&](const KeyStroke& key, QWidget*) -> std::function<void()> {
        if (key.text != QLatin1String("Ctrl + H"))
            return {};
        return [&hooked, text = key.text] { hooked << text; };
    });
    w.view->setFocus();
    QTest::keyClick(w.view, Qt::Key_H, Qt::ControlModifier);
    QTest::keyClick(w.view, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(hooked, QStringList{"Ctrl + H"});
    EXPECT_TRUE(commands.done.empty()) << "the hook took the key";
}

TEST(KeyEvents, HeldKeysFollowTheKeysAndAreDroppedWhenTheProgramLosesTheFocus)
{
    Windows w;
    CKeyPreTranslator::Instance();
    CHeldKeys& keys = CHeldKeys::Instance();
    const auto clear = qScopeGuard([&keys] { keys.Clear(); });
    w.view->setFocus();
    QTest::keyPress(w.view, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(keys.IsDown(VK_SPACE));
    EXPECT_TRUE(keys.IsDown(VK_CONTROL));
    QTest::keyRelease(w.view, Qt::Key_Space);
    EXPECT_FALSE(keys.IsDown(VK_SPACE));
    QTest::keyPress(w.view, Qt::Key_Space);
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QApplication::sendEvent(qApp, &deactivate);
    EXPECT_FALSE(keys.IsDown(VK_SPACE)) << "a key let go in another program stays held no longer";
}
