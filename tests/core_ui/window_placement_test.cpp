// Window placement and list columns kept in the profile, and windows that
// come up wholly on the screen (offscreen).

#include "core/settings/Profile.h"
#include "core/ui/WindowPlacement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>
#include <QtEndian>

namespace {

// Builds the stored form of ColumnOrder: one 32-bit little-endian number per column, so {3, 0}
// becomes 03 00 00 00 00 00 00 00.
QByteArray orderBytes(std::initializer_list<qint32> order)
{
    QByteArray bytes;
    for (qint32 v : order) {
        char le[4];
        qToLittleEndian(v, le);
        bytes.append(le, 4);
    }
    return bytes;
}

// Reads the columns from left to right: logicalIndex(i) is the column shown at position i. The
// result therefore compares directly with the stored order.
std::vector<int> visualOrder(const QHeaderView* header)
{
    std::vector<int> order;
    for (int i = 0; i < header->count(); ++i)
        order.push_back(header->logicalIndex(i));
    return order;
}

} // namespace

TEST(WindowPlacement, RoundTripThroughTheProfile)
{
    {
        QWidget window;
        window.setGeometry(120, 90, 333, 222);
        window.show();
        SaveWindowPlacement(&window, QStringLiteral("_Test"));
    }
    EXPECT_EQ(GetProfileInt(QStringLiteral("_Test"), QStringLiteral("left"), -1), 120);
    EXPECT_EQ(GetProfileInt(QStringLiteral("_Test"), QStringLiteral("top"), -1), 90);
    EXPECT_EQ(GetProfileInt(QStringLiteral("_Test"), QStringLiteral("width"), -1), 333);
    EXPECT_EQ(GetProfileInt(QStringLiteral("_Test"), QStringLiteral("height"), -1), 222);
    EXPECT_EQ(GetProfileInt(QStringLiteral("_Test"), QStringLiteral("Maximized"), -1), 0);

    QWidget again;
    // Differs from the stored rectangle, so the later match can only come from the restore.
    again.setGeometry(10, 10, 50, 50);
    RestoreWindowPlacement(&again, QStringLiteral("_Test"), true);
    EXPECT_TRUE(again.isVisible());
    EXPECT_FALSE(again.isMaximized());
    EXPECT_EQ(again.geometry(), QRect(120, 90, 333, 222));
}

TEST(WindowPlacement, MaximisedKeepsItsNormalRectangle)
{
    {
        QWidget window;
        // Set before maximising, as this is the rectangle that must be stored. Saving the
        // maximised geometry instead would leave showNormal() at the size of the screen in the
        // next run.
        window.setGeometry(50, 60, 300, 200);
        window.showMaximized();
        ASSERT_TRUE(window.isMaximized());
        SaveWindowPlacement(&window, QStringLiteral("_Max"));
    }
    EXPECT_EQ(GetProfileInt(QStringLiteral("_Max"), QStringLiteral("Maximized"), -1), 1);
    EXPECT_EQ(GetProfileInt(QStringLiteral("_Max"), QStringLiteral("width"), -1), 300);

    QWidget again;
    RestoreWindowPlacement(&again, QStringLiteral("_Max"), true);
    EXPECT_TRUE(again.isMaximized());
    again.showNormal();
    EXPECT_EQ(again.geometry(), QRect(50, 60, 300, 200));
}

TEST(WindowPlacement, FixedSizeOnlyMovesAndNoShowStateHides)
{
    // The stored values ask for 500 x 400 and maximised; a window of fixed size takes just left
    // and top from them.
    WriteProfileInt(QStringLiteral("_Fixed"), QStringLiteral("left"), 70);
    WriteProfileInt(QStringLiteral("_Fixed"), QStringLiteral("top"), 80);
    WriteProfileInt(QStringLiteral("_Fixed"), QStringLiteral("width"), 500);
    WriteProfileInt(QStringLiteral("_Fixed"), QStringLiteral("height"), 400);
    WriteProfileInt(QStringLiteral("_Fixed"), QStringLiteral("Maximized"), 1);

    QWidget fixed;
    fixed.setFixedSize(120, 60);
    // Shown first, so that the hidden result proves that the false passed to the restore hides a
    // window rather than merely not showing it.
    fixed.show();
    RestoreWindowPlacement(&fixed, QStringLiteral("_Fixed"), false);
    EXPECT_FALSE(fixed.isVisible());
    EXPECT_FALSE(fixed.isMaximized());
    EXPECT_EQ(fixed.geometry(), QRect(70, 80, 120, 60));

    // Missing values take the default rectangle.
    QWidget fresh;
    const QRect def(100, 100, 400, 400);
    RestoreWindowPlacement(&fresh, QStringLiteral("_Nothing"), true, &def);
    EXPECT_EQ(fresh.geometry(), def);
    EXPECT_TRUE(fresh.isVisible());
}

TEST(WindowPlacement, RectangleOffEveryScreenComesBack)
{
    // Width and height are not stored and no default is passed, so the window keeps the 200 x 100
    // it has.
    WriteProfileInt(QStringLiteral("_Far"), QStringLiteral("left"), 50000);
    WriteProfileInt(QStringLiteral("_Far"), QStringLiteral("top"), -40000);
    QWidget window;
    window.resize(200, 100);
    RestoreWindowPlacement(&window, QStringLiteral("_Far"), true);
    EXPECT_EQ(window.size(), QSize(200, 100));
    // The exact place depends on the screen, so the limits only tell a corrected position from the
    // stored 50000 and -40000.
    EXPECT_LT(window.x(), 5000);
    EXPECT_GT(window.y(), -5000);
}

// Kept or first places that reach past the work area of the screen, with
// the frame the window system puts around a window: the window comes up
// wholly in it, as large as it was where there is room. The owner shows
// first, as the main window does, and tells the frame.
TEST(WindowPlacement, WindowsComeUpWhollyOnTheScreenFrameIncluded)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(area.adjusted(50, 50, -50, -50));
    owner.show();
    // frameGeometry() tells the frame only once the window system has put the window up.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    ASSERT_GT(owner.geometry().top(), owner.frameGeometry().top()) << "the platform frames its windows";
    struct Case
    {
        const char* what;
        // Client rectangles, without the frame. The one in the bottom right corner ends exactly on
        // the last column and row of the area (right - 99 + 100 - 1 = right), so only its frame
        // reaches out.
        QRect kept;
        QSize size; // as it comes up
    } const cases[] = {
        {"along the top edge", QRect(area.left() + 12, area.top(), 300, 200), QSize(300, 200)},
        {"in the bottom right corner", QRect(area.right() - 99, area.bottom() - 149, 100, 150), QSize(100, 150)},
        {"past the bottom right", QRect(area.right() - 50, area.bottom() - 30, 300, 200), QSize(300, 200)},
        {"past the top left", QRect(area.left() - 100, area.top() - 100, 300, 200), QSize(300, 200)},
        {"off every screen", QRect(area.left() + 50000, area.top() - 40000, 300, 200), QSize(300, 200)},
        {"larger than the screen", area.adjusted(0, 0, 100, 100), QSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteProfileInt(QStringLiteral("_Edge"), QStringLiteral("left"), c.kept.left());
        WriteProfileInt(QStringLiteral("_Edge"), QStringLiteral("top"), c.kept.top());
        WriteProfileInt(QStringLiteral("_Edge"), QStringLiteral("width"), c.kept.width());
        WriteProfileInt(QStringLiteral("_Edge"), QStringLiteral("height"), c.kept.height());
        QWidget window(&owner, Qt::Tool);
        RestoreWindowPlacement(&window, QStringLiteral("_Edge"), true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(area.contains(window.frameGeometry()))
            << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
            << window.frameGeometry().width() << "x" << window.frameGeometry().height();
        // An invalid size marks the case that cannot keep its size: a window larger than the
        // screen has to shrink, and only its fit is checked.
        if (c.size.isValid()) {
            EXPECT_EQ(window.size(), c.size);
        }
    }
}

// A floating window's first place, frame included, its top 20 pixels its
// title bar, in a work area of 1200 x 800 whose right edge holds windows.
TEST(WindowPlacement, AFirstPlaceKeepsEveryTitleBarInSight)
{
    const QRect area(0, 0, 1200, 800);
    struct Case
    {
        const char* what;
        QRect wanted;
        // The width the content wants, 0 to keep that of wanted. A place at 1000 widened to 300
        // moves to 900 to stay within 1200. Left of windows that start at 900, a width of 1100
        // does not fit and is cut to 900.
        int width;
        // Neither title bar may be covered. A frame above that ends at 219 pushes a place from 200
        // down to 220; a title bar at 150 to 169 under a wanted 0 to 199 sends it left, to 900 -
        // 300 = 600.
        std::vector<QRect> others;
        // When no spot is clear, as with another window over the whole area, the wanted rectangle
        // comes back unchanged.
        QRect place;
    } const cases[] = {
        {"stacked under another", QRect(900, 200, 300, 200), 0, {QRect(900, 0, 300, 200)}, QRect(900, 200, 300, 200)},
        {"as wide as its content, within the area", QRect(1000, 200, 200, 200), 300, {}, QRect(900, 200, 300, 200)},
        {"its title bar under the frame above", QRect(900, 200, 300, 200), 0, {QRect(900, 0, 300, 220)},
         QRect(900, 220, 300, 200)},
        {"over the title bar below", QRect(900, 0, 300, 200), 0, {QRect(900, 150, 300, 200)},
         QRect(600, 0, 300, 200)},
        {"where another stands: beside it",
         QRect(900, 200, 300, 200),
         400,
         {QRect(900, 0, 300, 200), QRect(900, 200, 300, 200), QRect(900, 400, 300, 200)},
         QRect(500, 200, 400, 200)},
        {"narrowed to the room beside the others",
         QRect(300, 450, 600, 250),
         1100,
         {QRect(900, 0, 300, 400), QRect(900, 400, 300, 400)},
         QRect(0, 450, 900, 250)},
        {"nowhere clear: its own place", QRect(300, 300, 300, 200), 0, {area}, QRect(300, 300, 300, 200)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstFloatingPlace(c.wanted, c.width, area, 20, c.others), c.place) << c.what;
}

TEST(ListColumns, WidthsAndOrderRoundTrip)
{
    QTreeWidget list;
    list.setColumnCount(4);
    // Otherwise the last column would stretch to fill the view and its width would not be the one
    // set.
    list.header()->setStretchLastSection(false);
    // Gives 40, 50, 60 and 70, all different, so widths restored to the wrong column would show.
    for (int i = 0; i < 4; ++i)
        list.header()->resizeSection(i, 40 + 10 * i);
    list.header()->moveSection(3, 0); // 3 0 1 2
    SaveListColumns(&list, QStringLiteral("_Cols"));
    QByteArray stored;
    ASSERT_TRUE(GetProfileBinary(QStringLiteral("_Cols"), QStringLiteral("ColumnOrder"), stored));
    EXPECT_EQ(stored, orderBytes({3, 0, 1, 2}));
    // Widths are keyed by column, not by position: column 3 is now leftmost and its 70 is still
    // Width3.
    EXPECT_EQ(GetProfileInt(QStringLiteral("_Cols"), QStringLiteral("Width3"), 0), 70);

    QTreeWidget again;
    again.setColumnCount(4);
    again.header()->setStretchLastSection(false);
    RestoreListColumns(&again, QStringLiteral("_Cols"));
    EXPECT_EQ(visualOrder(again.header()), (std::vector<int>{3, 0, 1, 2}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(again.header()->sectionSize(i), 40 + 10 * i);
}

TEST(ListColumns, BadColumnOrderIsIgnored)
{
    const QByteArray bad[] = {
        orderBytes({0, 1, 2}),       // wrong length
        orderBytes({0, 1, 1}),       // a column twice
        orderBytes({0, 1, 3}),       // past the end
        orderBytes({2, -1, 0}),      // negative
        QByteArray("\x01\x00\x00", 3) + QByteArray(9, '\0'),
    };
    // A bad order is dropped as a whole. Were it taken as far as it goes, {2, -1, 0} would bring
    // column 2 to the front.
    for (const QByteArray& order : bad) {
        WriteProfileBinary(QStringLiteral("_Bad"), QStringLiteral("ColumnOrder"), order);
        QTreeWidget list;
        list.setColumnCount(3);
        list.header()->setStretchLastSection(false);
        RestoreListColumns(&list, QStringLiteral("_Bad"));
        EXPECT_EQ(visualOrder(list.header()), (std::vector<int>{0, 1, 2})) << order.toHex().constData();
        EXPECT_EQ(list.header()->sectionSize(1), 50); // widths default to 50
    }
}

TEST(ListColumns, WidthsUnderTheSectionName)
{
    QTreeWidget list;
    list.setColumnCount(3);
    list.header()->setStretchLastSection(false);
    list.header()->resizeSection(0, 33);
    list.header()->resizeSection(1, 44);
    list.header()->resizeSection(2, 55);
    SaveListColumnWidths(&list, QStringLiteral("Events"));
    // The key is the section name followed by the column number, unlike the Width keys of
    // SaveListColumns().
    EXPECT_EQ(GetProfileInt(QStringLiteral("Events"), QStringLiteral("Events1"), 0), 44);

    // Replaces the 55 just saved, so the 77 set below has to survive the load.
    WriteProfileInt(QStringLiteral("Events"), QStringLiteral("Events2"), 0); // 0: keep
    QTreeWidget again;
    again.setColumnCount(3);
    again.header()->setStretchLastSection(false);
    again.header()->resizeSection(2, 77);
    // Used after both loads: 33 and 44 come from the first one and must still stand after the
    // second, whose three stored widths are all refused.
    const auto expectKept = [&again](const char* what) {
        EXPECT_EQ(again.header()->sectionSize(0), 33) << what;
        EXPECT_EQ(again.header()->sectionSize(1), 44) << what;
        EXPECT_EQ(again.header()->sectionSize(2), 77) << what;
    };
    LoadListColumnWidths(&again, QStringLiteral("Events"));
    expectKept("0 keeps the width");

    // Widths no screen shows, or too thin to see, are not taken, either way.
    WriteProfileInt(QStringLiteral("Events"), QStringLiteral("Events0"), 100000);
    WriteProfileInt(QStringLiteral("Events"), QStringLiteral("Events1"), 1);
    WriteProfileInt(QStringLiteral("Events"), QStringLiteral("Events2"), -5);
    LoadListColumnWidths(&again, QStringLiteral("Events"));
    expectKept("widths out of reach");
    WriteProfileInt(QStringLiteral("_Wide"), QStringLiteral("Width0"), 100000);
    WriteProfileInt(QStringLiteral("_Wide"), QStringLiteral("Width1"), 2);
    // The two loaders treat a refused width differently: this one sets the default of 50 where
    // LoadListColumnWidths() leaves the column as it was, so 33 and 44 are gone.
    RestoreListColumns(&again, QStringLiteral("_Wide"));
    EXPECT_EQ(again.header()->sectionSize(0), 50);
    EXPECT_EQ(again.header()->sectionSize(1), 50);
}
