// What the record cache window lists and hands over: the readable chunk
// files by name, the progress of a large folder, new copies of a selection
// with its sync files' marks, events and video, and the summary text.

#include "storage/RecordCacheListing.h"
#include "storage/SaveProgress.h"
#include "platform/CFile.h"
#include "tests/storage/RecordCacheFixtures.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace reccachetest;

namespace {

const COleDateTime kStart(2024, 3, 5, 10, 0, 0);

// A negative offset gives a time before kStart, so At(-100) is 09:58:20 on the same day.
COleDateTime At(int seconds)
{
    return kStart + COleDateTimeSpan(0, 0, 0, seconds);
}

// Counts the steps and cancels after \a cancelAfter of them.
class CountingProgress final : public CSaveProgress
{
public:
    // The step numbered cancelAfter is the first to ask for the cancel: with 50, calls 1 to 49
    // return false and call 50 returns true.
    explicit CountingProgress(int cancelAfter) : m_cancelAfter(cancelAfter) {}
    void Start(const QString& title, double total) override
    {
        // The parameters hide the members of the same name, so this-> is needed for the values to
        // reach the fields the test reads later.
        this->title = title;
        this->total = total;
    }
    bool Step(double) override { return ++steps >= m_cancelAfter; }
    void Finish() override { finished = true; }

    QString title;
    double total = 0;
    int steps = 0;
    bool finished = false;

private:
    int m_cancelAfter;
};

// Keeps the row order, so comparing the result with a list checks the sorting as well as the
// contents.
QStringList Names(const CRecordCacheListing& listing)
{
    QStringList names;
    for (qsizetype row = 0; row < listing.GetCount(); ++row)
        names << listing.GetFileName(row);
    return names;
}

} // namespace

TEST(RecordCacheListing, MegabytesAreGroupedByThreeDigits)
{
    // 999 and 1000 lie on either side of the first separator; 100000 has a full leading group and
    // must not start with a space.
    const std::pair<qint64, const char*> cases[] = {
        {1234567, "1 234 567"}, {1000, "1 000"}, {12, "12"}, {0, "0"}, {999, "999"}, {100000, "100 000"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(GroupDigits(value), QLatin1String(text)) << value;
}

TEST(RecordCacheListing, TheSummaryAddsDurationsSamplesAndVideo)
{
    // \a frames of \a channels channels lasting \a seconds.
    auto add = [](RecordCacheSelection& selection, int frames, int channels, bool int32, int seconds) {
        auto* chunk = new CChunk;
        chunk->m_hookup.ActiveSize = channels;
        // Selects the sample width used for the size: 4 bytes when true, 2 when false. A frame
        // holds one sample for each channel, so 500 channels without the flag take 1000 bytes.
        chunk->m_b32Bit = int32;
        chunk->m_nLength = frames;
        chunk->m_timeStart = kStart;
        // The start is kStart itself, so the chunk's duration is exactly the seconds passed in.
        chunk->m_timeEnd = At(seconds);
        selection.chunks.Add(chunk);
    };
    RecordCacheSelection none;
    EXPECT_EQ(CRecordCacheListing::InfoText(none), QString());

    RecordCacheSelection large;
    // 256 channels of 4 bytes make 1024 bytes, and 1234567 * 1024 such frames make 1234567 MB. The
    // frame count still fits an int, but the byte total is far beyond 32 bits, so the sum has to
    // be made in a wider type.
    add(large, 1234567 * 1024, 256, true, 10); // 1024 bytes a frame
    EXPECT_EQ(CRecordCacheListing::InfoText(large), QStringLiteral("duration 00:00:10, size 1 234 567 MB"));

    // Longer than a day together.
    RecordCacheSelection days;
    // 524288 frames of 1000 bytes are 500 MB, so the two chunks give 1000 MB. Their durations,
    // 13:00:00 and 13:01:01, add up to 26:01:01: the hours run on past 24 instead of wrapping into
    // a day.
    add(days, 1048576 / 2, 500, false, 13 * 3600);
    add(days, 1048576 / 2, 500, false, 13 * 3600 + 61);
    EXPECT_EQ(CRecordCacheListing::InfoText(days), QStringLiteral("duration 26:01:01, size 1 000 MB"));

    RecordCacheSelection video;
    // 2 channels of 2 bytes make 4-byte frames, and 3145728 of them are 12 MB.
    add(video, 12 * 1048576 / 4, 2, false, 59);
    auto* segment = new CVideoSegment;
    // Only the path is set, so the video size comes from the file on disk. The 5 bytes above 3 MB
    // do not show in the text.
    segment->m_avi = WriteSized(vmtest::MakeTempFolder() + QStringLiteral("/v.wmv"), 3 * 1048576 + 5);
    video.videos.Add(segment);
    EXPECT_EQ(CRecordCacheListing::InfoText(video),
              QStringLiteral("duration 00:00:59, size 12 MB, videosize 3 MB"));
}

TEST(RecordCacheListing, ReadableChunkFilesAreListedByName)
{
    const QString folder = vmtest::MakeTempFolder(QStringLiteral("cache"));
    // Written before a.chunk, so the expected order cannot come from the order of creation. 3661
    // seconds read as 1:01:01 in the duration column.
    WriteChunk(folder, QStringLiteral("b.chunk"), At(0), 3661);
    WriteChunk(folder, QStringLiteral("a.chunk"), At(-100), 10, 3);
    const QString recording = WriteChunk(folder, QStringLiteral("c.chunk"), At(100), 10);
    WriteSized(folder + QStringLiteral("/d.chunk"), 10); // no header
    WriteChunk(folder, QStringLiteral("e.chunk.txt"), At(0), 1);
    CFile writer;
    // As long as this writer holds c.chunk open, the listing leaves the file out, although its
    // header is complete.
    ASSERT_TRUE(writer.Open(recording, CFile::modeWrite | CFile::shareDenyWrite));

    CRecordCacheListing listing;
    listing.Read(folder);
    EXPECT_EQ(Names(listing), QStringList({"a.chunk", "b.chunk"}));
    EXPECT_EQ(listing.GetStartText(0), At(-100).FormatForUser());
    // A row shows its hours without padding, unlike the summary text, which pads them to two
    // digits.
    EXPECT_EQ(listing.GetDurationText(0), QStringLiteral("0:00:10"));
    EXPECT_EQ(listing.GetDurationText(1), QStringLiteral("1:01:01"));
    EXPECT_EQ(listing.GetChunk(0)->GetChannelCount(), 3);

    // Has to come before the next Read, which lists c.chunk only once the writer is gone.
    writer.Close();
    listing.Read(folder);
    EXPECT_EQ(Names(listing), QStringList({"a.chunk", "b.chunk", "c.chunk"}));
    // A folder that does not exist empties the listing; the three rows of the previous Read do not
    // stay.
    listing.Read(folder + QStringLiteral("/none"));
    EXPECT_EQ(listing.GetCount(), 0);
}

TEST(RecordCacheListing, ALargeFolderShowsItsProgressAndCanBeCancelled)
{
    const QString folder = vmtest::MakeTempFolder(QStringLiteral("cache"));
    // Exactly kProgressFrom files, the smallest number that shows progress; removing one later
    // drops below it. The names are padded with zeros so that they sort in the order of i.
    for (int i = 0; i < CRecordCacheListing::kProgressFrom; ++i)
        WriteChunk(folder, QStringLiteral("%1.chunk").arg(i, 4, 10, QLatin1Char('0')), At(i), 1);
    CRecordCacheListing listing;
    CountingProgress cancelled(50);
    listing.Read(folder, &cancelled);
    EXPECT_EQ(cancelled.title, QStringLiteral("Reading the record cache"));
    EXPECT_EQ(cancelled.total, CRecordCacheListing::kProgressFrom);
    EXPECT_TRUE(cancelled.finished);
    // The 50th step asks for the cancel, and the chunk belonging to it is still kept. Finish is
    // called on this path too.
    EXPECT_EQ(listing.GetCount(), 50) << "what was read before Cancel";

    // A smaller folder is read without.
    QFile::remove(folder + QStringLiteral("/0000.chunk"));
    CountingProgress unused(1000);
    listing.Read(folder, &unused);
    EXPECT_EQ(unused.steps, 0);
    EXPECT_EQ(listing.GetCount(), CRecordCacheListing::kProgressFrom - 1);
}

TEST(RecordCacheListing, ASelectionIsNewCopiesWithTheirSyncFiles)
{
    const QString folder = vmtest::MakeTempFolder(QStringLiteral("cache"));
    const QString elsewhere = vmtest::MakeTempFolder(QStringLiteral("videos"));
    const QString a = WriteChunk(folder, QStringLiteral("a.chunk"), At(0), 10);
    const QString b = WriteChunk(folder, QStringLiteral("b.chunk"), At(20), 10);
    WriteChunk(folder, QStringLiteral("c.chunk"), At(40), 10);
    const QString kept = WriteSized(elsewhere + QStringLiteral("/kept.wmv"), 10);
    WriteSized(folder + QStringLiteral("/moved.wmv"), 10);
    // The second video path does not exist here. Its last part, moved.wmv, is looked up in the
    // cache folder, which requires the backslash to be taken as a separator.
    WriteSync(a, {{12.5f, 40.0f}, {{At(5), QStringLiteral("a5")}}, {kept, QStringLiteral("D:\\rec\\moved.wmv")}});
    WriteSync(b, {{7.0f}, {{At(21), QStringLiteral("b21")}, {At(2), QStringLiteral("b2")}},
                  {QStringLiteral("/gone/lost.wmv")}});

    CRecordCacheListing listing;
    listing.Read(folder);
    ASSERT_EQ(listing.GetCount(), 3);
    RecordCacheSelection selection;
    // Row 1 is b.chunk and row 0 is a.chunk; the chunks come back in the order asked for, not in
    // row order.
    listing.Collect({1, 0}, selection);
    ASSERT_EQ(selection.chunks.GetSize(), 2);
    EXPECT_EQ(selection.chunks[0]->m_strFileName, b);
    EXPECT_EQ(selection.chunks[1]->m_strFileName, a);
    EXPECT_EQ(selection.chunks[0]->m_syncValues, std::vector<float>({7.0f}));
    EXPECT_EQ(selection.chunks[1]->m_syncValues, std::vector<float>({12.5f, 40.0f}));
    for (int i = 0; i < 2; ++i) {
        // Selected chunk i came from row 1 - i, because the rows were passed in reverse.
        EXPECT_NE(selection.chunks[i], listing.GetChunk(1 - i)) << "a copy, not the listing's own";
        EXPECT_EQ(selection.chunks[i]->m_nLength, 1000);
    }
    // The marks of the sync file go only into the copies, so collecting does not alter what the
    // listing holds.
    EXPECT_EQ(listing.GetChunk(0)->m_syncValues, std::vector<float>({0.0f})) << "the listing's stays";
    ASSERT_EQ(selection.events.GetSize(), 3);
    // Events of all selected chunks are merged by time: 2, 5 and 21 seconds. b2 is kept although
    // it lies before the start of its own chunk at 20 seconds.
    EXPECT_EQ(selection.events[0]->m_strLabel, QStringLiteral("b2"));
    EXPECT_EQ(selection.events[1]->m_strLabel, QStringLiteral("a5"));
    EXPECT_EQ(selection.events[2]->m_strLabel, QStringLiteral("b21"));
    // The missing video found by its name in the cache, the lost one left out.
    ASSERT_EQ(selection.videos.GetSize(), 2);
    EXPECT_EQ(selection.videos[0]->m_avi, kept);
    EXPECT_EQ(selection.videos[1]->m_avi, folder + QStringLiteral("/moved.wmv"));

    // Every selection has its own objects.
    RecordCacheSelection again;
    // The first selection is still alive, so different addresses prove separate objects. Index 0
    // is the event b2 in both selections.
    listing.Collect({1}, again);
    EXPECT_NE(again.chunks[0], selection.chunks[0]);
    EXPECT_NE(again.events[0], selection.events[0]);
}
