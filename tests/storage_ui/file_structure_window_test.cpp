// The file-structure view offscreen: the tree and the attribute list, the
// splitter's place kept as a share, deleting chunks through the tree (only
// chunks, each the one its item shows), and the document's one window.

#include "core/messages/UpdateHints.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "storage/CVmDoc.h"
#include "storage/FileStructureWindow.h"
#include "storage/ui/CXmlViewWnd.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>

using namespace documenttest;

namespace {

const COleDateTime kStart(2024, 3, 5, 10, 0, 0);

// The items of \a tree whose text is \a text, depth first.
QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& text)
{
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

QStringList Children(const QTreeWidgetItem* item)
{
    QStringList texts;
    for (int i = 0; item && i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

// The file-structure windows that show.
QList<CXmlViewWnd*> ShownWindows()
{
    QList<CXmlViewWnd*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<CXmlViewWnd*>(widget); window && window->isVisible())
            shown << window;
    return shown;
}

class FileStructureWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetFileStructureWindowFactory([](CVmDoc& doc, const QString& caption, CXmlNode* root) {
            return CXmlViewWnd::Open(nullptr, doc, caption, root);
        });
        doc.SetPathName(QStringLiteral("/records/rec.tarvik_eeg"));
        for (int i = 0; i < 4; ++i) {
            chunks.emplace_back(NewChunk(QStringLiteral("/rec/a.chunk"), 0, 1000, 2,
                                         kStart + COleDateTimeSpan(0, 0, i, 0)));
            doc.m_Chunks.Add(chunks.back().get());
        }
        // Named as a chunk would be, and none.
        doc.m_Events.InsertSorted(NewEvent(kStart + COleDateTimeSpan(0, 0, 0, 5), "Chunk 5"));
        auto* montage = new CMontage;
        montage->m_strName = QStringLiteral("Chunk 1");
        doc.m_Montages.Add(montage);
    }
    void TearDown() override
    {
        CVmDoc::CloseFileStructure();
        SetFileStructureWindowFactory({});
        for (const char* section : {"FileStructureWnd", "FileStructureWndRightList", "FileStructureWndXML_View"})
            RegistryStore::Instance().DeleteKey(GetApplicationKey(), QLatin1String(section));
    }

    // Selects the item \a text and presses the toolbar's button.
    void DeleteThrough(CXmlViewWnd& window, const QString& text)
    {
        QTreeWidgetItem* item = FindItem(window.GetTree(), text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        window.GetTree()->setCurrentItem(item);
        window.GetDeleteChunkAction()->trigger();
    }

    storagetest::FakeApp app;
    CVmDoc doc;
    std::vector<CRefPtr<CChunk>> chunks;
};

} // namespace

TEST_F(FileStructureWindow, ShowsTheTreeAndTheAttributesOfTheSelectedNode)
{
    doc.ShowFileStructure();
    ASSERT_EQ(ShownWindows().size(), 1);
    CXmlViewWnd& window = *ShownWindows().first();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("File structure rec.tarvik_eeg"));
    EXPECT_EQ(window.geometry(), QRect(100, 300, 600, 400));
    QTreeWidget* tree = window.GetTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(Children(root), QStringList({"View Parameters", "Patient Info", "Chunks", "Montages", "Events",
                                           "Intervals", "VideoSegments"}));
    EXPECT_TRUE(FindItem(tree, QStringLiteral("Chunks"))->isExpanded());

    tree->setCurrentItem(FindItem(tree, QStringLiteral("View Parameters")));
    QTreeWidget* list = window.GetList();
    ASSERT_GT(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("StartPoint"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("0"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Value"));
}

TEST_F(FileStructureWindow, DeletesOnlyChunksEachTheOneItsItemShows)
{
    doc.ShowFileStructure();
    CXmlViewWnd& window = *ShownWindows().first();
    DeleteThrough(window, QStringLiteral("Chunk 2"));
    ASSERT_EQ(doc.m_Chunks.GetSize(), 3);
    EXPECT_EQ(doc.m_Chunks[2], chunks[3].get());
    EXPECT_EQ(Children(FindItem(window.GetTree(), QStringLiteral("Chunks"))),
              QStringList({"Chunk 0", "Chunk 1", "Chunk 2"}));

    // The tree was built again: "Chunk 2" is now the fourth chunk.
    DeleteThrough(window, QStringLiteral("Chunk 2"));
    ASSERT_EQ(doc.m_Chunks.GetSize(), 2);
    EXPECT_EQ(doc.m_Chunks[1], chunks[1].get());

    // Nodes that only look like chunks, and others, delete nothing.
    for (const char* text : {"0 Chunk 5", "Chunk 1", "Chunks", "Events"}) {
        QTreeWidgetItem* item = window.GetTree()->findItems(QLatin1String(text), Qt::MatchExactly | Qt::MatchRecursive)
                                    .last(); // the montage "Chunk 1", not the chunk
        window.GetTree()->setCurrentItem(item);
        window.GetDeleteChunkAction()->trigger();
        EXPECT_EQ(doc.m_Chunks.GetSize(), 2) << text;
    }
    ASSERT_EQ(doc.GetUndoList().size(), 4u) << "one undo step each";

    // Undo shows the record again in a new window; one the user closed
    // stays closed.
    doc.OnEditUndo();
    ASSERT_EQ(ShownWindows().size(), 1);
    EXPECT_EQ(Children(FindItem(ShownWindows().first()->GetTree(), QStringLiteral("Chunks"))).size(), 3);
    ShownWindows().first()->close();
    EXPECT_FALSE(doc.IsFileStructureVisible());
    doc.OnEditUndo();
    EXPECT_TRUE(ShownWindows().isEmpty());
    EXPECT_EQ(doc.m_Chunks.GetSize(), 4);
    doc.ShowFileStructure();
    EXPECT_EQ(ShownWindows().size(), 1) << "a closed window does not block the next";
}

// A change made elsewhere (a selection deleted in the view) reaches the tree
// once the change is done; an item shown before it names its own chunk,
// which is deleted no more once gone.
TEST_F(FileStructureWindow, TheTreeFollowsEveryChangeAndADeleteNamesItsChunk)
{
    doc.ShowFileStructure();
    CXmlViewWnd& window = *ShownWindows().first();
    QTreeWidget* tree = window.GetTree();
    tree->setCurrentItem(FindItem(tree, QStringLiteral("Chunk 2")));
    // The first chunk goes, as deleting its time in the view removes it.
    doc.DeleteChunk(0);
    ASSERT_EQ(doc.m_Chunks.GetSize(), 3);
    // Before the tree is built again, its "Chunk 2" is still the third
    // chunk: deleting it takes that one, not the fourth now at place 2.
    window.GetDeleteChunkAction()->trigger();
    ASSERT_EQ(doc.m_Chunks.GetSize(), 2);
    EXPECT_EQ(doc.m_Chunks[0], chunks[1].get());
    EXPECT_EQ(doc.m_Chunks[1], chunks[3].get());
    EXPECT_EQ(Children(FindItem(tree, QStringLiteral("Chunks"))), QStringList({"Chunk 0", "Chunk 1"}));

    // The tree follows without a delete of its own, keeping the open
    // branches and the selected item.
    FindItem(tree, QStringLiteral("Events"))->setExpanded(true);
    tree->setCurrentItem(FindItem(tree, QStringLiteral("Chunk 0")));
    doc.m_Events.InsertSorted(NewEvent(kStart + COleDateTimeSpan(0, 0, 0, 9), "Spike"));
    doc.UpdateAllViews(nullptr, HINT_EVENTS);
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return Children(FindItem(tree, QStringLiteral("Events"))).size() == 2; }));
    EXPECT_TRUE(FindItem(tree, QStringLiteral("Events"))->isExpanded());
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("Chunk 0"));
    // A chunk gone meanwhile is not deleted again through its old item.
    doc.DeleteChunk(0);
    tree->setCurrentItem(FindItem(tree, QStringLiteral("Chunk 0")));
    window.GetDeleteChunkAction()->trigger();
    ASSERT_EQ(doc.m_Chunks.GetSize(), 1) << "the record's remaining chunk stays";
    EXPECT_EQ(doc.m_Chunks[0], chunks[3].get());
}

TEST_F(FileStructureWindow, TheSplitterComesBackWhereItWasLeft)
{
    const CRefPtr<CXmlNode> root = doc.MakeStructureTree();
    {
        const std::unique_ptr<CFileStructureWindow> held = CXmlViewWnd::Open(nullptr, doc, QStringLiteral("t"), root.get());
        CXmlViewWnd& window = *ShownWindows().first();
        QSplitter* splitter = window.GetSplitter();
        ASSERT_EQ(splitter->width(), 600);
        EXPECT_EQ(splitter->sizes().first(), 300 - CXmlViewWnd::kSplitterWidth / 2) << "half by default";
        // Dragged by its bar to 30 % of the width.
        QWidget* bar = splitter->handle(1);
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(CXmlViewWnd::kSplitterWidth / 2, 10));
        QTest::mouseMove(bar, bar->mapFrom(splitter, QPoint(180, 10)));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->mapFrom(splitter, QPoint(180, 10)));
        EXPECT_DOUBLE_EQ(window.GetSplitterRatio(), 0.3);
        // It keeps its share as the window grows.
        window.resize(1000, 400);
        QApplication::processEvents();
        EXPECT_EQ(splitter->sizes().first(), 300 - CXmlViewWnd::kSplitterWidth / 2);
        window.resize(600, 400);
    }
    EXPECT_EQ(GetProfileInt(QStringLiteral("FileStructureWndXML_View"), QStringLiteral("xSlider"), 0), 30);
    const std::unique_ptr<CFileStructureWindow> held = CXmlViewWnd::Open(nullptr, doc, QStringLiteral("t"), root.get());
    CXmlViewWnd& window = *ShownWindows().first();
    EXPECT_DOUBLE_EQ(window.GetSplitterRatio(), 0.3);
    EXPECT_EQ(window.GetSplitter()->sizes().first(), 180 - CXmlViewWnd::kSplitterWidth / 2);
}
