// The floating tool windows: hidden at a first start and placed at their
// default rectangle, shown again where and as they were, the stored
// visibility kept when the main window goes, a damaged placement ignored,
// the layout of the bars, the routing of commands and Escape, the toolbar's
// tips and text buttons, where a keyboard menu opens, and dragging a row.

#include "core/messages/CCmdUI.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "core/strings/StringTable.h"
#include "core/ui/CListDragger.h"
#include "core/ui/CListToolWnd.h"
#include "core/ui/CMyToolBar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace {

// One section serves every window of these tests, so a second window made in the same test starts
// from what the first one stored.
const QString kSection = QStringLiteral("TestListWnd");

// A list window whose constructor does the whole setup: toolbar, status bar if asked for, list,
// then OnCreate. When it returns, the window already has its place, either the stored one or the
// default passed to OnCreate, which is why the tests read geometry() straight away.
class TestListWnd : public CListToolWnd
{
public:
    explicit TestListWnd(QWidget* owner, bool statusBar = false)
        : CListToolWnd(kSection, QStringLiteral("Test"), nullptr, owner)
    {
        // The 0 takes a position of its own in the bar, so 33860 is at index 2, the number
        // SetTextButton returns for it further down.
        const UINT buttons[] = {33859, 0, 33860};
        GetToolBar()->SetButtons(buttons, *this);
        if (statusBar)
            CreateStatusBar();
        CreateList(235);
        // RightSixth(1, 2) is the right sixth of the work area and the second quarter of its
        // height: in an area of 1200 x 800 at the origin, x 1000 to 1199 and y 200 to 399.
        OnCreate(RightSixth(1, 2));
    }
};

// Counts what the owner's route is asked.
class OwnerRoute : public CCommandMap
{
public:
    OwnerRoute()
    {
        On(500, [this] { ++carried; });
        OnUpdate(500, [](CCmdUI& ui) { ui.Enable(); });
    }
    int carried = 0;
};

class ToolWindowTest : public ::testing::Test
{
protected:
    // Runs once the windows local to the test body are gone, so whatever they write on their way
    // out is deleted too. The next test then starts with nothing stored, which the first start
    // test needs.
    void TearDown() override
    {
        for (const QString& s : {kSection, kSection + QStringLiteral("List")})
            RegistryStore::Instance().DeleteKey(GetApplicationKey(), s);
    }
    int Visible() const { return GetProfileInt(kSection, QStringLiteral("Visible"), -1); }
    QWidget owner;
};

} // namespace

TEST_F(ToolWindowTest, FirstStartHiddenAtItsDefaultPlaceThenShownAgainWhereItWas)
{
    owner.show();
    QRect moved;
    {
        TestListWnd wnd(&owner);
        EXPECT_FALSE(wnd.isVisible()) << "nothing kept: hidden";
        EXPECT_EQ(Visible(), -1) << "nothing written by making it";
        // The right sixth, with its frame (as the owner's).
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Frame thickness on each side. The subtraction turns round for right and bottom, as the
        // frame lies further out there, so that all four come out as zero or more.
        const QMargins frame(owner.geometry().left() - owner.frameGeometry().left(),
                             owner.geometry().top() - owner.frameGeometry().top(),
                             owner.frameGeometry().right() - owner.geometry().right(),
                             owner.frameGeometry().bottom() - owner.geometry().bottom());
        ASSERT_GT(frame.top(), 0) << "the platform frames its windows";
        // The default rectangle is the outer one, so the frame is added to the client geometry
        // before comparing. A QRect made from two points includes both, hence the - 1 at the
        // bottom.
        EXPECT_EQ(wnd.geometry().marginsAdded(frame),
                  QRect(QPoint(area.left() + area.width() * 5 / 6, area.top() + area.height() / 4),
                        QPoint(area.right(), area.top() + area.height() / 2 - 1)));
        wnd.show();
        EXPECT_EQ(Visible(), 1);
        wnd.setGeometry(50, 60, 300, 200);
        moved = wnd.geometry();
        // The main window goes: its tool windows hide with it, and what the
        // user chose stays.
        owner.hide();
        // Hiding along with the owner must not count as the user's choice: a 0 here would keep the
        // window hidden at the next start.
        EXPECT_EQ(Visible(), 1);
    }
    EXPECT_EQ(Visible(), 1);
    {
        TestListWnd wnd(&owner);
        EXPECT_FALSE(wnd.isVisible()) << "waits for its owner";
        owner.show();
        EXPECT_TRUE(wnd.isVisible());
        EXPECT_EQ(wnd.geometry(), moved);
        wnd.close();
        EXPECT_EQ(Visible(), 0) << "closing hides, as the user chose";
    }
    TestListWnd wnd(&owner);
    EXPECT_FALSE(wnd.isVisible());
}

TEST_F(ToolWindowTest, ADamagedPlacementGivesTheDefaultRectangle)
{
    // The height of 300 is plausible by itself, yet it is not taken once the width beside it is
    // out of range.
    WriteProfileInt(kSection, QStringLiteral("width"), 200000);
    WriteProfileInt(kSection, QStringLiteral("height"), 300);
    TestListWnd wnd(&owner);
    EXPECT_EQ(wnd.geometry(), CToolWnd::RightSixth(1, 2));
}

TEST_F(ToolWindowTest, BarsLayOutAndTheirFlagsAreKept)
{
    owner.show();
    {
        TestListWnd wnd(&owner, true);
        wnd.show();
        wnd.resize(300, 400);
        const int bar = wnd.GetToolBar()->sizeHint().height();
        EXPECT_EQ(wnd.GetList()->geometry().top(), bar);
        // A height of 400 makes 399 the last row, and QRect::bottom() is inclusive, so a status
        // bar of 20 pixels would leave the list ending at 379.
        EXPECT_EQ(wnd.GetList()->geometry().bottom(), 399 - wnd.GetStatusBar()->sizeHint().height());
        EXPECT_TRUE(wnd.OnCommand(CToolWnd::ID_TOGGLE_TOOLBAR));
        EXPECT_EQ(wnd.GetList()->geometry().top(), 0) << "without the toolbar the list starts at the top";
        CCmdUI ui(CToolWnd::ID_TOGGLE_TOOLBAR);
        ASSERT_TRUE(wnd.OnUpdateCommand(CToolWnd::ID_TOGGLE_TOOLBAR, ui));
        // value_or(-1) tells an item that was unchecked from one whose check was never set.
        EXPECT_EQ(ui.Check().value_or(-1), 0);
        EXPECT_TRUE(wnd.OnCommand(CToolWnd::ID_TOGGLE_STATUSBAR));
        EXPECT_EQ(wnd.GetList()->geometry(), wnd.rect());
    }
    EXPECT_EQ(GetProfileInt(kSection, QStringLiteral("Toolbar"), -1), 0);
    EXPECT_EQ(GetProfileInt(kSection, QStringLiteral("Statusbar"), -1), 0);
    TestListWnd wnd(&owner);
    EXPECT_FALSE(wnd.IsToolbarOn());
    EXPECT_FALSE(wnd.IsStatusbarOn()) << "a list window has no status bar";
}

TEST_F(ToolWindowTest, CommandsGoOnToTheOwnerAndEscapeToTheActiveView)
{
    TestListWnd wnd(&owner);
    OwnerRoute route;
    EXPECT_FALSE(wnd.OnCommand(500)) << "no owner's route yet";
    wnd.SetOwnerRoute(&route);
    EXPECT_TRUE(wnd.OnCommand(500));
    EXPECT_EQ(route.carried, 1);
    EXPECT_TRUE(wnd.HasCommandHandler(500));
    EXPECT_FALSE(wnd.OnCommand(501));

    owner.show();
    wnd.show();
    wnd.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wnd));
    EXPECT_TRUE(wnd.OnCommand(CToolWnd::ID_CANCEL)) << "no view: nothing happens";
    EXPECT_TRUE(wnd.GetList()->hasFocus());
    QWidget view;
    view.setFocusPolicy(Qt::StrongFocus);
    view.show();
    wnd.SetActiveViewSource([&view] { return &view; });
    // Showing the view may have taken the activation, so the tool window is made active again and
    // the cancel has a focus to hand over.
    wnd.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wnd));
    wnd.OnCommand(CToolWnd::ID_CANCEL);
    // Moving the focus to another top-level window goes through the window system and may take
    // time, so the test polls.
    EXPECT_TRUE(QTest::qWaitFor([&view] { return view.hasFocus(); }));
}

TEST_F(ToolWindowTest, ToolbarTipsAndTextButtons)
{
    TestListWnd wnd(&owner);
    CMyToolBar* bar = wnd.GetToolBar();
    EXPECT_EQ(CMyToolBar::TipText(33859), LoadStr(33859).section(u'\n', 0, 0));
    EXPECT_TRUE(CMyToolBar::TipText(0).isEmpty());
    EXPECT_LE(CMyToolBar::TipText(33859).size(), CMyToolBar::kMaxTipLength);
    EXPECT_EQ(bar->FindAction(33860)->toolTip(), CMyToolBar::TipText(33860));
    EXPECT_EQ(bar->SetTextButton(12345), -1);
    EXPECT_EQ(bar->SetTextButton(33860), 2);
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(bar->FindAction(33860)));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextOnly);
}

TEST_F(ToolWindowTest, KeyboardMenusOpenBelowTheFirstSelectedRow)
{
    TestListWnd wnd(&owner);
    QStandardItemModel model(5, 1);
    QTreeView* list = wnd.GetList();
    list->setModel(&model);
    wnd.show();
    const QPoint mouse(123, 45);
    EXPECT_EQ(CListToolWnd::GetContextMenuPoint(mouse, false, list), mouse);
    EXPECT_EQ(CListToolWnd::GetContextMenuPoint(mouse, true, list), list->viewport()->mapToGlobal(QPoint(0, 0)));
    // Row 3 is selected before row 2, so the expected point at row 2 shows that the topmost
    // selected row counts, not the one selected first.
    list->selectionModel()->select(model.index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QRect row = list->visualRect(model.index(2, 0));
    // visualRect() is in viewport coordinates and the menu needs global ones. A row from y 40 to
    // 59 with its left at 0 gives (20, 65) before mapping.
    EXPECT_EQ(CListToolWnd::GetContextMenuPoint(mouse, true, list),
              list->viewport()->mapToGlobal(QPoint(row.left() + 20, row.bottom() + 6)));
}

TEST_F(ToolWindowTest, DraggingARowShowsWhereItLandsAndScrolls)
{
    TestListWnd wnd(&owner);
    QStandardItemModel model(40, 1);
    QTreeView* list = wnd.GetList();
    list->setModel(&model);
    wnd.resize(200, 200);
    owner.show();
    wnd.show();
    CListDragger dragger(list);
    QList<CListDragger::Drop> drops;
    bool overOutside = false;
    // The dragger asks this about points off the list. It answers from a flag, so the same place
    // can refuse the first drag and accept the second.
    dragger.overOutside = [&overOutside](QPoint) { return overOutside; };
    dragger.dropped = [&drops](const CListDragger::Drop& d) { drops << d; };
    QWidget* viewport = list->viewport();
    const auto at = [viewport](int x, int y) { return viewport->mapToGlobal(QPoint(x, y)); };
    const QRect row1 = list->visualRect(model.index(1, 0));

    EXPECT_EQ(CListDragger::HitInsertIndex(list, at(3, row1.center().y())), 1);
    EXPECT_EQ(CListDragger::HitInsertIndex(list, at(3, -5)), -1) << "above the rows";
    list->scrollToBottom();
    // 40 is one past the last row, the index for inserting at the end.
    EXPECT_EQ(CListDragger::HitInsertIndex(list, at(3, viewport->height() - 1)), 40) << "below the last row";
    list->scrollToTop();

    dragger.Begin(0);
    dragger.Move(at(10, row1.center().y()));
    EXPECT_EQ(dragger.GetState(), CListDragger::InList);
    EXPECT_TRUE(dragger.GetMark()->isVisible());
    EXPECT_EQ(dragger.GetMark()->geometry().top(), row1.top() - 1);
    // Below the window: the list scrolls a row each step, and stops once
    // the cursor is back.
    dragger.Move(wnd.mapToGlobal(QPoint(10, 260)));
    EXPECT_FALSE(dragger.GetMark()->isVisible());
    EXPECT_TRUE(dragger.IsScrolling());
    const int before = list->verticalScrollBar()->value();
    dragger.ScrollStep();
    EXPECT_EQ(list->verticalScrollBar()->value(), before + 1);
    dragger.Move(at(10, 10));
    dragger.ScrollStep();
    EXPECT_FALSE(dragger.IsScrolling());
    dragger.Move(wnd.mapToGlobal(QPoint(-300, 10)));
    dragger.Release(wnd.mapToGlobal(QPoint(-300, 10)));
    // A release reports exactly one drop even where nothing accepts it, so the receiver has to
    // look at state before it uses target.
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0].state, CListDragger::None) << "released where nothing takes it";
    EXPECT_GE(drops[0].target, 0) << "the last place shown is still told";
    EXPECT_FALSE(dragger.IsDragging());

    overOutside = true;
    dragger.Begin(2);
    dragger.Move(wnd.mapToGlobal(QPoint(-300, 10)));
    EXPECT_EQ(dragger.GetState(), CListDragger::Outside);
    dragger.Release(wnd.mapToGlobal(QPoint(-300, 10)));
    EXPECT_EQ(drops.back().state, CListDragger::Outside);
    // The target of the earlier drag is not carried over: no place in the list was shown during
    // this one.
    EXPECT_EQ(drops.back().target, -1);
    EXPECT_EQ(drops.back().source, 2);
}

TEST_F(ToolWindowTest, AListOfManyRowsAsksOnlyForTheRowsItShows)
{
    // A model of 100,000 rows that counts what it is asked.
    class Counting : public QAbstractTableModel
    {
    public:
        // No children below a valid index, or the tree view would take each row for a parent of
        // 100,000 more.
        int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 100000; }
        int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 3; }
        QVariant data(const QModelIndex& index, int role) const override
        {
            rows.insert(index.row());
            return role == Qt::DisplayRole ? QVariant(QStringLiteral("row %1").arg(index.row())) : QVariant();
        }
        mutable QSet<int> rows;
    } model;
    TestListWnd wnd(&owner);
    wnd.GetList()->setModel(&model);
    wnd.resize(300, 600);
    owner.show();
    wnd.show();
    QApplication::processEvents();
    wnd.GetList()->grab();
    wnd.GetList()->scrollToBottom();
    wnd.GetList()->grab();
    // The limit covers both screenfuls, at the top and at the bottom. A list that measured each
    // row would come to 100,000.
    EXPECT_LT(model.rows.size(), 200);
}
