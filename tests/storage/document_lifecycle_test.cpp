// The document's life cycle through scripted prompts: new, open, edit, save
// (with the save dialog and its video options), the question before
// closing, close and reopen; older record files saved under a new name;
// the names proposed for new records.

#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "storage/CVmDoc.h"
#include "tests/storage/DocViewLog.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/storage/FakeClipCutter.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace documenttest;
using namespace storagetest;

namespace {

// A second as a fraction of a day, the unit in which COleDateTime and its span count.
constexpr double kSecond = 1.0 / 86400.0;

// A time counted from 10:00:00, where the filled records start. Fractions are allowed: At(1.5) is
// half a second after 10:00:01.
COleDateTime At(double seconds)
{
    return COleDateTime(2024, 3, 5, 10, 0, 0) + COleDateTimeSpan(seconds * kSecond);
}

// Writes a file, replacing what it held. The assertion ends just this function, so the calling
// test goes on after a failure, which is still reported.
void Touch(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// Gives each test its own folder, a clip cutter that needs no real video, and scripted answers in
// place of dialogs and message boxes.
class Lifecycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = vmtest::MakeTempFolder();
        // The folder offered for records that have no folder of their own, so proposed names stay
        // inside the temporary one.
        app.eegDir = folder;
        app.clipCutter = &cutter;
    }

    // A recorded record with two seconds of video and two intervals.
    void FillWithVideo(CVmDoc& doc)
    {
        FillRecorded(doc, folder);
        auto* segment = new CVideoSegment;
        segment->m_begin = At(0);
        segment->m_end = At(2);
        segment->m_avi = folder + QStringLiteral("/clip_(0).wmv");
        Touch(segment->m_avi, FakeClip(2000));
        // The clip's 2000 bytes stand for its two seconds, a byte for each millisecond. The used
        // and the recorded length are equal, so the segment shows the whole clip.
        segment->m_ref_length = 2000 * kUnitsPerByte;
        segment->m_recorded_length = segment->m_ref_length;
        doc.m_Videos.Add(segment);
        // The intervals last half a second each, 10:00:00-10:00:00.5 and 10:00:01-10:00:01.5, and
        // lie apart, so video cut for one cannot be taken for the other.
        for (const auto& [name, from] : {std::pair{"first", 0.0}, std::pair{"second", 1.0}}) {
            auto* interval = new ARange(QString::fromLatin1(name));
            interval->AddRange(At(from), At(from + 0.5));
            doc.m_Intervals.Add(interval);
        }
        doc.SetModifiedFlag(true);
    }

    // The record saved at \a path, read again (quietly: another document
    // may hold the file).
    std::unique_ptr<CVmDoc> Reopen(const QString& path)
    {
        auto doc = std::make_unique<CVmDoc>();
        // Has to be set before opening. Otherwise a file held by another document would raise the
        // read-only message, which no test scripts for this call.
        doc->m_bQuiet = 1;
        // An expectation and not an assertion, because GoogleTest's fatal checks work only in
        // functions that return void.
        EXPECT_TRUE(doc->OnOpenDocument(path)) << path.toStdString();
        return doc;
    }

    FakeApp app;
    FakeClipCutter cutter;
    CScriptedPrompts prompts{vmtest::FailTest};
    QString folder;
};

} // namespace

// Follows one record from open to close: an unmodified one closes without a question, a modified
// one is saved into the same file and read back with the change.
TEST_F(Lifecycle, OpenEditSaveCloseAndReopen)
{
    const QString path = folder + QStringLiteral("/rec.tarvik_eeg");
    {
        CVmDoc recorded;
        FillRecorded(recorded, folder);
        // The block ends right after the save, so the first document is gone and lets go of the
        // file before the second opens it for writing.
        ASSERT_TRUE(recorded.OnSaveDocument4(path));
    }
    // Forgets what happened while the record was prepared, so the check below sees the opening
    // alone.
    app.indexed.clear();
    CVmDoc doc;
    DocViewLog view;
    doc.AddView(&view);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_EQ(doc.GetTitle(), QStringLiteral("rec.tarvik_eeg"));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(app.recentFiles, QStringList({path}));
    EXPECT_EQ(app.indexed, std::vector<QObject*>({&doc}));
    EXPECT_TRUE(doc.SaveModified()) << "nothing to ask";

    doc.m_nSpeed = 60;
    doc.SetModifiedFlag(true);
    prompts.ExpectMessageBox("Save changes to rec.tarvik_eeg?", IDYES);
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.m_SaveHistory.GetSize(), 2) << "appended to the same file";
    // The views are stopped before the file is written and run again after it.
    EXPECT_EQ(view.log, QStringList({"suspend", "hint 4", "resume", "hint 0"}));

    view.log.clear();
    int closed = 0;
    QObject::connect(&doc, &CDocument::closeRequested, [&closed] { ++closed; });
    // Closing stops the views, lets the file go and asks by a signal to be closed. It does not
    // destroy the document, which is why its state can still be read below.
    doc.OnCloseDocument();
    EXPECT_EQ(view.log, QStringList({"suspend"}));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(doc.GetContainerFile(), nullptr);
    doc.RemoveView(&view);

    EXPECT_EQ(Reopen(path)->m_nSpeed, 60);
}

// SaveModified answers whether closing may go on: false for Cancel, for a cancelled save dialog
// and for a failed save, true for No and after a successful save.
TEST_F(Lifecycle, EveryAnswerToTheQuestionBeforeClosing)
{
    CVmDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.GetTitle(), QStringLiteral("New EEG"));
    FillRecorded(doc, folder);
    doc.SetModifiedFlag(true);
    DocViewLog view;
    doc.AddView(&view);
    const QString proposed = folder + QStringLiteral("/New EEG.tarvik_eeg");

    prompts.ExpectMessageBox("Save changes to New EEG?", IDCANCEL);
    EXPECT_FALSE(doc.SaveModified());
    prompts.ExpectMessageBox("Save changes to New EEG?", IDNO);
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_TRUE(doc.IsModified()) << "No closes without saving";

    // Yes, then the save dialog is cancelled: the closing stops.
    prompts.ExpectMessageBox("Save changes", IDYES).ExpectSaveFile(QString());
    EXPECT_FALSE(doc.SaveModified());
    const CScriptedPrompts::Shown& dialog = prompts.History().back();
    EXPECT_EQ(dialog.kind, CScriptedPrompts::Kind::SaveFile);
    EXPECT_EQ(dialog.request.folder + u'/' + dialog.request.fileName, proposed);
    EXPECT_EQ(dialog.request.filter,
              QStringLiteral("EEG file (*.tarvik_eeg *.eeg)"));
    EXPECT_EQ(dialog.request.defaultSuffix, QStringLiteral("tarvik_eeg"));

    // Yes, and the save fails: the closing stops, nothing is lost and the
    // views run again.
    app.diskFree = 1;
    // Taken before the failing save to show that an attempt changes nothing in the record.
    const QByteArray image = Image(doc);
    prompts.ExpectMessageBox("Save changes", IDYES)
        .ExpectSaveFile(proposed)
        .ExpectMessageBox("Not enough space", IDOK);
    EXPECT_FALSE(doc.SaveModified());
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.GetPathName().isEmpty());
    EXPECT_EQ(Image(doc), image);
    EXPECT_FALSE(QFileInfo::exists(proposed));
    // The log covers the whole test so far, so it also shows that Cancel, No and the cancelled
    // dialog did not stop the views. The failed save did, and had to start them again.
    EXPECT_EQ(view.log, QStringList({"suspend", "resume", "hint 0"}));

    // Yes, and it saves.
    app.diskFree = 0;
    prompts.ExpectMessageBox("Save changes", IDYES).ExpectSaveFile(proposed);
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), proposed);
    EXPECT_TRUE(prompts.AllAnswered());
    doc.RemoveView(&view);
}

// A record with the older extension is not written back into its own file. The user confirms a new
// name beside it, numbered from 2 when the plain one is taken.
TEST_F(Lifecycle, AnOlderRecordIsSavedUnderANewNameBesideIt)
{
    const QString older = folder + QStringLiteral("/A.eeg");
    // Each pass leaves its file behind, which pushes the next proposal one number on: A, then A_2,
    // then A_3.
    for (const char* expected : {"A.tarvik_eeg", "A_2.tarvik_eeg", "A_3.tarvik_eeg"}) {
        CVmDoc doc;
        FillRecorded(doc, folder);
        doc.SetPathName(older);
        doc.SetModifiedFlag(true);
        const QString proposal = folder + u'/' + QLatin1String(expected);
        // The question has to name both files, the old path and the one that will be written.
        prompts.ExpectMessageBox(older + QStringLiteral("\nas\n") + proposal, IDYES);
        EXPECT_TRUE(doc.OnCommand(ID_FILE_SAVE));
        EXPECT_EQ(doc.GetPathName(), proposal);
        EXPECT_TRUE(QFileInfo::exists(proposal));
    }

    // No: nothing is written, the views are not even stopped.
    CVmDoc doc;
    FillRecorded(doc, folder);
    doc.SetPathName(older);
    DocViewLog view;
    doc.AddView(&view);
    // The three files above exist, so the next proposal is A_4.
    prompts.ExpectMessageBox("A_4.tarvik_eeg", IDNO);
    EXPECT_FALSE(doc.OnSaveDocument(older));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/A_4.tarvik_eeg")));
    EXPECT_TRUE(view.log.isEmpty());
    EXPECT_EQ(doc.GetPathName(), older);
    doc.RemoveView(&view);
}

// The name is made of the patient's family and second name, or "New EEG" without them, with a
// number if the file exists.
TEST_F(Lifecycle, ProposedNamesComeFromThePatientAndStayInTheirFolder)
{
    CVmDoc doc;
    const QString ext = QStringLiteral("tarvik_eeg");
    EXPECT_EQ(doc.MakeDefaultFileName(folder, ext), folder + QStringLiteral("/New EEG.tarvik_eeg"));
    Touch(folder + QStringLiteral("/New EEG.tarvik_eeg"));
    EXPECT_EQ(doc.MakeDefaultFileName(folder, ext), folder + QStringLiteral("/New EEG_2.tarvik_eeg"));
    // The other template adds the date. That makes a name not yet used, so the number is gone
    // although "New EEG" itself is still taken.
    app.fileNameTemplate = 1;
    EXPECT_EQ(doc.MakeDefaultFileName(folder, ext),
              folder + QStringLiteral("/New EEG_2024-03-05.tarvik_eeg"));
    app.fileNameTemplate = 0;

    doc.m_FileSummary.m_strFamily = QStringLiteral("Ivanova");
    doc.m_FileSummary.m_strSecond = QStringLiteral("Petrovna");
    EXPECT_EQ(doc.MakeDefaultFileName(folder, ext),
              folder + QStringLiteral("/Ivanova_Petrovna.tarvik_eeg"));

    // Typed names cannot leave the folder or make names other systems refuse.
    for (const char* family : {"../../etc/x", "..", "a\\b:c*?\"<>|\x01", "/"}) {
        doc.m_FileSummary.m_strFamily = QString::fromLatin1(family);
        doc.m_FileSummary.m_strSecond.clear();
        const QFileInfo made(doc.MakeDefaultFileName(folder, ext));
        // A separator left in the name would move the file into another folder and show here.
        EXPECT_EQ(made.absolutePath(), folder) << family;
        // A leading dot would hide the file on Unix systems.
        EXPECT_FALSE(made.fileName().startsWith(u'.')) << family;
        EXPECT_FALSE(made.fileName().contains(QRegularExpression(QStringLiteral("[\\\\:*?\"<>|\\x01]"))))
            << made.fileName().toStdString();
    }
    // In UTF-8 the letter takes two bytes, so 300 of them make 600, while common file systems
    // allow 255 bytes for a name. The limit is checked in bytes and with the extension included.
    doc.m_FileSummary.m_strFamily = QString(300, u'Я');
    EXPECT_LE(QFileInfo(doc.MakeDefaultFileName(folder, ext)).fileName().toUtf8().size(), 255);

    doc.m_FileSummary.m_strFamily.clear();
    // A folder that does not exist is not used; the proposal falls back to the user's documents
    // folder.
    EXPECT_EQ(QFileInfo(doc.MakeDefaultFileName(folder + QStringLiteral("/missing"), ext)).absolutePath(),
              QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
}

// The dialog with video options appears when both conditions hold: the record has video and
// Control is down. The first two parts leave out one condition each.
TEST_F(Lifecycle, TheVideoOptionsShowOnlyWithVideoAndControl)
{
    CVmDoc plain;
    FillRecorded(plain, folder);
    app.controlDown = true;
    prompts.ExpectSaveFile(QString());
    EXPECT_FALSE(plain.DoSave(QString())) << "no video: the plain dialog";

    CVmDoc doc;
    FillWithVideo(doc);
    app.controlDown = false;
    prompts.ExpectSaveFile(QString());
    EXPECT_FALSE(doc.DoSave(QString())) << "no Control: the plain dialog";

    app.controlDown = true;
    // The script answers the dialog with options, so a plain one would not match. The empty name
    // cancels it, and what it showed can then be read from the history.
    prompts.ExpectSaveFileWithOptions(QString(), 0);
    EXPECT_FALSE(doc.OnCommand(ID_FILE_SAVE_AS) && !prompts.AllAnswered());
    const SaveFileOptions& shown = prompts.History().back().options;
    EXPECT_EQ(shown.option, 0);
    ASSERT_EQ(shown.rows.size(), 2u);
    EXPECT_EQ(shown.rows[0].name, QStringLiteral("first"));
    EXPECT_EQ(shown.rows[1].start, QStringLiteral("10:00:01"));
    // Half a second shows as zero, because the text is cut to whole seconds.
    EXPECT_EQ(shown.rows[1].duration, QStringLiteral("00:00:00"));
    // The intervals come checked, so choosing them without touching the list keeps the video of
    // both.
    EXPECT_TRUE(shown.rows[0].checked && shown.rows[1].checked);
    EXPECT_TRUE(prompts.AllAnswered());
}

// Option 0 saves all video, option 1 none. The record drops its own video just when a save without
// it has succeeded.
TEST_F(Lifecycle, WithoutVideoTheFileHasNoneAndTheRecordKeepsItsUntilSaved)
{
    CVmDoc doc;
    FillWithVideo(doc);
    app.controlDown = true;
    const QString first = folder + QStringLiteral("/first.tarvik_eeg");
    const QString second = folder + QStringLiteral("/second.tarvik_eeg");

    // A save that fails leaves the record's video as it was.
    app.diskFree = 1;
    // The option is chosen before the save fails, so the segment has to be still there afterwards,
    // with its old path.
    prompts.ExpectSaveFileWithOptions(first, 1).ExpectMessageBox("Not enough space", IDOK);
    EXPECT_FALSE(doc.DoSave(QString()));
    EXPECT_EQ(doc.m_Videos.GetSize(), 1);
    EXPECT_EQ(doc.m_Videos[0]->m_avi, folder + QStringLiteral("/clip_(0).wmv"));

    app.diskFree = 0;
    prompts.ExpectSaveFileWithOptions(first, 0);
    ASSERT_TRUE(doc.DoSave(QString()));
    // Saved with option 0, the first file holds the video; the later save under the second name
    // must not touch it.
    EXPECT_EQ(Reopen(first)->m_Videos.GetSize(), 1);

    // The same name with an option is refused and the dialog comes back.
    prompts.ExpectSaveFileWithOptions(first, 1)
        .ExpectMessageBox("same name", IDOK)
        .ExpectSaveFileWithOptions(second, 1);
    ASSERT_TRUE(doc.DoSave(QString()));
    EXPECT_EQ(prompts.History().back().request.fileName, QStringLiteral("first.tarvik_eeg"));
    EXPECT_EQ(Reopen(second)->m_Videos.GetSize(), 0);
    EXPECT_EQ(Reopen(first)->m_Videos.GetSize(), 1) << "the first file keeps its video";
    EXPECT_EQ(doc.GetPathName(), second);
    EXPECT_EQ(doc.m_Videos.GetSize(), 0) << "the record is the file saved";
}

// Option 2 keeps the video inside the checked intervals; the flags follow the order of the
// intervals in the record.
TEST_F(Lifecycle, VideoOfTheCheckedIntervalsOnly)
{
    CVmDoc doc;
    FillWithVideo(doc);
    app.controlDown = true;
    const QString path = folder + QStringLiteral("/second_only.tarvik_eeg");
    prompts.ExpectSaveFileWithOptions(path, 2, {false, true});
    ASSERT_TRUE(doc.DoSave(QString()));
    const auto saved = Reopen(path);
    ASSERT_EQ(saved->m_Videos.GetSize(), 1);
    // The two-second segment is cut to the second interval: it begins a second after the start of
    // the record and ends at 1.5 seconds.
    EXPECT_EQ(saved->m_Videos[0]->m_begin, At(1));
    // The end follows from the length of the cut clip, so it may differ by up to two milliseconds.
    EXPECT_NEAR(saved->m_Videos[0]->m_end.m_dt, At(1.5).m_dt, 0.002 * kSecond);
    EXPECT_EQ(saved->m_Chunks.GetSize(), 2) << "the EEG is saved whole";

    // No interval checked keeps no video.
    CVmDoc other;
    FillWithVideo(other);
    const QString none = folder + QStringLiteral("/none.tarvik_eeg");
    // No checked interval is a valid answer and gives the same file as saving without video, not
    // an error and not all the video.
    prompts.ExpectSaveFileWithOptions(none, 2, {false, false});
    ASSERT_TRUE(other.DoSave(QString()));
    EXPECT_EQ(Reopen(none)->m_Videos.GetSize(), 0);
}

TEST_F(Lifecycle, OpeningFindsVideoBesideTheRecordAndGivesItAMontage)
{
    // A record whose video was elsewhere when it was saved, and no montage.
    const QString path = folder + QStringLiteral("/rec.tarvik_eeg");
    {
        CVmDoc doc;
        FillRecorded(doc, folder);
        doc.m_Montages.RemoveAll();
        // With the montage list empty, the chunk's hookup is what a montage can be made from on
        // opening.
        doc.m_Chunks[0]->m_hookup.m_montage.AddTrace(NewTrace("E2", "E3"));
        auto* segment = new CVideoSegment;
        segment->m_begin = At(0);
        segment->m_end = At(1);
        segment->m_avi = folder + QStringLiteral("/moved/clip_(0).wmv");
        doc.m_Videos.Add(segment);
        // The clip is missing while saving. That is told, yet the save succeeds and keeps the
        // segment, so the video can be found later.
        prompts.ExpectMessageBox("Can't open VideoSegment", IDOK);
        ASSERT_TRUE(doc.OnSaveDocument4(path));
    }
    // The companion folder is named after the record, with "files" in place of its extension. The
    // clip appears there under its old file name.
    QDir(folder).mkdir(QStringLiteral("rec.files"));
    Touch(folder + QStringLiteral("/rec.files/clip_(0).wmv"), FakeClip(1000));

    const auto doc = Reopen(path);
    ASSERT_EQ(doc->m_Videos.GetSize(), 1);
    EXPECT_EQ(doc->m_Videos[0]->m_avi, folder + QStringLiteral("/rec.files/clip_(0).wmv"));
    ASSERT_EQ(doc->m_Montages.GetSize(), 1);
    EXPECT_EQ(doc->m_Montages[0]->m_strName, QStringLiteral("mono"));
    EXPECT_EQ(doc->m_Montages[0]->m_traces.GetSize(), 2);
    EXPECT_EQ(doc->m_Montages[0]->m_bLibrary, 0);
    // The montage made on opening is also the one in use.
    EXPECT_EQ(doc->m_nCurMontage, 0);
    // Neither the new video path nor the new montage marks the record, so closing it right away
    // asks nothing.
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(Lifecycle, AFileOfNeitherFormatDoesNotOpen)
{
    const QString text = folder + QStringLiteral("/notes.tarvik_eeg");
    // The name has the right extension but the content is plain text, so the format has to be told
    // from the bytes.
    Touch(text, QByteArray(200, 'x'));
    CVmDoc doc;
    prompts.ExpectMessageBox("Failed to open document", IDOK);
    EXPECT_FALSE(doc.OnOpenDocument(text));

    // A damaged older record is told about once, by its own reader.
    const QString older = folder + QStringLiteral("/old.eeg");
    // The first bytes send the file to the older reader and the zeros after them make it fail
    // there.
    Touch(older, QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(600, '\0'));
    CVmDoc second;
    // One message is scripted for this open, so a second, general one on top of the reader's own
    // would fail the test.
    prompts.ExpectMessageBox(QString(), IDOK);
    EXPECT_FALSE(second.OnOpenDocument(older));
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_TRUE(second.GetPathName().isEmpty());
    // Neither failed file got into the list of recent records.
    EXPECT_TRUE(app.recentFiles.isEmpty());
}

// A file held by another document opens for reading, with a message. Saving such a record cannot
// go into its own file and asks for a name instead.
TEST_F(Lifecycle, ARecordOpenedForReadingIsSavedUnderANewName)
{
    const QString path = folder + QStringLiteral("/rec.tarvik_eeg");
    CVmDoc writer;
    FillRecorded(writer, folder);
    ASSERT_TRUE(writer.OnSaveDocument4(path)); // holds the file for writing

    CVmDoc reader;
    prompts.ExpectMessageBox("ReadOlny", IDOK);
    ASSERT_TRUE(reader.OnOpenDocument(path));
    EXPECT_TRUE(reader.IsContainerReadOnly());
    reader.SetModifiedFlag(true);
    const QString copy = folder + QStringLiteral("/copy.tarvik_eeg");
    prompts.ExpectSaveFile(copy);
    EXPECT_TRUE(reader.OnCommand(ID_FILE_SAVE));
    EXPECT_EQ(reader.GetPathName(), copy);
    // The name offered is the record's own, numbered so that it can be
    // saved, beside the record.
    const FileDialogRequest& offered = prompts.History().back().request;
    EXPECT_EQ(QFileInfo(offered.folder).absoluteFilePath(), QFileInfo(folder).absoluteFilePath());
    // The record's own file is in the folder, so its name gets the number 2.
    EXPECT_EQ(offered.fileName.toStdString(), "rec_2.tarvik_eeg");
    EXPECT_TRUE(prompts.AllAnswered());
}

TEST_F(Lifecycle, ARecordReadOnlyWhoseFolderIsGoneIsOfferedUnderItsNameInTheRecordsFolder)
{
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("stick")));
    const QString path = folder + QStringLiteral("/stick/rec.tarvik_eeg");
    CVmDoc writer;
    FillRecorded(writer, folder);
    ASSERT_TRUE(writer.OnSaveDocument4(path));

    CVmDoc reader;
    prompts.ExpectMessageBox("ReadOlny", IDOK);
    ASSERT_TRUE(reader.OnOpenDocument(path));
    // The folder disappears while the record is open, as when a memory stick is pulled out, so the
    // record's own folder can no longer be offered.
    ASSERT_TRUE(QDir(folder).rename(QStringLiteral("stick"), QStringLiteral("pulled")));
    // Takes the plain name in the fallback folder. The offered "rec_2" then shows that the name is
    // checked where the file would go, not where it came from.
    Touch(folder + QStringLiteral("/rec.tarvik_eeg"));
    prompts.ExpectSaveFile(QString());
    // The command counts as handled although nothing was saved; the result does not tell whether a
    // file was written.
    EXPECT_TRUE(reader.OnCommand(ID_FILE_SAVE)) << "Ctrl+S; the dialog is cancelled";
    const FileDialogRequest& offered = prompts.History().back().request;
    EXPECT_EQ(QFileInfo(offered.folder).absoluteFilePath(), QFileInfo(app.eegDir).absoluteFilePath());
    EXPECT_EQ(offered.fileName.toStdString(), "rec_2.tarvik_eeg");
    EXPECT_TRUE(prompts.AllAnswered());
}

// A new record saved, then saved under another name, reaches the top of
// the recent-file list each time, as opening puts a record there, and the
// file index learns what each file now holds; a record opened only for the
// file index does neither.
TEST_F(Lifecycle, SavedRecordsReachTheRecentFilesAndTheIndex)
{
    CVmDoc doc;
    FillRecorded(doc, folder);
    doc.SetModifiedFlag(true);
    const QString first = folder + QStringLiteral("/first.tarvik_eeg");
    // The record has no path yet, so the plain save command asks for one.
    prompts.ExpectSaveFile(first);
    ASSERT_TRUE(doc.OnCommand(ID_FILE_SAVE));
    EXPECT_EQ(app.recentFiles, QStringList({first}));
    EXPECT_EQ(app.indexed, std::vector<QObject*>({&doc}));

    const QString second = folder + QStringLiteral("/second.tarvik_eeg");
    prompts.ExpectSaveFile(second);
    ASSERT_TRUE(doc.OnCommand(ID_FILE_SAVE_AS));
    EXPECT_EQ(app.recentFiles, QStringList({second, first}));
    // The same document appears twice, once for each file written.
    EXPECT_EQ(app.indexed, std::vector<QObject*>({&doc, &doc}));
    EXPECT_TRUE(prompts.AllAnswered());

    // Another record opened after it; a plain save into its own file puts
    // the first one back on top.
    {
        CVmDoc other;
        ASSERT_TRUE(other.OnOpenDocument(first));
        // The list has the latest first and each path once: opening the first file moves it up
        // instead of adding it again.
        EXPECT_EQ(app.recentFiles, QStringList({first, second}));
        doc.m_nSpeed = 60;
        doc.SetModifiedFlag(true);
        // No dialog is scripted, as the record now has a file of its own.
        ASSERT_TRUE(doc.OnCommand(ID_FILE_SAVE));
        // Two and not three: saving under the second name began a new history there, and this save
        // adds to it.
        EXPECT_EQ(doc.m_SaveHistory.GetSize(), 2) << "appended to its file";
        EXPECT_EQ(app.recentFiles, QStringList({second, first}));
        EXPECT_EQ(app.indexed, std::vector<QObject*>({&doc, &doc, &other, &doc}));
        other.OnCloseDocument();
    }

    // Closed before the lists are cleared, so nothing this document does can fill them again.
    doc.OnCloseDocument();
    app.recentFiles.clear();
    app.indexed.clear();
    // Reopen opens quietly, and such an opening must leave both lists empty.
    EXPECT_EQ(Reopen(first)->GetPathName(), first);
    EXPECT_TRUE(app.recentFiles.isEmpty());
    EXPECT_TRUE(app.indexed.empty());
}
