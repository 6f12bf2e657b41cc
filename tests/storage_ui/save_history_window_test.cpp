// The save history window offscreen: its rows after three saves under one
// name, the current save's image, opening another version by a double
// click or Enter (and Undo back), the comments of every kind of save, and
// the placement, visibility and columns it keeps.

#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "storage/CVmDoc.h"
#include "storage/ui/CSaveHistoryModel.h"
#include "storage/ui/CSaveHistoryWnd.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTest>
#include <QTreeView>

using namespace documenttest;

namespace {

QString Text(const CSaveHistoryModel& model, int row, int column)
{
    return model.data(model.index(row, column)).toString();
}

// What the list says when a row is double-clicked.
void DoubleClick(QTreeView* list, int row)
{
    Q_EMIT list->doubleClicked(list->model()->index(row, 1));
}

class SaveHistoryWindow : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (const QString& section : {CSaveHistoryWnd::kSection, CSaveHistoryWnd::kSection + QStringLiteral("List")})
            RegistryStore::Instance().DeleteKey(GetApplicationKey(), section);
    }

    // A record saved three times under one name, at speeds 10, 15, 30.
    void SaveThreeTimes()
    {
        FillRecorded(doc, folder);
        for (int speed : {10, 15, 30}) {
            doc.m_nSpeed = speed;
            ASSERT_TRUE(doc.OnSaveDocument4(folder + QStringLiteral("/rec.tarvik_eeg")));
        }
    }

    QString folder = vmtest::MakeTempFolder();
    storagetest::FakeApp app;
    CVmDoc doc;
};

} // namespace

TEST_F(SaveHistoryWindow, ThreeSavesShowWithTheirParentsAndTheCurrentOneMarked)
{
    CSaveHistoryWnd window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Saving history"));
    CSaveHistoryModel& model = *window.GetModel();
    window.SetDocument(&doc);
    EXPECT_EQ(model.rowCount(), 0) << "no history yet";

    SaveThreeTimes();
    window.show();
    ASSERT_EQ(model.rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Text(model, row, CSaveHistoryModel::ColumnNumber), QString::number(row));
        EXPECT_EQ(Text(model, row, CSaveHistoryModel::ColumnPrevious), QString::number(row - 1));
        EXPECT_EQ(Text(model, row, CSaveHistoryModel::ColumnComment), QStringLiteral("User saved file"));
        EXPECT_EQ(Text(model, row, CSaveHistoryModel::ColumnTime), doc.m_SaveHistory[row]->m_Date.FormatForUser());
        EXPECT_EQ(model.data(model.index(row, 0), CSaveHistoryModel::ImageRole).toInt(), row == 2 ? 1 : 0);
    }
    EXPECT_FALSE(model.data(model.index(2, 0), Qt::DecorationRole).value<QIcon>().isNull());
    const QStringList headers = {"#", "Time", "Comment", "Previous #"};
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), headers[column]);
    EXPECT_EQ(window.GetList()->header()->sectionSize(CSaveHistoryModel::ColumnComment), 200);

    // Every kind of save has its comment.
    const std::pair<int, const char*> kinds[] = {
        {0, "User saved file"}, {1, "File restored"}, {2, "Saved when record stoped"},
        {100003, "Restored to version 3"}, {7, ""},
    };
    for (const auto& [kind, text] : kinds)
        EXPECT_EQ(CSaveHistoryModel::KindText(kind), QLatin1String(text)) << kind;
}

TEST_F(SaveHistoryWindow, ADoubleClickOpensAnotherVersionAndUndoComesBack)
{
    SaveThreeTimes();
    CSaveHistoryWnd window;
    window.SetDocument(&doc);
    window.show();
    // Keys reach the window's shortcuts while it is active.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTreeView* list = window.GetList();

    DoubleClick(list, 2);
    EXPECT_TRUE(doc.GetUndoList().empty()) << "the current version: nothing happens";
    EXPECT_EQ(doc.m_nHistoryIndex, 2);

    DoubleClick(list, 0);
    EXPECT_EQ(doc.m_nHistoryIndex, 0);
    EXPECT_EQ(doc.m_nSpeed, 10);
    EXPECT_EQ(window.GetModel()->data(window.GetModel()->index(0, 0), CSaveHistoryModel::ImageRole).toInt(), 1);
    doc.OnEditUndo();
    EXPECT_EQ(doc.m_nSpeed, 30);
    window.Refresh();
    EXPECT_EQ(window.GetModel()->data(window.GetModel()->index(2, 0), CSaveHistoryModel::ImageRole).toInt(), 1);

    // Enter opens the selected one; Escape gives the focus to the active
    // view and leaves the window where it is.
    list->setCurrentIndex(window.GetModel()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(doc.m_nSpeed, 15);
    QWidget view;
    view.setFocusPolicy(Qt::StrongFocus);
    view.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.SetActiveViewSource([&view] { return &view; });
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&view] { return view.hasFocus(); }));
    EXPECT_TRUE(window.isVisible());
}

TEST_F(SaveHistoryWindow, KeepsWhereItWasWhetherItShowedAndItsColumns)
{
    {
        // Its owner hides first, as the main window does at the end.
        QWidget owner;
        CSaveHistoryWnd window(&owner);
        EXPECT_FALSE(window.isVisible()) << "hidden unless it showed at the end";
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // At the right edge from a quarter of the height, as wide as its
        // columns.
        EXPECT_EQ(window.geometry().right(), area.right());
        EXPECT_EQ(window.geometry().top(), area.top() + area.height() / 4);
        EXPECT_GT(window.width(), window.GetList()->header()->length());
        owner.show();
        window.show();
        window.GetList()->header()->resizeSection(CSaveHistoryModel::ColumnTime, 120);
        owner.hide();
    }
    EXPECT_EQ(GetProfileInt(CSaveHistoryWnd::kSection, QStringLiteral("Visible"), 0), 1);
    EXPECT_EQ(GetProfileInt(QStringLiteral("Save HistoryList"), QStringLiteral("Save HistoryList1"), 0), 120);
    {
        CSaveHistoryWnd window;
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.GetList()->header()->sectionSize(CSaveHistoryModel::ColumnTime), 120);
        window.hide();
    }
    CSaveHistoryWnd window;
    EXPECT_FALSE(window.isVisible());
}
