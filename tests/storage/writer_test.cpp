// The document writer: what a save under the same name and under a new one
// writes, the video it copies or repacks, and that a save that fails at any
// step, or is cancelled, leaves every file and the document as they were.

#include "core/messages/CScriptedPrompts.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "model/PendingFrameTimes.h"
#include "platform/CFile.h"
#include "storage/CVmDoc.h"
#include "storage/SaveProgress.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/storage/FakeClipCutter.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <thread>

using namespace documenttest;
using namespace storagetest;

namespace {

// Saves small records through OnSaveDocument4 and compares the bytes on disk and the document
// itself with what they were before. The fixture supplies a temporary folder, a fake application
// and a fake clip cutter, and its Saved helper leaves a record with two saves behind it, so a
// further save under that name is the third. Saving under the same name appends to the open file,
// while a new name is built as a ".partial" file and then renamed. Failures are injected through
// the fault hook of CFile, cancels through ScriptedProgress, and kills through a child process.
// LongAt reads the length and the closing back-offset of a save's block.
LONG LongAt(const QByteArray& bytes, qsizetype at)
{
    return ValueAt<LONG>(bytes, at);
}

// Cancels at its \a cancelAt-th step (never when negative) and notes what
// it was told.
class ScriptedProgress final : public CSaveProgress
{
public:
    // The default of -1 gives a progress that only records, for tests that look at totals and
    // never cancel.
    explicit ScriptedProgress(int cancelAt = -1) : m_cancelAt(cancelAt) {}
    void Start(const QString& t, double total_) override
    {
        title = t;
        total = total_;
        ++starts;
    }
    bool Step(double bytes) override
    {
        done += bytes;
        // The count starts from zero, so with m_cancelAt 1 the first call makes steps 1 and goes
        // on, and the second makes it 2 and cancels. With a negative m_cancelAt the left side
        // stops the test early and steps stays 0.
        return m_cancelAt >= 0 && ++steps > m_cancelAt;
    }
    void Finish() override { ++finishes; }

    QString title;
    double total = 0;
    double done = 0;
    int steps = 0;
    int starts = 0;
    int finishes = 0;

private:
    int m_cancelAt;
};

// What a save may change in a document.
struct DocState {
    QByteArray image;
    QString path;
    bool modified;
    QString container;

    // A document with no container open is noted with an empty container path, so gaining or
    // losing one shows up as a difference just as switching to another file does.
    explicit DocState(CVmDoc& doc)
        : image(Image(doc)), path(doc.GetPathName()), modified(doc.IsModified()),
          container(doc.GetContainerFile() ? doc.GetContainerFile()->GetFilePath() : QString())
    {
    }
    bool operator==(const DocState& o) const
    {
        return image == o.image && path == o.path && modified == o.modified
               && container == o.container;
    }
};

class Writer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = vmtest::MakeTempFolder();
        app.clipCutter = &cutter;
    }
    // The hook is static and outlives a test, and the lambdas set here capture locals by
    // reference. An ASSERT that returns early skips the test's own clearing, so it is cleared here
    // as well.
    void TearDown() override { CFile::SetFaultHook({}); }

    QString Clip(const char* name, const QByteArray& bytes)
    {
        // Takes a bare file name, not a path, since the folder is put in front of it. The file is
        // closed when the function returns, so the bytes are on disk before a save reads them.
        const QString path = folder + u'/' + QLatin1String(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    // Makes a segment in which one payload byte stands for one millisecond: FakeClip(300) goes
    // with ms = 300. The returned pointer is borrowed from the document's list, and a save
    // replaces the segments there, so hold a CRefPtr to read the segment after a save.
    CVideoSegment* AddVideo(CVmDoc& doc, const QString& file, int ms)
    {
        auto* segment = new CVideoSegment;
        segment->m_begin = COleDateTime(2024, 3, 5, 10, 0, 1);
        // COleDateTimeSpan takes days, and a day has 86400000 milliseconds.
        segment->m_end = segment->m_begin + COleDateTimeSpan(ms / 86400000.0);
        segment->m_avi = file;
        segment->m_ref_length = LONGLONG(ms) * kUnitsPerByte;
        segment->m_recorded_length = segment->m_ref_length;
        doc.m_Videos.Add(segment);
        return segment;
    }
    // A record saved under \a name, then saved again with a new event.
    QString Saved(CVmDoc& doc, const char* name = "rec.tarvik_eeg")
    {
        FillRecorded(doc, folder);
        AddVideo(doc, Clip("cam.wmv", FakeClip(300)), 300);
        const QString path = folder + u'/' + QLatin1String(name);
        EXPECT_TRUE(doc.OnSaveDocument4(path));
        // This event is what tells the second save from the first: the record holds one event in
        // the first version and two in the second. Tests that step through the save history count
        // on it.
        doc.m_Events.InsertSorted(NewEvent(COleDateTime(2024, 3, 5, 10, 0, 2), "second"));
        EXPECT_TRUE(doc.OnSaveDocument4(path));
        return path;
    }

    FakeApp app;
    FakeClipCutter cutter;
    QString folder;
};

TEST_F(Writer, TheSameNameWithNothingNewAppendsOnlyABlock)
{
    CVmDoc doc;
    const QString path = Saved(doc);
    const QByteArray before = ReadAll(path);
    ScriptedProgress progress;
    ASSERT_TRUE(doc.OnSaveDocument4(path, &progress));
    const QByteArray after = ReadAll(path);
    EXPECT_EQ(after.left(before.size()), before);
    // A block is 9 bytes, a 4-byte length n, n bytes of content and a 4-byte back-offset, which
    // makes 9 + 4 + n + 4 = 17 + n. The back-offset is negative, so adding it to the file size
    // gives the start of the block.
    const LONG n = LongAt(after, before.size() + 9);
    EXPECT_EQ(after.size(), before.size() + 17 + n);
    EXPECT_EQ(LongAt(after, after.size() - 4), -(17 + n));
    // The total counts bytes to copy. Frames and video are already in the file, so there are none,
    // yet the progress is still started and finished.
    EXPECT_EQ(progress.total, 0.0);
    EXPECT_EQ(progress.title, QStringLiteral("File saving"));
    EXPECT_EQ(progress.finishes, 1);
    ASSERT_EQ(doc.m_SaveHistory.GetSize(), 3);
    // Saved left entries 0 and 1, so the new entry is number 2 and its parent is the one the
    // document stood at, 1.
    EXPECT_EQ(doc.m_SaveHistory[2]->m_nParentIndex, 1);
    EXPECT_EQ(doc.m_SaveHistory[2]->m_nOffset, before.size());
}

TEST_F(Writer, ASavedRecordFollowsItsFileWhenItIsMoved)
{
    QString moved;
    {
        // The inner scope destroys the document, which lets go of the file before the copy is
        // opened further down.
        CVmDoc doc;
        const QString path = Saved(doc);
        moved = folder + "/moved.tarvik_eeg";
        ASSERT_TRUE(QFile::copy(path, moved));
    }
    // With the original gone, a chunk or video that still named the old path could not be read.
    QFile::remove(folder + "/rec.tarvik_eeg");
    CVmDoc reopened;
    ASSERT_TRUE(reopened.OpenContainer(moved));
    for (qsizetype i = 0; i < reopened.m_Chunks.GetSize(); ++i)
        EXPECT_EQ(reopened.m_Chunks[i]->m_strFileName, moved);
    EXPECT_EQ(reopened.m_Videos[0]->m_avi, moved);
    EXPECT_EQ(ChunkData(reopened.m_Chunks[1]), FrameBytes(120, 3));
}

TEST_F(Writer, ANewNameGetsACompleteFileAndTheOldOneStays)
{
    CVmDoc doc;
    const QString old = Saved(doc);
    const QByteArray oldBytes = ReadAll(old);
    // A file already at the target is replaced only by a complete one.
    const QString target = Clip("copy.tarvik_eeg", "an older file");
    ScriptedProgress progress;
    ASSERT_TRUE(doc.OnSaveDocument4(target, &progress));
    EXPECT_EQ(ReadAll(old), oldBytes);
    EXPECT_FALSE(QFileInfo::exists(target + ".partial"));
    EXPECT_EQ(doc.GetPathName(), target);
    EXPECT_EQ(doc.GetContainerFile()->GetFilePath(), target);
    // A frame is 3 channels of 2 bytes, so the two chunks take (250 + 120) * 6 = 2220 bytes. The
    // clip takes 300 bytes and an 8-byte header, which brings the total to 2528. A new file needs
    // them copied again, unlike a save under the same name.
    EXPECT_EQ(progress.total, double((250 + 120) * 6 + 308));
    EXPECT_EQ(progress.done, progress.total);
    ASSERT_EQ(doc.m_SaveHistory.GetSize(), 1);
    // The history does not move to the new file: it starts again with one entry that has no
    // parent.
    EXPECT_EQ(doc.m_SaveHistory[0]->m_nParentIndex, -1);
    EXPECT_EQ(doc.m_nHistoryIndex, 0);

    QFile::remove(old); // nothing refers to it any more
    CVmDoc reopened;
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(QStringLiteral("ReadOlny"), IDOK); // the writer holds it
    ASSERT_TRUE(reopened.OpenContainer(target));
    ASSERT_EQ(reopened.m_Chunks.GetSize(), 2);
    EXPECT_EQ(ChunkData(reopened.m_Chunks[0]), FrameBytes(250, 3));
    EXPECT_EQ(ChunkData(reopened.m_Chunks[1]), FrameBytes(120, 3));
    EXPECT_EQ(reopened.m_Events.GetSize(), 2);
    ASSERT_EQ(reopened.m_Videos.GetSize(), 1);
    const CVideoSegment* video = reopened.m_Videos[0];
    EXPECT_EQ(video->m_avi, target);
    // The video is read straight from the record at the stored offset and size, which shows that
    // these two fields describe the embedded stream exactly, header included.
    EXPECT_EQ(ReadAll(target).mid(qsizetype(video->m_stream_offset), qsizetype(video->m_stream_size)),
              FakeClip(300));
}

TEST_F(Writer, AChunkKeepsAHundredPreTriggerFrames)
{
    CVmDoc doc;
    // The chunk starts at offset 40 in its file and has 400 frames of 2 channels. The reference
    // keeps the original alive past the save, so the pointer comparison at the end cannot meet a
    // new chunk at a reused address.
    const CRefPtr<CChunk> chunk(NewChunk(WriteChunkFile(folder + "/m.chunk", 40, 400, 2), 40, 400, 2));
    chunk->m_nLeftMargin = 250;
    doc.m_Chunks.Add(chunk.get());
    const QString path = folder + "/m.tarvik_eeg";
    ASSERT_TRUE(doc.OnSaveDocument4(path));
    CChunk* saved = doc.m_Chunks[0];
    // Of 250 frames in the margin 100 are kept, so 150 are dropped from the front. The length
    // becomes 400 - 150 = 250, which equals the old margin only by chance.
    EXPECT_EQ(saved->m_nLeftMargin, 100);
    EXPECT_EQ(saved->m_nLength, 250);
    EXPECT_EQ(saved->m_nFileOffset, 0);
    // The start time stays although the front was cut, so it must not be shifted by the frames
    // that were dropped.
    EXPECT_EQ(saved->m_timeStart, chunk->m_timeStart);
    // The 150 dropped frames are 150 * 4 bytes, with 2 channels of 2 bytes in each frame.
    EXPECT_EQ(ChunkData(saved), FrameBytes(400, 2).mid(150 * 4));
    EXPECT_NE(saved, chunk.get()) << "the lists are replaced once the save succeeded";
}

// A part the user kept and a stream whose writer never finished it are
// stored as finished streams of their own, cut straight into the record:
// nothing is written in the record cache, which may be full.
TEST_F(Writer, TrimmedAndUnfinishedVideoIsRepackedIntoTheRecordAndWholeVideoCopied)
{
    CVmDoc doc;
    FillRecorded(doc, folder);
    CVideoSegment* whole = AddVideo(doc, Clip("whole.wmv", FakeClip(200)), 200);
    CVideoSegment* trimmed = AddVideo(doc, Clip("trimmed.wmv", FakeClip(1000)), 1000);
    // Keeps 400 ms from the 300th on. This trim is what makes the save cut the stream instead of
    // copying it.
    trimmed->m_ref_start = 300 * kUnitsPerByte;
    trimmed->m_ref_length = 400 * kUnitsPerByte;
    AddVideo(doc, Clip("killed.wmv", FakeClip(600, false)), 600);
    const QString path = folder + "/v.tarvik_eeg";
    const QString cache = app.GetRecCachePath();
    CFile::SetFaultHook([&](CFile::Fault fault, const QString& file) {
        // The hook's result is an errno that makes the operation fail, and 0 lets it through. Only
        // writes below the cache folder fail, so the save can succeed only if it does without
        // them.
        return fault == CFile::Fault::Write && file.startsWith(cache + u'/') ? ENOSPC : 0;
    });
    ASSERT_TRUE(doc.OnSaveDocument4(path));
    CFile::SetFaultHook({});
    // Two cuts went into the record, one for the trimmed stream and one for the unfinished stream.
    // The whole clip needed none, and no cut went to a file of its own.
    EXPECT_EQ(cutter.cutsInto, 2);
    EXPECT_TRUE(cutter.targets.isEmpty());
    EXPECT_TRUE(QDir(cache).entryList({QStringLiteral("*.wmv*")}, QDir::Files).isEmpty());
    EXPECT_NE(doc.m_Videos[0], whole);
    const QByteArray bytes = ReadAll(path);
    auto stored = [&](const CVideoSegment* s) {
        return bytes.mid(qsizetype(s->m_stream_offset), qsizetype(s->m_stream_size));
    };
    EXPECT_EQ(stored(doc.m_Videos[0]), FakeClip(200));
    // The kept part is a finished header followed by payload bytes 300 to 699, which start at 8 +
    // 300 in the source. The trim is now part of the stream itself, so the start goes back to 0
    // and the recorded length shrinks to 400 units.
    EXPECT_EQ(stored(doc.m_Videos[1]), kFinished + FakeClip(1000).mid(8 + 300, 400));
    EXPECT_EQ(doc.m_Videos[1]->m_ref_start, 0);
    EXPECT_EQ(doc.m_Videos[1]->m_recorded_length, 400 * kUnitsPerByte);
    EXPECT_EQ(doc.m_Videos[1]->m_avi, path);
    // The source was made with the unfinished header, yet what is stored equals a finished clip
    // with the same 600 bytes.
    EXPECT_EQ(stored(doc.m_Videos[2]), FakeClip(600));
    EXPECT_EQ(doc.m_Videos[2]->m_ref_length, 600 * kUnitsPerByte);

    // A cut that fails, or no cutter: the whole stream with its trim.
    CVmDoc other;
    FillRecorded(other, folder);
    // Uses the 1000-byte clip that the first half left in the folder.
    CVideoSegment* kept = AddVideo(other, folder + "/trimmed.wmv", 1000);
    kept->m_ref_start = 300 * kUnitsPerByte;
    kept->m_ref_length = 400 * kUnitsPerByte;
    cutter.fail = true;
    ASSERT_TRUE(other.OnSaveDocument4(folder + "/w.tarvik_eeg"));
    EXPECT_EQ(ReadAll(folder + "/w.tarvik_eeg")
                  .mid(qsizetype(other.m_Videos[0]->m_stream_offset),
                       qsizetype(other.m_Videos[0]->m_stream_size)),
              FakeClip(1000));
    // Since the whole stream was stored, the trim has to survive in the fields: start 300 and
    // recorded length 1000. Clearing it here would bring back video the user had cut away.
    EXPECT_EQ(other.m_Videos[0]->m_ref_start, 300 * kUnitsPerByte);
    EXPECT_EQ(other.m_Videos[0]->m_recorded_length, 1000 * kUnitsPerByte);
}

TEST_F(Writer, ASaveRightAfterACameraStoppedWaitsForItsFrameTimes)
{
    const QString path = folder + "/v.tarvik_eeg";
    const std::vector<LONGLONG> times{0, 400000, 800000};
    {
        CVmDoc doc;
        FillRecorded(doc, folder);
        // Held here: the save replaces the record's segments with copies.
        const CRefPtr<CVideoSegment> video(AddVideo(doc, Clip("cam.wmv", FakeClip(300)), 300));
        // The writer's thread hands its table over a moment after the stop.
        auto pending = std::make_shared<PendingFrameTimes>();
        video->SetPendingFrameTimes(pending);
        // Read before the thread starts, so the thread touches only the shared pending object and
        // never the segment that the save is working on.
        const LONGLONG largest = video->m_ref_length;
        std::thread writer([&] {
            // The delay lets the save begin while the table is still missing, so the save has to
            // wait for it.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            pending->Complete(times, largest);
        });
        // The result is kept and checked only after the join. An ASSERT returning before it would
        // destroy a joinable std::thread, which ends the program.
        const bool saved = doc.OnSaveDocument4(path);
        writer.join();
        ASSERT_TRUE(saved);
        ASSERT_EQ(doc.m_Videos.GetSize(), 1);
        EXPECT_EQ(doc.m_Videos[0]->m_frame_times, times);
        EXPECT_FALSE(video->HasPendingFrameTimes());
    }
    CVmDoc reopened;
    ASSERT_TRUE(reopened.OpenContainer(path));
    ASSERT_EQ(reopened.m_Videos.GetSize(), 1);
    EXPECT_FALSE(reopened.m_Videos[0]->IsRelativeTiming());
    EXPECT_EQ(reopened.m_Videos[0]->m_frame_times, times);
}

TEST_F(Writer, AVideoThatCannotBeOpenedKeepsItsFile)
{
    CVmDoc doc;
    FillRecorded(doc, folder);
    // No such file is ever made, so the save meets a video it cannot open. It tells the user and
    // still succeeds, storing the reference in place of the stream.
    AddVideo(doc, folder + "/away.wmv", 100);
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(QStringLiteral("Can't open VideoSegment ") + folder + "/away.wmv", IDOK);
    const QString path = folder + "/a.tarvik_eeg";
    ASSERT_TRUE(doc.OnSaveDocument4(path));
    ASSERT_EQ(doc.m_Videos.GetSize(), 1);
    EXPECT_EQ(doc.m_Videos[0]->m_avi, folder + "/away.wmv") << "it may come back";
    CVmDoc reopened;
    prompts.ExpectMessageBox(QStringLiteral("ReadOlny"), IDOK);
    ASSERT_TRUE(reopened.OpenContainer(path));
    ASSERT_EQ(reopened.m_Videos.GetSize(), 1);
    EXPECT_EQ(reopened.m_Videos[0]->m_avi, folder + "/away.wmv");
}

TEST_F(Writer, AFailureAtAnyStepLeavesEverythingAsItWas)
{
    // The three targets differ in what must survive: the record being appended to, a name being
    // created, and a foreign file about to be replaced. Each is run against the three kinds of
    // fault.
    enum class Target { sameName, newName, existingFile };
    for (const Target kind : {Target::sameName, Target::newName, Target::existingFile}) {
        for (const CFile::Fault fault : {CFile::Fault::Write, CFile::Fault::Flush, CFile::Fault::Rename}) {
            CVmDoc doc;
            const QString old = Saved(doc);
            // Something to copy under the same name too: a new chunk.
            doc.m_Chunks.Add(NewChunk(WriteChunkFile(folder + "/c.chunk", 0, 90, 3), 0, 90, 3,
                                      COleDateTime(2024, 3, 5, 10, 5, 0)));
            doc.SetModifiedFlag(true);
            QString target = old;
            if (kind != Target::sameName)
                target = kind == Target::newName ? folder + "/new.tarvik_eeg"
                                                 : Clip("existing.tarvik_eeg", "keep me");
            const QByteArray oldBytes = ReadAll(old);
            const QByteArray targetBytes = ReadAll(target);
            // Noted rather than assumed: the folder is shared by the rounds, and the save that
            // ends one round leaves its file under the new name for the next.
            const bool targetExisted = QFileInfo::exists(target);
            int failures = 0;
            // Each turn lets step matching operations through and fails the next one. With step 2,
            // the first two pass and the third gets EIO. The loop ends at the first save that has
            // fewer such operations than that, so by then each of them has failed once.
            for (int step = 0;; ++step) {
                SCOPED_TRACE(QStringLiteral("target %1, fault %2, step %3")
                                 .arg(int(kind))
                                 .arg(int(fault))
                                 .arg(step)
                                 .toStdString());
                const DocState before(doc);
                int seen = 0;
                CFile::SetFaultHook([&](CFile::Fault f, const QString& file) {
                    // The order of the conditions matters: seen grows only for the wanted fault on
                    // the target. Matching by prefix takes in the ".partial" file too. Only one
                    // operation fails in a save, so the undoing that follows can work.
                    return f == fault && file.startsWith(target) && seen++ == step ? EIO : 0;
                });
                const int saved = doc.OnSaveDocument4(target);
                // Cleared before the checks, because the hook refers to seen, which belongs to
                // this turn of the loop.
                CFile::SetFaultHook({});
                if (saved)
                    break;
                ++failures;
                ASSERT_TRUE(DocState(doc) == before);
                ASSERT_EQ(ReadAll(old), oldBytes);
                ASSERT_EQ(QFileInfo::exists(target), targetExisted);
                ASSERT_EQ(ReadAll(target), targetBytes);
                ASSERT_FALSE(QFileInfo::exists(target + ".partial"));
                // Bounds the loop in case a save never gets through.
                ASSERT_LT(step, 1000);
            }
            // The least numbers follow from the smallest save: one write for frames, four for the
            // block and one for its back-offset make 6, with a flush after each of these three
            // groups. A rename happens only when a new file takes its name, so under the same name
            // there may be none to fail.
            const int least = fault == CFile::Fault::Write   ? 6
                              : fault == CFile::Fault::Flush ? 3
                                                             : (kind == Target::sameName ? 0 : 1);
            EXPECT_GE(failures, least);
            // The save that went through holds everything.
            EXPECT_EQ(doc.GetPathName(), target);
            EXPECT_FALSE(doc.IsModified());
            ASSERT_EQ(doc.m_Chunks.GetSize(), 3);
            EXPECT_EQ(ChunkData(doc.m_Chunks[2]), FrameBytes(90, 3));
            // Under the same name this is the third save of the file; a new file starts with one
            // entry.
            EXPECT_EQ(doc.m_SaveHistory.GetSize(), kind == Target::sameName ? 3 : 1);
        }
    }
}

TEST_F(Writer, ASaveKilledBeforeItsBlockIsCutOffByTheNextSave)
{
    QString path;
    {
        // The document has to be gone before the child opens the record, or the two would hold the
        // file at once.
        CVmDoc doc;
        path = Saved(doc);
    }
    const QByteArray saved = ReadAll(path);
    const qint64 before = saved.size();
    const QString late = WriteChunkFile(folder + "/late.chunk", 0, 5000, 3);
    QProcess child;
    child.start(QStringLiteral(SAVE_CHILD_PATH), {path, late, QStringLiteral("5000")});
    ASSERT_TRUE(child.waitForStarted());
    QString out;
    // The chunk has 5000 frames of 3 channels and 2 bytes, 30000 bytes in all. The child is killed
    // once they are written, which is the gap between the frames and the block.
    ASSERT_EQ(KillAfterWritten(child, out, 5000 * 6), 5000 * 6) << out.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    ASSERT_EQ(QFileInfo(path).size(), before + 5000 * 6) << "the frames, and no block after them";

    // The next run opens the record from its last block, says so, and
    // saves it again.
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(QStringLiteral("The last save of ") + path
                                 + QStringLiteral(" did not finish: the save before it was opened."),
                             IDOK);
    CVmDoc doc;
    ASSERT_TRUE(doc.OpenContainer(path));
    EXPECT_EQ(doc.m_Chunks.GetSize(), 2) << "no chunk made of what the killed save wrote";
    doc.m_Events.InsertSorted(NewEvent(COleDateTime(2024, 3, 5, 10, 0, 3), "third"));
    doc.SetModifiedFlag(true);
    ASSERT_TRUE(doc.OnSaveDocument4(path));
    EXPECT_TRUE(prompts.AllAnswered());

    const QByteArray bytes = ReadAll(path);
    EXPECT_EQ(bytes.left(before), saved);
    // The new block follows the last complete one and ends the file.
    ASSERT_EQ(doc.m_SaveHistory.GetSize(), 3);
    EXPECT_EQ(doc.m_SaveHistory[2]->m_nOffset, before);
    // The back-offset leads from the end of the file to the start of the block. That this is the
    // old size shows that the 30000 stray bytes were cut off and not skipped over.
    EXPECT_EQ(bytes.size() + LongAt(bytes, bytes.size() - 4), before);
    EXPECT_FALSE(QFileInfo::exists(path + ".partial"));
    // Versions 0, 1 and 2 hold one, two and three events, so each block can still be loaded after
    // the repair.
    for (int version = 0; version < 3; ++version) {
        doc.LoadSaveHistoryItem(version);
        EXPECT_EQ(doc.m_nHistoryIndex, version);
        EXPECT_EQ(doc.m_Events.GetSize(), version + 1) << version;
    }
}

// A Save As killed while it writes the new file: the target stays as it
// was, and the next start removes what the save left beside it.
TEST_F(Writer, ASaveAsKilledLeavesTheTargetAndItsNewFileGoesAtTheNextStart)
{
    QString path;
    {
        CVmDoc doc;
        path = Saved(doc);
    }
    const QString target = folder + "/other.tarvik_eeg";
    vmtest::WriteFile(target, "the record there before");
    const QString late = WriteChunkFile(folder + "/late.chunk", 0, 5000, 3);
    // The child runs on the settings file as this process left it, and
    // this one reads what the child wrote there as the next start would.
    ASSERT_TRUE(RegistryStore::Instance().Flush());
    QProcess child;
    child.start(QStringLiteral(SAVE_CHILD_PATH), {path, late, QStringLiteral("5000"), target});
    ASSERT_TRUE(child.waitForStarted());
    QString out;
    ASSERT_GT(KillAfterWritten(child, out, 5000 * 6), 0) << out.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    RegistryStore::Instance().Reload();
    const QString partial = target + ".partial";
    ASSERT_TRUE(QFileInfo::exists(partial));
    EXPECT_EQ(ReadAll(target), "the record there before");

    // Another run's save writing one keeps it.
    const QString writing = folder + "/writing.tarvik_eeg.partial";
    // Holding the file open with writing denied to others plays the part of a save in progress.
    CFile held(writing, CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyWrite);
    // The setting is one string with a newline after each path, so a path is added by appending it
    // with its own newline.
    WriteProfileString("Main", "UnfinishedSaves",
                       GetProfileString("Main", "UnfinishedSaves") + writing + u'\n');

    CVmDoc::RemoveUnfinishedSaves();
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_EQ(ReadAll(target), "the record there before");
    EXPECT_TRUE(QFileInfo::exists(writing));
    // Removing a file also takes its path off the list, while a file that is in use stays listed.
    // That is what lets a later call remove it once it is closed.
    EXPECT_EQ(GetProfileString("Main", "UnfinishedSaves"), writing + u'\n');
    held.Close();
    CVmDoc::RemoveUnfinishedSaves();
    EXPECT_FALSE(QFileInfo::exists(writing));
    EXPECT_TRUE(GetProfileString("Main", "UnfinishedSaves").isEmpty());
}

TEST_F(Writer, BytesLeftByASaveThatCouldNotBeUndoneGoAtTheNextSave)
{
    CVmDoc doc;
    const QString path = Saved(doc);
    const qint64 before = QFileInfo(path).size();
    doc.m_Chunks.Add(NewChunk(WriteChunkFile(folder + "/c.chunk", 0, 90, 3), 0, 90, 3,
                              COleDateTime(2024, 3, 5, 10, 5, 0)));
    doc.SetModifiedFlag(true);
    // The frames are written, the flush before the block fails, and so
    // does cutting the file back.
    CFile::SetFaultHook([](CFile::Fault f, const QString&) {
        return f == CFile::Fault::Flush || f == CFile::Fault::SetLength ? EIO : 0;
    });
    {
        CScriptedPrompts prompts(vmtest::FailTest);
        prompts.ExpectMessageBox(QStringLiteral("cannot be saved"), IDOK);
        EXPECT_FALSE(doc.OnSaveDocument4(path));
    }
    CFile::SetFaultHook({});
    // The 90 frames of 6 bytes, 540 in all, are still there, since cutting the file back failed as
    // well.
    ASSERT_EQ(QFileInfo(path).size(), before + 90 * 6);

    ASSERT_TRUE(doc.OnSaveDocument4(path));
    const QByteArray bytes = ReadAll(path);
    // The block starts 540 bytes after the old end. Had the leftovers been kept and the frames
    // added behind them, it would start at 1080.
    EXPECT_EQ(doc.m_SaveHistory[2]->m_nOffset, before + 90 * 6) << "the frames once, then the block";
    EXPECT_EQ(bytes.size() + LongAt(bytes, bytes.size() - 4), before + 90 * 6);
    EXPECT_EQ(ChunkData(doc.m_Chunks[2]), FrameBytes(90, 3));
}

TEST_F(Writer, APartialFileOfAKilledSaveGoesAtTheNextSaveToItsTarget)
{
    CVmDoc doc;
    const QString path = Saved(doc);
    const QString other = folder + "/other.tarvik_eeg";
    // The first target is saved in place and the second as a new file, so both ways of saving have
    // to clear the leftover.
    for (const QString& target : {path, other}) {
        Clip(QFileInfo(target + ".partial").fileName().toUtf8().constData(), "left by a killed save");
        doc.SetModifiedFlag(true);
        ASSERT_TRUE(doc.OnSaveDocument4(target));
        EXPECT_FALSE(QFileInfo::exists(target + ".partial")) << target.toStdString();
    }
    CVmDoc reopened;
    EXPECT_TRUE(reopened.OpenContainer(other));

    // One that a save still running holds is its own.
    const QString third = folder + "/third.tarvik_eeg";
    const QString partial = Clip("third.tarvik_eeg.partial", "being written");
    CFile running;
    // With the partial file held open, the save must refuse and neither overwrite nor remove it.
    ASSERT_TRUE(running.Open(partial, CFile::modeReadWrite | CFile::shareDenyWrite));
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(third, IDOK);
    EXPECT_FALSE(doc.OnSaveDocument4(third));
    EXPECT_EQ(ReadAll(partial), QByteArray("being written"));
    EXPECT_FALSE(QFileInfo::exists(third));
}

TEST_F(Writer, ACancelLeavesEverythingAsItWas)
{
    CVmDoc doc;
    const QString old = Saved(doc);
    // The 30000 frames come to 180000 bytes. The cancel comes only at the second step, so the copy
    // has to be long enough to report more than one.
    doc.m_Chunks.Add(NewChunk(WriteChunkFile(folder + "/c.chunk", 0, 30000, 3), 0, 30000, 3,
                              COleDateTime(2024, 3, 5, 10, 5, 0)));
    doc.SetModifiedFlag(true);
    const QByteArray oldBytes = ReadAll(old);
    const DocState before(doc);

    ScriptedProgress sameName(1);
    EXPECT_FALSE(doc.OnSaveDocument4(old, &sameName));
    EXPECT_EQ(sameName.finishes, 1);
    EXPECT_EQ(ReadAll(old), oldBytes) << "cut back to its former end";
    EXPECT_TRUE(DocState(doc) == before);

    const QString target = folder + "/new.tarvik_eeg";
    // Cancels at the third step, while the new file is still being filled and before it is
    // renamed.
    ScriptedProgress newName(2);
    EXPECT_FALSE(doc.OnSaveDocument4(target, &newName));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(target + ".partial"));
    EXPECT_TRUE(DocState(doc) == before) << "the old container is still the open one";
    // The cancelled saves must leave the document usable: the same save now goes through and only
    // adds to the old bytes.
    EXPECT_TRUE(doc.OnSaveDocument4(old));
    EXPECT_EQ(ReadAll(old).left(oldBytes.size()), oldBytes);
}

TEST_F(Writer, ASaveIsDurableBeforeItIsDone)
{
    for (const bool sameName : {true, false}) {
        CVmDoc doc;
        const QString old = Saved(doc);
        doc.m_Chunks.Add(NewChunk(WriteChunkFile(folder + "/c.chunk", 0, 90, 3), 0, 90, 3));
        const QString target = sameName ? old : folder + "/durable.tarvik_eeg";
        QString order;
        CFile::SetFaultHook([&](CFile::Fault f, const QString& file) {
            if (file.startsWith(target) && f == CFile::Fault::Write)
                order += u'W';
            else if (file.startsWith(target) && f == CFile::Fault::Flush)
                order += u'F';
            else if (file.startsWith(target) && f == CFile::Fault::Rename)
                order += u'R';
            else if (file == QFileInfo(target).absolutePath() && f == CFile::Fault::FolderFlush)
                order += u'D';
            // Nothing is made to fail; the hook only writes down the order of operations.
            return 0;
        });
        ASSERT_TRUE(doc.OnSaveDocument4(target));
        CFile::SetFaultHook({});
        // The runs, made durable; then the block's four writes, made
        // durable before its back-offset is written and made durable; a new
        // file then takes its name, and the name is made durable.
        const QString expected = sameName ? QStringLiteral("WFWWWWFWF") : QStringLiteral("WFWWWWFWFRD");
        // Only the end is compared, since the number of writes before it depends on how many runs
        // of data are copied, and a new file copies more.
        EXPECT_TRUE(order.endsWith(expected)) << order.toStdString();
    }
}

TEST_F(Writer, TooLittleRoomIsToldAndNothingIsWritten)
{
    CVmDoc doc;
    // 5 MB of frames.
    doc.m_Chunks.Add(NewChunk(WriteChunkFile(folder + "/big.chunk", 0, 5 << 18, 2), 0, 5 << 18, 2));
    app.diskFree = 10 << 20;
    const QString target = folder + "/big.tarvik_eeg";
    CScriptedPrompts prompts(vmtest::FailTest);
    // The save asks for 205 MB to store 5 MB of frames, so 200 MB have to stay free beyond the
    // data. With 10 MB available the frames alone would have fitted, and it is this reserve that
    // stops the save.
    prompts.ExpectMessageBox(QStringLiteral("Not enough space to save\n") + target
                                 + QStringLiteral("\nrequired 205MB\navailable 10MB"),
                             IDOK);
    EXPECT_FALSE(doc.OnSaveDocument4(target));
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(target + ".partial"));
}

TEST_F(Writer, ATargetThatHoldsTheRecordsDataIsRefused)
{
    CVmDoc doc;
    FillRecorded(doc, folder);
    const QByteArray chunkBytes = ReadAll(folder + "/a.chunk");
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(QStringLiteral("holds data of this record"), IDOK);
    // The target is one of the record's own chunk files. Replacing it would destroy frames that
    // the document still reads from there.
    EXPECT_FALSE(doc.OnSaveDocument4(folder + "/a.chunk"));
    EXPECT_EQ(ReadAll(folder + "/a.chunk"), chunkBytes);

    // Nor is a container another window writes to.
    CVmDoc other;
    // The other document stays alive to the end of the test and so keeps its container open.
    const QString held = Saved(other, "held.tarvik_eeg");
    prompts.ExpectMessageBox(QStringLiteral("open in another window"), IDOK);
    EXPECT_FALSE(doc.OnSaveDocument4(held));
    EXPECT_TRUE(prompts.AllAnswered());
}

TEST_F(Writer, NothingIsSavedWhileRecording)
{
    CVmDoc doc;
    FillRecorded(doc, folder);
    doc.m_nRecordCount = 1;
    EXPECT_FALSE(doc.OnSaveDocument4(folder + "/r.tarvik_eeg"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/r.tarvik_eeg"));
    // Set back so that the document is no longer recording when it is destroyed.
    doc.m_nRecordCount = 0;
}

} // namespace
