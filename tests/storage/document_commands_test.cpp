// The document's smaller commands: its caption and the patient's age, the
// patient data with a shift of the record's start, whole and inverted
// selections, deleting a chunk, the structure tree and its window, earlier
// saves, and finding and updating the record's video files.

#include "core/messages/CCmdUI.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "core/strings/StringTable.h"
#include "core/xml/CXmlNode.h"
#include "storage/CVmDoc.h"
#include "storage/FileStructureWindow.h"
#include "storage/MediaProbe.h"
#include "tests/storage/DocViewLog.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/storage/FakeClipCutter.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace documenttest;
using namespace storagetest;

namespace {

// A time on 5 March 2024, the day the filled records start, so that expected values can be read by
// hour, minute and second alone.
COleDateTime T(int h, int m, int s)
{
    return COleDateTime(2024, 3, 5, h, m, s);
}

// COleDateTime counts in days, so a minute is 1/1440 of a day; multiplied by 30 it gives the half
// hour of the shift test.
constexpr double kMinute = 1.0 / 1440.0;

// \a minutes of frames at 200 Hz from \a start.
CChunk* Minutes(const COleDateTime& start, int minutes)
{
    // The length is counted in frames: 10 minutes make 10 * 60 * 200 = 120000. The end time below
    // is set by hand from the same minutes, so length, rate and times agree.
    CChunk* chunk = NewChunk(QStringLiteral("/rec/a.chunk"), 0, minutes * 60 * 200, 2, start);
    chunk->m_dSamplingRate = 200;
    chunk->m_timeEnd = start + COleDateTimeSpan(minutes * kMinute);
    return chunk;
}

// Writes each range as "begin-end". The texts hold neither the date nor fractions of a second, so
// a shift by whole days would not show in them.
QStringList RangeTexts(const ARange& range)
{
    QStringList texts;
    for (qsizetype i = 0; i < range.GetSize(); ++i)
        texts << range.GetRange(i).m_begin.Format(QStringLiteral("%H:%M:%S")) + u'-'
                     + range.GetRange(i).m_end.Format(QStringLiteral("%H:%M:%S"));
    return texts;
}

// The names come in the order of the children, so comparing the lists checks the order of the tree
// as well as its content.
QStringList ChildNames(const CXmlNode* node)
{
    QStringList names;
    for (qsizetype i = 0; i < node->m_children.GetSize(); ++i)
        names << node->m_children[i]->m_strName;
    return names;
}

// Returns a marker for a missing attribute, so that a failed comparison tells it from one that is
// there but empty. Of several with the same name the first counts.
QString Attribute(const CXmlNode* node, const char* name)
{
    for (qsizetype i = 0; i < node->m_attributes.GetSize(); ++i) {
        if (node->m_attributes[i]->m_strName == QLatin1String(name))
            return node->m_attributes[i]->m_strValue;
    }
    return QStringLiteral("<none>");
}

// Shared by the tests of the single commands. GoogleTest makes a new fixture for each test, so
// callbacks and fakes put into the application by one test do not reach the next.
class Commands : public ::testing::Test
{
protected:
    // The interface language outlives a test. The age test ends in Russian, and without this step
    // later tests would compare English captions and undo names with Russian ones.
    void TearDown() override { SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT); }
    FakeApp app;
};

} // namespace

// The age counts full years, or months and days below one year. In Russian the noun follows the
// number: 1 and 21 take one form, 3 and 24 another, 12 and 112 a third, so the last digit alone
// does not decide. English keeps "years" even for 1.
TEST_F(Commands, TheAgeFollowsRussianPluralsInBothLanguages)
{
    struct Case {
        short year, month, day;
        COleDateTime record;
        const char* english;
        const char* russian;
    };
    const COleDateTime march5(2024, 3, 5, 10, 0, 0);
    // The days beside months fit months of 30 days: from 20 January to 5 March 2024 there are 45
    // days, given as 1 month 15 days, where calendar months would leave 14. In the leap year case
    // both dates are day 60 of their year, so comparing day numbers would give 3 years instead of
    // 2. A birth year alone still gives years; an unknown year, a birth on the day of the record
    // or one after it gives an empty text.
    const Case cases[] = {
        {2023, 3, 5, march5, "1 years", "1 год"},
        {2021, 3, 5, march5, "3 years", "3 года"},
        {2012, 3, 5, march5, "12 years", "12 лет"},
        {2003, 3, 5, march5, "21 years", "21 год"},
        {1912, 3, 5, march5, "112 years", "112 лет"},
        // A full year on the birthday, one less the day before.
        {2000, 3, 5, march5, "24 years", "24 года"},
        {2000, 3, 6, march5, "23 years", "23 года"},
        // 29 February comes before 1 March, whatever the day of the year.
        {2001, 3, 1, COleDateTime(2004, 2, 29, 9, 0, 0), "2 years", "2 года"},
        {2000, -1, -1, march5, "24 years", "24 года"},
        {2024, 1, 20, march5, "1 month 15 days", "1 месяц 15 дней"},
        {2024, 1, 24, march5, "1 month 11 days", "1 месяц 11 дней"},
        {2023, 8, 5, march5, "7 months", "7 месяцев"},
        {2023, 12, 3, march5, "3 months 3 days", "3 месяца 3 дня"},
        {2024, 2, 12, march5, "22 days", "22 дня"},
        {2024, 2, 22, march5, "12 days", "12 дней"},
        {2024, 3, 4, march5, "1 days", "1 день"},
        {2024, 3, 5, march5, "", ""},
        {2025, 1, 1, march5, "", ""},
        {-1, 5, 5, march5, "", ""},
    };
    // One document serves all the cases, so the text has to follow the fields and the language as
    // they are at each call.
    CVmDoc doc;
    for (const Case& c : cases) {
        // The same two checks run for every row; the trace adds the birth date to a failure, so
        // the row can be found.
        SCOPED_TRACE(QStringLiteral("%1-%2-%3").arg(c.year).arg(c.month).arg(c.day).toStdString());
        doc.m_FileSummary.m_nYear = c.year;
        doc.m_FileSummary.m_nMonth = c.month;
        doc.m_FileSummary.m_nDay = c.day;
        doc.m_StartTime = c.record;
        // Set again on each pass, because the previous one ended in Russian.
        SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT);
        EXPECT_EQ(doc.GetPatientAgeText(), QString::fromUtf8(c.english));
        SetUILanguage(LANG_RUSSIAN, SUBLANG_DEFAULT);
        // The literals hold Cyrillic as UTF-8 bytes; reading them as Latin-1 would spoil each
        // letter.
        EXPECT_EQ(doc.GetPatientAgeText(), QString::fromUtf8(c.russian));
    }
}

// The caption is built up step by step: name, a star while modified, the date with dots, then the
// patient and the age. The separate date text uses slashes and starts with a space.
TEST_F(Commands, TheCaptionNamesTheRecordAndThePatient)
{
    CVmDoc doc;
    doc.m_StartTime = T(10, 0, 0);
    EXPECT_EQ(doc.GetCaption(), QStringLiteral("New EEG 05.03.2024"));
    EXPECT_EQ(doc.GetStartDateText(), QStringLiteral(" 05/03/2024"));
    doc.m_FileSummary.m_strFamily = QStringLiteral("Ivanova");
    doc.m_FileSummary.m_strSecond = QStringLiteral("Petrovna");
    // Born on 14 July 1980, the patient has not had the birthday of 2024 by 5 March, so the
    // caption says 43 and not 44.
    doc.m_FileSummary.m_nYear = 1980;
    doc.m_FileSummary.m_nMonth = 7;
    doc.m_FileSummary.m_nDay = 14;
    doc.SetModifiedFlag(true);
    EXPECT_EQ(doc.GetCaption(), QStringLiteral("New EEG * 05.03.2024 Ivanova Petrovna 43 years"));
    // Once there is a path, its file name without the folder takes the place of "New EEG";
    // clearing the flag takes the star away.
    doc.SetPathName(QStringLiteral("/records/ivanova.tarvik_eeg"));
    doc.SetModifiedFlag(false);
    EXPECT_EQ(doc.GetCaption(), QStringLiteral("ivanova.tarvik_eeg 05.03.2024 Ivanova Petrovna 43 years"));
}

// InvertSelection changes the ranges it is given, measuring them against the span from the start
// of the first chunk to the end of the last.
TEST_F(Commands, InvertingASelectionGivesTheRestOfTheRecord)
{
    CVmDoc doc;
    ARange selection;
    selection.AddRange(T(10, 5, 0), T(10, 6, 0));
    doc.InvertSelection(selection);
    EXPECT_EQ(RangeTexts(selection), QStringList({"10:05:00-10:06:00"})) << "no record, no change";

    // The chunks cover 10:00-10:10 and 10:20-10:30. The pause between them belongs to the span,
    // which is why the inverted ranges below run across it.
    doc.m_Chunks.Add(Minutes(T(10, 0, 0), 10));
    doc.m_Chunks.Add(Minutes(T(10, 20, 0), 10));
    // A left margin of 100 frames is half a second at 200 Hz, and the length grows by as much. The
    // record must still end at 10:30:00, or a selection reaching the end would leave a short range
    // behind when inverted.
    doc.m_Chunks[1]->m_nLeftMargin = 100;
    doc.m_Chunks[1]->m_nLength += 100;
    struct Case {
        std::vector<std::pair<COleDateTime, COleDateTime>> selected;
        QStringList inverted;
    };
    // Nothing selected gives the whole span and the whole span gives nothing. A selection that
    // touches the end of the record must not leave an empty range there, as the last case checks
    // with 10:25-10:30.
    const Case cases[] = {
        {{}, {"10:00:00-10:30:00"}},
        {{{T(10, 0, 0), T(10, 30, 0)}}, {}},
        {{{T(10, 5, 0), T(10, 6, 0)}}, {"10:00:00-10:05:00", "10:06:00-10:30:00"}},
        {{{T(10, 5, 0), T(10, 6, 0)}, {T(10, 25, 0), T(10, 30, 0)}},
         {"10:00:00-10:05:00", "10:06:00-10:25:00"}},
    };
    for (const Case& c : cases) {
        // The previous case left its inverted ranges in here, and they would be added to the new
        // selection.
        selection.RemoveAll();
        for (const auto& [b, e] : c.selected)
            selection.AddRange(b, e);
        doc.InvertSelection(selection);
        EXPECT_EQ(RangeTexts(selection), c.inverted);
    }

    // The last case left two ranges in the selection; SelectAll has to replace them with one.
    doc.SelectAll(selection);
    EXPECT_EQ(RangeTexts(selection), QStringList({"10:00:00-10:30:00"}));
    doc.InvertSelection(selection);
    EXPECT_TRUE(selection.IsEmpty()) << "the whole record inverted is nothing";
}

// A new start typed in the patient dialog moves every time in the record by the same difference,
// after a question. The test refuses the shift first, then accepts it, then undoes it.
TEST_F(Commands, AConfirmedStartShiftMovesEveryTimeAsOneUndoStep)
{
    CScriptedPrompts prompts(vmtest::FailTest);
    CVmDoc doc;
    FillContent(doc);
    DocViewLog view;
    doc.AddView(&view);
    // The content as bytes, so that a refused shift is caught changing any part that goes into the
    // image, not just the times checked further down.
    const QByteArray before = Image(doc);
    // Stands in for the patient dialog, which gets the start as day/month/year text and writes the
    // new one back. It runs for both calls, so its own check also proves that the refused shift
    // left the start at 10:00:00.
    app.editPatient = [](CFileSummary&, QString* start) {
        EXPECT_EQ(*start, QStringLiteral("05/03/2024 10:00:00"));
        *start = QStringLiteral("05/03/2024 10:30:00");
        return true;
    };

    // No: nothing changes, nothing to undo.
    prompts.ExpectMessageBox("will be changed", IDNO);
    doc.OnPatientInfo();
    EXPECT_EQ(Image(doc), before);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(doc.GetUndoList().empty());

    // The same half hour, now accepted: an event at 10:00:02 has to come out at 10:30:02, and the
    // video's end at 10:00:09 at 10:30:09.
    prompts.ExpectMessageBox("will be changed", IDYES);
    doc.OnPatientInfo();
    EXPECT_TRUE(prompts.AllAnswered());
    const COleDateTimeSpan half(30 * kMinute);
    const COleDateTime t0 = T(10, 0, 0);
    EXPECT_EQ(doc.m_StartTime.Format(QStringLiteral("%H:%M:%S")), QStringLiteral("10:30:00"));
    EXPECT_EQ(doc.m_Chunks[0]->m_timeStart.Format(QStringLiteral("%H:%M:%S")), QStringLiteral("10:30:00"));
    EXPECT_EQ(doc.m_Chunks[0]->m_timeEnd.Format(QStringLiteral("%H:%M:%S")), QStringLiteral("10:30:10"));
    EXPECT_EQ(doc.m_Events[0]->m_time.Format(QStringLiteral("%H:%M:%S")), QStringLiteral("10:30:02"));
    EXPECT_EQ(doc.m_Videos[0]->m_begin.Format(QStringLiteral("%H:%M:%S")), QStringLiteral("10:30:00"));
    EXPECT_EQ(doc.m_Videos[0]->m_end.Format(QStringLiteral("%H:%M:%S")), QStringLiteral("10:30:09"));
    // Intervals and the selection move with the record.
    EXPECT_EQ(RangeTexts(*doc.m_Intervals[0]), QStringList({"10:30:01-10:30:03", "10:30:05-10:30:06"}));
    EXPECT_EQ(RangeTexts(doc.m_Selection), QStringList({"10:30:07-10:30:08"}));
    // Times are fractions of a day held as doubles, so the difference is compared with a
    // tolerance: 1e-9 of a day is under 0.1 milliseconds.
    EXPECT_NEAR((doc.m_Chunks[0]->m_timeStart - t0).GetTotalDays(), half.GetTotalDays(), 1e-9);
    EXPECT_TRUE(doc.IsModified()) << "a confirmed change is asked about before closing";
    // One step fills two entries: the first is named for undoing it, the second for redoing it.
    ASSERT_EQ(doc.GetUndoList().size(), 2u);
    EXPECT_EQ(doc.GetUndoList()[0].name, QStringLiteral("Undo change patient info"));
    EXPECT_TRUE(view.log.contains(QStringLiteral("hint 0")));

    // Here the start must match exactly, with no tolerance, so undo has to bring back the earlier
    // values rather than come close to them by subtracting the shift.
    doc.OnEditUndo();
    EXPECT_EQ(doc.m_StartTime, t0);
    EXPECT_EQ(doc.m_Chunks[0]->m_timeStart, t0);
    EXPECT_EQ(RangeTexts(doc.m_Selection), QStringList({"10:00:07-10:00:08"}));
    // The view is declared after the document and so is destroyed first; it has to be taken off
    // the document's list before that.
    doc.RemoveView(&view);
}

TEST_F(Commands, PatientDataAloneIsOneUndoStepAndRenamesTheWindow)
{
    CScriptedPrompts prompts(vmtest::FailTest);
    CVmDoc doc;
    FillContent(doc);
    doc.SetModifiedFlag(true); // the caption changes also when it stays modified
    // Connected after the flag was set above, so the counter sees title changes made by the
    // patient dialog alone.
    int titles = 0;
    QObject::connect(&doc, &CDocument::titleChanged, [&titles] { ++titles; });

    app.editPatient = [](CFileSummary&, QString*) { return false; };
    doc.OnPatientInfo();
    EXPECT_TRUE(doc.GetUndoList().empty()) << "Cancel";

    // Edits the summary in place and leaves the start as it was. No message box is scripted,
    // because an unchanged start must not raise the question about shifting.
    app.editPatient = [](CFileSummary& summary, QString*) {
        summary.m_strFamily = QStringLiteral("Petrova");
        return true;
    };
    doc.OnPatientInfo();
    EXPECT_EQ(doc.m_FileSummary.m_strFamily, QStringLiteral("Petrova"));
    EXPECT_EQ(doc.GetUndoList().size(), 2u);
    // One change for the new family name; the cancelled dialog before it sent none.
    EXPECT_EQ(titles, 1);

    // A start that is no date is told, and leaves the record alone.
    prompts.ExpectMessageBox("no date and time", IDOK);
    app.editPatient = [](CFileSummary&, QString* start) {
        *start = QStringLiteral("yesterday");
        return true;
    };
    doc.OnPatientInfo();
    EXPECT_EQ(doc.m_StartTime, T(10, 0, 0));
    // The refused text adds no step: the two entries are still those of the family name.
    EXPECT_EQ(doc.GetUndoList().size(), 2u);

    // A record without chunks has no start to edit.
    CVmDoc empty;
    // The dialog gets a null start here, so code behind this callback must test the pointer before
    // reading it. OK without a change leaves the record unmodified.
    app.editPatient = [](CFileSummary&, QString* start) {
        EXPECT_EQ(start, nullptr);
        return true;
    };
    empty.OnPatientInfo();
    EXPECT_FALSE(empty.IsModified());
}

TEST_F(Commands, DeletingAChunkIsOneUndoStep)
{
    const QString folder = vmtest::MakeTempFolder();
    CVmDoc doc;
    FillRecorded(doc, folder);
    // Kept to check that deleting the first chunk moves this same object to index 0 instead of
    // making a new one.
    CChunk* second = doc.m_Chunks[1];
    DocViewLog view;
    doc.AddView(&view);
    // An index past the last chunk does nothing, and the views are not told either.
    doc.DeleteChunk(5);
    EXPECT_EQ(doc.m_Chunks.GetSize(), 2);
    EXPECT_TRUE(view.log.isEmpty());

    doc.DeleteChunk(0);
    ASSERT_EQ(doc.m_Chunks.GetSize(), 1);
    EXPECT_EQ(doc.m_Chunks[0], second);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(view.log, QStringList({"hint 4"}));
    ASSERT_EQ(doc.GetUndoList().size(), 2u);
    // The second entry carries the redo name of the same step, the counterpart of the undo name at
    // index 0.
    EXPECT_EQ(doc.GetUndoList()[1].name, QStringLiteral("Redo delete chunk"));
    doc.OnEditUndo();
    EXPECT_EQ(doc.m_Chunks.GetSize(), 2);
    doc.RemoveView(&view);
}

// FillStructureTree hangs the parts under a root made by the caller. Their order matters here, as
// the checks below reach each part by its index.
TEST_F(Commands, TheStructureTreeNamesEveryPartOfTheRecord)
{
    CVmDoc doc;
    FillContent(doc);
    const CRefPtr<CXmlNode> root(new CXmlNode(QStringLiteral("rec")));
    doc.FillStructureTree(root.get());
    EXPECT_EQ(ChildNames(root.get()),
              QStringList({"View Parameters", "Patient Info", "Chunks", "Montages", "Events",
                           "Intervals", "VideoSegments"}));
    EXPECT_EQ(Attribute(root.get(), "ProgInfo"), QStringLiteral("Version 5.9 Rev.3"));
    EXPECT_EQ(Attribute(root.get(), "schema"), QStringLiteral("0"));
    const CXmlNode* view = root->m_children[0];
    EXPECT_EQ(Attribute(view, "StartPoint"), QStringLiteral("400"));
    EXPECT_EQ(Attribute(view, "YScale"), QStringLiteral("10"));
    EXPECT_EQ(Attribute(view, "HiPass"), QStringLiteral("0.5"));
    EXPECT_EQ(Attribute(view, "Labels"), QStringLiteral("0"));
    EXPECT_EQ(Attribute(root->m_children[1], "family"), QStringLiteral("Ivanova"));
    EXPECT_EQ(ChildNames(root->m_children[2]), QStringList({"Chunk 0"}));
    EXPECT_EQ(ChildNames(root->m_children[3]), QStringList({"Bipolar", "Average"}));
    // Events are named by their index and text. The second text is asked from the event itself, so
    // the test does not depend on how that text is put together.
    EXPECT_EQ(ChildNames(root->m_children[4]),
              QStringList({"0 first", "1 " + doc.m_Events[1]->GetText()}));
    EXPECT_EQ(ChildNames(root->m_children[5]), QStringList({"0 I1"}));
    EXPECT_EQ(ChildNames(root->m_children[6]), QStringList({"VideoSegment 0"}));
}

namespace {

// Counts the windows that exist now through a counter owned by the test, which therefore has to
// outlive the windows. It reports itself visible, so the document takes it for an open window.
struct FakeStructureWindow final : CFileStructureWindow {
    explicit FakeStructureWindow(int& alive) : alive(alive) { ++alive; }
    ~FakeStructureWindow() override { --alive; }
    bool IsVisible() const override { return true; }
    int& alive;
};

} // namespace

// The window is shared by all documents, belongs to the one that opened it and is made anew on
// undo. "made" counts windows created, "alive" those not yet destroyed.
TEST_F(Commands, TheStructureWindowIsOneAndFollowsUndo)
{
    int made = 0, alive = 0;
    QStringList captions;
    // The factory is shared by all documents and captures local variables by reference, so it has
    // to be taken out again before the test returns.
    SetFileStructureWindowFactory([&](CVmDoc&, const QString& caption, CXmlNode* root) {
        ++made;
        captions << caption;
        EXPECT_EQ(root->m_strName, QStringLiteral("rec.tarvik_eeg"));
        return std::make_unique<FakeStructureWindow>(alive);
    });
    {
        CVmDoc doc;
        FillContent(doc);
        doc.SetPathName(QStringLiteral("/records/rec.tarvik_eeg"));
        // Gives the undo further down a step to take back.
        doc.DeleteChunk(0);
        CVmDoc other;
        // The menu command opens the window; the two direct calls after it, one from another
        // document, must find it open and make no second one.
        EXPECT_TRUE(doc.OnCommand(ID_FILE_STRUCTURE));
        doc.ShowFileStructure();
        other.ShowFileStructure();
        EXPECT_EQ(made, 1) << "one window, whichever record asks";
        EXPECT_EQ(captions, QStringList({"File structure rec.tarvik_eeg"}));
        EXPECT_TRUE(doc.IsFileStructureOpen());
        EXPECT_FALSE(other.IsFileStructureOpen());

        CCmdUI save(ID_FILE_SAVE);
        EXPECT_TRUE(doc.OnUpdateCommand(ID_FILE_SAVE, save));
        EXPECT_EQ(save.Enabled(), false) << "no save while the window shows the record";
        CCmdUI saveAs(ID_FILE_SAVE_AS);
        EXPECT_TRUE(doc.OnUpdateCommand(ID_FILE_SAVE_AS, saveAs));
        EXPECT_EQ(saveAs.Enabled(), true);

        // Undo shows the record reloaded in a new window.
        doc.OnEditUndo();
        EXPECT_EQ(made, 2);
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0) << "the window goes with its record";
    // Without this a later test could call a factory whose captured counters are gone.
    SetFileStructureWindowFactory({});
}

TEST_F(Commands, AnEarlierSaveIsShownWithTheWholeHistoryAndUndoReturns)
{
    const QString folder = vmtest::MakeTempFolder();
    const QString path = folder + QStringLiteral("/rec.tarvik_eeg");
    CVmDoc doc;
    FillRecorded(doc, folder);
    // Three saves into one file, each adding an entry to the history; the speed tells the versions
    // apart, 10 in the first and 30 in the last.
    for (int speed : {10, 15, 30}) {
        doc.m_nSpeed = speed;
        ASSERT_TRUE(doc.OnSaveDocument4(path));
    }
    ASSERT_EQ(doc.m_SaveHistory.GetSize(), 3);
    EXPECT_EQ(doc.m_nHistoryIndex, 2);
    DocViewLog view;
    doc.AddView(&view);

    // Entries 0 to 2 exist; an index beyond them changes nothing and the views hear nothing.
    doc.LoadSaveHistoryItem(7);
    EXPECT_TRUE(view.log.isEmpty());
    // Goes back to the first save. The content is replaced, but the list of saves is kept with its
    // later entries, and just the current index moves to 0.
    doc.LoadSaveHistoryItem(0);
    EXPECT_EQ(doc.m_nSpeed, 10);
    EXPECT_EQ(doc.m_SaveHistory.GetSize(), 3) << "the history stays whole";
    EXPECT_EQ(doc.m_nHistoryIndex, 0);
    EXPECT_EQ(doc.m_SaveHistory[2]->m_nParentIndex, 1);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(view.log, QStringList({"hint 0"}));
    EXPECT_EQ(ChunkData(doc.m_Chunks[1]), FrameBytes(120, 3)) << "the samples read from the file";
    ASSERT_EQ(doc.GetUndoList().size(), 2u);
    EXPECT_EQ(doc.GetUndoList()[0].name, QStringLiteral("Undo switch file version"));

    doc.OnEditUndo();
    EXPECT_EQ(doc.m_nSpeed, 30);
    EXPECT_EQ(doc.m_nHistoryIndex, 2);
    EXPECT_EQ(doc.m_SaveHistory.GetSize(), 3);

    // The next save of the version shown descends from it.
    doc.OnEditRedo();
    ASSERT_TRUE(doc.OnSaveDocument4(path));
    EXPECT_EQ(doc.m_SaveHistory[3]->m_nParentIndex, 0);
    doc.RemoveView(&view);
}

namespace {

// Gives every file the same length and 25 frames a second, or fails on request, and keeps the
// paths asked for.
class FakeProbe final : public MediaProbe
{
public:
    Result ProbeMediaFile(const QString& path, LONGLONG& duration, double& frameRate) override
    {
        // Noted before the failure is decided, so failed attempts count in the checks too.
        probed << path;
        if (fail)
            return failed;
        duration = 123456789;
        frameRate = 25.0;
        return ok;
    }
    QStringList probed;
    bool fail = false;
};

} // namespace

// LocateVideoFiles looks for the bare file name in the given folders, in turn, and returns how
// many segments got a new path.
TEST_F(Commands, AMovedVideoIsFoundInTheCompanionFolder)
{
    FakeProbe probe;
    app.mediaProbe = &probe;
    const QString folder = vmtest::MakeTempFolder();
    QDir(folder).mkdir(QStringLiteral("rec.files"));
    QDir(folder).mkdir(QStringLiteral("other"));
    const QString moved = folder + QStringLiteral("/rec.files/clip_(0).wmv");
    QFile file(moved);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(FakeClip(100));
    file.close();

    CVmDoc doc;
    auto* lost = new CVideoSegment;
    // The name has to be cut at the backslash even where the system separates folders with a
    // slash.
    lost->m_avi = QStringLiteral("D:\\EEG\\clip_(0).wmv"); // as an older record holds it
    lost->m_version = 3;
    lost->m_ref_start = 10;
    lost->m_ref_length = 250;
    lost->m_recorded_length = 250;
    doc.m_Videos.Add(lost);
    auto* gone = new CVideoSegment;
    gone->m_avi = folder + QStringLiteral("/gone.wmv");
    doc.m_Videos.Add(gone);
    // A segment without a path: joined to a folder, an empty name would give the folder itself,
    // which exists, so it must not count as found.
    auto* unnamed = new CVideoSegment;
    doc.m_Videos.Add(unnamed);

    // The first folder does not exist and the second is empty; the search has to go on past both
    // to the third.
    EXPECT_EQ(doc.LocateVideoFiles({folder + QStringLiteral("/missing"), folder + "/other",
                                    folder + QStringLiteral("/rec.files")}),
              1);
    EXPECT_EQ(lost->m_avi, moved);
    EXPECT_EQ(lost->m_file_found, 1);
    EXPECT_EQ(lost->m_stream_size, ULONGLONG(FakeClip(100).size()));
    // Frames became stream units at 25 frames a second.
    EXPECT_EQ(lost->m_version, 4);
    // At 25 frames a second a frame lasts 400000 units, so there are 10000000 units in a second:
    // start frame 10 becomes 4000000 units, or 0.4 seconds, and 250 frames become 100000000, or 10
    // seconds.
    EXPECT_EQ(lost->m_ref_start, 10 * 400000);
    EXPECT_EQ(lost->m_ref_length, 250 * 400000);
    EXPECT_EQ(lost->m_recorded_length, 250 * 400000);
    EXPECT_EQ(gone->m_file_found, 0);
    EXPECT_EQ(gone->m_avi, folder + QStringLiteral("/gone.wmv"));
    EXPECT_EQ(unnamed->m_file_found, 0);

    // Found where it was: nothing changes.
    EXPECT_EQ(doc.LocateVideoFiles({folder}), 0);
    // One probe in both calls, of the new path. Segments without a file are not probed, and the
    // converted one is not probed again.
    EXPECT_EQ(probe.probed, QStringList({moved}));
}

TEST_F(Commands, AnOldVideoRecordIsUpgradedOnlyWhenItsFileCanBeRead)
{
    FakeProbe probe;
    app.mediaProbe = &probe;
    CVideoSegment segment;
    segment.m_avi = QStringLiteral("/rec/a.wmv");
    segment.m_version = 2;
    // A length of 0 has no frames to convert; the upgrade then takes the whole length of the file
    // from the probe.
    segment.m_ref_length = 0;
    CVmDoc::UpgradeVideoSegment(segment);
    EXPECT_EQ(segment.m_version, 4);
    EXPECT_EQ(segment.m_ref_start, 0);
    EXPECT_EQ(segment.m_ref_length, 123456789);

    CVideoSegment unread;
    unread.m_avi = QStringLiteral("/rec/b.wmv");
    unread.m_version = 3;
    unread.m_ref_length = 250;
    probe.fail = true;
    // Without a frame rate the frames cannot be converted, so version and length both stay.
    // Raising the version alone would make 250 frames read as 250 units.
    CVmDoc::UpgradeVideoSegment(unread);
    EXPECT_EQ(unread.m_version, 3) << "still counted in frames";
    EXPECT_EQ(unread.m_ref_length, 250);

    CVideoSegment current;
    current.m_ref_length = 250;
    CVmDoc::UpgradeVideoSegment(current);
    EXPECT_EQ(current.m_ref_length, 250);
    // The probe still fails at this point, so the unchanged length alone would prove little; the
    // count shows that a new segment, already in the current version, is not probed at all.
    EXPECT_EQ(probe.probed.size(), 2);
}
