/*
 * Checks popup menus that are built from arrays of command ids, where 0 stands for a separator.
 * The item texts come from the string table, which the fixture loads from a small file before each
 * test. A command map then plays the owner: its update handlers set the state of the items, and
 * its command handler receives the choice made in a tracked menu. Separators count as actions, so
 * the index of an item equals its index in the id array.
 */
#include "core/messages/CommandIds.h"
#include "core/strings/StringTable.h"
#include "core/ui/CommandActions.h"
#include "core/ui/MenuUtils.h"

#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

namespace {

constexpr UINT ID_WHOLE = 40050;
constexpr UINT ID_TWO_LINES = 40051;

class MenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString path = vmtest::MakeTempFolder() + "/en.txt";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The doubled backslashes put a literal \n into the file, which divides an entry into
        // parts. Entry 40051 is shown in a menu by its second part, "Short", while 40050 has a
        // single part and is shown whole.
        file.write("40050\tWhole\n40051\tPrompt\\nShort\\nMore\\n\n");
        file.close();
        ASSERT_TRUE(LoadStringTable(UILanguage::English, path));
    }
};

QStringList Texts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* a : menu.actions())
        texts << (a->isSeparator() ? QStringLiteral("--") : a->text());
    return texts;
}

} // namespace

TEST_F(MenuTest, BuildsItemsFromShortNamesAndSeparators)
{
    QMenu menu;
    menu.addAction(QStringLiteral("old item"));
    const UINT ids[] = {ID_SELECT_MONTAGE, 0, ID_WHOLE, ID_TWO_LINES, 40099};
    BuildPopupMenu(&menu, ids);
    // The old item is gone, so building replaces the menu's content. The id 40099 has no string
    // and still gets an item, with an empty text.
    EXPECT_EQ(Texts(menu), (QStringList{"Montages list", "--", "Whole", "Short", ""}));
    EXPECT_EQ(CommandId(menu.actions()[0]), ID_SELECT_MONTAGE);
    EXPECT_EQ(CommandId(menu.actions()[2]), ID_WHOLE);
}

TEST_F(MenuTest, UpdateFollowsHandlersAndDisablesOnlyOrdinaryUnhandledCommands)
{
    QMenu menu;
    const UINT close = 0xF060; // a window-system command
    const UINT ids[] = {ID_SELECT_MONTAGE, 0, ID_WHOLE, close};
    BuildPopupMenu(&menu, ids);
    QAction* handled = menu.actions()[0];
    QAction* unhandled = menu.actions()[2];
    QAction* system = menu.actions()[3];

    CCommandMap owner;
    bool enabled = false;
    // The handler reads the flag by reference, so flipping it and updating again is enough to
    // change the item.
    owner.OnUpdate(ID_SELECT_MONTAGE, [&](CCmdUI& ui) {
        ui.Enable(enabled);
        ui.SetCheck(1);
    });

    UpdatePopupMenu(&menu, owner);
    // The three cases: a command with an update handler follows it, an ordinary one without a
    // handler is disabled, and a system command without a handler stays enabled.
    EXPECT_FALSE(handled->isEnabled());
    EXPECT_TRUE(handled->isChecked());
    EXPECT_FALSE(unhandled->isEnabled());
    EXPECT_TRUE(system->isEnabled());

    enabled = true;
    UpdatePopupMenu(&menu, owner);
    EXPECT_TRUE(handled->isEnabled());
}

TEST_F(MenuTest, TrackedMenuSendsChosenCommandToOwner)
{
    CCommandMap owner;
    std::vector<UINT> done;
    owner.On(ID_WHOLE, [&] { done.push_back(ID_WHOLE); });
    owner.OnUpdate(ID_WHOLE, [](CCmdUI& ui) { ui.Enable(); });

    // Choose "Whole" as soon as the menu shows; give up after five seconds.
    QTimer chooser;
    // TrackContextMenu returns only once the menu is closed, so the choice has to come from a
    // timer that fires while it waits.
    QObject::connect(&chooser, &QTimer::timeout, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // The popup may not be up yet; the next tick tries again.
        if (!menu)
            return;
        menu->setActiveAction(menu->actions()[2]);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
    });
    chooser.start(10);
    QTimer::singleShot(5000, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });

    const UINT ids[] = {ID_SELECT_MONTAGE, 0, ID_WHOLE};
    // The id is returned and the owner's handler runs too, exactly once.
    EXPECT_EQ(TrackContextMenu(QPoint(10, 10), ids, owner), ID_WHOLE);
    EXPECT_EQ(done, std::vector<UINT>{ID_WHOLE});
}
