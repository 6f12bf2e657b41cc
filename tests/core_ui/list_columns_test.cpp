// The user's list columns: what a stored arrangement gives (and when it is
// ignored as a whole), hiding and showing a column again, and keeping the
// order the header was dragged into.

#include "core/settings/ColumnLayout.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "core/ui/CListColumns.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>
#include <QTreeView>

namespace {

// Four columns, the last hidden by default: ids 10, 20, 30, 40.
ColumnLayout FourColumns()
{
    ColumnLayout layout;
    layout.AddColumn(10, 100, 0, true, 0);
    // Column 40 is added before 30 but must end up behind it: it is hidden and has the larger last
    // argument. The order of the AddColumn calls therefore does not decide the arrangement.
    layout.AddColumn(20, 70, 1, true, 1);
    layout.AddColumn(40, 50, 0, false, 3);
    layout.AddColumn(30, 80, 0, true, 2);
    return layout;
}

QString Ids(const ColumnLayout& layout)
{
    // Hidden columns are listed as well, in the order the layout keeps them, so a check covers the
    // whole arrangement.
    QStringList ids;
    for (const ListColumn& c : layout.Columns())
        ids << QString::number(c.id);
    return ids.join(u',');
}

} // namespace

TEST(ColumnLayout, StoredArrangements)
{
    // Widths and ids are two lists matched by position: in " 90 60 120 55" and " 30 20 10 40" the
    // second entries give column 20 a width of 60. One bad entry rejects both lists, so column 20
    // returns to 70 and the default order stands, yet the visible count is still applied.
    struct Case {
        const char* name;
        int visible;
        const char* widths;
        const char* ids;
        const char* order;
        int width20; // the width column 20 ends with
        int visibleAfter;
    };
    const Case cases[] = {
        {"nothing stored", 4, "", "", "10,20,30,40", 70, 4},
        {"a valid layout", 2, " 90 60 120 55", " 30 20 10 40", "30,20,10,40", 60, 2},
        {"a width of 0", 2, " 90 0 120 55", " 30 20 10 40", "10,20,30,40", 70, 2},
        {"a width of 2000", 2, " 90 2000 120 55", " 30 20 10 40", "10,20,30,40", 70, 2},
        {"a width of 1999", 3, " 90 1999 120 55", " 30 20 10 40", "30,20,10,40", 1999, 3},
        {"an unknown id", 2, " 90 60 120 55", " 30 20 99 40", "10,20,30,40", 70, 2},
        {"an id twice", 2, " 90 60 120 55", " 30 20 30 40", "10,20,30,40", 70, 2},
        {"lists of unequal length", 2, " 90 60 120", " 30 20 10 40", "10,20,30,40", 70, 2},
        {"visible count above the columns", 9, " 90 60 120 55", " 30 20 10 40", "30,20,10,40", 60, 4},
        {"columns missing follow in default order", 1, " 55 60", " 40 20", "40,20,10,30", 60, 1},
    };
    for (const Case& c : cases) {
        ColumnLayout layout = FourColumns();
        ASSERT_EQ(Ids(layout), QStringLiteral("10,20,30,40")) << "visible ones first";
        layout.Load(c.visible, QString::fromLatin1(c.widths), QString::fromLatin1(c.ids));
        EXPECT_EQ(Ids(layout), QLatin1String(c.order)) << c.name;
        EXPECT_EQ(layout.Columns()[size_t(layout.IndexOf(20))].width, c.width20) << c.name;
        // The count is limited to the columns there are: a stored 9 becomes 4.
        EXPECT_EQ(layout.VisibleCount(), c.visibleAfter) << c.name;
    }
}

TEST(ColumnLayout, AHiddenColumnShownAgainKeepsItsWidthAndComesLast)
{
    ColumnLayout layout = FourColumns();
    // Hide returns the position the column had and keeps the width passed in. Column 10 moves
    // behind the last visible one, giving 20,30 visible and 10,40 hidden.
    EXPECT_EQ(layout.Hide(10, 123), 0);
    EXPECT_EQ(Ids(layout), QStringLiteral("20,30,10,40"));
    EXPECT_EQ(layout.VisibleCount(), 2);
    // The refused call must not store its width of 1; the check for 123 below would show it.
    EXPECT_EQ(layout.Hide(10, 1), -1) << "hidden already";
    EXPECT_EQ(layout.Show(20), -1) << "shows already";
    // Column 10 already stands first among the hidden ones, so showing it leaves the order alone
    // and only raises the visible count from 2 to 3.
    EXPECT_EQ(layout.Show(10), 2);
    EXPECT_EQ(Ids(layout), QStringLiteral("20,30,10,40"));
    EXPECT_EQ(layout.Columns()[2].width, 123);
    EXPECT_EQ(layout.Show(40), 3);
    EXPECT_EQ(layout.VisibleCount(), 4);
    EXPECT_EQ(layout.Show(77), -1) << "no such column";
    // Reset undoes widths, order and visibility together, so column 40, shown just above, is
    // hidden again.
    layout.Reset();
    EXPECT_EQ(Ids(layout), QStringLiteral("10,20,30,40"));
    EXPECT_EQ(layout.Columns()[0].width, 100);
    EXPECT_EQ(layout.VisibleCount(), 3);
}

class ListColumnsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model.setHorizontalHeaderLabels({"a", "b", "c", "d"});
        list.setModel(&model);
        list.resize(600, 300);
        columns.Attach(&list);
        columns.AddColumn(10, 100, 0, true, 0);
        // A negative width counts characters: -5 stands for five average digit widths, not pixels.
        columns.AddColumn(20, -5, 1, true, 1);
        columns.AddColumn(30, 80, 0, true, 2);
        columns.AddColumn(40, 50, 0, false, 3);
    }
    // Removing the key after each test keeps a saved arrangement from leaking into the next one,
    // which may expect nothing to be stored.
    void TearDown() override { RegistryStore::Instance().DeleteKey(GetApplicationKey(), kKey); }

    static inline const QString kKey = QStringLiteral("TestWndList");
    QStandardItemModel model{0, 4};
    QTreeView list;
    // The number 99 is the command id that resets the columns. Declared after the list, this
    // object is destroyed before the view it is attached to.
    CListColumns columns{99};
};

TEST_F(ListColumnsTest, HeaderShowsTheArrangementAndSaveWritesTheDisplayOrder)
{
    EXPECT_EQ(columns.Layout().Columns()[1].width, 5 * columns.AverageDigitWidth()) << "characters";
    // Nothing kept yet: the default arrangement.
    columns.Apply();
    QHeaderView* header = list.header();
    EXPECT_TRUE(header->isSectionHidden(3));
    EXPECT_EQ(header->sectionSize(0), 100);

    // The user drags the third column to the front and widens the first.
    header->moveSection(2, 0);
    // resizeSection takes a logical index, so 0 still means column 10 although it now stands
    // second.
    header->resizeSection(0, 140);
    columns.Save(kKey);
    // Apply was not called again after the drag, so Save has to read order and widths from the
    // header itself. Both lists follow the display order and include the hidden column.
    EXPECT_EQ(GetProfileString(kKey, QStringLiteral("ids")), QStringLiteral(" 30 10 20 40"));
    EXPECT_EQ(GetProfileString(kKey, QStringLiteral("widths")),
              QStringLiteral(" 80 140 %1 50").arg(5 * columns.AverageDigitWidth()));
    EXPECT_EQ(GetProfileInt(kKey, QStringLiteral("visible_count"), 0), 3);

    // The next list comes up the same.
    QTreeView again;
    again.setModel(&model);
    CListColumns columns2;
    columns2.Attach(&again);
    columns2.AddColumn(10, 100, 0, true, 0);
    // The default of 70 differs from the first list's five characters, but the stored width is
    // what Load brings in.
    columns2.AddColumn(20, 70, 1, true, 1);
    columns2.AddColumn(30, 80, 0, true, 2);
    columns2.AddColumn(40, 50, 0, false, 3);
    columns2.Load(kKey);
    columns2.Apply();
    // Visual position 0 holds logical section 2, which is column 30, the one dragged to the front.
    EXPECT_EQ(again.header()->logicalIndex(0), 2);
    EXPECT_EQ(again.header()->logicalIndex(1), 0);
    EXPECT_EQ(again.header()->sectionSize(0), 140);
    EXPECT_TRUE(again.header()->isSectionHidden(3));
}

TEST_F(ListColumnsTest, AFirstUseShowsEveryColumnAndAStoredCountStands)
{
    columns.Load(kKey);
    columns.Apply();
    // Loading from an empty key shows all four columns, while Apply without Load, as in the test
    // above, leaves the last one hidden.
    EXPECT_EQ(columns.Layout().VisibleCount(), 4);
    EXPECT_FALSE(list.header()->isSectionHidden(3));

    // Only the count is stored, without ids or widths, so the default order stays and the fourth
    // column falls outside the three visible ones.
    WriteProfileInt(kKey, QStringLiteral("visible_count"), 3);
    columns.Load(kKey);
    columns.Apply();
    EXPECT_TRUE(list.header()->isSectionHidden(3));
    EXPECT_FALSE(list.header()->isSectionHidden(2));
}

TEST_F(ListColumnsTest, HeaderMenuHidesAndShowsColumns)
{
    columns.Apply();
    QHeaderView* header = list.header();
    // The new width exists only in the header at this point, so the hide command must pick it up
    // from there for the later show to restore 133.
    header->resizeSection(0, 133);
    ASSERT_TRUE(columns.OnColumnCommand(10));
    EXPECT_TRUE(header->isSectionHidden(0));
    // The same id works as a toggle: the first call hid the column, this one shows it.
    ASSERT_TRUE(columns.OnColumnCommand(10));
    EXPECT_FALSE(header->isSectionHidden(0));
    EXPECT_EQ(header->sectionSize(0), 133) << "the width it had";
    // Columns 20 and 30 moved up when 10 was hidden, so it returns at position 2, ahead of the
    // hidden 40.
    EXPECT_EQ(header->visualIndex(0), 2) << "last among the visible";
    EXPECT_FALSE(columns.OnColumnCommand(77));

    QMenu menu;
    columns.BuildHeaderMenu(&menu);
    QStringList items;
    for (const QAction* a : menu.actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->isChecked() ? QStringLiteral("+") : QStringLiteral("o"));
    EXPECT_EQ(items.join(QString()), QStringLiteral("+++o-o")) << "visible ones, the hidden one, then reset";

    // The id given to the constructor goes through the same command entry as the column ids.
    ASSERT_TRUE(columns.OnColumnCommand(99));
    EXPECT_EQ(header->visualIndex(0), 0) << "reset to the defaults";
    EXPECT_EQ(header->sectionSize(0), 100);
}
