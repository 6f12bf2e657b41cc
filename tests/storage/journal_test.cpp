// The undo journal: its file, the undo and redo walk, the modified flag,
// and documents rebuilt from a journal, also from a torn one.

#include "core/messages/CCmdUI.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "core/messages/UpdateHints.h"
#include "core/strings/StringTable.h"
#include "storage/CDocumentView.h"
#include "storage/CVmDoc.h"
#include "storage/JournalFormat.h"
#include "storage/JournalRecovery.h"
#include "storage/RecordCacheTrim.h"
#include "storage/Recorder.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/storage/FakeClipCutter.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/HeldFileCalls.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace documenttest;
using namespace storagetest;

namespace {

class HintView : public CDocumentView
{
public:
    void OnUpdate(CDocumentView*, UINT hint, CObject*) override { hints.push_back(hint); }
    std::vector<UINT> hints;
};

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// The undo command's state: enabled and its text.
std::pair<bool, QString> UndoState(CVmDoc& doc, UINT id = ID_EDIT_UNDO)
{
    CCmdUI ui(id);
    EXPECT_TRUE(doc.OnUpdateCommand(id, ui));
    return {ui.Enabled().value_or(false), ui.Text().value_or(QString())};
}

class Journal : public ::testing::Test
{
protected:
    void SetUp() override { folder = vmtest::MakeTempFolder(); }

    // An undoable action that sets the paper speed.
    static void Action(CVmDoc& doc, int speed, const QString& name)
    {
        doc.AutoSave(1, QStringLiteral("Undo ") + name);
        doc.m_nSpeed = speed;
        doc.SetModifiedFlag(true);
        doc.AutoSave(2, QStringLiteral("Redo ") + name);
    }

    // Writes a journal left behind at \a path, once a rebuild from it
    // before let it go.
    void WriteJournal(const QString& path, const QByteArray& bytes)
    {
        app.WaitUntilDurable();
        WriteAll(path, bytes);
    }

    // A copy of \a doc's journal, as a crash would leave it.
    QString LeftBehind(const CVmDoc& doc, const QString& name = QStringLiteral("left.autosave_data"))
    {
        const QString copy = QDir(app.GetRecCachePath()).filePath(name);
        QFile::remove(copy);
        app.WaitUntilDurable();
        EXPECT_TRUE(QFile::copy(doc.GetJournalPath(), copy));
        return copy;
    }

    // The journal of actions A (speed 10) and B (speed 20), as a crash left
    // it, and where its last entry starts (B's after-point; B's before-point
    // holds the image after A).
    void TwoActionsLeftBehind(QByteArray& bytes, ULONGLONG& lastStart)
    {
        CVmDoc doc;
        FillContent(doc);
        Action(doc, 10, QStringLiteral("A"));
        Action(doc, 20, QStringLiteral("B"));
        LeftBehind(doc, bytes, lastStart);
    }
    // The bytes of \a doc's journal as a crash would leave them, and where
    // its last entry starts.
    void LeftBehind(const CVmDoc& doc, QByteArray& bytes, ULONGLONG& lastStart)
    {
        const QString copy = LeftBehind(doc);
        bytes = ReadAll(copy);
        CFile file(copy, CFile::modeRead | CFile::shareDenyNone);
        journal::Entry last;
        ASSERT_TRUE(journal::FindLastEntry(file, &last));
        lastStart = last.start;
    }

    FakeApp app;
    QString folder;
};

TEST_F(Journal, TheFileLiesInTheCacheFolderAndGoesWithTheDocument)
{
    QString path;
    {
        CVmDoc doc;
        EXPECT_TRUE(doc.GetJournalPath().isEmpty()) << "no journal before the first undo point";
        Action(doc, 10, QStringLiteral("A"));
        path = doc.GetJournalPath();
        // A four-digit year, unlike chunk files.
        EXPECT_EQ(path, QDir(app.GetRecCachePath()).filePath(
                            QStringLiteral("2024-03-05__10-00-00.autosave_data")));
        EXPECT_TRUE(QFileInfo::exists(path));
        CVmDoc second;
        Action(second, 10, QStringLiteral("A"));
        app.WaitUntilDurable();
        EXPECT_EQ(QFileInfo(second.GetJournalPath()).fileName(),
                  QStringLiteral("2024-03-05__10-00-00(2).autosave_data"));

        // Each entry is whole and the last eight bytes find the last one.
        CFile file(LeftBehind(doc), CFile::modeRead | CFile::shareDenyNone);
        journal::Entry last;
        ASSERT_TRUE(journal::FindLastEntry(file, &last));
        EXPECT_EQ(last.kind, 2);
        EXPECT_EQ(last.name, QStringLiteral("Redo A"));
        EXPECT_EQ(last.end(), file.GetLength());
        journal::Entry first;
        ASSERT_TRUE(journal::ReadEntry(file, journal::kHeaderSize, &first));
        EXPECT_EQ(first.kind, 1);
        EXPECT_EQ(first.end(), last.start);
        EXPECT_EQ(doc.GetUndoList()[0].offset, first.block.start);
    }
    app.WaitUntilDurable();
    EXPECT_FALSE(QFileInfo::exists(path)) << "a document closed normally leaves no journal";
}

TEST_F(Journal, UndoAndRedoWalkTheActions)
{
    CVmDoc doc;
    HintView view;
    doc.AddView(&view);
    doc.m_nSpeed = 30;
    EXPECT_FALSE(UndoState(doc).first);
    Action(doc, 10, QStringLiteral("A"));
    Action(doc, 20, QStringLiteral("B"));
    EXPECT_EQ(doc.GetUndoList().size(), 4u);
    EXPECT_EQ(doc.m_nUndoIndex, 3);
    EXPECT_EQ(UndoState(doc), std::make_pair(true, QStringLiteral("Undo B")));
    EXPECT_FALSE(UndoState(doc, ID_EDIT_REDO).first);

    EXPECT_TRUE(doc.OnCommand(ID_EDIT_UNDO));
    EXPECT_EQ(doc.m_nSpeed, 10); // before B
    EXPECT_EQ(doc.m_nUndoIndex, 2);
    EXPECT_EQ(view.hints, std::vector<UINT>{HINT_RELOAD});
    doc.OnEditUndo();
    EXPECT_EQ(doc.m_nSpeed, 30); // before A
    EXPECT_EQ(doc.m_nUndoIndex, 0);
    EXPECT_FALSE(UndoState(doc).first);
    EXPECT_EQ(UndoState(doc, ID_EDIT_REDO), std::make_pair(true, QStringLiteral("Redo A")));
    doc.OnEditUndo(); // nothing before
    EXPECT_EQ(doc.m_nUndoIndex, 0);
    doc.OnEditRedo();
    EXPECT_EQ(doc.m_nSpeed, 10); // after A
    EXPECT_EQ(doc.m_nUndoIndex, 1);

    // A new action drops both points of B.
    Action(doc, 40, QStringLiteral("C"));
    ASSERT_EQ(doc.GetUndoList().size(), 4u);
    EXPECT_EQ(doc.GetUndoList()[2].name, QStringLiteral("Undo C"));
    EXPECT_EQ(doc.GetUndoList()[3].name, QStringLiteral("Redo C"));
    EXPECT_FALSE(UndoState(doc, ID_EDIT_REDO).first);
    doc.OnEditUndo();
    EXPECT_EQ(doc.m_nSpeed, 10); // after A
    doc.OnEditUndo();
    EXPECT_EQ(doc.m_nSpeed, 30); // before A
    doc.OnEditRedo();
    doc.OnEditRedo();
    EXPECT_EQ(doc.m_nSpeed, 40);
    doc.RemoveView(&view);
}

TEST_F(Journal, UndoKeepsTheSaveHistoryAndTheLoadedMontagesOnly)
{
    CVmDoc doc;
    FillContent(doc);
    Action(doc, 10, QStringLiteral("A"));
    doc.m_SaveHistory.Add(new CVmDocSaveHistoryItem(app.clock.Now(), 0, 1, 36000));
    doc.m_nHistoryIndex = 2;
    doc.OnEditUndo();
    // The journal's images never change the container's history; the image
    // shows the version it came from.
    EXPECT_EQ(doc.m_SaveHistory.GetSize(), 3);
    EXPECT_EQ(doc.m_nHistoryIndex, 1);
    EXPECT_EQ(doc.m_Montages.GetSize(), 2) << "an undo replaces the montages";
    EXPECT_EQ(doc.m_nSpeed, 15);
    // A version the history no longer holds (a Save As started a new one)
    // leaves the current one.
    doc.m_SaveHistory.RemoveAll();
    doc.m_SaveHistory.Add(new CVmDocSaveHistoryItem(app.clock.Now(), 0, -1, 12000));
    doc.m_nHistoryIndex = 0;
    doc.OnEditRedo();
    EXPECT_EQ(doc.m_nHistoryIndex, 0);
}

TEST_F(Journal, UndoAndRedoAreRefusedWhileRecording)
{
    CVmDoc doc;
    Action(doc, 10, QStringLiteral("A"));
    Action(doc, 20, QStringLiteral("B"));
    doc.OnEditUndo();
    doc.m_nRecordCount = 1;
    EXPECT_FALSE(UndoState(doc).first);
    EXPECT_FALSE(UndoState(doc, ID_EDIT_REDO).first);
    doc.OnEditUndo();
    doc.OnEditRedo();
    EXPECT_EQ(doc.m_nSpeed, 10);
    EXPECT_EQ(doc.m_nUndoIndex, 2);
    doc.m_nRecordCount = 0;
    doc.OnEditRedo();
    EXPECT_EQ(doc.m_nSpeed, 20);
}

TEST_F(Journal, TheModifiedFlagFollowsTheSavedUndoPoint)
{
    CVmDoc doc;
    doc.m_Chunks.Add(NewChunk(WriteChunkFile(folder + "/a.chunk", 0, 50, 2), 0, 50));
    Action(doc, 10, QStringLiteral("A"));
    ASSERT_TRUE(doc.OnSaveDocument4(folder + "/saved.tarvik_eeg"));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.m_nSavedUndoIndex, 1);
    doc.OnEditUndo();
    EXPECT_TRUE(doc.IsModified());
    doc.OnEditRedo();
    EXPECT_FALSE(doc.IsModified()) << "back at the point of the save";
    doc.OnEditUndo();

    // A new action drops the point of the save with the redo branch: no
    // later point is the saved image, not even one at its index.
    Action(doc, 20, QStringLiteral("B"));
    doc.OnEditUndo();
    EXPECT_EQ(doc.m_nUndoIndex, 1);
    EXPECT_EQ(doc.m_nSpeed, 30);
    EXPECT_TRUE(doc.IsModified());
    doc.OnEditRedo();
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(Journal, AJournalThatCannotBeMadeLeavesTheActionWithoutUndo)
{
    CVmDoc doc;
    CFile::SetFaultHook([](CFile::Fault fault, const QString& path) {
        return fault == CFile::Fault::Open && path.endsWith(u".autosave_data") ? EACCES : 0;
    });
    Action(doc, 10, QStringLiteral("A"));
    CFile::SetFaultHook({});
    EXPECT_TRUE(doc.GetUndoList().empty());
    EXPECT_EQ(doc.m_nSpeed, 10);

    // A journal the disk fails to make durable: its entries stay whole in
    // the file, for undo and for a rebuild while the machine runs, and it
    // claims nothing more, also once the disk works again: that sync cannot
    // tell what the failed one lost.
    Action(doc, 20, QStringLiteral("B"));
    app.WaitUntilDurable();
    const ULONGLONG claimed = ULONGLONG(QFileInfo(doc.GetJournalPath()).size());
    CFile::SetFaultHook([](CFile::Fault fault, const QString& path) {
        return fault == CFile::Fault::Flush && path.endsWith(u".autosave_data") ? EIO : 0;
    });
    Action(doc, 30, QStringLiteral("C"));
    app.WaitUntilDurable();
    CFile::SetFaultHook({});
    Action(doc, 40, QStringLiteral("D"));
    CFile journal(LeftBehind(doc), CFile::modeRead | CFile::shareDenyNone);
    EXPECT_EQ(journal::ReadClaim(journal), claimed);
    EXPECT_EQ(journal::ReadEntries(journal).size(), 6u);
    ASSERT_EQ(doc.GetUndoList().size(), 6u);
    doc.OnEditUndo();
    EXPECT_EQ(doc.m_nSpeed, 30);
    {
        const ScopedRestart restart;
        EXPECT_EQ(journal::ReadEntries(journal).size(), 2u) << "after a restart, those claimed";
    }
}

TEST_F(Journal, ADocumentIsRebuiltFromItsLastEntry)
{
    const QString container = folder + "/rec.tarvik_eeg";
    QString left;
    {
        CVmDoc doc;
        FillContent(doc, WriteChunkFile(folder + "/a.chunk", 0, 1000, 3));
        doc.m_Videos.RemoveAll();
        ASSERT_TRUE(doc.OnSaveDocument4(container));
        Action(doc, 10, QStringLiteral("A"));
        doc.m_Events.InsertSorted(NewEvent(COleDateTime(2024, 3, 5, 10, 0, 5), "late"));
        doc.AutoSave(0, QStringLiteral("videorec_stop"));
        left = LeftBehind(doc);
    }
    CScriptedPrompts prompts(vmtest::FailTest);
    CVmDoc doc;
    HintView view;
    doc.AddView(&view);
    ASSERT_EQ(doc.RestoreFromAutoSave(left), 1);
    EXPECT_EQ(doc.GetPathName(), container);
    ASSERT_NE(doc.GetContainerFile(), nullptr);
    EXPECT_FALSE(doc.IsContainerReadOnly());
    EXPECT_EQ(doc.m_nSpeed, 10);
    EXPECT_EQ(doc.m_Events.GetSize(), 3);
    EXPECT_EQ(doc.m_Chunks[0]->m_strFileName, container);
    EXPECT_EQ(doc.m_Montages.GetSize(), 2);
    ASSERT_EQ(doc.m_SaveHistory.GetSize(), 1);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.GetUndoList().empty());
    EXPECT_EQ(doc.GetJournalPath(), left) << "the journal is the document's own";
    EXPECT_EQ(view.hints, std::vector<UINT>{HINT_RELOAD});
    // It goes on as the document's journal.
    Action(doc, 20, QStringLiteral("B"));
    doc.OnEditUndo();
    EXPECT_EQ(doc.m_nSpeed, 10);
    doc.RemoveView(&view);
}

TEST_F(Journal, ATornTailKeepsEveryWholeEntryBeforeIt)
{
    QByteArray bytes;
    ULONGLONG lastStart = 0;
    ASSERT_NO_FATAL_FAILURE(TwoActionsLeftBehind(bytes, lastStart));
    const QString path = QDir(app.GetRecCachePath()).filePath(QStringLiteral("torn.autosave_data"));
    for (qsizetype cut = qsizetype(lastStart); cut < bytes.size(); ++cut) {
        WriteJournal(path, bytes.left(cut));
        CVmDoc doc;
        ASSERT_EQ(doc.RestoreFromAutoSave(path), 1) << "cut at " << cut;
        // The before-point of B holds the image after A.
        ASSERT_EQ(doc.m_nSpeed, 10) << "cut at " << cut;
        ASSERT_EQ(doc.m_Events.GetSize(), 2);
        ASSERT_EQ(QFileInfo(path).size(), qint64(lastStart)) << "the torn bytes go";
        ASSERT_EQ(QFile::remove(path + ".unrestored"), cut > qsizetype(lastStart))
            << "the journal as it was is kept aside";
        if (cut == bytes.size() - 1) {
            // New entries follow the last whole one and are found again.
            Action(doc, 50, QStringLiteral("C"));
            const QString again = LeftBehind(doc, QStringLiteral("again.autosave_data"));
            CVmDoc rebuilt;
            ASSERT_EQ(rebuilt.RestoreFromAutoSave(again), 1);
            EXPECT_EQ(rebuilt.m_nSpeed, 50);
        }
    }
}

TEST_F(Journal, AnEntryTornInsideGivesWayToTheOneBeforeAndTheJournalIsKeptAside)
{
    QByteArray bytes;
    ULONGLONG lastStart = 0;
    ASSERT_NO_FATAL_FAILURE(TwoActionsLeftBehind(bytes, lastStart));
    // A cut before the last entry's sync returned: any 512-byte piece of it
    // may be missing (zeros) or stale, while its trailer reached the disk.
    const QString path = QDir(app.GetRecCachePath()).filePath(QStringLiteral("torn.autosave_data"));
    const qsizetype end = bytes.size() - 8;
    for (qsizetype piece = qsizetype(lastStart) / 512 * 512; piece < end; piece += 512) {
        for (const char fill : {'\0', '\xA5'}) {
            QByteArray torn = bytes;
            const qsizetype from = std::max(piece, qsizetype(lastStart));
            std::memset(torn.data() + from, fill, size_t(std::min(end, piece + 512) - from));
            WriteJournal(path, torn);
            CScriptedPrompts prompts(vmtest::FailTest);
            prompts.ExpectMessageBox(QStringLiteral("cut short"), IDOK);
            CVmDoc doc;
            ASSERT_EQ(RecoverAutoSave(doc, path), JournalRecovery::restored) << "piece at " << piece;
            // B's before-point holds the image after A.
            ASSERT_EQ(doc.m_nSpeed, 10) << "piece at " << piece;
            ASSERT_TRUE(prompts.AllAnswered()) << "piece at " << piece;
            EXPECT_EQ(QFileInfo(path).size(), qint64(lastStart)) << "later entries follow the whole one";
            const QString aside = path + ".unrestored";
            ASSERT_EQ(ReadAll(aside), torn) << "the journal as it was is kept";
            QFile::remove(aside);
        }
    }
}

// The only whole image is from before anything was recorded: no record is
// said to be restored, and the journal as it was is kept aside.
TEST_F(Journal, AFallBackToAnEmptyImageRestoresNoRecordAndSaysWhereTheJournalWasKept)
{
    QByteArray bytes;
    ULONGLONG lastStart = 0;
    {
        CVmDoc doc;
        doc.AutoSave(1, QStringLiteral("Undo record EEG"));
        FillContent(doc);
        doc.AutoSave(0, QString());
        ASSERT_NO_FATAL_FAILURE(LeftBehind(doc, bytes, lastStart));
    }
    // A piece inside the last image never reached the disk.
    bytes[qsizetype(lastStart) + 200] = char(~bytes[qsizetype(lastStart) + 200]);
    const QString path = QDir(app.GetRecCachePath()).filePath(QStringLiteral("early.autosave_data"));
    WriteJournal(path, bytes);
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(QStringLiteral("could not be used to restore a record. It was kept as ") + path
                                 + QStringLiteral(".unrestored"),
                             IDOK);
    CVmDoc doc;
    EXPECT_EQ(RecoverAutoSave(doc, path), JournalRecovery::empty);
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_EQ(ReadAll(path + QStringLiteral(".unrestored")), bytes);
    QFile::remove(path + QStringLiteral(".unrestored"));
}

TEST_F(Journal, AJournalThatCannotBeUsedIsSetAsideNeverDeleted)
{
    QByteArray bytes;
    {
        CVmDoc doc;
        Action(doc, 10, QStringLiteral("A"));
        app.WaitUntilDurable();
        bytes = ReadAll(doc.GetJournalPath());
    }
    app.WaitUntilDurable(); // the closed document's journal is gone
    const QString path = QDir(app.GetRecCachePath()).filePath(QStringLiteral("cut.autosave_data"));
    WriteAll(path, bytes.left(bytes.size() / 3));
    EXPECT_EQ(FindAutoSaveJournals(app.GetRecCachePath()), QStringList{path});
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(QStringLiteral("could not be used"), IDOK);
    CVmDoc doc;
    EXPECT_EQ(RecoverAutoSave(doc, path), JournalRecovery::setAside);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(ReadAll(path + ".unrestored"), bytes.left(bytes.size() / 3));
    EXPECT_TRUE(FindAutoSaveJournals(app.GetRecCachePath()).isEmpty()) << "not tried again";

    // The journal of a document still open is left alone.
    CVmDoc open;
    Action(open, 10, QStringLiteral("A"));
    CVmDoc another;
    EXPECT_EQ(RecoverAutoSave(another, open.GetJournalPath()), JournalRecovery::inUse);
    EXPECT_TRUE(QFileInfo::exists(open.GetJournalPath()));
}

// A record cache the user may not write: the journal neither opens for
// writing nor moves aside, and the box says why, in either language.
TEST_F(Journal, AJournalThatCannotBeOpenedSaysWhy)
{
    QString left;
    {
        CVmDoc doc;
        Action(doc, 10, QStringLiteral("A"));
        left = LeftBehind(doc);
    }
    CFile::SetFaultHook([&left](CFile::Fault fault, const QString& path) {
        return (fault == CFile::Fault::Open || fault == CFile::Fault::Rename) && path == left ? EACCES : 0;
    });
    const UILanguage language = CurrentUILanguage();
    const auto restore = qScopeGuard([language] {
        CFile::SetFaultHook({});
        SetUILanguage(language == UILanguage::Russian ? LANG_RUSSIAN : LANG_ENGLISH, SUBLANG_DEFAULT);
    });
    const QString why = QStringLiteral(":\nAccess to %1 was denied.\n").arg(left);
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(QStringLiteral("could not be used to restore a record") + why, IDOK)
        .ExpectMessageBox(QStringLiteral("не удалось использовать для восстановления записи") + why, IDOK);
    for (const WORD shown : {LANG_ENGLISH, LANG_RUSSIAN}) {
        SetUILanguage(shown, SUBLANG_DEFAULT);
        CVmDoc doc;
        EXPECT_EQ(RecoverAutoSave(doc, left), JournalRecovery::setAside);
        EXPECT_TRUE(doc.GetJournalPath().isEmpty());
    }
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_TRUE(QFileInfo::exists(left)) << "left where it was";
}

TEST_F(Journal, AJournalWhoseContainerIsGoneIsKept)
{
    const QString container = folder + "/gone.tarvik_eeg";
    QString left;
    {
        CVmDoc doc;
        doc.m_Chunks.Add(NewChunk(WriteChunkFile(folder + "/a.chunk", 0, 50, 2), 0, 50));
        ASSERT_TRUE(doc.OnSaveDocument4(container));
        Action(doc, 10, QStringLiteral("A"));
        left = LeftBehind(doc);
    }
    QFile::remove(container);
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(container + QStringLiteral(" was not found."), IDOK);
    prompts.ExpectMessageBox(QStringLiteral("could not be used"), IDOK);
    CVmDoc doc;
    EXPECT_EQ(RecoverAutoSave(doc, left), JournalRecovery::setAside);
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_TRUE(QFileInfo::exists(left + ".unrestored"));
    EXPECT_TRUE(doc.IsEmpty());
    EXPECT_TRUE(doc.GetJournalPath().isEmpty());
}

// The journal of a record closed as its program ends goes while the writer
// still holds it: a start meanwhile finds it in use, and once it went, gone;
// it neither rebuilds the record given up nor sets the journal aside.
TEST_F(Journal, AJournalBeingRemovedIsNeverRebuilt)
{
    QString journal;
    {
        vmtest::HeldFileCalls disk([](CFile::Fault fault, const QString& path) {
            return fault == CFile::Fault::Remove && path.endsWith(QStringLiteral(".autosave_data"));
        });
        {
            CVmDoc doc;
            Action(doc, 10, QStringLiteral("A"));
            journal = doc.GetJournalPath();
        }
        disk.WaitUntilHolding();
        CScriptedPrompts prompts(vmtest::FailTest);
        CVmDoc start;
        EXPECT_EQ(RecoverAutoSave(start, journal), JournalRecovery::inUse);
    }
    app.WaitUntilDurable();
    ASSERT_FALSE(QFileInfo::exists(journal));
    CScriptedPrompts prompts(vmtest::FailTest);
    CVmDoc start;
    EXPECT_EQ(RecoverAutoSave(start, journal), JournalRecovery::gone);
    EXPECT_TRUE(start.IsEmpty());
    EXPECT_EQ(QDir(app.GetRecCachePath()).entryList(QDir::Files), QStringList()) << "nothing set aside";
}

TEST_F(Journal, AnEmptyRecordIsClosedWithItsJournal)
{
    QString left;
    {
        CVmDoc doc;
        Action(doc, 10, QStringLiteral("A"));
        left = LeftBehind(doc);
    }
    {
        CVmDoc doc;
        EXPECT_EQ(RecoverAutoSave(doc, left), JournalRecovery::empty);
        EXPECT_FALSE(doc.IsModified());
    }
    app.WaitUntilDurable();
    EXPECT_FALSE(QFileInfo::exists(left));
}

// A record in progress: what its chunk and sync files hold beyond the
// journal's last image completes the rebuilt document.
class JournalRecording : public Journal
{
protected:
    void SetUp() override
    {
        Journal::SetUp();
        app.recorder = &recorder;
        driver = new FakeDriver(app.clock, 3, 100);
        app.driver = driver;
        driver->PushFrames(150);
        app.clock.Advance(1500);
        ASSERT_EQ(recorder.StartRecorder(&view), 1);
    }
    void TearDown() override
    {
        recorder.StopRecorder(&view);
        driver->Release();
    }
    // The clock keeps pace with the frames.
    void Tick(int frames)
    {
        app.clock.Advance(std::uint32_t(frames * 10));
        driver->PushFrames(frames);
        recorder.Poll();
        doc.WriteSync();
    }
    void AddEvent(const char* label)
    {
        const CRefPtr<CVmEvent> event(NewEvent(COleDateTime(), label));
        recorder.AddEvent(event.get());
    }

    Recorder recorder;
    FakeDriver* driver = nullptr;
    FakeView view;
    CVmDoc doc;
};

TEST_F(JournalRecording, ARecordInProgressIsCompletedFromItsFiles)
{
    ASSERT_EQ(doc.StartRecord(), 1);
    const std::int64_t start = recorder.GetFramePosition();
    driver->Mark(double(start) + 5);
    Tick(20);
    AddEvent("taken");
    Tick(0);
    // The last entry: taken while recording, with 20 frames, a mark and an
    // event.
    doc.AutoSave(0, QStringLiteral("videorec_start"));
    const QString left = LeftBehind(doc);
    driver->Mark(double(start) + 30);
    Tick(20);
    AddEvent("after");
    auto* video = new CVideoSegment;
    video->m_begin = app.clock.Now();
    video->m_avi = folder + "/cam.wmv";
    const CRefPtr<CVideoSegment> held(video);
    recorder.WriteVideoSegment(video);
    Tick(15);
    Tick(0);
    CChunk* recording = doc.m_Chunks[0];
    ASSERT_EQ(recording->GetSampleCount(), 55);

    CVmDoc rebuilt;
    ASSERT_EQ(rebuilt.RestoreFromAutoSave(left), 1);
    ASSERT_EQ(rebuilt.m_Chunks.GetSize(), 1);
    CChunk* chunk = rebuilt.m_Chunks[0];
    EXPECT_EQ(chunk->m_nLength, recording->m_nLength) << "every frame the file holds";
    EXPECT_EQ(chunk->m_timeEnd, recording->m_timeEnd);
    EXPECT_EQ(chunk->m_syncValues, (std::vector<float>{0.0f, 5.0f, 30.0f}));
    EXPECT_EQ(chunk->m_syncValues, recording->m_syncValues);
    ASSERT_EQ(rebuilt.m_Events.GetSize(), 2) << "each event once";
    EXPECT_EQ(rebuilt.m_Events[0]->m_strLabel, QStringLiteral("taken"));
    EXPECT_EQ(rebuilt.m_Events[1]->m_strLabel, QStringLiteral("after"));
    EXPECT_EQ(rebuilt.m_Videos.GetSize(), 0) << "the view announces video; the sync file does not";
    doc.StopRecord();
}

TEST_F(JournalRecording, AChunkFileCutInAFrameGivesItsWholeFrames)
{
    ASSERT_EQ(doc.StartRecord(), 1);
    Tick(10);
    const QString left = LeftBehind(doc); // the recovery point after the start
    Tick(30);
    doc.StopRecord();
    const QString chunkPath = doc.m_Chunks[0]->m_strFileName;
    const int frames = doc.m_Chunks[0]->m_nLength;
    // As the crash left it: never closed, a frame half written.
    QByteArray bytes = ReadAll(chunkPath);
    bytes.replace(12, 8, QByteArray(8, '\0'));
    bytes.append("\x01\x02\x03", 3);
    WriteAll(chunkPath, bytes);

    CVmDoc rebuilt;
    ASSERT_EQ(rebuilt.RestoreFromAutoSave(left), 1);
    EXPECT_EQ(rebuilt.m_Chunks[0]->m_nLength, frames);
}

TEST_F(JournalRecording, ARecordCutAfterItStoppedStaysCut)
{
    ASSERT_EQ(doc.StartRecord(), 1);
    Tick(40);
    doc.StopRecord();
    // An edit after the record shortened the chunk.
    doc.AutoSave(1, QStringLiteral("Undo delete EEG"));
    doc.m_Chunks[0]->m_nLength = 120;
    doc.AutoSave(2, QStringLiteral("Redo delete EEG"));
    CVmDoc rebuilt;
    ASSERT_EQ(rebuilt.RestoreFromAutoSave(LeftBehind(doc)), 1);
    EXPECT_EQ(rebuilt.m_Chunks[0]->m_nLength, 120);
}

// The consistency check: events outside the record and video that cannot
// be played.
class Repair : public Journal
{
protected:
    void SetUp() override
    {
        Journal::SetUp();
        app.clipCutter = &cutter;
        doc.m_Chunks.Add(NewChunk(folder + "/a.chunk", 0, 1000, 2, t0)); // 10 s at 100 Hz
    }
    CVideoSegment* AddSegment(const QString& file, double beginSeconds, double endSeconds)
    {
        auto* segment = new CVideoSegment;
        segment->m_avi = file;
        if (beginSeconds >= 0)
            segment->m_begin = t0 + COleDateTimeSpan(beginSeconds / 86400.0);
        if (endSeconds >= 0)
            segment->m_end = t0 + COleDateTimeSpan(endSeconds / 86400.0);
        doc.m_Videos.Add(segment);
        return segment;
    }
    QString Clip(const char* name, const QByteArray& bytes)
    {
        const QString path = folder + u'/' + QLatin1String(name);
        WriteAll(path, bytes);
        return path;
    }

    const COleDateTime t0 = COleDateTime(2024, 3, 5, 10, 0, 0);
    FakeClipCutter cutter;
    CVmDoc doc;
};

TEST_F(Repair, EventsOutsideEveryChunkGo)
{
    const double frame = 0.01 / 86400.0;
    doc.m_Events.InsertSorted(NewEvent(t0 - COleDateTimeSpan(frame), "before"));
    doc.m_Events.InsertSorted(NewEvent(t0, "first frame"));
    doc.m_Events.InsertSorted(NewEvent(t0 + COleDateTimeSpan(10.0 / 86400.0), "stop time"));
    doc.m_Events.InsertSorted(NewEvent(t0 + COleDateTimeSpan(10.0 / 86400.0 + 2 * frame), "after"));
    doc.CheckAndRepair();
    ASSERT_EQ(doc.m_Events.GetSize(), 2);
    EXPECT_EQ(doc.m_Events[0]->m_strLabel, QStringLiteral("first frame"));
    EXPECT_EQ(doc.m_Events[1]->m_strLabel, QStringLiteral("stop time"));
}

// A segment's length is where its stream's samples end, bounded by the
// record, whatever its header states; one whose writer never finished it is
// repaired, one without a picture goes, told and without a repair, also
// when it has an end.
TEST_F(Repair, VideoSegmentsAreCheckedOneByOne)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        double begin, end; // seconds from t0; -1: 0.0
        bool kept;
        double keptEnd;    // seconds
        bool repaired;
    };
    const std::vector<Case> cases = {
        {"nobegin.wmv", FakeClip(2000), -1, 3, false, 0, false},
        {"whole.wmv", FakeClip(2000), 1, 3, true, 3, false},
        {"unended.wmv", FakeClip(1500), 2, -1, true, 3.5, false},
        {"emptyend.wmv", FakeClip(700), 2, 2, true, 2.7, false},
        {"crashed.wmv", FakeClip(1200, false), 1, -1, true, 2.2, true},
        {"crashedended.wmv", FakeClip(1200, false), 1, 1.5, true, 2.2, true},
        {"pastrecord.wmv", FakeClip(15000), 2, -1, true, 10, false},
        {"empty.wmv", FakeClip(0, false), 1, -1, false, 0, false},
        {"tiny.wmv", QByteArray(500, 'x'), 1, -1, false, 0, false},
        {"garbage.wmv", QByteArray(4000, 'x'), 1, -1, false, 0, false},
        {"garbageended.wmv", QByteArray(4000, 'x'), 1, 3, false, 0, false},
        {"emptyended.wmv", FakeClip(0, false), 1, 3, false, 0, false},
    };
    for (const Case& c : cases)
        AddSegment(Clip(c.name, c.bytes), c.begin, c.end);
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(QStringLiteral("garbage.wmv"), IDOK);
    EXPECT_TRUE(doc.CheckAndRepair());
    EXPECT_TRUE(prompts.AllAnswered());
    ASSERT_EQ(prompts.History().size(), 1u);
    for (const char* told : {"tiny.wmv", "garbage.wmv", "garbageended.wmv", "empty.wmv", "emptyended.wmv"})
        EXPECT_TRUE(prompts.History().back().text.contains(folder + u'/' + QLatin1String(told) + QStringLiteral(" cannot be read")))
            << told;

    qsizetype next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + u'/' + QLatin1String(c.name);
        if (!c.kept) {
            for (qsizetype i = 0; i < doc.m_Videos.GetSize(); ++i)
                EXPECT_NE(doc.m_Videos[i]->m_avi, path);
            continue;
        }
        ASSERT_LT(next, doc.m_Videos.GetSize());
        CVideoSegment* segment = doc.m_Videos[next];
        EXPECT_EQ(segment->m_index, next);
        ++next;
        EXPECT_EQ(segment->m_avi, c.repaired ? path + "_recovery" : path);
        EXPECT_NEAR((segment->m_end - t0).GetTotalSeconds(), c.keptEnd, 1e-6);
    }
    EXPECT_EQ(next, doc.m_Videos.GetSize());
    EXPECT_EQ(cutter.targets, (QStringList{folder + "/crashed.wmv_recovery", folder + "/crashedended.wmv_recovery"}));
}

TEST_F(Repair, AVideoInAContainerIsRepairedFromItsOwnBytes)
{
    // The container holds other bytes around the segment's stream.
    const QByteArray stream = FakeClip(900, false);
    const QString container = Clip("rec.tarvik_eeg", QByteArray(3000, 'c') + stream + QByteArray(100, 'c'));
    CVideoSegment* segment = AddSegment(container, 1, -1);
    segment->m_stream_offset = 3000;
    segment->m_stream_size = ULONGLONG(stream.size());
    doc.CheckAndRepair();
    ASSERT_EQ(doc.m_Videos.GetSize(), 1);
    const QString repaired = container + "_recovery_0";
    EXPECT_EQ(segment->m_avi, repaired);
    EXPECT_EQ(segment->m_stream_offset, 0u);
    EXPECT_EQ(segment->m_stream_size, 0u);
    EXPECT_EQ(ReadAll(repaired), kFinished + stream.mid(kFinished.size()));
    EXPECT_NEAR((segment->m_end - t0).GetTotalSeconds(), 1.9, 1e-6);
}

// A record opened for the file index repairs nothing: a killed writer's
// segment keeps its samples' length on its file. Without a reader nothing
// can be told, and the video stays as it is.
TEST_F(Repair, AQuietDocumentRepairsNothingAndWithoutAReaderVideoStays)
{
    AddSegment(Clip("crashed.wmv", FakeClip(1200, false)), 1, -1);
    doc.m_bQuiet = 1;
    doc.CheckAndRepair();
    ASSERT_EQ(doc.m_Videos.GetSize(), 1);
    EXPECT_EQ(doc.m_Videos[0]->m_avi, folder + "/crashed.wmv");
    EXPECT_NEAR((doc.m_Videos[0]->m_end - t0).GetTotalSeconds(), 2.2, 1e-6);
    EXPECT_TRUE(cutter.targets.isEmpty());
    EXPECT_TRUE(doc.m_QuietMessages.isEmpty());

    app.clipCutter = nullptr;
    AddSegment(Clip("crashed2.wmv", FakeClip(1200, false)), 1, -1);
    doc.CheckAndRepair();
    EXPECT_EQ(doc.m_Videos.GetSize(), 2);
}

// Parts the user kept of a killed writer's stream (a deletion between
// them): with room each is repaired into a copy of its own that holds its
// part; without room each keeps its part on the file.
TEST_F(Repair, PartsOfAKilledStreamKeepTheirSpans)
{
    const QByteArray stream = FakeClip(1200, false);
    const QString killed = Clip("killed.wmv", stream);
    for (const bool room : {false, true}) {
        SCOPED_TRACE(room ? "room" : "no room");
        cutter.refuse = [&](const QString&) { return !room; };
        doc.m_Videos.RemoveAll();
        // 1.0-1.4 s and 1.7-2.2 s of the record: 0-400 ms and 700-1200 ms
        // of the stream.
        CVideoSegment* first = AddSegment(killed, 1, 1.4);
        first->m_ref_length = 400 * kUnitsPerByte;
        CVideoSegment* second = AddSegment(killed, 1.7, 2.2);
        second->m_ref_start = 700 * kUnitsPerByte;
        second->m_ref_length = 500 * kUnitsPerByte;
        first->m_recorded_length = second->m_recorded_length = 1200 * kUnitsPerByte;
        CScriptedPrompts prompts(vmtest::FailTest);
        if (!room)
            prompts.ExpectMessageBox(QStringLiteral("No space left on device"), IDOK);
        EXPECT_TRUE(doc.CheckAndRepair());
        EXPECT_TRUE(prompts.AllAnswered());
        ASSERT_EQ(doc.m_Videos.GetSize(), 2);
        EXPECT_NEAR((first->m_end - t0).GetTotalSeconds(), 1.4, 1e-6);
        EXPECT_NEAR((second->m_begin - t0).GetTotalSeconds(), 1.7, 1e-6);
        EXPECT_NEAR((second->m_end - t0).GetTotalSeconds(), 2.2, 1e-6);
        if (!room) {
            EXPECT_EQ(first->m_avi, killed);
            EXPECT_EQ(first->m_ref_length, 400 * kUnitsPerByte);
            EXPECT_EQ(second->m_avi, killed);
            EXPECT_EQ(second->m_ref_start, 700 * kUnitsPerByte);
            EXPECT_EQ(second->m_ref_length, 500 * kUnitsPerByte);
            continue;
        }
        EXPECT_EQ(first->m_avi, killed + "_recovery_0");
        EXPECT_EQ(ReadAll(first->m_avi), kFinished + stream.mid(kFinished.size(), 400));
        EXPECT_EQ(second->m_avi, killed + "_recovery_1");
        EXPECT_EQ(ReadAll(second->m_avi), kFinished + stream.mid(kFinished.size() + 700, 500));
        EXPECT_EQ(second->m_ref_start, 0);
        EXPECT_EQ(second->m_ref_length, 500 * kUnitsPerByte);
    }
}

// A copy an earlier open made of a killed writer's stream is taken up only
// when it is finished, no older than the stream and as long as its samples;
// otherwise the copy is made again.
TEST_F(Repair, AnEarlierCopyIsTakenUpOnlyWhenFinishedNewerAndAsLongAsTheStream)
{
    struct Case
    {
        const char* name;
        QByteArray copy;
        int secondsAfterTheStream;
        bool takenUp;
    };
    const Case cases[] = {
        {"taken up", FakeClip(1200), 10, true},
        {"unfinished", FakeClip(1200, false), 10, false},
        {"older than the stream", FakeClip(1200), -10, false},
        {"shorter than the stream", FakeClip(1100), 10, false},
    };
    const QString killed = Clip("killed.wmv", FakeClip(1200, false));
    const QDateTime made = QFileInfo(killed).lastModified();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString copy = Clip("killed.wmv_recovery", c.copy);
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(made.addSecs(c.secondsAfterTheStream), QFileDevice::FileModificationTime));
        file.close();
        cutter.targets.clear();
        doc.m_Videos.RemoveAll();
        CVideoSegment* segment = AddSegment(killed, 1, -1);
        EXPECT_TRUE(doc.CheckAndRepair());
        EXPECT_EQ(cutter.targets.isEmpty(), c.takenUp);
        EXPECT_EQ(segment->m_avi, copy);
        EXPECT_EQ(ReadAll(copy), FakeClip(1200));
        EXPECT_NEAR((segment->m_end - t0).GetTotalSeconds(), 2.2, 1e-6);
    }
}

// Whatever keeps a video from being repaired, the user is told why: a
// stream too small for a picture, a file that is gone, a container that
// ends before the stream it should hold.
TEST_F(Repair, TheUserIsToldWhyEachVideoWasNotRepaired)
{
    AddSegment(Clip("tiny.wmv", FakeClip(400, false)), 1, -1);
    AddSegment(folder + "/gone.wmv", 1, -1);
    CVideoSegment* stored = AddSegment(Clip("short.tarvik_eeg", QByteArray(100, 'c')), 1, -1);
    stored->m_stream_offset = 3000;
    stored->m_stream_size = 900;
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(QStringLiteral("tiny.wmv"), IDOK);
    doc.CheckAndRepair();
    EXPECT_TRUE(prompts.AllAnswered());
    ASSERT_EQ(prompts.History().size(), 1u);
    const QString told = prompts.History().back().text;
    for (const QString& why : {QStringLiteral("408 bytes"), QString::fromLocal8Bit(std::strerror(ENOENT)),
                               QStringLiteral("ends at byte 100")})
        EXPECT_TRUE(told.contains(why)) << qPrintable(why) << "\n" << qPrintable(told);
    EXPECT_EQ(doc.m_Videos.GetSize(), 1);
}

// A killed writer's file whose copy cannot be written beside it (a full
// record cache): a record never saved keeps the segment on the file as
// recorded, with its samples' length, and the user hears which and why; a
// later check with room repairs it. A record saved before repairs it beside
// itself; a record whose own folder takes no file, in the record cache.
TEST_F(Repair, ACopyThatCannotBeWrittenGoesElsewhereOrTheSegmentStaysAndTheUserIsTold)
{
    const QString cache = app.GetRecCachePath();
    const QString killed = cache + QStringLiteral("/cam.wmv");
    WriteAll(killed, FakeClip(1200, false));
    const QString recordFolder = vmtest::MakeTempFolder(QStringLiteral("records"));
    cutter.refuse = [&](const QString& target) { return target.startsWith(cache + u'/'); };
    {
        SCOPED_TRACE("never saved");
        CVideoSegment* segment = AddSegment(killed, 1, -1);
        CScriptedPrompts prompts(vmtest::FailTest);
        prompts.ExpectMessageBox(QStringLiteral("No space left on device"), IDOK);
        EXPECT_TRUE(doc.CheckAndRepair());
        EXPECT_TRUE(prompts.AllAnswered());
        ASSERT_EQ(doc.m_Videos.GetSize(), 1);
        EXPECT_EQ(segment->m_avi, killed);
        EXPECT_NEAR((segment->m_end - t0).GetTotalSeconds(), 2.2, 1e-6);
        ASSERT_FALSE(prompts.History().empty());
        EXPECT_TRUE(prompts.History().back().text.contains(killed)) << qPrintable(prompts.History().back().text);

        cutter.refuse = {};
        EXPECT_TRUE(doc.CheckAndRepair());
        EXPECT_EQ(segment->m_avi, killed + "_recovery");
        EXPECT_NEAR((segment->m_end - t0).GetTotalSeconds(), 2.2, 1e-6);
        doc.m_Videos.RemoveAll();
    }
    {
        SCOPED_TRACE("saved before");
        QFile::remove(killed + "_recovery");
        cutter.refuse = [&](const QString& target) { return target.startsWith(cache + u'/'); };
        doc.SetPathName(recordFolder + QStringLiteral("/rec.tarvik_eeg"), false);
        CVideoSegment* segment = AddSegment(killed, 1, -1);
        EXPECT_TRUE(doc.CheckAndRepair());
        EXPECT_EQ(segment->m_avi, recordFolder + QStringLiteral("/cam.wmv_recovery"));
        doc.m_Videos.RemoveAll();
    }
    {
        SCOPED_TRACE("stored in a record whose folder takes no file");
        const QByteArray stream = FakeClip(900, false);
        const QString container = recordFolder + QStringLiteral("/stored.tarvik_eeg");
        WriteAll(container, QByteArray(3000, 'c') + stream);
        cutter.refuse = [&](const QString& target) { return target.startsWith(recordFolder + u'/'); };
        CVideoSegment* segment = AddSegment(container, 1, 1.5);
        segment->m_stream_offset = 3000;
        segment->m_stream_size = ULONGLONG(stream.size());
        EXPECT_TRUE(doc.CheckAndRepair());
        EXPECT_TRUE(segment->m_avi.startsWith(cache + QStringLiteral("/stored-"))) << qPrintable(segment->m_avi);
        EXPECT_TRUE(segment->m_avi.endsWith(QStringLiteral(".wmv_recovery_0"))) << qPrintable(segment->m_avi);
        EXPECT_TRUE(CRecordCacheTrim::IsCacheFile(QFileInfo(segment->m_avi).fileName()));
        EXPECT_NEAR((segment->m_end - t0).GetTotalSeconds(), 1.9, 1e-6);
    }
}

// A record saved with a killed writer's stream, as a save without a cutter
// stores it: the open that repairs it marks it changed, so that closing
// asks to keep the repair; an open before it was kept takes up the copy
// made then; once saved, an open reads no stream and leaves the record
// unchanged.
TEST_F(Repair, ARepairWhenOpenedIsKeptAndNoStreamIsCopiedTwice)
{
    const QString path = folder + QStringLiteral("/rec.tarvik_eeg");
    {
        app.clipCutter = nullptr;
        const auto restore = qScopeGuard([&] { app.clipCutter = &cutter; });
        CVmDoc saved;
        FillRecorded(saved, folder);
        auto* segment = new CVideoSegment;
        segment->m_avi = Clip("killed.wmv", FakeClip(1200, false));
        segment->m_begin = t0 + COleDateTimeSpan(1.0 / 86400.0);
        segment->m_end = t0 + COleDateTimeSpan(2.2 / 86400.0);
        segment->m_ref_length = segment->m_recorded_length = 1200 * kUnitsPerByte;
        saved.m_Videos.Add(segment);
        ASSERT_TRUE(saved.OnSaveDocument4(path));
    }
    const auto open = [&](bool changed) {
        auto opened = std::make_unique<CVmDoc>();
        EXPECT_TRUE(opened->OnOpenDocument(path));
        EXPECT_EQ(opened->IsModified(), changed);
        EXPECT_EQ(opened->m_Videos.GetSize(), 1);
        return opened;
    };
    open(true);
    ASSERT_EQ(cutter.targets, QStringList{path + "_recovery_0"});
    std::unique_ptr<CVmDoc> again = open(true);
    EXPECT_EQ(cutter.targets.size(), 1) << "the copy of the first open is taken up";
    EXPECT_EQ(again->m_Videos[0]->m_avi, path + "_recovery_0");
    ASSERT_TRUE(again->OnSaveDocument(path));
    again.reset();

    const int lengths = cutter.durationQueries;
    const int pictures = cutter.pictureQueries;
    const std::unique_ptr<CVmDoc> saved = open(false);
    EXPECT_EQ(saved->m_Videos[0]->m_avi, path);
    EXPECT_EQ(cutter.durationQueries, lengths) << "no stream is read";
    EXPECT_EQ(cutter.pictureQueries, pictures) << "no stream is read";
    EXPECT_EQ(cutter.targets.size(), 1);
}

} // namespace
