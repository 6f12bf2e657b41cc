// The sync file: record layouts, the reader's rules, and files cut short.

#include "model/CEventPtrArr.h"
#include "model/CChunk.h"
#include "model/CVideoSegmentArray.h"
#include "storage/ChunkFileHeader.h"
#include "storage/CSyncFile.h"
#include "tests/records/RecordsTestSupport.h"
#include "tests/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using recordstest::Bytes;
using namespace storagetest;

namespace {

// A record's string: u32 length, then the bytes.
Bytes& Str(Bytes& b, const QByteArray& bytes)
{
    // Returning the builder lets a call stand inside a chain of appends. An empty array adds just
    // its zero length, four bytes.
    return b.dw(DWORD(bytes.size())).raw(bytes);
}

// The three results ReadSyncFile fills. Events and segments are added to what is already there, so
// a read that should be judged alone needs a fresh SyncRead.
struct SyncRead {
    // The 99 is a value no test file holds. If the reader left old marks in place it would show
    // up, also when there is no sync file to read.
    std::vector<float> marks{99.0f}; // emptied by ReadSyncFile
    CEventPtrArr events;
    CVideoSegmentArray videos;
};

// Takes the chunk file's path, from which the reader derives the name of the .sync file. The chunk
// file itself need not exist: apart from the restart test, the tests here write just the sync
// file.
void ReadBack(const QString& chunkPath, SyncRead& r)
{
    ReadSyncFile(chunkPath, r.marks, r.events, r.videos);
}

// Truncating matters because two tests rewrite the same path in a loop, and a shorter content must
// not keep the tail of a longer one. The file is closed when the function returns, so a reader may
// open it at once.
QString WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

// Returns a bare pointer: the caller puts it in a CRefPtr or hands it to an event list. The
// comment field is left unset, so the record ends with an empty string.
CVmEvent* NewEvent(double time, const QString& label, int group = -1, int value = -1)
{
    auto* e = new CVmEvent;
    e->m_time = COleDateTime(time);
    e->m_strLabel = label;
    e->m_nStateGroup = group;
    e->m_nStateValue = value;
    return e;
}

// The recorded length is set 5 above the reference length so that the two can be told apart after
// reading: 90 is written from a segment holding 95, and must come back as 90 in both fields.
CVideoSegment* NewSegment(const QString& path, LONGLONG length)
{
    auto* s = new CVideoSegment;
    s->m_begin = COleDateTime(45000.5);
    s->m_end = COleDateTime(45000.6);
    s->m_avi = path;
    s->m_stream_offset = 4096;
    s->m_stream_size = 1 << 20;
    s->m_ref_start = 10;
    s->m_ref_length = length;
    s->m_recorded_length = length + 5; // not in the record
    s->m_camera_number = 1;            // nor this
    return s;
}

} // namespace

TEST(SyncFile, RecordsHaveTheirExactBytes)
{
    const QString folder = vmtest::MakeTempFolder();
    CSyncFile file;
    // Closed: every write is skipped.
    file.WriteSyncMark(1.0f);
    file.WriteString(QStringLiteral("x"));

    ASSERT_TRUE(file.Open(folder + QStringLiteral("/a.sync"), CFile::modeCreate | CFile::modeWrite));
    // The expected bytes begin with this mark, so the two writes made before Open must have left
    // nothing behind.
    file.WriteSyncMark(-2.5f);
    const CRefPtr<CVmEvent> event(NewEvent(45000.25, QStringLiteral("Глаза"), 2, 1));
    file.WriteEvent(event.get());
    const CRefPtr<CVmEvent> bare(NewEvent(45000.5, QString()));
    file.WriteEvent(bare.get());
    const CRefPtr<CVideoSegment> segment(NewSegment(QStringLiteral("/c/v.wmv"), 777));
    file.WriteVideoSegment(segment.get());
    file.Close();

    Bytes expected;
    // A record starts with a type word: 0 for a mark, 1 for an event, 2 for a video segment. No
    // record length follows it, so the reader has to know each layout to find the next record.
    expected.dw(0).f(-2.5f);
    // The order is time, group, value, label, comment. The five Cyrillic letters take one byte
    // each, so the length word is 5, where UTF-8 would give 10.
    expected.dw(1).d(45000.25).l(2).l(1);
    Str(expected, QByteArray("\xC3\xEB\xE0\xE7\xE0")); // Windows-1251
    Str(expected, QByteArray());
    expected.dw(1).d(45000.5).l(-1).l(-1).dw(0).dw(0); // empty strings: four zero bytes each
    expected.dw(2).d(45000.5).d(45000.6);
    Str(expected, QByteArray("/c/v.wmv"));
    // Stream offset, stream size, reference start and reference length end the record. The
    // recorded length, 782 here, and the camera number appear nowhere in it.
    expected.ll(4096).ll(1 << 20).ll(10).ll(777);
    EXPECT_EQ(vmtest::ToHex(ReadAll(folder + QStringLiteral("/a.sync"))),
              vmtest::ToHex(expected.bytes()));
}

TEST(SyncFile, ReaderKeepsTheLastRecordOfEachVideoFile)
{
    const QString folder = vmtest::MakeTempFolder();
    CSyncFile file;
    ASSERT_TRUE(file.Open(folder + QStringLiteral("/r.sync"), CFile::modeCreate | CFile::modeWrite));
    // This shares its path with a2, which is written later with length 90, so the length read back
    // tells which of the two records was kept.
    const CRefPtr<CVideoSegment> a1(NewSegment(QStringLiteral("/c/a.wmv"), 0));
    const CRefPtr<CVideoSegment> b(NewSegment(QStringLiteral("/c/b.wmv"), 50));
    const CRefPtr<CVideoSegment> a2(NewSegment(QStringLiteral("/c/a.wmv"), 90));
    const CRefPtr<CVideoSegment> upper(NewSegment(QStringLiteral("/c/A.wmv"), 70));
    file.WriteVideoSegment(a1.get());
    file.WriteSyncMark(3.0f);
    file.WriteVideoSegment(b.get());
    // Written before the earlier event, so the order checked below has to come from sorting by
    // time and not from the order in the file.
    const CRefPtr<CVmEvent> late(NewEvent(45001.0, QStringLiteral("late")));
    const CRefPtr<CVmEvent> early(NewEvent(45000.0, QStringLiteral("early")));
    file.WriteEvent(late.get());
    file.WriteEvent(early.get());
    file.WriteVideoSegment(a2.get());
    file.WriteVideoSegment(upper.get());
    file.WriteSyncMark(4.0f);
    file.Close();

    // Events and segments are added to what the lists hold.
    SyncRead r;
    // Its time lies between the two events in the file, so a reader that merely appended would
    // leave it first instead of second.
    r.events.InsertSorted(NewEvent(45000.5, QStringLiteral("held")));
    ReadSyncFile(folder + QStringLiteral("/r.chunk"), r.marks, r.events, r.videos);
    // The initial 99 is gone and the marks stand in file order, although other records lie between
    // them.
    EXPECT_EQ(r.marks, (std::vector<float>{3.0f, 4.0f}));
    ASSERT_EQ(r.events.GetSize(), 3);
    EXPECT_EQ(r.events[0]->m_strLabel, QStringLiteral("early"));
    EXPECT_EQ(r.events[1]->m_strLabel, QStringLiteral("held"));
    // Four segment records leave three segments. The first a.wmv is dropped, and the later one
    // stands where it was read, after b.wmv, which gives b, a, A.
    ASSERT_EQ(r.videos.GetSize(), 3);
    EXPECT_EQ(r.videos[0]->m_avi, QStringLiteral("/c/b.wmv"));
    EXPECT_EQ(r.videos[1]->m_avi, QStringLiteral("/c/a.wmv"));
    EXPECT_EQ(r.videos[1]->m_ref_length, 90);
    EXPECT_EQ(r.videos[1]->m_recorded_length, 90) << "as long as the length read";
    EXPECT_EQ(r.videos[1]->m_stream_offset, 4096u);
    // The segment was written from an object with camera 1. The record doesn't carry it, and a.wmv
    // isn't a capture name, so the result is 0.
    EXPECT_EQ(r.videos[1]->m_camera_number, 0);
    EXPECT_EQ(r.videos[2]->m_avi, QStringLiteral("/c/A.wmv")) << "paths compare case-sensitively";
    // The array holds the one reference left, so removing the segment from it frees the object.
    EXPECT_EQ(r.videos[0]->GetRefCount(), 1);
}

// The segment record has no camera field: the reader takes the camera
// from the name the capture gives each file, as it stands, made unique or
// repaired; any other name is camera 0.
TEST(SyncFile, ASegmentsCameraIsTheOneItsFileIsNamedAfter)
{
    // The number in the first parentheses after the time is the camera, so (1)(2) gives 1: the
    // second pair just makes the name unique. The extension matches in either case, and a recovery
    // suffix may follow it. The names from the clip.wmv one on give 0: a match in the folder name
    // alone, a missing time, another extension or suffix, a stray letter, and a number that is
    // empty, negative or too large for an int.
    const struct {
        const char* path;
        int camera;
    } cases[] = {
        {"/cache/24-03-03__14-05-09_(1).wmv", 1},
        {"/cache/24-03-03__14-05-09_(0).wmv", 0},
        {"/cache/24-03-03__14-05-09_(1)(2).wmv", 1},
        {"/cache/24-03-03__14-05-09_(0)(2).wmv", 0},
        {"/cache/24-03-03__14-05-09_(1).wmv_recovery", 1},
        {"/cache/24-03-03__14-05-09_(1).wmv_recovery_3", 1},
        {"/cache/24-03-03__14-05-09_(1).WMV", 1},
        {"D:\\RecCache\\24-03-03__14-05-09_(1).wmv", 1},
        {"/cache/24-03-03__14-05-09_(12).wmv", 12},
        {"/cache/24-03-03__14-05-09_(1)/clip.wmv", 0},
        {"/cache/clip_(1).wmv", 0},
        {"/cache/24-03-03__14-05-09_(1).avi", 0},
        {"/cache/24-03-03__14-05-09_(1).wmv.part", 0},
        {"/cache/24-03-03__14-05-09_(1)x.wmv", 0},
        {"/cache/24-03-03__14-05-09_().wmv", 0},
        {"/cache/24-03-03__14-05-09_(-1).wmv", 0},
        {"/cache/24-03-03__14-05-09_(99999999999).wmv", 0},
    };
    const QString folder = vmtest::MakeTempFolder();
    CSyncFile file;
    ASSERT_TRUE(file.Open(folder + QStringLiteral("/c.sync"), CFile::modeCreate | CFile::modeWrite));
    for (const auto& c : cases) {
        const CRefPtr<CVideoSegment> segment(NewSegment(QString::fromLatin1(c.path), 10));
        // No row expects 7, so a camera that reached the file by any way would fail the
        // comparison.
        segment->m_camera_number = 7; // not written
        file.WriteVideoSegment(segment.get());
    }
    file.Close();
    SyncRead r;
    ReadBack(folder + QStringLiteral("/c.chunk"), r);
    // The paths all differ, some by case alone, so the rule that keeps the last record of a path
    // drops none and segment i belongs to row i.
    ASSERT_EQ(r.videos.GetSize(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < r.videos.GetSize(); ++i) {
        EXPECT_EQ(r.videos[i]->m_avi, QString::fromLatin1(cases[i].path));
        EXPECT_EQ(r.videos[i]->m_camera_number, cases[i].camera) << cases[i].path;
    }
}

TEST(SyncFile, UnknownTypeWordsAreSkippedAlone)
{
    const QString folder = vmtest::MakeTempFolder();
    // Type 7, then a mark whose bytes follow at once.
    WriteFile(folder + QStringLiteral("/u.sync"), Bytes().dw(7).dw(0).f(1.5f).dw(3).dw(0).f(2.5f));
    SyncRead r;
    ReadBack(folder + QStringLiteral("/u.chunk"), r);
    // Just the four bytes of the unknown word are passed over; the zero after it is then read as
    // the type of a mark. A reader that skipped more would lose step and miss the 1.5.
    EXPECT_EQ(r.marks, (std::vector<float>{1.5f, 2.5f}));

    // Without a sync file the marks are emptied and nothing else happens.
    SyncRead none;
    ReadBack(folder + QStringLiteral("/missing.chunk"), none);
    EXPECT_TRUE(none.marks.empty());
}

// Tries every length from an empty file to the full one. The expected lists are worked out from
// the record ends, so a new record here needs its end in ends and its place in the counts below.
TEST(SyncFile, AFileCutAnywhereReadsItsWholeRecords)
{
    Bytes whole;
    std::vector<qsizetype> ends; // where each record ends
    whole.dw(0).f(1.0f);
    ends.push_back(whole.bytes().size());
    whole.dw(1).d(45000.25).l(0).l(1);
    Str(whole, QByteArray("label"));
    Str(whole, QByteArray("comment"));
    ends.push_back(whole.bytes().size());
    whole.dw(2).d(45000.5).d(45000.6);
    Str(whole, QByteArray("/c/v.wmv"));
    whole.ll(1).ll(2).ll(3).ll(4);
    ends.push_back(whole.bytes().size());
    whole.dw(0).f(2.0f);
    ends.push_back(whole.bytes().size());
    // A string length far beyond the file: nothing is allocated for it.
    whole.dw(1).d(45000.75).l(0).l(0).dw(0xFFFFFFF0u);

    const QString folder = vmtest::MakeTempFolder();
    const QByteArray bytes = whole.bytes();
    // The last pass uses the full length, where the fifth record is still incomplete because its
    // label claims more bytes than exist.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        WriteFile(folder + QStringLiteral("/t.sync"), bytes.left(cut));
        SyncRead r;
        ReadBack(folder + QStringLiteral("/t.chunk"), r);
        // A record counts once the cut reaches its end. The first mark takes 8 bytes, so a cut of
        // 7 gives 0 whole records and a cut of 8 gives 1.
        const auto wholeRecords = std::count_if(ends.begin(), ends.end(),
                                                 [cut](qsizetype end) { return end <= cut; });
        // Marks are the first and fourth records: three whole records give 1 + 0 = 1, four give 1
        // + 1 = 2.
        const size_t marks = (wholeRecords >= 1) + (wholeRecords >= 4);
        ASSERT_EQ(r.marks.size(), marks);
        // The event count stays at 1 to the end, since the fifth record is an event that is never
        // whole.
        ASSERT_EQ(r.events.GetSize(), wholeRecords >= 2 ? 1 : 0);
        ASSERT_EQ(r.videos.GetSize(), wholeRecords >= 3 ? 1 : 0);
        if (wholeRecords >= 2) {
            // The comment is the event's last field, so its text shows that the record was read to
            // its end. The reference length plays the same part for the segment.
            EXPECT_EQ(r.events[0]->m_strComment, QStringLiteral("comment"));
        }
        if (wholeRecords >= 3) {
            EXPECT_EQ(r.videos[0]->m_ref_length, 4);
        }
    }

    // The reader stops in front of a partial record.
    WriteFile(folder + QStringLiteral("/p.sync"), bytes.left(ends[0] + 10));
    CSyncFile file;
    ASSERT_TRUE(file.Open(folder + QStringLiteral("/p.sync"), CFile::modeRead));
    SyncRead r;
    // The file holds one whole mark and ten bytes of an event. The first call returns 1, the
    // second finds nothing complete and returns 0.
    EXPECT_EQ(file.ReadRecords(r.marks, r.events, r.videos), 1);
    EXPECT_EQ(file.ReadRecords(r.marks, r.events, r.videos), 0);
    // The position is back at the partial record's type word, so a later call would start on a
    // record boundary and not in the middle of the event.
    EXPECT_EQ(file.GetPosition(), ULONGLONG(ends[0]));
}

// A power cut may leave a sync file longer than what reached the disk,
// its tail read back as zeros: records that were never written. The boot
// the chunk file's header notes tells, not the clock, which may come back
// behind after the cut; a header of an earlier version, without the note,
// is judged by the clock.
TEST(SyncFile, AfterARestartOnlyWhatTheChunkClaimsDurableIsRead)
{
    Bytes records;
    records.dw(0).f(1.0f);
    const ULONGLONG afterMark = ULONGLONG(records.bytes().size());
    records.dw(1).d(45000.25).l(0).l(1);
    Str(records, QByteArray("label"));
    Str(records, QByteArray("comment"));
    const ULONGLONG afterEvent = ULONGLONG(records.bytes().size());
    // The zero tail is readable as records: each 8 bytes are type 0 and the value 0.0, a valid
    // mark. The reader can't tell them from real ones by content, which is why the claimed size
    // matters.
    const QByteArray sync = records.bytes() + QByteArray(512, '\0');
    // 512 bytes make 64 marks, so a read of the whole file gives 65 with the real one.
    constexpr size_t kZeroMarks = 512 / 8;
    constexpr qint64 kAhead = 86400;         // a clock behind after the restart
    constexpr qint64 kLongAgo = -20 * 365 * 86400;

    // Which notes the chunk header carries: both, one with its size tag spoilt, or one with its
    // boot note blanked.
    enum class Header { noted, noSizeNote, noBootNote };
    struct Case {
        const char* name;
        ULONGLONG claimed;
        bool restarted;
        qint64 changed; // the sync file's time of change, from now
        Header header;
        size_t marks;
        qsizetype events;
    };
    // The claims fall on record ends: up to afterMark there is the mark alone, up to afterEvent
    // the event too. Where the claim doesn't apply, the zero tail is read as well and the count is
    // 65. The change times are set against the expected result wherever a boot note exists, so a
    // reader that went by the clock would fail those rows.
    const Case cases[] = {
        {"restarted: up to the claim", afterEvent, true, kAhead, Header::noted, 1, 1},
        {"restarted: an earlier claim", afterMark, true, kAhead, Header::noted, 1, 0},
        {"restarted: nothing claimed yet", 0, true, kLongAgo, Header::noted, 0, 0},
        {"machine ran on: the whole file", afterMark, false, kLongAgo, Header::noted, 1 + kZeroMarks, 1},
        {"never claimed: the whole file", ChunkFileHeader::kNoSyncSize, true, kAhead, Header::noted,
         1 + kZeroMarks, 1},
        {"a header without the size note", afterMark, true, kAhead, Header::noSizeNote, 1 + kZeroMarks, 1},
        {"an earlier version's header, changed before the boot", afterMark, false, kLongAgo,
         Header::noBootNote, 1, 0},
        {"an earlier version's header, changed since", afterMark, false, 0, Header::noBootNote,
         1 + kZeroMarks, 1},
    };
    const QString folder = vmtest::MakeTempFolder();
    const QString chunkPath = folder + QStringLiteral("/r.chunk");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CChunk chunk;
        QByteArray header = ChunkFileHeader::Build(chunk);
        // The notes are found by counting back from the header's end: the size note comes last,
        // with the boot note directly in front of it.
        const qsizetype sizeNote = header.size() - qsizetype(ChunkFileHeader::kSyncSizeNote);
        if (c.header == Header::noSizeNote)
            header[sizeNote + 7] = 'X'; // the tag's last letter
        if (c.header == Header::noBootNote)
            header[sizeNote - qsizetype(ChunkFileHeader::kBootIdNote)] = '\0';
        WriteFile(chunkPath, header);
        {
            // The inner scope closes the chunk file before the reader opens it.
            CFile file(chunkPath, CFile::modeReadWrite | CFile::shareDenyNone);
            ChunkFileHeader::PatchSyncSize(file, ULONGLONG(header.size()), c.claimed);
        }
        const QString syncPath = WriteFile(CSyncFile::PathForChunk(chunkPath), sync);
        // Must follow the write, which would set the change time to now.
        ASSERT_TRUE(SetChangeTime(syncPath, c.changed));
        // Starts after the header was built, so that the header notes the boot before the restart.
        // It lasts to the end of the pass, covering ReadBack, and is undone before the next case
        // builds its header.
        std::optional<ScopedRestart> restart;
        if (c.restarted)
            restart.emplace();
        SyncRead r;
        ReadBack(chunkPath, r);
        EXPECT_EQ(r.marks.size(), c.marks);
        EXPECT_EQ(r.events.GetSize(), c.events);
    }
}

// Just the last extension is replaced: a.b.chunk becomes a.b.sync, and the folder, parentheses and
// backslashes stay as they are.
TEST(SyncFile, PathFollowsTheChunkFile)
{
    EXPECT_EQ(CSyncFile::PathForChunk(QStringLiteral("/cache/24-03-05__10-00-00(2).chunk")),
              QStringLiteral("/cache/24-03-05__10-00-00(2).sync"));
    EXPECT_EQ(CSyncFile::PathForChunk(QStringLiteral("D:\\Rec\\a.b.chunk")),
              QStringLiteral("D:\\Rec\\a.b.sync"));
}
