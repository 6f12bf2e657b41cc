// Shortcut tables: the key-text grammar, the accelerators a table gives,
// the keys its window looks up itself, the names of its entries and their
// keys in the settings.

#include "core/keys/CHeldKeys.h"
#include "core/keys/ShortcutTables.h"
#include "core/settings/CRegistryKey.h"
#include "core/settings/Profile.h"
#include "core/strings/MenuTable.h"
#include "core/strings/StringTable.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <vector>

namespace {

// flags and key are compared only for texts that parse; the zeros in the failing rows are never
// looked at.
struct ParseCase {
    const char* text;
    bool ok;
    BYTE flags;
    WORD key;
};

// Removes a table's settings key when the test ends.
auto DropKey(const QString& name)
{
    // The name is captured by value because the guard outlives the call. The caller must keep the
    // guard in a variable, as a discarded one would delete the key at once.
    return qScopeGuard([name] { RegistryStore::Instance().DeleteKey(GetApplicationKey(), name); });
}

} // namespace

TEST(ShortcutKeys, ParseKeyTextFollowsTheGrammarExactly)
{
    // Modifiers come in the fixed order Ctrl, Shift, Alt, each followed by " + ", and then exactly
    // one key name. Spaces and case count: "Ctrl+A" and "Enter " both fail.
    const ParseCase cases[] = {
        {"Ctrl + Shift + D", true, FVIRTKEY | FCONTROL | FSHIFT, 'D'},
        {"Ctrl + Shift + Alt + C", true, FVIRTKEY | FCONTROL | FSHIFT | FALT, 'C'},
        {"Alt + F4", true, FVIRTKEY | FALT, 0x73},
        {"PageDown", true, FVIRTKEY, 0x22},
        {"Y", true, FVIRTKEY, 'Y'},
        {"Num 1", true, FVIRTKEY, 0x61},
        {"Ctrl + Num 8", true, FVIRTKEY | FCONTROL, 0x68},
        {"<", true, FVIRTKEY, 0xBC},
        {"F24", true, FVIRTKEY, 0x87},
        // Out of the grammar: wrong order, lower case, unknown, empty.
        {"Shift + Ctrl + A", false, 0, 0},
        {"ctrl + A", false, 0, 0},
        {"Ctrl+A", false, 0, 0},
        {"a", false, 0, 0},
        {"Num1", false, 0, 0},
        {"Ctrl + ", false, 0, 0},
        {"Enter ", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        ACCEL accel;
        // Set beforehand to show that the parser fills in flags and key only, whether it succeeds
        // or not.
        accel.cmd = 7;
        EXPECT_EQ(CShortcutTable::ParseKeyText(QString::fromUtf8(c.text), accel), c.ok);
        EXPECT_EQ(accel.cmd, 7) << "the command stays";
        if (c.ok) {
            EXPECT_EQ(accel.fVirt, c.flags);
            EXPECT_EQ(accel.key, c.key);
        }
    }
    // Every name of the table reads back as its own code.
    for (const KeyName& row : KeyNameTable()) {
        ACCEL accel;
        ASSERT_TRUE(CShortcutTable::ParseKeyText(QString::fromLatin1(row.name), accel)) << row.name;
        // Compares the address of the row, so two names for one key code would fail here.
        EXPECT_EQ(FindKeyByCode(accel.key), &row);
    }
}

TEST(ShortcutKeys, ADefaultTableWithoutEndStopsAt256Rows)
{
    // None of the 300 rows is an end marker, so only the limit of 256 keeps the count from running
    // past the vector.
    std::vector<ShortcutDef> rows(300, ShortcutDef{100, "F1"});
    EXPECT_EQ(CShortcutTable(0, rows.data()).GetCount(), 256);
    // The end marker at index 3 is not counted itself, which leaves rows 0 to 2.
    rows[3] = {0, kShortcutEnd};
    EXPECT_EQ(CShortcutTable(0, rows.data()).GetCount(), 3);
    // These totals pin the program's own tables, so adding or removing a row means changing them
    // here too. The marker at index 22 leaves rows 0 to 21 as the view's accelerators.
    EXPECT_EQ(g_MainShortcuts.GetCount(), 12);
    EXPECT_EQ(g_ViewShortcuts.GetCount(), 46);
    EXPECT_EQ(g_ViewShortcuts.GetMarkerIndex(), 22);
    EXPECT_EQ(g_PlayerShortcuts.GetCount(), 1);
    EXPECT_EQ(g_CaptureShortcuts.GetCount(), 25);
}

TEST(ShortcutKeys, AcceleratorsComeFromTheRowsBeforeTheMarkerFirstKeyWinning)
{
    CAccelTable view;
    g_ViewShortcuts.BuildAccelTable(view);
    // Stops the test on a wrong size, since the next line reads the first entry.
    ASSERT_EQ(view.Entries().size(), 22u);
    EXPECT_EQ(view.Entries()[0], (ACCEL{FVIRTKEY | FCONTROL, 'E', 32887}));
    for (const ACCEL& a : view.Entries())
        EXPECT_NE(a.cmd, 295) << "no key after the marker";

    // Each row stands for one case: 11 does not parse, 12 has no key, 13 repeats the key of 10,
    // and 15 comes after the marker. Only 10 and 14 are left as accelerators.
    const ShortcutDef rows[] = {
        {10, "Ctrl + O"}, {11, "bad"},    {12, ""}, {13, "Ctrl + O"}, {14, "F2"},
        {0, kShortcutVirtuals}, {15, "F3"}, {0, kShortcutEnd},
    };
    CAccelTable table;
    int changes = 0;
    QObject::connect(&table, &CAccelTable::changed, [&] { ++changes; });
    // The shortcut table is a temporary, so the accelerators have to stay valid after it is gone.
    CShortcutTable(0, rows).BuildAccelTable(table);
    EXPECT_EQ(table.Entries(), (std::vector<ACCEL>{{FVIRTKEY | FCONTROL, 'O', 10}, {FVIRTKEY, 0x71, 14}}))
        << "the second Ctrl + O goes to nobody, unparsable and empty texts are left out";
    // The entries are set in one go, with one signal for the whole table and not one per key.
    EXPECT_EQ(changes, 1);

    // Menus show the accelerators only, empty keys as a bare TAB.
    CShortcutTable menuTable(0, rows);
    // An empty text and no value differ: 12 is an accelerator row without a key, while 15 lies
    // after the marker and gives nullopt. A text that does not parse is still shown as it stands.
    EXPECT_EQ(menuTable.GetMenuKeyText(12), std::optional<QString>(QString()));
    EXPECT_EQ(menuTable.GetMenuKeyText(11), std::optional<QString>(QStringLiteral("bad")));
    EXPECT_EQ(menuTable.GetMenuKeyText(15), std::nullopt);
    EXPECT_EQ(menuTable.GetKeyText(15), QStringLiteral("F3")) << "tool tips see every entry";
    // The marker rows carry command 0, and their marker text must not come out as a key.
    EXPECT_EQ(menuTable.GetKeyText(0), QString());
}

TEST(ShortcutKeys, TheViewFindsItsKeysWithTheModifiersHeld)
{
    const KeyModifiers none, ctrl{true, false, false}, shift{false, true, false};
    // The modifiers must match exactly: code 0x25 gives 282 alone and 285 with Control, and a
    // combination that no row has gives 0, which means no command.
    EXPECT_EQ(g_ViewShortcuts.FindCommandForKey(0x25, none), 282u);
    EXPECT_EQ(g_ViewShortcuts.FindCommandForKey(0x25, ctrl), 285u);
    EXPECT_EQ(g_ViewShortcuts.FindCommandForKey(0x26, shift), 286u);
    EXPECT_EQ(g_ViewShortcuts.FindCommandForKey(0x20, none), 271u) << "the first of the two Space rows";
    EXPECT_EQ(g_ViewShortcuts.FindCommandForKey(0x74, none), 32817u) << "accelerators are found too";
    EXPECT_EQ(g_ViewShortcuts.FindCommandForKey(0x25, KeyModifiers{false, true, true}), 0u);
    EXPECT_EQ(g_ViewShortcuts.FindCommandForKey(0xBA, none), 0u) << "a key without a name";

    CHeldKeys& keys = CHeldKeys::Instance();
    // CHeldKeys is one shared instance, so keys left held would reach later tests. The guard
    // clears them even when an assertion ends the test early.
    const auto clear = qScopeGuard([&keys] { keys.Clear(); });
    keys.SetModifiers(ctrl);
    // Without a modifier argument the lookup takes the modifiers from CHeldKeys, which is why the
    // same key gives 282 again after Clear.
    EXPECT_EQ(g_ViewShortcuts.FindCommandForKey(0x25), 285u) << "Control held now";
    keys.Clear();
    EXPECT_EQ(g_ViewShortcuts.FindCommandForKey(0x25), 282u);
}

TEST(ShortcutKeys, IsShortcutDownWhileItsKeyIsHeldWhateverTheModifiers)
{
    CHeldKeys& keys = CHeldKeys::Instance();
    const auto clear = qScopeGuard([&keys] { keys.Clear(); });
    EXPECT_FALSE(g_ViewShortcuts.IsShortcutDown(126));
    // The three bits of m run through all eight modifier combinations; m = 5, for example, holds
    // the first and the third.
    for (int m = 0; m < 8; ++m) {
        keys.Clear();
        keys.SetModifiers({(m & 1) != 0, (m & 2) != 0, (m & 4) != 0});
        keys.Press(VK_SPACE);
        // Goes by command and not by key: plain Space finds 271 in the test above, yet 126 still
        // reads as down.
        EXPECT_TRUE(g_ViewShortcuts.IsShortcutDown(126)) << m;
        // The modifiers stay held here, so they alone do not make the shortcut count as down.
        keys.Release(VK_SPACE);
        EXPECT_FALSE(g_ViewShortcuts.IsShortcutDown(126)) << m;
    }
    EXPECT_FALSE(g_ViewShortcuts.IsShortcutDown(99999)) << "no entry";

    // "Num 1" is the keypad's key, never the "1" above the letters.
    keys.Clear();
    keys.SetModifiers({true, false, false});
    keys.Press('1');
    EXPECT_FALSE(g_CaptureShortcuts.IsShortcutDown(311));
    // This is 0x61, the code that "Num 1" parses to, while '1' is the key in the top row. Commands
    // 311 and 301 both read as down from this single press.
    keys.Press(VK_NUMPAD0 + 1);
    EXPECT_TRUE(g_CaptureShortcuts.IsShortcutDown(311));
    EXPECT_TRUE(g_CaptureShortcuts.IsShortcutDown(301));
    EXPECT_FALSE(g_CaptureShortcuts.IsShortcutDown(1005));
    keys.Press(0x6B);
    EXPECT_TRUE(g_CaptureShortcuts.IsShortcutDown(1005)) << "the keypad's \"+\" is a key";
}

TEST(ShortcutKeys, EntriesAreNamedByTheirStringsElseByTheirMenuPaths)
{
    // Filled by ParseMenuTable under the number after MENU, hence at(1) below. The test takes an
    // empty result as success.
    std::map<UINT, MenuItem> menus;
    ASSERT_TRUE(ParseMenuTable(QStringLiteral("MENU\t1\n POPUP\t&File\n  ITEM\t40001\t&New\\tCtrl+N\n"
                                              "  POPUP\tMo&re\n   ITEM\t40002\tDeep && far\n  END\n END\n"
                                              " POPUP\tOther\n  ITEM\t40001\tSecond name\n END\nEND\n"),
                               menus)
                    .isEmpty());
    const ShortcutDef rows[] = {{40001, "F2"}, {40002, "F3"}, {40001, "F4"}, {0, kShortcutEnd}};
    CShortcutTable table(0, rows);
    table.CollectMenuCommandNames({&menus.at(1)});
    // The name joins the popup titles and the item text with dots, without the "&" signs and the
    // key text after the tab.
    EXPECT_EQ(table.GetName(0), QStringLiteral("File.New")) << "the first path found";
    // Both signs of "&&" are dropped as well, which leaves the two spaces between the words.
    EXPECT_EQ(table.GetName(1), QStringLiteral("File.More.Deep  far"));
    EXPECT_EQ(table.GetName(2), QString()) << "only the first entry of a command is named";

    // The program's own: strings first, then the menus of the resources.
    CShortcutTable view(IDS_EEG_WINDOW_KEYS, kViewShortcutDefs);
    view.LoadNames();
    // The string is taken as it is, with its leading space.
    EXPECT_EQ(view.GetName(0), QStringLiteral(" Events"));
    EXPECT_EQ(view.GetName(4), QStringLiteral("Edit.Select all")) << "57642 has no string";
    EXPECT_EQ(view.GetName(22), QString()) << "the marker";
}

TEST(ShortcutKeys, SettingsRoundTripInBothLanguages)
{
    // The settings key and its values are named in the current language, so what is stored under
    // one language is not found under the other.
    for (const UILanguage language : {UILanguage::English, UILanguage::Russian}) {
        const bool russian = language == UILanguage::Russian;
        SetUILanguage(russian ? LANG_RUSSIAN : LANG_ENGLISH, SUBLANG_DEFAULT);
        // Puts English back after each pass, even if the pass ends early, because other tests
        // expect English names.
        const auto english = qScopeGuard([] { SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT); });
        const QString window = russian ? QStringLiteral("Главное окно") : QStringLiteral("Main window");
        const QString open = russian ? QStringLiteral("Открыть документ") : QStringLiteral("Opens document");
        const auto drop = DropKey(window);
        SCOPED_TRACE(window.toStdString());

        CShortcutTable saved(IDS_MAIN_WINDOW_KEYS, kMainShortcutDefs);
        saved.LoadFromRegistry();
        EXPECT_EQ(saved.GetText(2), QStringLiteral("Ctrl + O")) << "nothing stored yet";
        saved.SetText(2, QStringLiteral("Ctrl + Q"));
        // A cleared key has to be stored as an empty text. If it were left out, loading would
        // bring back the compiled-in key.
        saved.SetText(3, QString());
        saved.SaveToRegistry();
        EXPECT_EQ(CRegistryKey(window).GetString(open), QStringLiteral("Ctrl + Q"));

        CShortcutTable loaded(IDS_MAIN_WINDOW_KEYS, kMainShortcutDefs);
        loaded.LoadFromRegistry();
        for (int i = 0; i < loaded.GetCount(); ++i)
            EXPECT_EQ(loaded.GetText(i), saved.GetText(i)) << i;

        // A value of another type keeps the compiled-in key.
        CRegistryKey(window).SetInt(open, 5);
        // The stored value is now a number where a text is expected, so loading has to pass over
        // it.
        CShortcutTable typed(IDS_MAIN_WINDOW_KEYS, kMainShortcutDefs);
        typed.LoadFromRegistry();
        EXPECT_EQ(typed.GetText(2), QStringLiteral("Ctrl + O"));
    }
}

// Entries of one name share one value: the first owns it, and the others
// neither read nor overwrite it, the unnamed entries too.
TEST(ShortcutKeys, EntriesSharingANameNeverOverwriteTheFirstsKey)
{
    // This is the English name, so the test needs English as the current language.
    const QString window = QStringLiteral("Main window");
    const auto drop = DropKey(window);
    // Rows 0 and 1 share the name "Opens document" through their command, and rows 2 and 3 share
    // the empty name. Four entries therefore make just two stored values, owned by rows 0 and 2.
    const ShortcutDef rows[] = {
        {57601, "Ctrl + O"}, {57601, "F5"}, {40900, "F6"}, {40901, "F7"}, {0, kShortcutEnd},
    };
    CShortcutTable saved(IDS_MAIN_WINDOW_KEYS, rows);
    saved.LoadFromRegistry();
    ASSERT_EQ(saved.GetName(2), QString()) << "no string, no menu item";
    saved.SaveToRegistry();
    const CRegistryKey key(window);
    EXPECT_EQ(key.GetString(QStringLiteral("Opens document")), QStringLiteral("Ctrl + O"));
    EXPECT_EQ(key.GetString(QString()), QStringLiteral("F6"));
    EXPECT_EQ(key.GetValueCount(), 2);

    CShortcutTable loaded(IDS_MAIN_WINDOW_KEYS, rows);
    loaded.LoadFromRegistry();
    // Had row 1 read the shared value, it would now be "Ctrl + O", and row 3 would likewise have
    // turned into "F6".
    EXPECT_EQ(loaded.GetText(1), QStringLiteral("F5"));
    EXPECT_EQ(loaded.GetText(3), QStringLiteral("F7")) << "keeps its own key at every start";
}
