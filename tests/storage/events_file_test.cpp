// The events file: a record's events exported and imported back, and the
// files an import refuses.

#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "storage/CVmDoc.h"
#include "storage/EventsFile.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using namespace documenttest;
using namespace storagetest;

namespace {

// Checks the events file at two levels: through a document's export, import and menu commands, and
// through the byte-level Build and Parse. The fixture gives each test a document with one chunk
// and four events, and a path in a temporary folder. Tests export from that document, or put other
// bytes at the path, and then import. A refused import must leave both the events and the undo
// list as they were. The chunk's start time ties a file to its record, so it decides which files
// are accepted.
const COleDateTime kStart(2024, 3, 5, 10, 0, 0);

// Compares position by position, so a different order of equal times fails too. The size check
// returns from this helper before a shorter list could be indexed past its end; the calling test
// goes on.
void ExpectSameEvents(const CEventPtrArr& a, const CEventPtrArr& b)
{
    ASSERT_EQ(a.GetSize(), b.GetSize());
    for (qsizetype i = 0; i < a.GetSize(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i]->m_time, b[i]->m_time);
        EXPECT_EQ(a[i]->m_strLabel, b[i]->m_strLabel);
        EXPECT_EQ(a[i]->m_strComment, b[i]->m_strComment);
        EXPECT_EQ(a[i]->m_nStateGroup, b[i]->m_nStateGroup);
        EXPECT_EQ(a[i]->m_nStateValue, b[i]->m_nStateValue);
        EXPECT_EQ(a[i]->m_data, b[i]->m_data);
    }
}

class EventsFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = vmtest::MakeTempFolder();
        doc.m_Chunks.Add(NewChunk(folder + "/a.chunk", 0, 6000, 2, kStart));
        // Inserted as 3 s, 1 s, 3 s, 50 s, the list must read 1, 3, 3, 50: "second at 3 s" ends at
        // index 1, ahead of "third at 3 s".
        const COleDateTime t = kStart + COleDateTimeSpan(0, 0, 0, 3);
        // Equal times keep their order.
        doc.m_Events.InsertSorted(NewEvent(t, "second at 3 s"));
        CVmEvent* eyes = NewEvent(kStart + COleDateTimeSpan(0, 0, 0, 1), "", 2, 1);
        eyes->m_strLabel = QStringLiteral("Глаза");
        doc.m_Events.InsertSorted(eyes);
        doc.m_Events.InsertSorted(NewEvent(t, "third at 3 s", 0, 2));
        CVmEvent* blob = NewEvent(kStart + COleDateTimeSpan(0, 0, 0, 50), "with data");
        blob->m_strComment = QStringLiteral("a comment");
        // The length is given because the data starts with a zero byte; without it the literal
        // would be read as an empty string.
        blob->m_data = QByteArray("\x00\x01\x02\xff", 4);
        doc.m_Events.InsertSorted(blob);
        path = folder + "/a.events";
    }

    // Declared before the document, so it is constructed first and destroyed last.
    FakeApp app;
    CVmDoc doc;
    QString folder;
    QString path;
};

TEST_F(EventsFile, ExportedAndImportedBackTheyAreEqual)
{
    ASSERT_TRUE(doc.ExportEvents(path));
    const QByteArray bytes = ReadAll(path);
    // The fixed layout: a DWORD at 0, the date's status at 4 and its double at 8, then the list
    // with its schema at 16 and its count at 18.
    EXPECT_EQ(ValueAt<DWORD>(bytes, 0), 1u);
    EXPECT_EQ(ValueAt<LONG>(bytes, 4), 0) << "a valid date";
    EXPECT_EQ(ValueAt<double>(bytes, 8), kStart.m_dt);
    EXPECT_EQ(ValueAt<WORD>(bytes, 16), 10) << "the event list's schema";
    EXPECT_EQ(ValueAt<WORD>(bytes, 18), 4);

    CEventPtrArr exported;
    exported.Copy(doc.m_Events);
    // An import replaces what is there; it does not merge.
    doc.m_Events.RemoveAll();
    // A merge would leave five events here, a replacement four.
    doc.m_Events.InsertSorted(NewEvent(kStart + COleDateTimeSpan(0, 0, 0, 2), "edited"));
    ASSERT_TRUE(doc.ImportEvents(path));
    ExpectSameEvents(doc.m_Events, exported);
    EXPECT_EQ(doc.m_Events[1]->m_strLabel, QStringLiteral("second at 3 s"));
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(doc.GetUndoList().size(), 2u);
    EXPECT_EQ(doc.GetUndoList()[0].name, QStringLiteral("Undo import events"));
    EXPECT_EQ(doc.GetUndoList()[1].name, QStringLiteral("Redo import events"));
    // The point taken before the import holds the list with the single "edited" event, not the
    // exported four.
    doc.OnEditUndo();
    ASSERT_EQ(doc.m_Events.GetSize(), 1);
    EXPECT_EQ(doc.m_Events[0]->m_strLabel, QStringLiteral("edited"));
}

TEST_F(EventsFile, AFileOfAnotherRecordIsRefused)
{
    CVmDoc other;
    // This record starts one second after the fixture's, and that alone makes its file foreign.
    other.m_Chunks.Add(NewChunk(folder + "/b.chunk", 0, 100, 2, kStart + COleDateTimeSpan(0, 0, 0, 1)));
    other.m_Events.InsertSorted(NewEvent(kStart + COleDateTimeSpan(0, 0, 0, 2), "other"));
    ASSERT_TRUE(other.ExportEvents(path));
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(QStringLiteral("belongs to another record"), IDOK);
    EXPECT_FALSE(doc.ImportEvents(path));
    EXPECT_EQ(doc.m_Events.GetSize(), 4);
    EXPECT_TRUE(doc.GetUndoList().empty());
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(EventsFile, ADamagedFileChangesNothing)
{
    ASSERT_TRUE(doc.ExportEvents(path));
    const QByteArray bytes = ReadAll(path);
    CScriptedPrompts prompts(vmtest::FailTest);
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* message;
    };
    QByteArray otherFormat = bytes;
    // Only the lowest byte of the leading DWORD changes, from 1 to 2; the rest stays a complete
    // file.
    otherFormat[0] = 2;
    // Ten bytes end inside the date's double, which takes bytes 8 to 15; dropping three bytes cuts
    // the end of the event list.
    const std::vector<Case> cases = {
        {"cut in the list", bytes.left(bytes.size() - 3), "is damaged"},
        {"cut in the date", bytes.left(10), "is damaged"},
        {"another format", otherFormat, "is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        // Closed before the import, so that the bytes are in the file and not in a buffer.
        file.close();
        prompts.ExpectMessageBox(QString::fromLatin1(c.message), IDOK);
        EXPECT_FALSE(doc.ImportEvents(path));
        EXPECT_EQ(doc.m_Events.GetSize(), 4);
    }
    prompts.ExpectMessageBox(QStringLiteral("Can't open the file ") + folder + "/none.events", IDOK);
    EXPECT_FALSE(doc.ImportEvents(folder + "/none.events"));
    EXPECT_TRUE(doc.GetUndoList().empty());
    EXPECT_TRUE(prompts.AllAnswered());
}

TEST_F(EventsFile, AnExportReplacesAFileOnlyWhenComplete)
{
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the events of yesterday");
    old.close();
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(QStringLiteral("Can't open the file"), IDOK);
    // Matching by prefix also catches path + ".partial". The hook outlives the test unless
    // cleared, and it uses the fixture's path, hence the reset right after the export.
    CFile::SetFaultHook([&](CFile::Fault fault, const QString& file) {
        return fault == CFile::Fault::Flush && file.startsWith(path) ? ENOSPC : 0;
    });
    EXPECT_FALSE(doc.ExportEvents(path));
    CFile::SetFaultHook({});
    EXPECT_EQ(ReadAll(path), QByteArray("the events of yesterday"));
    EXPECT_FALSE(QFileInfo::exists(path + ".partial"));
}

TEST_F(EventsFile, TheCommandsAskForTheFile)
{
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectSaveFile(path);
    EXPECT_TRUE(doc.OnCommand(ID_EXPORT_EVENTS));
    EXPECT_TRUE(QFileInfo::exists(path));
    prompts.ExpectOpenFile(QString()); // cancelled
    EXPECT_TRUE(doc.OnCommand(ID_IMPORT_EVENTS));
    prompts.ExpectOpenFile(path);
    EXPECT_TRUE(doc.OnCommand(ID_IMPORT_EVENTS));
    // One pair of undo points for two import commands: the cancelled one added none.
    EXPECT_EQ(doc.GetUndoList().size(), 2u);
    ASSERT_EQ(prompts.History().size(), 3u);
    EXPECT_EQ(prompts.History()[0].text, QStringLiteral("Export"));
    EXPECT_EQ(prompts.History()[1].text, QStringLiteral("Import"));

    // A record without chunks has no start to tie the file to.
    CVmDoc empty;
    // One box for the export and one for the import; neither gets as far as asking for a file.
    prompts.ExpectMessageBox(QStringLiteral("no recorded data"), IDOK);
    prompts.ExpectMessageBox(QStringLiteral("no recorded data"), IDOK);
    empty.OnExportEvents();
    empty.OnImportEvents();
    EXPECT_TRUE(prompts.AllAnswered());
}

TEST(EventsFileFormat, TheListsOwnOrderSurvivesParsing)
{
    CEventPtrArr events;
    const COleDateTime t(2024, 1, 1, 0, 0, 0);
    // With one time for all three, only the order of insertion can tell them apart.
    for (const char* label : {"a", "b", "c"})
        events.InsertSorted(NewEvent(t, label));
    const QByteArray bytes = eventsfile::Build(t, events);
    COleDateTime start;
    CEventPtrArr parsed;
    ASSERT_EQ(eventsfile::Parse(bytes, start, parsed), eventsfile::ParseResult::ok);
    EXPECT_EQ(start, t);
    ExpectSameEvents(parsed, events);
    // Every shorter file is refused without a list.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        // The list still holds three events from the parse above when the loop starts, so a size
        // of 0 shows that a failed parse empties it.
        ASSERT_NE(eventsfile::Parse(bytes.left(n), start, parsed), eventsfile::ParseResult::ok) << n;
        ASSERT_EQ(parsed.GetSize(), 0);
    }
}

} // namespace
