// Editing by time: what chunks, video segments, events and intervals keep
// of themselves inside a set of ranges, and the document commands built on
// that (delete the selection, delete its video, a new record made of it).

#include "model/CIntervalArray.h"
#include "storage/CVmDoc.h"
#include "storage/SelectionCut.h"
#include "tests/storage/DocViewLog.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

using namespace documenttest;

namespace {

// Dates are counted in days, so the milliseconds go in as a fraction of a day: 999 becomes
// 999/86400000. All the times built here fall on 5 March 2024.
COleDateTime T(int h, int m, int s, int ms = 0)
{
    return COleDateTime(2024, 3, 5, h, m, s) + COleDateTimeSpan(ms / 86400000.0);
}

CTimeRange R(const COleDateTime& b, const COleDateTime& e)
{
    return CTimeRange(b, e);
}

// 10:00 to 10:10 at 200 Hz, \a margin pre-trigger frames, at byte 64.
CChunk* TenMinutes(int margin = 0)
{
    auto* chunk = new CChunk;
    FillHookup(chunk->m_hookup, 2);
    chunk->m_nBytesPerSample = 4;
    chunk->m_nFileOffset = 64;
    chunk->m_dSamplingRate = 200;
    chunk->m_nLeftMargin = margin;
    chunk->m_nLength = margin + 120000;
    chunk->m_timeStart = T(10, 0, 0);
    chunk->m_timeEnd = T(10, 10, 0);
    chunk->m_strFileName = QStringLiteral("/rec/a.chunk");
    return chunk;
}

// 10:00 to 10:10, its frames spread evenly.
CVideoSegment* TenMinuteVideo()
{
    auto* segment = new CVideoSegment;
    segment->m_begin = T(10, 0, 0);
    segment->m_end = T(10, 10, 0);
    segment->m_avi = QStringLiteral("/rec/a_(0).wmv");
    // Stream positions count 10000000 units to the second, so ten minutes are 600 times that. The
    // recorded length starts out equal to the segment's own length; cutting shortens the latter
    // and leaves the former.
    segment->m_ref_length = 600LL * 10000000;
    segment->m_recorded_length = segment->m_ref_length;
    return segment;
}

ARange* Interval(const char* name, const COleDateTime& b, const COleDateTime& e)
{
    auto* interval = new ARange(QString::fromLatin1(name));
    interval->AddRange(b, e);
    return interval;
}

// One second in the day units of COleDateTime, for durations handed over as plain doubles.
constexpr double kSecond = 1.0 / 86400.0;

} // namespace

TEST(SelectionCut, AMinuteOfTenKeepsItsFramesAndTheMarksInsideIt)
{
    CChunkPtrArr chunks;
    CChunk* chunk = TenMinutes();
    chunk->m_syncValues = {0, 100, 23999, 24000, 30000, 36000, 36001, 100000};
    chunks.Add(chunk);

    // Holds a reference of its own, because the cut puts a new piece in the array's place for this
    // chunk, and the checks below still read the old one.
    const CRefPtr<CChunk> original(chunk);
    ASSERT_EQ(CutChunks(chunks, {R(T(10, 2, 0), T(10, 3, 0))}), 1);
    const CChunk& piece = *chunks[0];
    EXPECT_NE(&piece, chunk) << "a piece is a copy";
    EXPECT_EQ(original->m_timeStart, T(10, 0, 0)) << "the chunk cut stays as it was";
    EXPECT_EQ(piece.m_timeStart, T(10, 2, 0));
    EXPECT_EQ(piece.m_timeEnd, T(10, 3, 0));
    EXPECT_EQ(piece.m_nFileOffset, 64) << "the data file is not touched";
    // Two minutes at 200 Hz, however the day arithmetic rounds.
    EXPECT_EQ(piece.m_nLeftMargin, 24000);
    EXPECT_EQ(piece.m_nLength, 24000 + 12000);
    // Counted from the new start; those before it and after its end go.
    EXPECT_EQ(piece.m_syncValues, (std::vector<float>{0, 6000, 12000}));
    EXPECT_EQ(piece.m_strFileName, chunk->m_strFileName);
    EXPECT_EQ(piece.m_hookup.ActiveSize, 2);
}

TEST(SelectionCut, FramesHairsBelowAWholeNumberCountAsIt)
{
    // The product is 23999.999998, a rounding hair below 24000, and must not lose a frame.
    EXPECT_EQ(FramesIn(119.99999999 * kSecond, 200), 24000);
    // Here the product is 23999.5, a true half frame, which is dropped: the count goes down to the
    // whole number below and not to the nearest.
    EXPECT_EQ(FramesIn(119.9975 * kSecond, 200), 23999);
    EXPECT_EQ(FramesIn(0.0, 200), 0);
    EXPECT_EQ(FramesIn(kSecond, 0), 0) << "a chunk without a rate counts nothing";
}

TEST(SelectionCut, EachKindKeepsWhatLiesInsideEachRange)
{
    struct Case {
        const char* what;
        CTimeRange range;
        // The chunk (margin 50) keeps: start, end, margin, length; an
        // empty start means nothing.
        COleDateTime start, end;
        // Both count from the file offset, the length including the margin. For 10:02 to 10:03 the
        // margin is 50 + 120 * 200 = 24050, and the length adds 60 * 200 to that.
        int margin, length;
        // The interval [10:00, 10:10) keeps [begin, end).
        COleDateTime kept0, kept1;
        // The segment keeps a piece of these stream seconds.
        double refStart, refLength;
        bool video;
    };
    // A zero date marks "nothing is kept" in the table; the checks below test m_dt against 0.0
    // before they look at a piece.
    const COleDateTime none(0.0);
    // The ranges go through the ways one can lie against 10:00 to 10:10. The two that merely touch
    // it differ for a chunk: a range starting at its end leaves nothing, one ending at its start
    // leaves a chunk of no duration, with 50 margin frames.
    const Case cases[] = {
        {"before the start, ending inside", R(T(9, 59, 0), T(10, 3, 0)), T(10, 0, 0), T(10, 3, 0),
         50, 50 + 36000, T(10, 0, 0), T(10, 3, 0), 0, 180, true},
        {"over the whole", R(T(9, 59, 0), T(10, 11, 0)), T(10, 0, 0), T(10, 10, 0), 50, 120050,
         T(10, 0, 0), T(10, 10, 0), 0, 600, true},
        {"inside", R(T(10, 2, 0), T(10, 3, 0)), T(10, 2, 0), T(10, 3, 0), 24050, 24050 + 12000,
         T(10, 2, 0), T(10, 3, 0), 120, 60, true},
        {"from inside, beyond the end", R(T(10, 8, 0), T(10, 12, 0)), T(10, 8, 0), T(10, 10, 0),
         96050, 120050, T(10, 8, 0), T(10, 10, 0), 480, 120, true},
        {"before", R(T(9, 0, 0), T(9, 30, 0)), none, none, 0, 0, none, none, 0, 0, false},
        {"after", R(T(10, 10, 0), T(10, 20, 0)), none, none, 0, 0, none, none, 0, 0, false},
        // A chunk keeps its margin alone; the video, nothing at all.
        {"ending at the start", R(T(9, 59, 0), T(10, 0, 0)), T(10, 0, 0), T(10, 0, 0), 50, 50,
         none, none, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TimeRanges ranges{c.range};

        CChunkPtrArr chunks;
        chunks.Add(TenMinutes(50));
        CutChunks(chunks, ranges);
        EXPECT_EQ(chunks.GetSize(), c.start.m_dt == 0.0 ? 0 : 1);
        // The size is tested again because EXPECT_EQ does not stop the test, and indexing an array
        // of the wrong size would go out of bounds.
        if (c.start.m_dt != 0.0 && chunks.GetSize() == 1) {
            EXPECT_EQ(chunks[0]->m_timeStart, c.start);
            EXPECT_EQ(chunks[0]->m_timeEnd, c.end);
            EXPECT_EQ(chunks[0]->m_nLeftMargin, c.margin);
            EXPECT_EQ(chunks[0]->m_nLength, c.length);
        }

        CIntervalArray intervals;
        intervals.Add(Interval("I", T(10, 0, 0), T(10, 10, 0)));
        CutIntervals(intervals, ranges);
        EXPECT_EQ(intervals.GetSize(), c.kept0.m_dt == 0.0 ? 0 : 1)
            << "an interval that keeps nothing goes";
        if (c.kept0.m_dt != 0.0 && intervals.GetSize() == 1) {
            ASSERT_EQ(intervals[0]->GetSize(), 1);
            EXPECT_EQ(intervals[0]->GetRange(0), R(c.kept0, c.kept1));
            EXPECT_EQ(intervals[0]->m_strName, QStringLiteral("I"));
        }

        CVideoSegmentArray videos;
        videos.Add(TenMinuteVideo());
        CVmDoc::CutVideoSegments(videos, ranges);
        EXPECT_EQ(videos.GetSize(), c.video ? 1 : 0);
        if (c.video && videos.GetSize() == 1) {
            EXPECT_EQ(videos[0]->m_begin, c.kept0);
            EXPECT_EQ(videos[0]->m_end, c.kept1);
            // The piece is found in the stream by its offset from the segment's start: 10:02 is
            // 120 s in. A millisecond of tolerance absorbs the rounding of day fractions.
            EXPECT_NEAR(double(videos[0]->m_ref_start) / 1e7, c.refStart, 1e-3);
            EXPECT_NEAR(double(videos[0]->m_ref_length) / 1e7, c.refLength, 1e-3);
            // Stays at the full 600 s whatever was cut, since it describes the recorded stream and
            // not the piece.
            EXPECT_EQ(videos[0]->m_recorded_length, 600LL * 10000000);
        }
    }
}

TEST(SelectionCut, OverlappingRangesGivePiecesInItemThenRangeOrder)
{
    CChunkPtrArr chunks;
    chunks.Add(TenMinutes());
    CChunk* second = TenMinutes();
    second->m_timeStart = T(11, 0, 0);
    second->m_timeEnd = T(11, 10, 0);
    chunks.Add(second);
    // The first two ranges are out of time order and share 10:02 to 10:03. The first chunk meets
    // both and gives two pieces, the second meets the third range alone, which makes three.
    const TimeRanges ranges{R(T(10, 2, 0), T(10, 4, 0)), R(T(10, 1, 0), T(10, 3, 0)),
                            R(T(11, 0, 0), T(11, 1, 0))};
    ASSERT_EQ(CutChunks(chunks, ranges), 3);
    EXPECT_EQ(chunks[0]->m_timeStart, T(10, 2, 0));
    EXPECT_EQ(chunks[1]->m_timeStart, T(10, 1, 0));
    EXPECT_EQ(chunks[1]->m_timeEnd, T(10, 3, 0)) << "overlapping times stay";
    EXPECT_EQ(chunks[2]->m_timeStart, T(11, 0, 0));

    // An interval keeps each part once.
    ARange interval;
    interval.AddRange(T(10, 0, 0), T(10, 10, 0));
    // Unlike chunks, an interval joins what overlaps: 10:02 to 10:04 and 10:01 to 10:03 become the
    // single range 10:01 to 10:04. The range at 11:00 does not touch it and adds nothing.
    EXPECT_EQ(CutIntervalRanges(interval, ranges), 1);
    EXPECT_EQ(interval.GetRange(0), R(T(10, 1, 0), T(10, 4, 0)));
}

TEST(SelectionCut, EventsAtEitherEndStayAndEachOnlyOnce)
{
    CEventPtrArr events;
    // Two events lie one millisecond outside the first range and two exactly on its ends, so both
    // ends are shown to be inclusive. The one at 10:02:30 lies in both ranges and would appear
    // twice if each range collected its own events.
    for (const auto& [time, label] : {std::pair{T(10, 1, 59, 999), "before"},
                                      std::pair{T(10, 2, 0), "at the begin"},
                                      std::pair{T(10, 2, 30), "inside both"},
                                      std::pair{T(10, 3, 0), "at the end"},
                                      std::pair{T(10, 3, 0, 1), "after"}})
        events.InsertSorted(NewEvent(time, label));
    const TimeRanges ranges{R(T(10, 2, 0), T(10, 3, 0)), R(T(10, 2, 15), T(10, 2, 45))};
    ASSERT_EQ(KeepEventsInRanges(events, ranges), 3);
    EXPECT_EQ(events[0]->m_strLabel, QStringLiteral("at the begin"));
    EXPECT_EQ(events[1]->m_strLabel, QStringLiteral("inside both"));
    EXPECT_EQ(events[2]->m_strLabel, QStringLiteral("at the end"));
}

TEST(SelectionCut, NoRangesKeepNothingButTheVideo)
{
    storagetest::FakeApp app;
    CVmDoc doc;
    FillContent(doc);
    DocViewLog view;
    doc.AddView(&view);
    // The argument holds the parts to keep, not those to remove, so an empty one clears chunks,
    // events and intervals. The video is left to DeleteVideo.
    doc.DeleteSelection(ARange());
    EXPECT_EQ(doc.m_Chunks.GetSize(), 0);
    EXPECT_EQ(doc.m_Events.GetSize(), 0);
    EXPECT_EQ(doc.m_Intervals.GetSize(), 0);
    EXPECT_EQ(doc.m_Videos.GetSize(), 1);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(view.log, QStringList({"suspend", "hint 0", "resume", "hint 0"}));
    // The view is declared after the document and destroyed before it, so it is taken off the
    // document first.
    doc.RemoveView(&view);
}

TEST(SelectionCut, DeletingTheSelectionKeepsItsComplement)
{
    storagetest::FakeApp app;
    CVmDoc doc;
    doc.m_Chunks.Add(TenMinutes());
    doc.m_Events.InsertSorted(NewEvent(T(10, 1, 0), "kept"));
    doc.m_Events.InsertSorted(NewEvent(T(10, 5, 0), "deleted"));
    ARange selection;
    selection.AddRange(T(10, 4, 0), T(10, 6, 0));
    // Turns the marked part into what surrounds it, as DeleteSelection expects the parts to keep.
    // Without this step the two marked minutes would be the ones to survive.
    doc.InvertSelection(selection);
    doc.DeleteSelection(selection);
    ASSERT_EQ(doc.m_Chunks.GetSize(), 2);
    EXPECT_EQ(doc.m_Chunks[0]->m_timeEnd, T(10, 4, 0));
    EXPECT_EQ(doc.m_Chunks[0]->m_nLength, 48000);
    EXPECT_EQ(doc.m_Chunks[1]->m_timeStart, T(10, 6, 0));
    // The second piece starts 360 s in, so 72000 frames are skipped; its last 240 s add 48000,
    // which brings the length back to the chunk's original 120000.
    EXPECT_EQ(doc.m_Chunks[1]->m_nLeftMargin, 72000);
    EXPECT_EQ(doc.m_Chunks[1]->m_nLength, 120000);
    ASSERT_EQ(doc.m_Events.GetSize(), 1);
    EXPECT_EQ(doc.m_Events[0]->m_strLabel, QStringLiteral("kept"));
}

TEST(SelectionCut, DeletingVideoIsOneUndoStepAndAWholeSelectionTakesAllOfIt)
{
    storagetest::FakeApp app;
    CVmDoc doc;
    doc.m_Chunks.Add(TenMinutes());
    doc.m_Videos.Add(TenMinuteVideo());
    DocViewLog view;
    doc.AddView(&view);

    ARange selection;
    selection.AddRange(T(10, 2, 0), T(10, 3, 0));
    doc.InvertSelection(selection);
    // Takes the parts to keep, like DeleteSelection. Cutting out 10:02 to 10:03 splits the one
    // segment in two.
    doc.DeleteVideo(selection);
    ASSERT_EQ(doc.m_Videos.GetSize(), 2);
    EXPECT_EQ(doc.m_Videos[0]->m_end, T(10, 2, 0));
    EXPECT_EQ(doc.m_Videos[1]->m_begin, T(10, 3, 0));
    EXPECT_EQ(doc.m_Chunks.GetSize(), 1) << "the EEG stays";
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(view.log, QStringList({"suspend", "resume", "hint 0"}));
    ASSERT_EQ(doc.GetUndoList().size(), 2u);
    EXPECT_EQ(doc.GetUndoList()[0].name, QStringLiteral("Undo delete video"));

    doc.SelectAll(selection);
    // The complement of everything is empty, and here an empty argument removes the video, whereas
    // DeleteSelection leaves the video alone.
    doc.InvertSelection(selection);
    EXPECT_TRUE(selection.IsEmpty());
    doc.DeleteVideo(selection);
    EXPECT_EQ(doc.m_Videos.GetSize(), 0) << "nothing to keep keeps no video";

    // The steps come back one by one: the first undo restores the two pieces, the second the
    // single segment from before the first cut.
    doc.OnEditUndo();
    EXPECT_EQ(doc.m_Videos.GetSize(), 2);
    doc.OnEditUndo();
    EXPECT_EQ(doc.m_Videos.GetSize(), 1);
    doc.RemoveView(&view);
}

TEST(SelectionCut, ANewRecordFromASelectionKeepsTheRecordsDate)
{
    storagetest::FakeApp app;
    CVmDoc source;
    FillContent(source);
    // Another day than today's (the application clock's).
    source.m_StartTime = COleDateTime(2023, 1, 2, 9, 59, 0);

    CVmDoc copy;
    copy.CopyFromSelection(source);
    EXPECT_EQ(copy.m_StartTime, source.m_StartTime);
    EXPECT_EQ(copy.GetPatientAgeText(), source.GetPatientAgeText());
    ASSERT_EQ(copy.m_Chunks.GetSize(), 1);
    // The copy needs chunks and montages of its own, or cutting it further down would change the
    // source.
    EXPECT_NE(copy.m_Chunks[0], source.m_Chunks[0]);
    EXPECT_EQ(copy.m_Montages.GetSize(), 2);
    EXPECT_NE(copy.m_Montages[0], source.m_Montages[0]);
    EXPECT_EQ(copy.m_Montages[1]->m_traces.GetSize(), 2);
    EXPECT_EQ(copy.m_nCurMontage, 1);
    EXPECT_EQ(copy.m_nSpeed, 15);
    EXPECT_EQ(copy.m_bLabels, 0);
    EXPECT_EQ(copy.m_nStartPoint, 0) << "where it opens is not copied";
    EXPECT_EQ(copy.m_nCameraMask, 0);
    EXPECT_TRUE(copy.m_SaveHistory.IsEmpty());
    EXPECT_EQ(copy.m_FileSummary.m_strFamily, QStringLiteral("Ivanova"));

    ARange selection;
    const COleDateTime t0(2024, 3, 5, 10, 0, 0);
    selection.AddRange(t0 + COleDateTimeSpan(1 * kSecond), t0 + COleDateTimeSpan(3 * kSecond));
    // CopyFromSelection took the record over whole; this call narrows it to the two seconds. The
    // frames before the new start join the margin, which goes from the source's 100 to 200.
    copy.DeleteSelection(selection);
    ASSERT_EQ(copy.m_Chunks.GetSize(), 1);
    EXPECT_EQ(copy.m_Chunks[0]->m_nLeftMargin, 200);
    EXPECT_EQ(copy.m_Events.GetSize(), 1);
    EXPECT_EQ(source.m_Chunks[0]->m_nLeftMargin, 100) << "the source stays as it was";
    EXPECT_EQ(source.m_Events.GetSize(), 2);
    EXPECT_TRUE(copy.IsModified());
}
