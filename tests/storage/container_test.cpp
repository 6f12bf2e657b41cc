// The container file: its layout, the save history chain, opening through
// the trailer, the recovery scan and what it must never do.

#include "core/messages/CScriptedPrompts.h"
#include "platform/CFile.h"
#include "storage/CVmDoc.h"
#include "storage/ContainerFormat.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <thread>

using namespace documenttest;
using storagetest::ReadAll;

namespace {

// Prompts that do not match fail the test, not the process.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    // ASSERT_TRUE leaves only this helper, so a test goes on after a failed open here, though it
    // is already marked as failed.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// The message of a recovery that loaded the block ending at \a end.
QString LostShare(ULONGLONG end, qint64 size)
{
    // The cast drops the fraction: a block ending at 900 of 1000 bytes gives 10, one ending at 995
    // gives 0. A block that loads ends where the damaged one starts, so callers pass the start of
    // the damaged block.
    const qint64 lost = qint64(100.0 - double(end) * 100.0 / double(size));
    return QStringLiteral("Open file error %1% was lost").arg(lost);
}

// The path is part of the message, so a test that damages a copy must pass the path of the copy it
// opens.
QString UnfinishedSave(const QString& path)
{
    return QStringLiteral("The last save of ") + path + QStringLiteral(" did not finish: the save before it was opened.");
}

// Reads the length words of a block, N behind the tag and B in the last four bytes of the file.
LONG LongAt(const QByteArray& bytes, qsizetype at)
{
    return storagetest::ValueAt<LONG>(bytes, at);
}

// Each test runs on its own fixture object, so the fake application and the folder are new every
// time. The application's fixed time is what a save writes into its history item.
class Container : public ::testing::Test
{
protected:
    // A folder for each test lets the tests use fixed file names without meeting files left by
    // another.
    void SetUp() override { folder = vmtest::MakeTempFolder(); }

    // Gives the document two chunks of 250 and 120 frames, 3 channels of 2 bytes each (6 bytes a
    // frame), one montage and one event. The sizes and counts expected below rest on these
    // numbers.
    void FillRecorded(CVmDoc& doc) { documenttest::FillRecorded(doc, folder); }
    static QByteArray ChunkData(CVmDoc& doc, qsizetype i) { return documenttest::ChunkData(doc.m_Chunks[i]); }

    // A container saved as new, then twice more under its name; the block
    // starts in \a starts.
    QString SavedThreeTimes(std::vector<ULONGLONG>* starts = nullptr)
    {
        const QString path = folder + "/three.tarvik_eeg";
        CVmDoc doc;
        FillRecorded(doc);
        EXPECT_TRUE(doc.OnSaveDocument4(path));
        // The first block does not start at 0 but behind the copied frames, so its start is taken
        // from the history item of the save.
        std::vector<ULONGLONG> at{ULONGLONG(doc.m_SaveHistory[0]->m_nOffset)};
        // Every round adds one event before it saves, so the three blocks hold 1, 2 and 3 events.
        // The tests tell by that count, and by the length of the history, which block was loaded.
        for (int i = 0; i < 2; ++i) {
            doc.m_Events.InsertSorted(NewEvent(COleDateTime(2024, 3, 5, 10, 0, 2 + i), "more"));
            // An append starts at the old end of the file, so the size must be read before the
            // save.
            at.push_back(QFileInfo(path).size());
            EXPECT_TRUE(doc.AppendContentSave(CVmDocSaveHistoryItem::kSavedByUser));
        }
        if (starts)
            *starts = at;
        // The document is destroyed on return and lets go of the file. Otherwise the next document
        // to open it would get it read-only, with a message.
        return path;
    }

    modeltest::FakeApp app;
    QString folder;
};

TEST_F(Container, ANewContainerIsTheFramesThenOneBlock)
{
    const QString path = folder + "/new.tarvik_eeg";
    {
        // The inner scope ends this document before the file is opened again below; while it
        // lived, the second open would be read-only.
        CVmDoc doc;
        FillRecorded(doc);
        ASSERT_TRUE(doc.OnSaveDocument4(path));
        EXPECT_EQ(doc.GetPathName(), path);
        EXPECT_FALSE(doc.IsModified());
        EXPECT_FALSE(QFileInfo::exists(path + ".partial"));
        // The document now reads its samples from the container.
        EXPECT_EQ(doc.m_Chunks[1]->m_strFileName, path);
        // The second chunk's frames follow the first's directly: 250 frames of 6 bytes put them at
        // 1500.
        EXPECT_EQ(doc.m_Chunks[1]->m_nFileOffset, 250 * 6);
        EXPECT_EQ(ChunkData(doc, 1), FrameBytes(120, 3));
    }
    const QByteArray bytes = ReadAll(path);
    // 370 frames of 6 bytes are 2220 bytes, and the block starts right there, without a header at
    // the start of the file.
    const qsizetype runs = (250 + 120) * 6;
    EXPECT_EQ(bytes.left(runs), FrameBytes(250, 3) + FrameBytes(120, 3));
    // 07 00 "Content" N image B, and B = -(17 + N) ends the file.
    EXPECT_EQ(bytes.mid(runs, 9), QByteArray("\x07\x00" "Content", 9));
    // N lies behind the two length bytes and the seven letters of the tag, hence 9 bytes into the
    // block.
    const LONG n = LongAt(bytes, runs + 9);
    // The 17 bytes around the image are 2 for the tag's length, 7 for the tag, 4 for N and 4 for
    // B.
    EXPECT_EQ(bytes.size(), runs + 17 + n);
    EXPECT_EQ(LongAt(bytes, bytes.size() - 4), -(17 + n));

    CVmDoc reopened;
    ASSERT_TRUE(reopened.OpenContainer(path));
    EXPECT_EQ(reopened.m_bWriteConfirmed, 0);
    ASSERT_EQ(reopened.m_Chunks.GetSize(), 2);
    EXPECT_EQ(reopened.m_Chunks[0]->m_strFileName, path);
    EXPECT_EQ(ChunkData(reopened, 0), FrameBytes(250, 3));
    EXPECT_EQ(ChunkData(reopened, 1), FrameBytes(120, 3));
    EXPECT_EQ(reopened.m_Montages.GetSize(), 1);
    EXPECT_EQ(reopened.m_Events.GetSize(), 1);
    ASSERT_EQ(reopened.m_SaveHistory.GetSize(), 1);
    EXPECT_EQ(reopened.m_SaveHistory[0]->m_nParentIndex, -1);
    EXPECT_EQ(reopened.m_SaveHistory[0]->m_nOffset, runs);
    EXPECT_EQ(reopened.m_SaveHistory[0]->m_Date, app.now);
    EXPECT_EQ(reopened.m_nHistoryIndex, 0);
}

TEST_F(Container, ChunkDataThatEndsEarlyIsSavedAsWholeFrames)
{
    CVmDoc doc;
    FillRecorded(doc);
    // The second cache file lost its last frame and a half.
    QFile::resize(folder + "/b.chunk", 80 + 118 * 6 + 3);
    const QString path = folder + "/short.tarvik_eeg";
    ASSERT_TRUE(doc.OnSaveDocument4(path));
    // Of the 711 sample bytes left, 118 frames take 708 and the last 3 are dropped. The length is
    // corrected from 120 in the saving document too, not only in the file.
    EXPECT_EQ(doc.m_Chunks[1]->m_nLength, 118);
    CVmDoc reopened;
    CScriptedPrompts prompts(vmtest::FailTest);
    // The writer still holds it.
    prompts.ExpectMessageBox(QStringLiteral("ReadOlny"), IDOK);
    ASSERT_TRUE(reopened.OpenContainer(path));
    EXPECT_TRUE(reopened.IsContainerReadOnly());
    EXPECT_EQ(reopened.m_Chunks[1]->m_nLength, 118);
    EXPECT_EQ(ChunkData(reopened, 1), FrameBytes(118, 3));
}

TEST_F(Container, ThreeSavesReopenWithTheirHistoryChain)
{
    std::vector<ULONGLONG> starts;
    const QString path = SavedThreeTimes(&starts);
    CVmDoc doc;
    ASSERT_TRUE(doc.OpenContainer(path));
    ASSERT_EQ(doc.m_SaveHistory.GetSize(), 3);
    for (int i = 0; i < 3; ++i) {
        // The parents run -1, 0, 1: each save hangs on the one before it, and the first has none.
        EXPECT_EQ(doc.m_SaveHistory[i]->m_nParentIndex, i - 1);
        EXPECT_EQ(doc.m_SaveHistory[i]->m_nOffset, LONGLONG(starts[size_t(i)]));
        EXPECT_EQ(doc.m_SaveHistory[i]->m_nKind, CVmDocSaveHistoryItem::kSavedByUser);
    }
    EXPECT_EQ(doc.m_nHistoryIndex, 2);
    EXPECT_EQ(doc.m_Events.GetSize(), 3);

    // Each block carries the chain up to its own save.
    for (int i = 0; i < 3; ++i) {
        // The document above still has the file open, so this handle asks for reading only and
        // denies others nothing.
        CFile file(path, CFile::modeRead | CFile::shareDenyNone);
        // ReadContent takes no offset: the position of the file decides which block it loads, and
        // the trailer plays no part.
        file.Seek(LONGLONG(starts[size_t(i)]), CFile::begin);
        CVmDoc older;
        older.SetPathName(path);
        ASSERT_TRUE(older.ReadContent(file));
        EXPECT_EQ(older.m_SaveHistory.GetSize(), i + 1);
        EXPECT_EQ(older.m_nHistoryIndex, i);
        EXPECT_EQ(older.m_Events.GetSize(), i + 1);
    }
}

TEST_F(Container, ASaveUnderTheSameNameOnlyAppendsOneBlock)
{
    const QString path = SavedThreeTimes();
    qsizetype imageSize = 0;
    const QByteArray before = ReadAll(path);
    {
        CVmDoc doc;
        ASSERT_TRUE(doc.OpenContainer(path));
        // Changed before the image is measured, so the measured and the written image both hold
        // it; its value after reopening shows that the new block was the one loaded.
        doc.m_nSpeed = 60;
        // The image as the block holds it: the chunks it holds are named
        // by an empty name.
        for (qsizetype i = 0; i < doc.m_Chunks.GetSize(); ++i)
            doc.m_Chunks[i]->m_strFileName.clear();
        const QByteArray image =
            modeltest::Store([&](CArchive& ar) { doc.SerializeContent(ar); });
        // The names are put back before the save, so that it starts from the document as it was
        // opened.
        for (qsizetype i = 0; i < doc.m_Chunks.GetSize(); ++i)
            doc.m_Chunks[i]->m_strFileName = path;
        // A kind other than that of the three earlier saves, so that the check after reopening
        // shows the kind is stored for each item.
        ASSERT_TRUE(doc.AppendContentSave(CVmDocSaveHistoryItem::kSavedAtRecordStop));
        imageSize = image.size();
    }
    const QByteArray after = ReadAll(path);
    EXPECT_EQ(after.left(before.size()), before);
    // The image written also holds the new history item: its object tag
    // (the class is known by then) and 30 bytes.
    EXPECT_EQ(after.size(), before.size() + 17 + imageSize + 2 + 30);
    CVmDoc reopened;
    ASSERT_TRUE(reopened.OpenContainer(path));
    EXPECT_EQ(reopened.m_nSpeed, 60);
    EXPECT_EQ(reopened.m_SaveHistory[3]->m_nKind, CVmDocSaveHistoryItem::kSavedAtRecordStop);
    EXPECT_EQ(reopened.m_SaveHistory[3]->m_nParentIndex, 2);
}

TEST_F(Container, AnAbsoluteBackOffsetLoadsLikeARelativeOne)
{
    std::vector<ULONGLONG> starts;
    const QString path = SavedThreeTimes(&starts);
    QByteArray bytes = ReadAll(path);
    // A save writes a negative number here, counted back from the end of the file. The positive
    // one is the block's start counted from the beginning of the file, and both lead to the same
    // block.
    const LONG absolute = LONG(starts[2]);
    bytes.replace(bytes.size() - 4, 4, QByteArray(reinterpret_cast<const char*>(&absolute), 4));
    WriteAll(path, bytes);
    CScriptedPrompts prompts(vmtest::FailTest); // and not a word about it
    CVmDoc doc;
    ASSERT_TRUE(doc.OpenContainer(path));
    EXPECT_EQ(doc.m_SaveHistory.GetSize(), 3);
    EXPECT_EQ(doc.m_Events.GetSize(), 3);
}

TEST_F(Container, AWrongBackOffsetFallsBackToTheScan)
{
    std::vector<ULONGLONG> starts;
    const QString path = SavedThreeTimes(&starts);
    QByteArray bytes = ReadAll(path);
    // One byte too far: read as an absolute offset it lands on the second byte of the tag's length
    // word, where no tag matches.
    const LONG wrong = LONG(starts[2]) + 1;
    bytes.replace(bytes.size() - 4, 4, QByteArray(reinterpret_cast<const char*>(&wrong), 4));
    WriteAll(path, bytes);
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(UnfinishedSave(path), IDOK);
    CVmDoc doc;
    ASSERT_TRUE(doc.OpenContainer(path));
    EXPECT_TRUE(prompts.AllAnswered());
    // The last block is not framed right any more; the one before loads.
    EXPECT_EQ(doc.m_SaveHistory.GetSize(), 2);
    // The bytes of the block that was passed over must not turn into a third chunk.
    EXPECT_EQ(doc.m_Chunks.GetSize(), 2);
}

// A last block framed right whose image is damaged is no save that did not
// finish: the share of the file after the block that loads was lost.
TEST_F(Container, ADamagedLastImageTellsTheShareLost)
{
    std::vector<ULONGLONG> starts;
    const QString path = SavedThreeTimes(&starts);
    QByteArray bytes = ReadAll(path);
    // The image follows the tag's length word, the tag and the image
    // length; its program text, after the schema and the start time, gets
    // a length far past the image.
    const qsizetype text = qsizetype(starts[2]) + 2 + 7 + 4 + 2 + 8;
    // Seven bytes replace seven, so the file keeps its size, and N and B still fit. Only reading
    // the image fails, which is what sets this case apart from an unfinished save.
    bytes.replace(text, 7, QByteArray("\xff\xff\xff\xff\xff\xff\x7f", 7));
    WriteAll(path, bytes);
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(LostShare(starts[2], bytes.size()), IDOK);
    CVmDoc doc;
    ASSERT_TRUE(doc.OpenContainer(path));
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_EQ(doc.m_SaveHistory.GetSize(), 2);
}

TEST_F(Container, ACutInTheLastBlockOpensThePreviousBlockAndMakesUpNothing)
{
    std::vector<ULONGLONG> starts;
    const QString path = SavedThreeTimes(&starts);
    const QByteArray whole = ReadAll(path);
    const QString cutPath = folder + "/cut.tarvik_eeg";
    // The loop starts one byte into the last block, because a cut exactly at its start would leave
    // a complete file of two saves and no message. The full length is left out for the same
    // reason.
    for (qsizetype cut = qsizetype(starts[2]) + 1; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        WriteAll(cutPath, whole.left(cut));
        CScriptedPrompts prompts(vmtest::FailTest);
        prompts.ExpectMessageBox(UnfinishedSave(cutPath), IDOK);
        // Document and prompts live for one round only: the file is let go before the next round
        // rewrites it, and each cut must bring its own message.
        CVmDoc doc;
        ASSERT_TRUE(doc.OpenContainer(cutPath));
        ASSERT_TRUE(prompts.AllAnswered());
        EXPECT_EQ(doc.m_SaveHistory.GetSize(), 2);
        EXPECT_EQ(doc.m_nHistoryIndex, 1);
        EXPECT_EQ(doc.m_Events.GetSize(), 2);
        // No chunk for the trailing bytes, and the file stays as it was.
        ASSERT_EQ(doc.m_Chunks.GetSize(), 2);
        EXPECT_EQ(doc.m_Chunks[1]->m_nLength, 120);
        EXPECT_EQ(QFileInfo(cutPath).size(), cut);
    }
}

TEST_F(Container, AFileWithoutABlockFailsToOpen)
{
    const QString zeros = folder + "/zeros.tarvik_eeg";
    WriteAll(zeros, QByteArray(100, '\0'));
    const QString tiny = folder + "/tiny.tarvik_eeg";
    WriteAll(tiny, QByteArray(3, 'x'));
    CScriptedPrompts prompts(vmtest::FailTest);
    // The trailer of zeros points at offset 0, which holds no tag.
    prompts.ExpectMessageBox(QStringLiteral("Unexpected file format."), IDOK);
    const QString noSave = QStringLiteral(
        "\nThe file holds no complete save of a record: its first save was cut short, or it is not a record file.");
    // The file of zeros gives this message after the one about the format. The file of 3 bytes,
    // too short for a four-byte trailer, gives this one alone.
    prompts.ExpectMessageBox(QStringLiteral("Failed to open document. ") + zeros + noSave, IDOK);
    prompts.ExpectMessageBox(QStringLiteral("Failed to open document. ") + tiny + noSave, IDOK);
    prompts.ExpectMessageBox(QStringLiteral("File %1 not found").arg(folder + "/none.tarvik_eeg"),
                             IDOK);
    CVmDoc doc;
    EXPECT_FALSE(doc.OpenContainer(zeros));
    EXPECT_FALSE(doc.OpenContainer(tiny));
    EXPECT_FALSE(doc.OpenContainer(folder + "/none.tarvik_eeg"));
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_EQ(doc.GetContainerFile(), nullptr);
}

TEST_F(Container, AFailedOpenLeavesTheDocumentAsItWas)
{
    const QString good = SavedThreeTimes();
    CVmDoc doc;
    ASSERT_TRUE(doc.OpenContainer(good));
    const QString damaged = folder + "/damaged.tarvik_eeg";
    QByteArray bytes = ReadAll(good);
    // The frames take 2220 bytes, so the first 100 hold no part of any block and the scan has
    // nothing to find.
    bytes.truncate(100); // inside the frames, before any block
    WriteAll(damaged, bytes);
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(QStringLiteral("Failed to open document."), IDOK);
    EXPECT_FALSE(doc.OpenContainer(damaged));
    EXPECT_EQ(doc.GetPathName(), good);
    // The open file is checked besides the name: the failed open must not have closed or exchanged
    // it.
    EXPECT_EQ(doc.GetContainerFile()->GetFilePath(), good);
    EXPECT_EQ(doc.m_Chunks.GetSize(), 2);
    EXPECT_EQ(doc.m_Montages.GetSize(), 1);
    EXPECT_EQ(doc.m_SaveHistory.GetSize(), 3);
    // Opening the same file again replaces the montages, it does not add.
    ASSERT_TRUE(doc.OpenContainer(good));
    EXPECT_EQ(doc.m_Montages.GetSize(), 1);
}

TEST_F(Container, AQuietOpenAsksNothingAndRepairsNothing)
{
    std::vector<ULONGLONG> starts;
    const QString path = SavedThreeTimes(&starts);
    const QString cutPath = folder + "/cut.tarvik_eeg";
    WriteAll(cutPath, ReadAll(path).left(qsizetype(starts[2]) + 40));
    CScriptedPrompts prompts(vmtest::FailTest); // nothing may be shown
    CVmDoc doc;
    // Must be set before the open, which is what would show the messages.
    doc.m_bQuiet = 1;
    // A document that is not quiet opens the save before such a cut, with a message. A quiet one
    // returns false instead.
    EXPECT_FALSE(doc.OpenContainer(cutPath));
    EXPECT_FALSE(doc.OpenContainer(folder + "/none.tarvik_eeg"));
    EXPECT_TRUE(doc.OpenContainer(path));
    EXPECT_EQ(doc.m_SaveHistory.GetSize(), 3);

    // As the record index opens documents: built, opened and destroyed on a
    // worker thread, read-only beside the document that holds the file.
    int chunks = -1;
    // The outer document still holds the file here, so the quiet one gets it beside a writer and
    // must say nothing about it. The thread only stores a number, which stays -1 if either open
    // goes wrong.
    std::thread scan([&] {
        CVmDoc quiet;
        quiet.m_bQuiet = 1;
        if (quiet.OpenContainer(cutPath) || !quiet.OpenContainer(path))
            return;
        chunks = int(quiet.m_Chunks.GetSize());
    });
    // The join ends the thread before its result is read and before the locals it captured go
    // away.
    scan.join();
    EXPECT_EQ(chunks, 2);
    EXPECT_TRUE(prompts.History().empty());
}

TEST_F(Container, ABlockOfANewerProgramIsRefused)
{
    CVmDoc writer;
    FillRecorded(writer);
    QByteArray image = modeltest::Store([&](CArchive& ar) { writer.SerializeContent(ar); });
    const WORD newer = 25;
    // The image starts with its schema as a two-byte word, and only that word is changed. The
    // block is framed properly below, so the schema alone causes the refusal.
    image.replace(0, 2, QByteArray(reinterpret_cast<const char*>(&newer), 2));
    const QString path = folder + "/newer.tarvik_eeg";
    {
        CFile file(path, CFile::modeCreate | CFile::modeReadWrite);
        // Four bytes in place of the frames, so that the block does not start at 0.
        file.Write("runs", 4);
        container::WriteContentBlock(file, image);
    }
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(path + QStringLiteral("\nwas written by a newer version"), IDOK);
    CVmDoc doc;
    EXPECT_FALSE(doc.OpenContainer(path));
    EXPECT_TRUE(prompts.AllAnswered());
    // The refused block leaves nothing in the document, neither chunks nor a name.
    EXPECT_TRUE(doc.m_Chunks.GetSize() == 0 && doc.GetPathName().isEmpty());
}

TEST_F(Container, AnImageWithoutHistoryGetsOneItem)
{
    CVmDoc writer;
    FillRecorded(writer);
    const QString path = folder + "/nohistory.tarvik_eeg";
    {
        CFile file(path, CFile::modeCreate | CFile::modeReadWrite);
        file.Write("0123456789", 10);
        // WriteContent writes the block without adding a history item, as OnSaveDocument4 would,
        // so the image holds an empty history.
        writer.WriteContent(file);
    }
    const QDateTime modified(QDate(2023, 11, 20), QTime(8, 30, 15));
    {
        // The time is set once the writer has closed the file, since later writing would change it
        // again. It becomes the date of the item made on opening.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    CVmDoc doc;
    ASSERT_TRUE(doc.OpenContainer(path));
    ASSERT_EQ(doc.m_SaveHistory.GetSize(), 1);
    EXPECT_EQ(doc.m_SaveHistory[0]->m_nParentIndex, -1);
    EXPECT_EQ(doc.m_SaveHistory[0]->m_nOffset, 10);
    EXPECT_EQ(doc.m_SaveHistory[0]->m_nKind, CVmDocSaveHistoryItem::kSavedByUser);
    EXPECT_EQ(doc.m_SaveHistory[0]->m_Date, COleDateTime(2023, 11, 20, 8, 30, 15));
    // The item is added to the list, but the index does not point at it and stays -1.
    EXPECT_EQ(doc.m_nHistoryIndex, -1);
}

TEST_F(Container, RecordsStoredInsideThePointAtTheContainer)
{
    CVmDoc writer;
    FillRecorded(writer);
    // An empty name marks a chunk whose samples lie in the container itself; the second chunk
    // keeps the name of its cache file for comparison.
    writer.m_Chunks[0]->m_strFileName.clear();
    // The first three names stand for the container: an empty one, one with its extension in
    // capitals under a foreign path, and one ending in ".eeg". The last two must stay: another
    // extension, and a file called "eeg" without a dot.
    for (const char* name : {"", "D:\\rec\\old.TARVIK_EEG", "old.eeg", "/video/a_(0).wmv",
                             "/video/eeg"}) {
        auto* segment = new CVideoSegment;
        segment->m_avi = QString::fromLatin1(name);
        writer.m_Videos.Add(segment);
    }
    const QString path = folder + "/inside.tarvik_eeg";
    {
        CFile file(path, CFile::modeCreate | CFile::modeReadWrite);
        writer.WriteContent(file);
    }
    CVmDoc doc;
    ASSERT_TRUE(doc.OpenContainer(path));
    EXPECT_EQ(doc.m_Chunks[0]->m_strFileName, path);
    EXPECT_EQ(doc.m_Chunks[1]->m_strFileName, folder + "/b.chunk");
    ASSERT_EQ(doc.m_Videos.GetSize(), 5);
    EXPECT_EQ(doc.m_Videos[0]->m_avi, path);
    EXPECT_EQ(doc.m_Videos[1]->m_avi, path);
    EXPECT_EQ(doc.m_Videos[2]->m_avi, path);
    EXPECT_EQ(doc.m_Videos[3]->m_avi, QStringLiteral("/video/a_(0).wmv"));
    EXPECT_EQ(doc.m_Videos[4]->m_avi, QStringLiteral("/video/eeg"));
}

TEST_F(Container, ASecondWriterGetsTheFileReadOnly)
{
    const QString path = SavedThreeTimes();
    // Opened first and kept to the end, since its hold on the file is what makes the second
    // document read-only.
    CVmDoc first;
    ASSERT_TRUE(first.OpenContainer(path));
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(QStringLiteral("File is opened in ReadOlny mode."), IDOK);
    CVmDoc second;
    ASSERT_TRUE(second.OpenContainer(path));
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_EQ(second.m_SaveHistory.GetSize(), 3);
    const qint64 size = QFileInfo(path).size();
    // A save under its name is refused, with the reason.
    prompts.ExpectMessageBox(QStringLiteral("File is opened in ReadOlny mode."), IDOK);
    EXPECT_FALSE(second.AppendContentSave(CVmDocSaveHistoryItem::kSavedByUser));
    // The refused save must not leave its history item behind, or the list would name a block that
    // is not in the file.
    EXPECT_EQ(second.m_SaveHistory.GetSize(), 3);
    EXPECT_EQ(second.m_nHistoryIndex, 2);
    EXPECT_EQ(QFileInfo(path).size(), size);
    // Nor can another document write a new container over it.
    prompts.ExpectMessageBox(QStringLiteral("File is opened in ReadOlny mode."), IDOK);
    EXPECT_FALSE(second.OnSaveDocument4(path));
    EXPECT_EQ(ReadAll(path).size(), size);
    // The refused attempts have not disturbed the first document, which can still append.
    EXPECT_TRUE(first.AppendContentSave(CVmDocSaveHistoryItem::kSavedByUser));
}

TEST_F(Container, AFileThatCannotBeWrittenOpensWithAWarning)
{
    const QString path = SavedThreeTimes();
    // The first open, for writing, is refused as for a read-only file.
    int opens = 0;
    CFile::SetFaultHook([&](CFile::Fault fault, const QString& file) {
        // The counter goes up only for opens of this file, because && stops at the first false
        // part. The first open fails with EACCES, and the later one for reading gets 0 and goes
        // through.
        return fault == CFile::Fault::Open && file == path && opens++ == 0 ? EACCES : 0;
    });
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(QStringLiteral("ReadOlny"), IDOK);
    CVmDoc doc;
    // The result is kept and checked after the hook is removed: a failing ASSERT_TRUE leaves the
    // test at once, and the hook would stay set with references to locals that are gone.
    const bool opened = doc.OpenContainer(path);
    CFile::SetFaultHook({});
    ASSERT_TRUE(opened);
    EXPECT_TRUE(doc.IsContainerReadOnly());
    EXPECT_EQ(doc.m_SaveHistory.GetSize(), 3);
    prompts.ExpectMessageBox(QStringLiteral("ReadOlny"), IDOK);
    EXPECT_FALSE(doc.AppendContentSave(CVmDocSaveHistoryItem::kSavedByUser));
    EXPECT_EQ(doc.m_SaveHistory.GetSize(), 3);

    // A file that cannot be written and is no record gets only the reason.
    const QString garbage = folder + "/garbage.tarvik_eeg";
    WriteAll(garbage, QByteArray(300, 'g'));
    int garbageOpens = 0;
    CFile::SetFaultHook([&](CFile::Fault fault, const QString& file) {
        return fault == CFile::Fault::Open && file == garbage && garbageOpens++ == 0 ? EACCES : 0;
    });
    // Just this one message is scripted, so a warning about read-only mode before it would fail
    // the test.
    prompts.ExpectMessageBox(QStringLiteral("Failed to open document. ") + garbage, IDOK);
    CVmDoc other;
    EXPECT_FALSE(other.OpenContainer(garbage));
    CFile::SetFaultHook({});
    EXPECT_TRUE(prompts.AllAnswered());
}

TEST_F(Container, AFailedSaveLeavesThePreviousFile)
{
    const QString path = SavedThreeTimes();
    const QByteArray before = ReadAll(path);
    CVmDoc doc;
    ASSERT_TRUE(doc.OpenContainer(path));
    CFile::SetFaultHook([&](CFile::Fault fault, const QString& file) {
        // Only the flush of the container fails, so whatever the save had written by then must be
        // taken off again for the file to equal its earlier bytes.
        return fault == CFile::Fault::Flush && file == path ? EIO : 0;
    });
    EXPECT_FALSE(doc.AppendContentSave(CVmDocSaveHistoryItem::kSavedByUser));
    CFile::SetFaultHook({});
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(doc.m_SaveHistory.GetSize(), 3);
    EXPECT_EQ(doc.m_nHistoryIndex, 2);

    // A new container that fails leaves no file behind and the document
    // pointing where it did.
    const QString target = folder + "/failed.tarvik_eeg";
    CFile::SetFaultHook([&](CFile::Fault fault, const QString& file) {
        // Comparing the start of the name covers both the target and its ".partial" file,
        // whichever the save writes to.
        return fault == CFile::Fault::Write && file.startsWith(target) ? ENOSPC : 0;
    });
    EXPECT_FALSE(doc.OnSaveDocument4(target));
    CFile::SetFaultHook({});
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(target + ".partial"));
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_EQ(doc.m_Chunks[0]->m_strFileName, path);
    // The offset must still be the one in the old container, 1500; the samples read at the end
    // show that name and offset fit together.
    EXPECT_EQ(doc.m_Chunks[1]->m_nFileOffset, 250 * 6);
    EXPECT_EQ(doc.m_SaveHistory.GetSize(), 3);
    EXPECT_EQ(ChunkData(doc, 1), FrameBytes(120, 3));
}

} // namespace
