// Older record files opened in the document: what the document holds
// afterwards, a save as a container and its reopening, and files that fail
// to open and change nothing.

#include "core/messages/CScriptedPrompts.h"
#include "model/LegacyTicks.h"
#include "platform/DurableQueue.h"
#include "platform/CMemFile.h"
#include "platform/compound/CCompoundStorage.h"
#include "storage/CVmDoc.h"
#include "tests/legacy/LegacyFixture.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include <thread>

using namespace legacytest;

namespace {

// An unreadable file gives an empty array, the same as an empty file, so comparing before and
// after says something only for a file that exists.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The frames of \a chunk, read as the views read them.
QByteArray Frames(CChunk& chunk)
{
    // A chunk that cannot be positioned gives an empty array, and a short read shrinks it to what
    // came back. So the size of the result tells missing data from samples that merely differ.
    if (chunk.SeekData(chunk.GetDataPosition(0)) < 0)
        return {};
    QByteArray bytes(qsizetype(chunk.m_nLength) * chunk.m_nBytesPerSample, '\0');
    bytes.resize(chunk.GetDataFile()->ReadAt(ULONGLONG(chunk.GetDataPosition(0)), bytes.data(),
                                             bytes.size()));
    return bytes;
}

// Two chunks at 200 Hz with a 10 s pause: 2 s from the record start, 3 s
// from 10 s on.
PerChunkFile PerChunkRecord()
{
    PerChunkFile file;
    file.schema = 4;
    file.chunks = {RampChunk(400, kCreated, 1), RampChunk(600, kCreated + 10, 1)};
    // The 5000 sets this ramp apart from the first chunk's, so reading the wrong stream shows in
    // the samples.
    file.chunks[1].data = Ramp(600, 2, 5000);
    // On the recorded time line, which leaves the pause out.
    file.events = {{200, "a"}, {800 + 400, "b"}};
    // Times here count 400 to the second. Event 1200 lies 3 s into the recorded line, 1 s into the
    // second chunk, hence 11 s after the start with the pause. The sync words hold such a time
    // multiplied by 4, plus 1: 400 is 1 s, frame 200 of the first chunk; 1000 is 2.5 s, 0.5 s into
    // the second, frame 100.
    file.sinchro = std::vector<DWORD>{400 * 4 + 1, 1000 * 4 + 1};
    FileInfo info;
    info.family = QStringLiteral("Doe");
    info.first = QStringLiteral("John");
    info.day = 3;
    info.month = 4;
    info.year = 1960;
    info.sex = 1;
    file.fileInfo = info;
    file.view.m_nStartPoint = 400;
    file.view.m_nSpeed = 15;
    file.view.m_dYScale = 10;
    file.view.m_dLoPass = 35;
    file.view.m_dHiPass = 0.5;
    file.view.m_bSynchro = 1;
    file.view.m_bLabels = 0;
    return file;
}

// The old sync word and video file are set whatever the schema. With 16 the document shows
// neither; with 12 both appear, and the newer segments give way to the old list.
SingleStreamFile SingleRecord(WORD schema = 16)
{
    SingleStreamFile file = TwoChunkSingleStream();
    file.schema = schema;
    file.progInfo = QStringLiteral("Velmora 4.2");
    file.syncWords = {400 * 4 + 1};
    file.summary.family = QStringLiteral("Roe");
    file.summary.year = 1970;
    file.summary.month = 5;
    file.summary.day = 6;
    file.view.m_nSpeed = 60;
    file.view.m_dYScale = 5;
    file.view.m_bLabels = 1;
    file.oldVideoFiles = {QStringLiteral("D:\\video\\1.avi")};
    return file;
}

class LegacyDocument : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = vmtest::MakeTempFolder();
        perChunk = folder + QStringLiteral("/per-chunk.eeg");
        single = folder + QStringLiteral("/single.eeg");
        WritePerChunkFile(perChunk, PerChunkRecord());
        WriteSingleStreamFile(single, SingleRecord());
    }

    // A member, so it outlives the documents that a test body creates; the recovery test also
    // takes the durable queue from it.
    modeltest::FakeApp app;
    QString folder, perChunk, single;
};

TEST_F(LegacyDocument, APerChunkRecordOpens)
{
    // No prompt is scripted, so the history read at the end must be empty: this record opens
    // without a question or message.
    CScriptedPrompts prompts(vmtest::FailTest);
    CVmDoc doc;
    // Set beforehand, so that the cleared flag below comes from the load and not from a new
    // document.
    doc.SetModifiedFlag(true);
    ASSERT_TRUE(doc.LoadLegacyFile(perChunk));
    EXPECT_EQ(doc.GetPathName(), perChunk);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.m_bWriteConfirmed, 0);
    EXPECT_EQ(doc.m_bPerChunkStreams, 1);
    EXPECT_TRUE(doc.m_pLegacyStorage);
    // kCreated counts seconds since 1970; fromSecsSinceEpoch turns them into local time, so the
    // expected start follows the machine's time zone.
    const COleDateTime start =
        COleDateTime::FromQDateTime(QDateTime::fromSecsSinceEpoch(kCreated));
    EXPECT_EQ(doc.m_StartTime, start);

    ASSERT_EQ(doc.m_Chunks.GetSize(), 2);
    CChunk& a = *doc.m_Chunks[0];
    CChunk& b = *doc.m_Chunks[1];
    EXPECT_EQ(a.m_nLength, 400);
    EXPECT_EQ(b.m_nLength, 600);
    EXPECT_EQ(b.m_dSamplingRate, 200);
    // Times are kept as fractions of a day, so seconds derived from them are compared with a small
    // tolerance.
    EXPECT_NEAR(Seconds(start, a.m_timeEnd), 2, 1e-4);
    EXPECT_NEAR(Seconds(start, b.m_timeStart), 10, 1e-4);
    EXPECT_NEAR(Seconds(start, b.m_timeEnd), 13, 1e-4);
    EXPECT_EQ(a.m_syncValues, (std::vector<float>{0.0f, 200.0f}));
    EXPECT_EQ(b.m_syncValues, (std::vector<float>{0.0f, 100.0f})); // moved by the pause
    // Each chunk reads its own stream, having no file name.
    EXPECT_TRUE(b.m_strFileName.isEmpty());
    EXPECT_EQ(Frames(a), Ramp(400, 2));
    EXPECT_EQ(Frames(b), Ramp(600, 2, 5000));

    // The first chunk's patient state (awake, eyes open), then the events.
    ASSERT_EQ(doc.m_Events.GetSize(), 4);
    const std::vector<std::pair<double, QString>> events = {
        {0, ""}, {0, ""}, {0.5, "a"}, {11, "b"}};
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_NEAR(Seconds(start, doc.m_Events[qsizetype(i)]->m_time), events[i].first, 1e-4);
        EXPECT_EQ(doc.m_Events[qsizetype(i)]->m_strLabel, events[i].second);
    }
    EXPECT_EQ(doc.m_Events[1]->m_nStateGroup, 2);

    EXPECT_EQ(doc.m_FileSummary.m_strFamily, QStringLiteral("Doe"));
    EXPECT_EQ(doc.m_FileSummary.m_strFirst, QStringLiteral("John"));
    EXPECT_EQ(doc.m_FileSummary.m_nYear, 1960);
    EXPECT_EQ(doc.m_FileSummary.m_nSex, 1);
    EXPECT_EQ(doc.m_nStartPoint, 400);
    EXPECT_EQ(doc.m_nSpeed, 15);
    EXPECT_EQ(doc.m_dYScale, 10);
    EXPECT_EQ(doc.m_dLoPass, 35);
    EXPECT_EQ(doc.m_dHiPass, 0.5);
    EXPECT_EQ(doc.m_nSynchro, 1);
    EXPECT_EQ(doc.m_bLabels, 0);
    // The first hookup's montage is the record's.
    ASSERT_EQ(doc.m_Montages.GetSize(), 1);
    EXPECT_EQ(doc.m_nCurMontage, 0);
    EXPECT_EQ(doc.m_Montages[0]->m_strName, QStringLiteral("mono"));
    EXPECT_EQ(doc.m_Montages[0]->GetTraceCount(), 1);
    EXPECT_EQ(doc.m_Videos.GetSize(), 0);

    // Reading it again replaces the record, it adds nothing.
    ASSERT_TRUE(doc.LoadLegacyFile(perChunk));
    EXPECT_EQ(doc.m_Chunks.GetSize(), 2);
    EXPECT_EQ(doc.m_Events.GetSize(), 4);
    EXPECT_EQ(doc.m_Montages.GetSize(), 1);
    EXPECT_EQ(Frames(*doc.m_Chunks[1]), Ramp(600, 2, 5000));
    EXPECT_TRUE(prompts.History().empty());
}

TEST_F(LegacyDocument, ASingleStreamRecordOpens)
{
    CVmDoc doc;
    ASSERT_TRUE(doc.LoadLegacyFile(single));
    const COleDateTime start = SingleRecord().recordStart;
    EXPECT_EQ(doc.m_StartTime, start);
    EXPECT_EQ(doc.m_nSchema, 16);
    EXPECT_EQ(doc.m_bPerChunkStreams, 0);
    EXPECT_EQ(doc.m_strProgInfo, QStringLiteral("Velmora 4.2"));

    ASSERT_EQ(doc.m_Chunks.GetSize(), 2);
    CChunk& a = *doc.m_Chunks[0];
    CChunk& b = *doc.m_Chunks[1];
    EXPECT_EQ(a.m_nLength, 600);
    EXPECT_NEAR(Seconds(start, a.m_timeEnd), 3, 1e-4);
    EXPECT_NEAR(Seconds(start, b.m_timeStart), 10, 1e-4);
    EXPECT_EQ(a.m_syncValues, std::vector<float>{0.0f}); // no old sync words from 15 on
    EXPECT_EQ(b.m_syncValues, (std::vector<float>{0.0f, 3.0f}));
    EXPECT_EQ(Frames(a), Ramp(600, 2));
    EXPECT_EQ(Frames(b), Ramp(400, 2, 7));

    ASSERT_EQ(doc.m_Events.GetSize(), 2);
    EXPECT_NEAR(Seconds(start, doc.m_Events[0]->m_time), 0.1, 1e-4);
    EXPECT_EQ(doc.m_Events[1]->m_strLabel, QStringLiteral("d"));
    EXPECT_EQ(doc.m_Events[1]->m_nStateGroup, 3);
    ASSERT_EQ(doc.m_Intervals.GetSize(), 1);
    EXPECT_EQ(doc.m_Intervals[0]->m_strName, QStringLiteral("i"));
    EXPECT_EQ(doc.m_FileSummary.m_strFamily, QStringLiteral("Roe"));
    EXPECT_EQ(doc.m_FileSummary.m_nYear, 1970);
    EXPECT_EQ(doc.m_nSpeed, 60);
    EXPECT_EQ(doc.m_dYScale, 5);

    ASSERT_EQ(doc.m_Videos.GetSize(), 2);
    EXPECT_EQ(doc.m_Videos[1]->m_avi, QStringLiteral("t.wmv"));
    EXPECT_EQ(doc.m_Videos[1]->m_index, 1);
    EXPECT_NEAR(Seconds(start, doc.m_Videos[1]->m_begin), 1, 1e-4);

    // The old video list: one segment per file, from its start.
    const QString older = folder + QStringLiteral("/twelve.eeg");
    // The same content under schema 12, loaded into the same document: the two segments read
    // before must go, and the sync word counts again, 400 giving frame 200.
    WriteSingleStreamFile(older, SingleRecord(12));
    ASSERT_TRUE(doc.LoadLegacyFile(older));
    ASSERT_EQ(doc.m_Videos.GetSize(), 1);
    EXPECT_EQ(doc.m_Videos[0]->m_avi, QStringLiteral("D:\\video\\1.avi"));
    EXPECT_EQ(doc.m_Videos[0]->m_ref_start, 0);
    EXPECT_EQ(doc.m_Chunks[0]->m_syncValues, (std::vector<float>{0.0f, 200.0f}));
}

// Opened, saved as a container and reopened: the same record, sample for
// sample; the older file is not touched.
TEST_F(LegacyDocument, SavedAsAContainerItReopensTheSame)
{
    for (const QString& path : {perChunk, single}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray before = ReadAll(path);
        const QString saved = path + QStringLiteral(".tarvik_eeg");
        // original stays on the older file as the reference. The document that is saved cannot
        // serve for this: from the save on its chunks name the container as their file.
        CVmDoc original;
        ASSERT_TRUE(original.LoadLegacyFile(path));
        {
            CVmDoc doc;
            ASSERT_TRUE(doc.LoadLegacyFile(path));
            ASSERT_TRUE(doc.OnSaveDocument4(saved));
            EXPECT_EQ(doc.GetPathName(), saved);
            EXPECT_EQ(doc.m_Chunks[1]->m_strFileName, saved);
        }
        CVmDoc reopened;
        ASSERT_TRUE(reopened.OpenContainer(saved));

        ASSERT_EQ(reopened.m_Chunks.GetSize(), original.m_Chunks.GetSize());
        for (qsizetype i = 0; i < original.m_Chunks.GetSize(); ++i) {
            CChunk& want = *original.m_Chunks[i];
            CChunk& got = *reopened.m_Chunks[i];
            EXPECT_EQ(got.m_nLength, want.m_nLength) << i;
            EXPECT_EQ(got.m_nLeftMargin, want.m_nLeftMargin) << i;
            EXPECT_EQ(got.m_dSamplingRate, want.m_dSamplingRate) << i;
            // Times are compared exactly, without a tolerance: saving must not pass them through a
            // coarser form such as text or whole ticks.
            EXPECT_EQ(got.m_timeStart, want.m_timeStart) << i;
            EXPECT_EQ(got.m_timeEnd, want.m_timeEnd) << i;
            EXPECT_EQ(got.m_syncValues, want.m_syncValues) << i;
            EXPECT_EQ(got.m_hookup.GetSize(), want.m_hookup.GetSize()) << i;
            const QByteArray wantFrames = Frames(want), gotFrames = Frames(got);
            const int frameBytes = want.m_nBytesPerSample;
            // Checked against the chunk's own length first, since two empty or equally short reads
            // would compare as equal.
            ASSERT_EQ(gotFrames.size(), qsizetype(want.m_nLength) * frameBytes) << i;
            ASSERT_EQ(wantFrames.size(), gotFrames.size()) << i;
            // Frame by frame, so that a failure names the first frame that differs instead of
            // printing two whole arrays.
            for (int f = 0; f < want.m_nLength; ++f)
                ASSERT_EQ(gotFrames.mid(qsizetype(f) * frameBytes, frameBytes),
                          wantFrames.mid(qsizetype(f) * frameBytes, frameBytes))
                    << "chunk " << i << " frame " << f;
        }
        ASSERT_EQ(reopened.m_Events.GetSize(), original.m_Events.GetSize());
        for (qsizetype i = 0; i < original.m_Events.GetSize(); ++i) {
            const CVmEvent& want = *original.m_Events[i];
            const CVmEvent& got = *reopened.m_Events[i];
            EXPECT_EQ(got.m_time, want.m_time) << i;
            EXPECT_EQ(got.m_strLabel, want.m_strLabel) << i;
            EXPECT_EQ(got.m_strComment, want.m_strComment) << i;
            EXPECT_EQ(got.m_nStateGroup, want.m_nStateGroup) << i;
            EXPECT_EQ(got.m_nStateValue, want.m_nStateValue) << i;
        }
        EXPECT_EQ(reopened.m_Intervals.GetSize(), original.m_Intervals.GetSize());
        EXPECT_EQ(reopened.m_StartTime, original.m_StartTime);
        // A record that names no program gets this one's at its first save.
        if (original.m_strProgInfo.isEmpty())
            EXPECT_FALSE(reopened.m_strProgInfo.isEmpty());
        else
            EXPECT_EQ(reopened.m_strProgInfo, original.m_strProgInfo);
        EXPECT_EQ(reopened.m_FileSummary.m_strFamily, original.m_FileSummary.m_strFamily);
        EXPECT_EQ(reopened.m_FileSummary.m_nYear, original.m_FileSummary.m_nYear);
        EXPECT_EQ(reopened.m_nStartPoint, original.m_nStartPoint);
        EXPECT_EQ(reopened.m_nSpeed, original.m_nSpeed);
        EXPECT_EQ(reopened.m_dYScale, original.m_dYScale);
        EXPECT_EQ(reopened.m_bLabels, original.m_bLabels);
        ASSERT_EQ(reopened.m_Montages.GetSize(), 1);
        EXPECT_TRUE(reopened.m_Montages[0]->IsEqual(*original.m_Montages[0]));
        ASSERT_EQ(reopened.m_Videos.GetSize(), original.m_Videos.GetSize());
        for (qsizetype i = 0; i < original.m_Videos.GetSize(); ++i) {
            EXPECT_EQ(reopened.m_Videos[i]->m_avi, original.m_Videos[i]->m_avi);
            EXPECT_EQ(reopened.m_Videos[i]->m_begin, original.m_Videos[i]->m_begin);
        }
        EXPECT_EQ(ReadAll(path), before);
    }
}

TEST_F(LegacyDocument, TheOlderFileItselfIsNeverWritten)
{
    const QByteArray before = ReadAll(single);
    CVmDoc doc;
    ASSERT_TRUE(doc.LoadLegacyFile(single));
    // The save is refused, and the document goes on reading its samples from the file it was not
    // allowed to replace.
    EXPECT_FALSE(doc.OnSaveDocument4(single));
    EXPECT_EQ(ReadAll(single), before);
    EXPECT_EQ(Frames(*doc.m_Chunks[1]), Ramp(400, 2, 7));
}

// A file that fails to open leaves the document as it was: its record, its
// file, its samples and its flags.
TEST_F(LegacyDocument, AFileThatFailsChangesNothing)
{
    CVmDoc doc;
    ASSERT_TRUE(doc.LoadLegacyFile(perChunk));
    // Marked as modified, because a failed load that cleared the flag would otherwise go
    // unnoticed.
    doc.SetModifiedFlag(true);
    // Holding a reference keeps the first storage alive, so a new one cannot turn up at the same
    // address and pass the pointer comparison.
    const std::shared_ptr<CCompoundStorage> storage = doc.m_pLegacyStorage;

    // The contents still describe two chunks, but their data streams are left out, so the fault
    // shows only when contents and streams are matched.
    PerChunkFile noData = PerChunkRecord();
    noData.dataStreams = false;
    const QString missingStreams = folder + QStringLiteral("/no-data.eeg");
    WritePerChunkFile(missingStreams, noData);
    const QString cutContents = folder + QStringLiteral("/cut.eeg");
    WriteCompoundFile(cutContents,
                      {{QStringLiteral("Contents"), SingleStreamContents(SingleRecord()).left(40)},
                       {QStringLiteral("Data"), Ramp(10, 2)}});
    const QString brokenFile = folder + QStringLiteral("/broken.eeg");
    {
        QFile file(brokenFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 520 bytes are the 512-byte header and 8 more: enough to be taken for a compound file, as
        // the ASSERT below makes sure, but too little to open. Without the signature the file
        // would go the silent way of the plain one.
        file.write(CompoundFileBytes(PerChunkEntries(PerChunkRecord())).left(520));
    }
    ASSERT_TRUE(CCompoundStorage::IsCompoundFile(brokenFile));
    const QString plain = folder + QStringLiteral("/plain.eeg");
    {
        QFile file(plain);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a container, or anything else");
    }

    // Run after each refused load. Its ASSERT leaves only the lambda, so the later files are still
    // tried.
    const auto checkUnchanged = [&] {
        EXPECT_EQ(doc.GetPathName(), perChunk);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(doc.m_pLegacyStorage, storage);
        ASSERT_EQ(doc.m_Chunks.GetSize(), 2);
        EXPECT_EQ(doc.m_Events.GetSize(), 4);
        EXPECT_EQ(doc.m_FileSummary.m_strFamily, QStringLiteral("Doe"));
        EXPECT_EQ(doc.m_Montages.GetSize(), 1);
        EXPECT_EQ(Frames(*doc.m_Chunks[1]), Ramp(600, 2, 5000));
    };
    {
        CScriptedPrompts prompts(vmtest::FailTest);
        // The three messages belong to the first three loads in this order; the plain file has
        // none, so a message for it would find the script used up.
        prompts.ExpectMessageBox(QStringLiteral("Unexpected file format."), IDOK)
            .ExpectMessageBox(QStringLiteral("Unexpected file format."), IDOK)
            .ExpectMessageBox(QStringLiteral("Failed to open document. ") + brokenFile, IDOK);
        EXPECT_FALSE(doc.LoadLegacyFile(missingStreams));
        checkUnchanged();
        EXPECT_FALSE(doc.LoadLegacyFile(cutContents));
        checkUnchanged();
        EXPECT_FALSE(doc.LoadLegacyFile(brokenFile));
        checkUnchanged();
        // No compound file: nothing shown, the container is tried next.
        EXPECT_FALSE(doc.LoadLegacyFile(plain));
        checkUnchanged();
        EXPECT_TRUE(prompts.AllAnswered());
    }
    {
        // A repair that fails has said why; nothing more is shown.
        SingleStreamFile lostChunks = SingleRecord();
        // Contents without chunks count as damaged. The script answers yes to the repair, picks a
        // file that is no record, and gets one message for that; a second, general one would be
        // unscripted.
        lostChunks.chunks.clear();
        const QString damaged = folder + QStringLiteral("/lost-chunks.eeg");
        WriteSingleStreamFile(damaged, lostChunks);
        CScriptedPrompts prompts(vmtest::FailTest);
        prompts.ExpectMessageBox(QStringLiteral("File damaged!"), IDYES)
            .ExpectOpenFile(plain)
            .ExpectMessageBox(QStringLiteral("Can't open file ") + plain, IDOK);
        EXPECT_FALSE(doc.LoadLegacyFile(damaged));
        checkUnchanged();
        EXPECT_TRUE(prompts.AllAnswered());
    }
    {
        // A quiet document only logs.
        CScriptedPrompts prompts(vmtest::FailTest);
        // The cut file that brought up a message above now brings none. The flag stays set for the
        // next block too.
        doc.m_bQuiet = 1;
        EXPECT_FALSE(doc.LoadLegacyFile(cutContents));
        checkUnchanged();
        EXPECT_TRUE(prompts.History().empty());
    }
    {
        // A document that records keeps its record.
        CScriptedPrompts prompts(vmtest::FailTest);
        // single opens in other tests, so it is the record count that makes the load refuse it.
        doc.m_nRecordCount = 1;
        EXPECT_FALSE(doc.LoadLegacyFile(single));
        doc.m_nRecordCount = 0;
        checkUnchanged();
    }
}

// The container that was the document's file holds another record: a save
// after an older record was read must not append to it.
TEST_F(LegacyDocument, AnOpenContainerIsLetGo)
{
    const QString container = folder + QStringLiteral("/other.tarvik_eeg");
    CVmDoc doc;
    ASSERT_TRUE(doc.LoadLegacyFile(single));
    ASSERT_TRUE(doc.OnSaveDocument4(container));
    ASSERT_TRUE(doc.GetContainerFile());
    // Taken after the save that created the container: from here on its bytes must stay as they
    // are.
    const QByteArray before = ReadAll(container);

    ASSERT_TRUE(doc.LoadLegacyFile(perChunk));
    // The save history belongs to the container, so it goes with it: no items and index -1. With
    // no container left, the appending save has nothing to write to and returns false.
    EXPECT_EQ(doc.GetContainerFile(), nullptr);
    EXPECT_EQ(doc.m_SaveHistory.GetSize(), 0);
    EXPECT_EQ(doc.m_nHistoryIndex, -1);
    EXPECT_FALSE(doc.AppendContentSave(CVmDocSaveHistoryItem::kSavedByUser));
    EXPECT_EQ(ReadAll(container), before);
}

TEST_F(LegacyDocument, LostSegmentsAreToldUnlessQuiet)
{
    SingleStreamFile file = SingleRecord();
    // The middle segment has lost its data. It keeps an empty slot, so c.wmv stays at index 2 and
    // the message can say 1 of 3.
    file.segments = {QStringLiteral("a.wmv"), std::nullopt, QStringLiteral("c.wmv")};
    const QString path = folder + QStringLiteral("/lost.eeg");
    WriteSingleStreamFile(path, file);
    {
        CScriptedPrompts prompts(vmtest::FailTest);
        prompts.ExpectMessageBox(QStringLiteral("Video segments data was lost for 1 of 3 segments"),
                                 IDOK);
        CVmDoc doc;
        ASSERT_TRUE(doc.LoadLegacyFile(path));
        ASSERT_EQ(doc.m_Videos.GetSize(), 3);
        EXPECT_EQ(doc.m_Videos[1]->m_index, 1);
        EXPECT_TRUE(doc.m_Videos[1]->m_avi.isEmpty());
        EXPECT_EQ(doc.m_Videos[2]->m_avi, QStringLiteral("c.wmv"));
        EXPECT_TRUE(prompts.AllAnswered());
    }
    // As the record index opens records: on a worker thread, quietly.
    CScriptedPrompts prompts(vmtest::FailTest);
    // -1 marks a load that failed: the lambda then returns early and the comparisons below report
    // it.
    qsizetype segments = -1, chunks = -1;
    std::thread scan([&] {
        CVmDoc doc;
        doc.m_bQuiet = 1;
        if (!doc.LoadLegacyFile(path))
            return;
        segments = doc.m_Videos.GetSize();
        chunks = doc.m_Chunks.GetSize();
    });
    // The worker writes both counts through references, so they may be read only after the join.
    scan.join();
    EXPECT_EQ(segments, 3);
    EXPECT_EQ(chunks, 2);
    EXPECT_TRUE(prompts.History().empty());
}

TEST_F(LegacyDocument, SerializeLoadsTheContentsArchiveOnly)
{
    const QByteArray contents = SingleStreamContents(SingleRecord());
    CVmDoc doc;
    {
        CMemFile file(contents);
        CArchive ar(&file, CArchive::load);
        doc.Serialize(ar);
    }
    // Only the contents are given, no Data stream: the lists and times come from the contents
    // alone, and no samples are read here.
    EXPECT_EQ(doc.m_Chunks.GetSize(), 2);
    EXPECT_EQ(doc.m_Events.GetSize(), 2);
    EXPECT_EQ(doc.m_Videos.GetSize(), 2);
    EXPECT_EQ(doc.m_StartTime, SingleRecord().recordStart);
    EXPECT_NEAR(Seconds(doc.m_StartTime, doc.m_Chunks[1]->m_timeStart), 10, 1e-4);

    // Damage raises and changes nothing.
    {
        // The counts below are still those of the first load, so a load that breaks off halfway
        // must not leave its partial lists in the document.
        CMemFile file(contents.left(contents.size() / 2));
        CArchive ar(&file, CArchive::load);
        EXPECT_THROW(doc.Serialize(ar), CArchiveException);
    }
    EXPECT_EQ(doc.m_Chunks.GetSize(), 2);
    EXPECT_EQ(doc.m_Videos.GetSize(), 2);

    // Such files are never written.
    EXPECT_TRUE(modeltest::Store([&](CArchive& ar) { doc.Serialize(ar); }).isEmpty());
}

} // namespace

namespace {

// Undo and recovery: the images in the journal cannot hold the older file's
// streams; the chunks keep reading through them, and the older file is
// never written.
TEST_F(LegacyDocument, UndoAndRecoveryReadTheSamplesThroughTheOlderFile)
{
    for (const QString& path : {perChunk, single}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray before = ReadAll(path);
        QString left;
        // Declared outside the block: the samples of the first document are the measure for the
        // rebuilt one, after the first is gone.
        QByteArray first, second;
        {
            CVmDoc doc;
            ASSERT_TRUE(doc.LoadLegacyFile(path));
            first = Frames(*doc.m_Chunks[0]);
            second = Frames(*doc.m_Chunks[1]);
            // Frames gives an empty array on failure, and two of those would compare as equal
            // later.
            ASSERT_FALSE(first.isEmpty());
            // One image is stored before the change and one after it. Undo goes back to the first,
            // where the speed is the record's own, 15 or 60; redo goes to the second with 7.
            // Without the second image redo would have no state to return to.
            doc.AutoSave(1, QStringLiteral("Undo change patient info"));
            doc.m_nSpeed = 7;
            doc.AutoSave(2, QStringLiteral("Redo change patient info"));
            doc.OnEditUndo();
            EXPECT_NE(doc.m_nSpeed, 7);
            EXPECT_EQ(Frames(*doc.m_Chunks[0]), first);
            doc.OnEditRedo();
            EXPECT_EQ(doc.m_nSpeed, 7);
            EXPECT_EQ(Frames(*doc.m_Chunks[1]), second);
            left = folder + QStringLiteral("/left.autosave_data");
            // QFile::copy does not overwrite, and the second turn of the loop uses the same name.
            QFile::remove(left);
            // As a crash leaves it: whole once durable.
            app.GetDurableQueue()->Wait();
            // Journal writes go through the durable queue, so Wait comes first and the copy holds
            // both images. It is made while doc still lives, as a crash would find the journal.
            ASSERT_TRUE(QFile::copy(doc.GetJournalPath(), left));
        }
        CVmDoc rebuilt;
        ASSERT_EQ(rebuilt.RestoreFromAutoSave(left), 1);
        // The rebuilt document takes the older file's path as its own, so the save onto it is
        // refused here just as after a normal load.
        EXPECT_EQ(rebuilt.GetPathName(), path);
        EXPECT_EQ(rebuilt.GetContainerFile(), nullptr);
        EXPECT_EQ(rebuilt.m_nSpeed, 7);
        ASSERT_EQ(rebuilt.m_Chunks.GetSize(), 2);
        EXPECT_EQ(Frames(*rebuilt.m_Chunks[0]), first);
        EXPECT_EQ(Frames(*rebuilt.m_Chunks[1]), second);
        EXPECT_FALSE(rebuilt.OnSaveDocument4(path));
        EXPECT_EQ(ReadAll(path), before);
        const QString saved = folder + QStringLiteral("/rebuilt.tarvik_eeg");
        ASSERT_TRUE(rebuilt.OnSaveDocument4(saved));
        EXPECT_EQ(Frames(*rebuilt.m_Chunks[1]), second);
        // The chunks now read from the saved container, so the older file is let go.
        EXPECT_FALSE(rebuilt.m_pLegacyStorage);
    }
}

TEST_F(LegacyDocument, ACutRecordReadsTheOlderFileAlsoAfterUndoAndInACopy)
{
    for (const QString& path : {perChunk, single}) {
        SCOPED_TRACE(path.toStdString());
        CVmDoc doc;
        ASSERT_TRUE(doc.LoadLegacyFile(path));
        const QByteArray first = Frames(*doc.m_Chunks[0]);
        const QByteArray second = Frames(*doc.m_Chunks[1]);
        // Half a second out of the first chunk, the second left whole.
        const COleDateTime start = doc.m_Chunks[0]->m_timeStart;
        ARange selection;
        // Spans are given in days, so 0.5 / 86400 is half a second: the selection runs from 0.5 s
        // to 1 s.
        selection.AddRange(start + COleDateTimeSpan(0.5 / 86400), start + COleDateTimeSpan(1.0 / 86400));
        ARange keep;
        keep.Copy(selection);
        // DeleteSelection takes the part that stays: given the inverted ranges it removes the half
        // second; given the selection itself, as for the copy below, it leaves just that.
        doc.InvertSelection(keep);

        auto samplesAsCut = [&](CVmDoc& cut) {
            // The cut makes two pieces of the first chunk, and the second chunk follows as the
            // third. Both pieces still begin at the first frame of the whole chunk in the file;
            // the later one keeps the frames before its start as a left margin. So each is
            // compared with the beginning of the whole chunk, for its own length.
            ASSERT_EQ(cut.m_Chunks.GetSize(), 3);
            for (qsizetype i = 0; i < 3; ++i) {
                CChunk& piece = *cut.m_Chunks[i];
                const QByteArray& whole = i < 2 ? first : second;
                EXPECT_EQ(Frames(piece), whole.left(qsizetype(piece.m_nLength) * piece.m_nBytesPerSample))
                    << i;
            }
        };
        doc.AutoSave(1, QStringLiteral("Undo delete EEG"));
        doc.DeleteSelection(keep);
        doc.AutoSave(2, QStringLiteral("Redo delete EEG"));
        samplesAsCut(doc);
        doc.OnEditUndo();
        ASSERT_EQ(doc.m_Chunks.GetSize(), 2);
        EXPECT_EQ(Frames(*doc.m_Chunks[0]), first);
        EXPECT_EQ(Frames(*doc.m_Chunks[1]), second);
        doc.OnEditRedo();
        samplesAsCut(doc);

        // A new record made of the selection, saved and read again.
        doc.OnEditUndo();
        CVmDoc copy;
        // After the undo the source is whole again. The copy is made in two steps:
        // CopyFromSelection, then a cut that keeps only the selection, which leaves one chunk.
        copy.CopyFromSelection(doc);
        copy.DeleteSelection(selection);
        ASSERT_EQ(copy.m_Chunks.GetSize(), 1);
        const QByteArray piece = Frames(*copy.m_Chunks[0]);
        EXPECT_EQ(piece, first.left(piece.size()));
        // The frames from the chunk's start up to the selection remain as a margin in front of it.
        EXPECT_GT(copy.m_Chunks[0]->m_nLeftMargin, 0);
        const QString saved = folder + QStringLiteral("/selection.tarvik_eeg");
        QFile::remove(saved);
        ASSERT_TRUE(copy.OnSaveDocument4(saved));
        CVmDoc reopened;
        ASSERT_TRUE(reopened.OnOpenDocument(saved));
        const CChunk& kept = *copy.m_Chunks[0];
        const qsizetype frame = kept.m_nBytesPerSample;
        // The writer keeps at most 100 frames before the start.
        const int dropped = std::max(0, kept.m_nLeftMargin - 100);
        // A margin of 130 frames would lose 30, one of 100 or less nothing. kept starts at the
        // first frame of the original chunk, so the saved samples are looked up in first, dropped
        // frames further on.
        EXPECT_EQ(Frames(*reopened.m_Chunks[0]), first.mid(dropped * frame, qsizetype(kept.m_nLength - dropped) * frame));
    }
}

} // namespace
