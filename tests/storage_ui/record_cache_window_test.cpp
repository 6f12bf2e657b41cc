// The record cache window offscreen, over a folder of generated chunk and
// sync files: what it lists, its summary of the selection, "Create file"
// with Enter, the copies it hands over, Escape, and what it keeps.

#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "platform/CFile.h"
#include "storage/CVmDoc.h"
#include "storage/ui/CWndRecordCache.h"
#include "tests/storage/RecordCacheFixtures.h"
#include "tests/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace reccachetest;

namespace {

// The hour matches the first chunk's file name, and the other times are counted from it, so At(60)
// is 10:01:00 and At(3600) is 11:00:00.
const COleDateTime kCacheStart(2024, 3, 5, 10, 0, 0);

COleDateTime At(int seconds)
{
    return kCacheStart + COleDateTimeSpan(0, 0, 0, seconds);
}

// Reads the top-level rows from first to last, so comparing the result also checks their order and
// number.
QStringList Column(const QTreeWidget* list, int column)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(column);
    return texts;
}

// Each test gets its own folder of five cache files and two sync files, and the tests count on
// exactly these lengths, sizes and names.
class RecordCacheWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString a = WriteChunk(folder, QStringLiteral("24-03-05__10-00-00.chunk"), At(0), 10);
        // 3723 seconds are 1 hour, 2 minutes and 3 seconds, so each part of the shown duration has
        // a different value.
        const QString b = WriteChunk(folder, QStringLiteral("24-03-05__10-01-00.chunk"), At(60), 3723);
        recording = WriteChunk(folder, QStringLiteral("24-03-05__11-00-00.chunk"), At(3600), 5);
        // Seven bytes under a proper chunk name, so only the content can keep this file off the
        // list.
        WriteSized(folder + QStringLiteral("/24-03-05__12-00-00.chunk"), 7);
        // Exactly 3 MB, the videosize the summary has to show.
        WriteSized(folder + QStringLiteral("/24-03-05__10-00-01_0.wmv"), 3 * 1048576);
        // The named folder is not the test's, but a file of that name lies in the cache, so the
        // video has to be found by its file name.
        WriteSync(a, {{25.0f}, {{At(2), QStringLiteral("EO")}}, {QStringLiteral("C:\\Cache\\24-03-05__10-00-01_0.wmv")}});
        // No file of this name is written to the cache, so this video stays lost.
        WriteSync(b, {{}, {{At(70), QStringLiteral("HV")}}, {QStringLiteral("/gone/24-03-05__10-01-05_0.wmv")}});
        // Held open for writing through the whole test, as a chunk still being recorded would be.
        ASSERT_TRUE(writer.Open(recording, CFile::modeWrite | CFile::shareDenyWrite));
    }
    // What the windows kept goes.
    void TearDown() override
    {
        // Without this a later test would open with the kept geometry and widths instead of the
        // defaults it checks.
        for (const QString& section : {CWndRecordCache::kPlacementSection, CWndRecordCache::kColumnsSection})
            RegistryStore::Instance().DeleteKey(GetApplicationKey(), section);
    }

    // Declared before app, which is built from it; members are initialised in this order.
    QString folder = vmtest::MakeTempFolder(QStringLiteral("cache"));
    storagetest::FakeApp app{folder};
    QString recording;
    CFile writer;
};

} // namespace

TEST_F(RecordCacheWindow, ListsTheReadableChunksAndSummarisesTheSelection)
{
    CWndRecordCache window(nullptr, folder, {});
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("record cache"));
    QTreeWidget* list = window.GetList();
    EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("duration"));
    // The one being recorded and the one without a header are left out.
    EXPECT_EQ(Column(list, 0), QStringList({"24-03-05__10-00-00.chunk", "24-03-05__10-01-00.chunk"}));
    EXPECT_EQ(Column(list, 1), QStringList({At(0).FormatForUser(), At(60).FormatForUser()}));
    EXPECT_EQ(Column(list, 2), QStringList({"0:00:10", "1:02:03"}));
    EXPECT_EQ(window.GetInfo()->text(), QStringLiteral("this is info..."));

    list->topLevelItem(0)->setSelected(true);
    // The ten-second chunk is under one megabyte and shows as 0; the list writes the same duration
    // with a single hour digit.
    EXPECT_EQ(window.GetInfo()->text(), QStringLiteral("duration 00:00:10, size 0 MB, videosize 3 MB"));
    list->topLevelItem(1)->setSelected(true);
    // 10 + 3723 seconds make 3733, or 1:02:13. The video size stays at 3 MB because the second
    // chunk's video is lost.
    EXPECT_EQ(window.GetInfo()->text(), QStringLiteral("duration 01:02:13, size 1 MB, videosize 3 MB"));
    list->clearSelection();
    // An emptied selection leaves the text blank; the opening hint does not come back.
    EXPECT_EQ(window.GetInfo()->text(), QString());
    EXPECT_TRUE(window.GetCreateButton()->isEnabled());
}

TEST_F(RecordCacheWindow, CreateFileHandsOverCopiesThatNoOtherRecordShares)
{
    std::vector<std::unique_ptr<CVmDoc>> records;
    auto makeRecord = [&](RecordCacheSelection& selection) {
        // As the application makes it.
        auto doc = std::make_unique<CVmDoc>();
        // Needs at least one chunk, which holds because an empty selection never gets here.
        doc->m_StartTime = selection.chunks[0]->m_timeStart;
        for (qsizetype i = 0; i < selection.chunks.GetSize(); ++i)
            doc->m_Chunks.Add(selection.chunks[i]);
        doc->m_Events.Copy(selection.events);
        for (qsizetype i = 0; i < selection.videos.GetSize(); ++i)
            doc->m_Videos.Add(selection.videos[i]);
        records.push_back(std::move(doc));
    };
    // On the heap and behind a QPointer, because the window deletes itself on Escape and the test
    // then checks that the pointer went null.
    QPointer<CWndRecordCache> window = new CWndRecordCache(nullptr, folder, makeRecord);
    // Keys reach the window's shortcuts while it is active.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTreeWidget* list = window->GetList();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(records.empty()) << "nothing selected, nothing made";

    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(1)->setSelected(true);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(records.size(), 1u);
    // Refers to the document itself, not to its slot in the vector, so it stays valid when a
    // second record is added.
    CVmDoc& first = *records[0];
    ASSERT_EQ(first.m_Chunks.GetSize(), 2);
    // Ten seconds of recording are 1000 frames here, 100 a second.
    EXPECT_EQ(first.m_Chunks[0]->m_nLength, 1000);
    EXPECT_EQ(first.m_Chunks[0]->m_syncValues, std::vector<float>({25.0f}));
    ASSERT_EQ(first.m_Events.GetSize(), 2);
    EXPECT_EQ(first.m_Events[1]->m_strLabel, QStringLiteral("HV"));
    // The video the record names was found in the cache; the lost one is left out.
    ASSERT_EQ(first.m_Videos.GetSize(), 1);
    EXPECT_EQ(first.m_Videos[0]->m_avi, folder + QStringLiteral("/24-03-05__10-00-01_0.wmv"));

    // Moving the new record's start moves nothing the window holds.
    first.ShiftTimes(COleDateTimeSpan(0, 1, 0, 0));
    // The span is one hour, so 10:00:00 becomes 11:00:00.
    EXPECT_EQ(first.m_Chunks[0]->m_timeStart, At(3600));
    EXPECT_EQ(window->GetListing().GetChunk(0)->m_timeStart, At(0));
    EXPECT_EQ(list->topLevelItem(0)->text(1), At(0).FormatForUser());

    // The selection is still in place, so a second press makes another record, which must start at
    // the unshifted time.
    QTest::mouseClick(window->GetCreateButton(), Qt::LeftButton);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(records[1]->m_Chunks[0], first.m_Chunks[0]);
    EXPECT_EQ(records[1]->m_Chunks[0]->m_timeStart, At(0));

    QTest::keyClick(list, Qt::Key_Escape);
    // A deferred delete waits for the event loop, which does not run here, so it is delivered by
    // hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "Escape closes, and the window goes";
}

TEST_F(RecordCacheWindow, KeepsItsPlacementAndColumns)
{
    {
        // The inner scope ends this window before the kept values are read and the next one is
        // built.
        CWndRecordCache window(nullptr, folder, {});
        EXPECT_EQ(window.geometry(), QRect(100, 100, 400, 400)) << "its first place";
        // No width kept yet: the names show whole.
        EXPECT_GE(window.GetList()->header()->sectionSize(0),
                  window.GetList()->fontMetrics().horizontalAdvance(QStringLiteral("24-03-05__10-00-00.chunk")));
        EXPECT_EQ(window.GetList()->header()->sectionSize(2), 100);
        window.setGeometry(150, 120, 500, 300);
        window.GetList()->header()->resizeSection(0, 180);
    }
    EXPECT_EQ(GetProfileInt(CWndRecordCache::kPlacementSection, QStringLiteral("width"), 0), 500);
    CWndRecordCache again(nullptr, folder, {});
    EXPECT_EQ(again.geometry(), QRect(150, 120, 500, 300));
    EXPECT_EQ(again.GetList()->header()->sectionSize(0), 180);
    // The list above the button, the info text left of it.
    const QRect button = again.GetCreateButton()->geometry();
    EXPECT_EQ(button.bottomRight(), again.rect().bottomRight());
    // QRect's bottom and right are the last pixels inside, so one more is where the neighbour
    // starts.
    EXPECT_EQ(again.GetList()->geometry().bottom() + 1, button.top());
    EXPECT_EQ(again.GetInfo()->geometry().right() + 1, button.left());
}
