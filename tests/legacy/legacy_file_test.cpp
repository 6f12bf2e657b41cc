// Whole older record files of both shapes, generated here at every schema
// level that changes what they hold, read into the document's time base.

#include "core/messages/CScriptedPrompts.h"
#include "model/LegacyTicks.h"
#include "platform/compound/CCompoundStorage.h"
#include "storage/legacy/CLegacyFileReader.h"
#include "tests/legacy/LegacyFixture.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include <atomic>
#include <thread>

using namespace legacytest;

namespace {

// A parameterised test's name. Appended rather than "S" + text: GCC 12 at
// -O3 takes the string insert that operator+ makes for an overlapping copy.
std::string NumberedName(char prefix, int number)
{
    std::string name(1, prefix);
    name += std::to_string(number);
    return name;
}

// Qt reads a count of seconds since 1970 as local time unless told otherwise, so the expected
// record starts built here are local times of the machine that runs the test.
COleDateTime LocalStamp(LONG seconds)
{
    return COleDateTime::FromQDateTime(QDateTime::fromSecsSinceEpoch(seconds));
}

// Asks for a temporary folder on each call. Tests that need several files side by side call
// MakeTempFolder once themselves and build the paths from that one folder.
QString TempPath(const QString& name)
{
    return vmtest::MakeTempFolder() + QLatin1Char('/') + name;
}

// With m_bQuiet set a read raises no message box and asks nothing; what it has to tell ends up in
// content.m_warnings only. Tests that leave this out must script an answer for each box they
// cause.
CLegacyReadOptions Quiet()
{
    CLegacyReadOptions options;
    options.m_bQuiet = true;
    return options;
}

// The 16-bit sample of channel \a channel of frame \a frame of a chunk.
int Sample(const CChunk& chunk, LONGLONG frame, int channel)
{
    qint16 v = 0;
    // Samples of one frame lie next to each other, 2 bytes a channel. In a two-channel chunk of 4
    // bytes a frame, channel 1 of frame 3 is 3 * 4 + 2 = 14 bytes after the chunk's first sample.
    const LONGLONG at = chunk.GetDataPosition(frame) + channel * 2;
    // EXPECT does not stop the helper: after a failed read it still returns what v holds, so the
    // caller's own comparison may report a second failure with the same cause.
    EXPECT_EQ(chunk.GetDataFile()->ReadAt(ULONGLONG(at), &v, 2), 2);
    return v;
}

// In each chunk checked here the list begins with 0, the chunk's own start. A chunk without sync
// words therefore gives {0} and not an empty list.
std::vector<float> SyncValues(const CChunk& chunk)
{
    return chunk.m_syncValues;
}

// Keeps the order and the empty names, so a lost segment shows as "" at its own place and a
// comparison of whole lists also proves the positions.
QStringList SegmentFiles(const CVideoSegmentArray& segments)
{
    QStringList files;
    for (qsizetype i = 0; i < segments.GetSize(); ++i)
        files << segments[i]->m_avi;
    return files;
}

// ---- The per-chunk shape

// Two chunks with a 10 s pause between them: the first 5 s long, the
// second 20 s, sampled at 100 Hz below level 3 and at 200 Hz from it.
PerChunkFile TwoChunkRecord(std::optional<WORD> schema)
{
    // A missing schema value means that no level is stored at all, and such a record is treated as
    // level 0.
    const WORD level = schema.value_or(0);
    const WORD code = level >= 3 ? 1 : 0;
    const LONG scale = level >= 3 ? 1 : 4; // stored positions: 1/100 s below level 3
    PerChunkFile file;
    file.schema = schema;
    // Ticks run at 400 a second, so 2000 ticks are 5 s: 500 frames at code 0 (100 Hz) and 1000 at
    // code 1 (200 Hz). Giving lengths in ticks keeps the durations equal at all levels while the
    // frame counts change.
    file.chunks.push_back(RampChunk(DWORD(LegacyTicksToFrames(2000, code)), kCreated, code));
    OldChunk second = RampChunk(DWORD(LegacyTicksToFrames(8000, code)), kCreated + 15, code);
    second.state = {1, 0, 0, 1, 0, 3}; // drowsy, eyes closed, photic on
    second.stateTexts = true;
    second.photic = QStringLiteral("Photic 6 Hz");
    // The ramp starts at 1000 here, so a sample taken from the first chunk's stream by mistake
    // cannot pass for one of the second: frame 3, channel 0 must read 1000 + 3 * 2 = 1006.
    second.data = Ramp(int(second.frames), 2, 1000);
    file.chunks.push_back(second);
    // Positions on the recorded time line, which leaves the pause out.
    file.events = {
        {500 / scale, "HV", 1, 1},
        {1500 / scale, "HV", 1, 1}, // a second start: a plain label
        {4000 / scale, "5 s into the second chunk"},
        {4500 / scale, "HV", 1, 0},
        {-1, "dropped"},
    };
    file.pairLists = {{"selection", {{1, 2}, {3, 4}}}};
    // A sync word is a tick position times four plus low flag bits. Only the words with flag 1
    // give a sync value; the one at tick 5000, with flag 0, must leave no trace. Unlike the event
    // positions these are not divided by scale: they count 1/400 s at each level.
    file.sinchro = std::vector<DWORD>{1000 * 4 + 1, 4000 * 4 + 1, 5000 * 4};
    FileInfo info;
    info.day = 1;
    info.month = 1;
    info.year = 1995;
    info.family = QStringLiteral("Doe");
    info.sex = 0;
    file.fileInfo = info;
    file.view.m_nSpeed = 30;
    file.view.m_dYScale = 10;
    return file;
}

// The parameter is optional so that a record without any schema value can be tested beside those
// with levels 1 to 4.
class PerChunkLevels : public ::testing::TestWithParam<std::optional<WORD>>
{
};

// Writes the same recording at each level and expects the same seconds from all of them. Only what
// a level really changes depends on the parameter: the sampling rate, the frame counts and whether
// view settings come back.
TEST_P(PerChunkLevels, ChunksEventsAndSyncOnOneTimeLine)
{
    const std::optional<WORD> schema = GetParam();
    const WORD level = schema.value_or(0);
    const double rate = level >= 3 ? 200 : 100;
    const QString path = TempPath(QStringLiteral("old.eeg"));
    WritePerChunkFile(path, TwoChunkRecord(schema));

    CLegacyContent content;
    ASSERT_TRUE(CLegacyFileReader(Quiet()).Load(path, content));
    EXPECT_EQ(content.m_shape, CLegacyContent::Shape::PerChunk);
    EXPECT_EQ(content.m_nLegacySchema, level);
    const COleDateTime start = LocalStamp(kCreated);
    EXPECT_EQ(content.m_recordStart, start);

    ASSERT_EQ(content.m_chunks.GetSize(), 2);
    const CChunk& a = *content.m_chunks[0];
    const CChunk& b = *content.m_chunks[1];
    EXPECT_EQ(a.m_dSamplingRate, rate);
    EXPECT_EQ(a.m_nLength, int(5 * rate));
    EXPECT_EQ(b.m_nLength, int(20 * rate));
    EXPECT_EQ(a.m_nBytesPerSample, 4);
    EXPECT_EQ(a.m_nLeftMargin, 0);
    // Times are doubles counting days, which near today's dates resolve to a little under a
    // microsecond. The tolerance of 0.1 ms leaves room for that rounding and is still far below
    // one frame, 5 ms at 200 Hz.
    EXPECT_NEAR(Seconds(start, a.m_timeStart), 0, 1e-4);
    EXPECT_NEAR(Seconds(start, a.m_timeEnd), 5, 1e-4);
    EXPECT_NEAR(Seconds(start, b.m_timeStart), 15, 1e-4);
    EXPECT_NEAR(Seconds(start, b.m_timeEnd), 35, 1e-4);
    EXPECT_EQ(a.m_nLegacyStart, 0);
    EXPECT_EQ(a.m_nLegacyEnd, 2000);
    // Legacy positions in the chunk include the pause, unlike the stored event positions: 15 s *
    // 400 = 6000, although only 2000 ticks were recorded before this chunk. The end is 6000 +
    // 8000.
    EXPECT_EQ(b.m_nLegacyStart, 6000);
    EXPECT_EQ(b.m_nLegacyEnd, 14000);
    EXPECT_EQ(a.m_dHighPass, 0.5);
    EXPECT_EQ(b.m_dHighPass, 3.0);
    // Each chunk reads its own stream.
    EXPECT_EQ(Sample(a, 0, 0), 0);
    // The last sample proves that the whole stream is reachable: at 200 Hz it is frame 999,
    // channel 1, so 999 * 2 + 1 = 1999.
    EXPECT_EQ(Sample(a, a.m_nLength - 1, 1), (a.m_nLength - 1) * 2 + 1);
    EXPECT_EQ(Sample(b, 3, 0), 1000 + 6);
    // Level 0 numbers the connectors by place.
    EXPECT_EQ(a.m_hookup.GetAt(1)->m_strConnector, QStringLiteral("2"));

    // Sync words: the second moved by the pause; values in frames from the
    // chunk's start.
    EXPECT_EQ(SyncValues(a), (std::vector<float>{0.0f, float(2.5 * rate)}));
    // Tick 4000 lies 2000 ticks, or 5 s, past the 2000 ticks of the first chunk, which makes frame
    // 1000 at 200 Hz and 500 at 100 Hz. Counting the pause as recorded time would put it in the
    // wrong place.
    EXPECT_EQ(SyncValues(b), (std::vector<float>{0.0f, float(5 * rate)}));

    // Events, in time order, absolute.
    struct Want {
        double seconds;
        int group, value;
        QString label, comment;
    };
    // Stored events shift by the 10 s pause once they pass the first chunk: position 4000 is 10 s
    // recorded and 20 s absolute, 4500 is 21.25 s. Chunk states add events of their own at 0 and
    // 15 s. Hyperventilation gets an "off" at 15 s because the HV event had switched it on; sound,
    // off throughout, gets none. The event at -1 must be missing.
    const std::vector<Want> want = {
        {0, 0, 0, "", ""},              // the first chunk's state: awake
        {0, 2, 1, "", ""},              // eyes open
        {1.25, 1, 1, "HV", ""},
        {3.75, -1, -1, "HV", ""},       // HV started twice: a label
        {15, 0, 1, "", ""},             // the second chunk's state: drowsy
        {15, 1, -1, "", ""},            // no hyperventilation
        {15, 2, 0, "", ""},             // eyes closed
        {15, 3, 1, "", "Photic 6 Hz"},  // photic on
        {20, -1, -1, "5 s into the second chunk", ""},
        {21.25, 1, -1, "HV", ""},
    };
    // Must be fatal: the loop below takes its range from the expected list and would index past
    // the end of a shorter result.
    ASSERT_EQ(content.m_events.GetSize(), qsizetype(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        const CVmEvent& e = *content.m_events[qsizetype(i)];
        EXPECT_NEAR(Seconds(start, e.m_time), want[i].seconds, 1e-4) << i;
        EXPECT_EQ(e.m_nStateGroup, want[i].group) << i;
        EXPECT_EQ(e.m_nStateValue, want[i].value) << i;
        EXPECT_EQ(e.m_strLabel, want[i].label) << i;
        EXPECT_EQ(e.m_strComment, want[i].comment) << i;
    }

    // The 1 January 1995 placeholder is no birthday.
    EXPECT_EQ(content.m_summary.m_strFamily, QStringLiteral("Doe"));
    EXPECT_EQ(content.m_summary.m_nYear, -1);
    EXPECT_EQ(content.m_summary.m_nSex, 0);
    // TwoChunkRecord fills in view settings whatever the level, yet they come back only from level
    // 4. Below it m_view stays empty and is not filled with defaults, so a caller can tell the
    // difference.
    EXPECT_EQ(content.m_view.has_value(), level >= 4);
    if (content.m_view) {
        EXPECT_EQ(content.m_view->m_nSpeed, 30);
        EXPECT_EQ(content.m_view->m_dYScale, 10);
    }
    EXPECT_TRUE(content.m_warnings.isEmpty()) << content.m_warnings.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Levels, PerChunkLevels,
                         ::testing::Values(std::nullopt, std::optional<WORD>(1),
                                           std::optional<WORD>(2), std::optional<WORD>(3),
                                           std::optional<WORD>(4)),
                         [](const auto& param) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and needs them to be unique, so the parameter without a level
                             // gets a word of its own.
                             return param.param ? NumberedName('L', *param.param)
                                                : std::string("NoSchemaStream");
                         });

TEST(PerChunkShape, MissingOrShortDataStreams)
{
    const QString folder = vmtest::MakeTempFolder();
    PerChunkFile file = TwoChunkRecord(WORD(3));
    // The cut of 402 bytes leaves 15598 of 16000. At 4 bytes a frame that is 3899 and a half, and
    // the half frame is given up, hence 101 frames less and not 100.
    file.chunks[1].data.chop(4 * 100 + 2); // 100 frames and half of one short
    WritePerChunkFile(folder + QStringLiteral("/short.eeg"), file);
    CLegacyContent content;
    ASSERT_TRUE(CLegacyFileReader(Quiet()).Load(folder + QStringLiteral("/short.eeg"), content));
    EXPECT_EQ(content.m_chunks[1]->m_nLength, 4000 - 101);
    // A short stream is no reason to refuse the record: the read succeeds with one warning. The
    // chunk number in the text counts from 0, so "Chunk 1" is the second chunk.
    ASSERT_EQ(content.m_warnings.size(), 1);
    EXPECT_TRUE(content.m_warnings[0].contains(QStringLiteral("Chunk 1 claims 4000 frames")));
    // Its end follows the frames it holds.
    EXPECT_NEAR(Seconds(content.m_chunks[1]->m_timeStart, content.m_chunks[1]->m_timeEnd),
                35 - 15 - 101 / 200.0, 1e-4);

    file.dataStreams = false;
    WritePerChunkFile(folder + QStringLiteral("/nodata.eeg"), file);
    // content still holds the two chunks of the read before. Reusing it on purpose shows that a
    // failed Load also clears old results. The explicit try block is needed to look at m_cause,
    // which EXPECT_THROW would not show.
    try {
        CLegacyFileReader(Quiet()).Load(folder + QStringLiteral("/nodata.eeg"), content);
        ADD_FAILURE() << "opened without sample streams";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
    }
    EXPECT_EQ(content.m_chunks.GetSize(), 0); // nothing half read is left
}

// ---- The single-stream shape

// Two chunks with tick times: one of schema 11 (no dates), one of schema 12
// whose stored dates disagree with its length.
SingleStreamFile TickSingleRecord(WORD schema)
{
    // One record serves all schemas: it fills in more than a given schema can hold, and the tests
    // state what is expected to come back at each.
    SingleStreamFile file;
    file.schema = schema;
    file.recordStart = COleDateTime(2003, 4, 5, 10, 0, 0);
    file.progInfo = QStringLiteral("Velmora 4.2");
    SingleChunk a;
    a.schema = 11;
    a.legacyStart = 0;
    a.legacyEnd = 2000;
    // 2000 ticks are 5 s, so code 1 gives 5 * 200 = 1000 frames.
    a.rateCode = 1; // 1000 frames at 200 Hz
    a.offset32 = 123456; // the running sum wins
    SingleChunk b;
    b.schema = 12;
    b.legacyStart = 4000;
    b.legacyEnd = 8000;
    b.rateCode = 2; // 4000 frames at 400 Hz: 10 s
    // The ticks alone would start this chunk at 4000 / 400 = 10 s. The stored date says 20 s, so a
    // test can see which of the two was used.
    b.start = file.recordStart + COleDateTimeSpan(0, 0, 0, 20);
    b.end = file.recordStart + COleDateTimeSpan(0, 0, 1, 40); // 80 s: far off
    file.chunks = {a, b};
    file.events = {{true, 800, {}, "tick event"},
                   {false, 0, file.recordStart + COleDateTimeSpan(0, 0, 0, 30), "dated", 2, 1}};
    file.intervals = {{"sleep", {{file.recordStart, file.recordStart + COleDateTimeSpan(0.001)}}}};
    // Tick 400 is 1 s into the first chunk, frame 200 at 200 Hz. Tick 6000 is 2000 ticks into the
    // second, which starts at 4000: 5 s, or frame 2000 at 400 Hz. The middle word has no flag and
    // must give nothing.
    file.syncWords = {400 * 4 + 1, 500 * 4, 6000 * 4 + 1};
    file.summary.family = QStringLiteral("Roe");
    file.summary.day = 1;
    file.summary.month = 1;
    file.summary.year = 1995;
    file.view.m_nStartPoint = 800;
    file.view.m_dHiPass = 1.5;
    file.oldVideoFiles = {QStringLiteral("D:\\video\\1.avi")};
    file.segments = {QStringLiteral("a.wmv"), QStringLiteral("b.wmv")};
    // The order of the two ramps must match that of the chunks, as both share one stream. The
    // second begins at 7, so a wrong offset shows in its first sample.
    file.data = Ramp(1000, 2) + Ramp(4000, 2, 7);
    return file;
}

class SingleStreamSchemas : public ::testing::TestWithParam<WORD>
{
};

// Loads the same record at schemas 10 to 16 and checks each part against the schema where it comes
// or goes: program info from 12, old sync words up to 14, intervals from 16, and the two kinds of
// video list.
TEST_P(SingleStreamSchemas, ReadByTheirGates)
{
    const WORD schema = GetParam();
    const QString path = TempPath(QStringLiteral("single.eeg"));
    const SingleStreamFile file = TickSingleRecord(schema);
    WriteSingleStreamFile(path, file);

    CLegacyContent content;
    ASSERT_TRUE(CLegacyFileReader(Quiet()).Load(path, content));
    EXPECT_EQ(content.m_shape, CLegacyContent::Shape::SingleStream);
    EXPECT_EQ(content.m_nContentsSchema, schema);
    const COleDateTime& start = file.recordStart;
    EXPECT_EQ(content.m_recordStart, start);
    EXPECT_EQ(content.m_strProgInfo, schema > 11 ? file.progInfo : QString());

    ASSERT_EQ(content.m_chunks.GetSize(), 2);
    const CChunk& a = *content.m_chunks[0];
    const CChunk& b = *content.m_chunks[1];
    EXPECT_EQ(a.m_nLength, 1000);
    EXPECT_EQ(a.m_dSamplingRate, 200);
    EXPECT_EQ(b.m_nLength, 4000);
    EXPECT_EQ(b.m_dSamplingRate, 400);
    // Undated: from the ticks. Dated but 20 % off its length: the length.
    EXPECT_NEAR(Seconds(start, a.m_timeStart), 0, 1e-4);
    EXPECT_NEAR(Seconds(start, a.m_timeEnd), 5, 1e-4);
    // The stored start is kept although the stored end is not. The end comes from the sample
    // count: 20 s + 4000 / 400 = 30 s, in place of the stored 100 s.
    EXPECT_NEAR(Seconds(start, b.m_timeStart), 20, 1e-4);
    EXPECT_NEAR(Seconds(start, b.m_timeEnd), 30, 1e-4);
    // One "Data" stream, the chunks one after the other.
    EXPECT_EQ(a.m_nFileOffset, 0);
    // The first chunk's 1000 frames take 4 bytes each, so the second begins at byte 4000. The
    // offset of 123456 stored in the first must have no effect on either.
    EXPECT_EQ(b.m_nFileOffset, 4000);
    EXPECT_EQ(Sample(a, 999, 1), 1999);
    EXPECT_EQ(Sample(b, 0, 0), 7);
    EXPECT_EQ(Sample(b, 3999, 1), (7 + 3999 * 2 + 1) % 30000);
    // Both chunks read the same stream, but each through a file object of its own, so neither
    // depends on where the other last read.
    EXPECT_NE(a.GetDataFile(), b.GetDataFile());

    // Old sync words up to schema 14.
    if (schema < 15) {
        EXPECT_EQ(SyncValues(a), (std::vector<float>{0.0f, 200.0f}));
        EXPECT_EQ(SyncValues(b), (std::vector<float>{0.0f, 2000.0f}));
    } else {
        EXPECT_EQ(SyncValues(a), std::vector<float>{0.0f});
    }

    ASSERT_EQ(content.m_events.GetSize(), 2);
    // Tick 800 becomes 800 / 400 = 2 s after the record start. The second event already has a full
    // date, and adding the start to it again would move it by about a century.
    EXPECT_NEAR(Seconds(start, content.m_events[0]->m_time), 2, 1e-4); // made absolute
    EXPECT_NEAR(Seconds(start, content.m_events[1]->m_time), 30, 1e-4); // kept
    EXPECT_EQ(content.m_intervals.GetSize(), schema >= 16 ? 1 : 0);
    if (schema >= 16) {
        EXPECT_EQ(content.m_intervals[0]->m_strName, QStringLiteral("sleep"));
    }

    EXPECT_EQ(content.m_summary.m_strFamily, QStringLiteral("Roe"));
    EXPECT_EQ(content.m_summary.m_nDay, -1);
    ASSERT_TRUE(content.m_view);
    EXPECT_EQ(content.m_view->m_nStartPoint, 800);
    EXPECT_EQ(content.m_view->m_dHiPass, 1.5);

    // The old video list, or the stored segments.
    const QStringList videos = schema == 12   ? file.oldVideoFiles
                               : schema >= 14 ? QStringList{"a.wmv", "b.wmv"}
                                              : QStringList();
    // Schema 12 has the old list of names and schemas from 14 have full segments; 10, 11 and 13
    // must give an empty list.
    EXPECT_EQ(SegmentFiles(content.m_segments), videos);
    for (qsizetype i = 0; i < content.m_segments.GetSize(); ++i) {
        const CVideoSegment& segment = *content.m_segments[i];
        EXPECT_EQ(segment.m_index, i);
        EXPECT_EQ(segment.m_ref_start, 0);
        // Start time and camera number exist only in the stored segments. The old list carries
        // names, so nothing is expected of these two fields at schema 12.
        if (schema >= 14) {
            EXPECT_NEAR(Seconds(start, segment.m_begin), double(i), 1e-4);
            EXPECT_EQ(segment.m_camera_number, int(i));
        }
    }
    EXPECT_EQ(content.m_nLostSegments, 0);
    EXPECT_TRUE(content.m_warnings.isEmpty()) << content.m_warnings.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Gates, SingleStreamSchemas,
                         ::testing::Values(10, 11, 12, 13, 14, 15, 16),
                         [](const auto& param) { return NumberedName('S', param.param); });

TEST(SingleStreamShape, SchemaBelowTenIsRefused)
{
    const QString path = TempPath(QStringLiteral("nine.eeg"));
    WriteSingleStreamFile(path, TickSingleRecord(9));
    CLegacyContent content;
    try {
        CLegacyFileReader(Quiet()).Load(path, content);
        ADD_FAILURE() << "schema 9 opened";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
        // The whole text is compared letter for letter, so rewording the message in the reader
        // breaks this test.
        EXPECT_EQ(e.GetErrorMessage(), QStringLiteral("Version mistmatch CVmDoc"));
    }
}

// A file of another kind is an ordinary "no", told by the return value. Exceptions are kept for
// record files that are recognised but cannot be read.
TEST(SingleStreamShape, NotACompoundFile)
{
    const QString path = TempPath(QStringLiteral("plain.eeg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("This is a container, or anything else.");
    file.close();
    CLegacyContent content;
    EXPECT_FALSE(CLegacyFileReader(Quiet()).Load(path, content));
}

TEST(SingleStreamShape, LostSegmentsAndEmbeddedObjectsAreTold)
{
    const QString folder = vmtest::MakeTempFolder();
    SingleStreamFile lost = TickSingleRecord(16);
    lost.segments = {QStringLiteral("a.wmv"), std::nullopt, QStringLiteral("c.wmv")};
    WriteSingleStreamFile(folder + QStringLiteral("/lost.eeg"), lost);
    // The object's own bytes cannot be stepped over, so what is stored behind it is given up. At
    // schema 16 the video segments lie there, which is why this record gives a message and no
    // segments.
    SingleStreamFile embedded = TickSingleRecord(16);
    embedded.embedded = 1;
    embedded.embeddedBytes = QByteArray("\x01\x02\x03 an OLE item", 15);
    WriteSingleStreamFile(folder + QStringLiteral("/embedded.eeg"), embedded);
    SingleStreamFile last = TickSingleRecord(13); // nothing stored after the object
    last.embedded = 1;
    WriteSingleStreamFile(folder + QStringLiteral("/last.eeg"), last);

    {
        // The script must be ready before Load, which raises its boxes while it runs. AllAnswered
        // then proves that each expected box really came up.
        CScriptedPrompts prompts;
        prompts.ExpectMessageBox(QStringLiteral("Video segments data was lost for 1 of 3 segments"),
                                 IDOK);
        CLegacyContent content;
        ASSERT_TRUE(CLegacyFileReader().Load(folder + QStringLiteral("/lost.eeg"), content));
        EXPECT_EQ(content.m_nLostSegments, 1);
        // The lost slot holds an empty segment that knows its place.
        EXPECT_EQ(SegmentFiles(content.m_segments), (QStringList{"a.wmv", "", "c.wmv"}));
        EXPECT_EQ(content.m_segments[1]->m_index, 1);
        EXPECT_EQ(content.m_segments[1]->m_begin.m_dt, 0.0);
        EXPECT_TRUE(prompts.AllAnswered());
    }
    {
        CScriptedPrompts prompts;
        prompts.ExpectMessageBox(QStringLiteral("embedded object"), IDOK);
        CLegacyContent content;
        ASSERT_TRUE(CLegacyFileReader().Load(folder + QStringLiteral("/embedded.eeg"), content));
        EXPECT_TRUE(content.m_bEmbeddedItemDropped);
        EXPECT_EQ(content.m_segments.GetSize(), 0);
        // Everything before the object is there.
        EXPECT_EQ(content.m_chunks.GetSize(), 2);
        EXPECT_EQ(content.m_summary.m_strFamily, QStringLiteral("Roe"));
        EXPECT_TRUE(prompts.AllAnswered());

        // Nothing lost, nothing shown; a quiet read shows nothing at all.
        ASSERT_TRUE(CLegacyFileReader().Load(folder + QStringLiteral("/last.eeg"), content));
        EXPECT_TRUE(content.m_bEmbeddedItemDropped);
        ASSERT_TRUE(
            CLegacyFileReader(Quiet()).Load(folder + QStringLiteral("/embedded.eeg"), content));
        // Quiet silences the box but not the finding: the dropped object is still told through the
        // one warning.
        EXPECT_EQ(content.m_warnings.size(), 1);
    }
}

// ---- Repair of a record that lost its chunk list

class Repair : public ::testing::Test
{
protected:
    // The damaged record keeps all its other parts and 3000 frames of samples, but has no chunk to
    // describe them. The template is deliberately of the other shape, so the repair must be able
    // to borrow settings from a per-chunk record.
    void SetUp() override
    {
        const QString folder = vmtest::MakeTempFolder();
        m_damaged = folder + QStringLiteral("/damaged.eeg");
        m_template = folder + QStringLiteral("/same-settings.eeg");
        SingleStreamFile damaged = TickSingleRecord(16);
        damaged.chunks.clear();
        damaged.data = Ramp(3000, 2);
        WriteSingleStreamFile(m_damaged, damaged);
        WritePerChunkFile(m_template, TwoChunkRecord(WORD(3)));
    }

    QString m_damaged, m_template;
};

// The repair asks for a healthy record and takes rate and hookup from it. The length comes from
// the damaged file itself: 12000 bytes at 2 channels of 2 bytes are 3000 frames, or 15 s at 200
// Hz, starting at the record start.
TEST_F(Repair, OneChunkOverAllSamples)
{
    CScriptedPrompts prompts;
    prompts.ExpectMessageBox(QStringLiteral("File damaged! We can try to recover it"), IDYES)
        .ExpectOpenFile(m_template)
        .ExpectMessageBox(QStringLiteral("Finished!"), IDOK);
    CLegacyContent content;
    ASSERT_TRUE(CLegacyFileReader().Load(m_damaged, content));
    EXPECT_TRUE(prompts.AllAnswered());
    ASSERT_EQ(content.m_chunks.GetSize(), 1);
    const CChunk& chunk = *content.m_chunks[0];
    EXPECT_EQ(chunk.m_nLength, 3000);
    EXPECT_EQ(chunk.m_dSamplingRate, 200); // the template's settings
    EXPECT_EQ(chunk.m_hookup.GetSize(), 2);
    EXPECT_EQ(chunk.m_timeStart, content.m_recordStart);
    EXPECT_NEAR(Seconds(chunk.m_timeStart, chunk.m_timeEnd), 15, 1e-4);
    EXPECT_EQ(chunk.m_syncValues, std::vector<float>{0.0f});
    EXPECT_EQ(Sample(chunk, 2999, 1), 5999);
}

TEST_F(Repair, FailuresAndRefusals)
{
    CLegacyContent content;
    {
        // Declined, or no record picked: the file opens as it is.
        CScriptedPrompts prompts;
        // Two loads share this script, and the order decides who gets what: the first is answered
        // No, the second Yes followed by an empty path, which stands for a cancelled file dialog.
        prompts.ExpectMessageBox(QStringLiteral("File damaged!"), IDNO)
            .ExpectMessageBox(QStringLiteral("File damaged!"), IDYES)
            .ExpectOpenFile(QString());
        ASSERT_TRUE(CLegacyFileReader().Load(m_damaged, content));
        EXPECT_EQ(content.m_chunks.GetSize(), 0);
        ASSERT_TRUE(CLegacyFileReader().Load(m_damaged, content));
        EXPECT_EQ(content.m_chunks.GetSize(), 0);
        EXPECT_TRUE(prompts.AllAnswered());
    }
    {
        // A quiet read asks nothing.
        ASSERT_TRUE(CLegacyFileReader(Quiet()).Load(m_damaged, content));
        EXPECT_EQ(content.m_chunks.GetSize(), 0);
    }
    {
        const QString text = m_damaged + QStringLiteral(".txt");
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no record");
        file.close();
        CScriptedPrompts prompts;
        prompts.ExpectMessageBox(QStringLiteral("File damaged!"), IDYES)
            .ExpectOpenFile(text)
            .ExpectMessageBox(QStringLiteral("Can't open file ") + text, IDOK);
        // Once a template has been picked, a failed repair ends the whole load with an exception.
        // That differs from declining, where the record still opens without chunks.
        EXPECT_THROW(CLegacyFileReader().Load(m_damaged, content), CUserException);
        EXPECT_TRUE(prompts.AllAnswered());
    }
    {
        SingleStreamFile odd = TickSingleRecord(16);
        odd.chunks.clear();
        // 12002 bytes do not divide by the template's 4 bytes a frame. The repair takes this as a
        // sign that the settings do not fit and refuses, where a short per-chunk stream is merely
        // cut to whole frames.
        odd.data = Ramp(3000, 2) + QByteArray(2, '\0'); // half a frame more
        WriteSingleStreamFile(m_damaged, odd);
        CScriptedPrompts prompts;
        prompts.ExpectMessageBox(QStringLiteral("File damaged!"), IDYES)
            .ExpectOpenFile(m_template)
            .ExpectMessageBox(QStringLiteral("size mistmatch!"), IDOK);
        EXPECT_THROW(CLegacyFileReader().Load(m_damaged, content), CUserException);
        EXPECT_TRUE(prompts.AllAnswered());
        EXPECT_EQ(content.m_chunks.GetSize(), 0);
    }
}

} // namespace

namespace {

// The record index reads files on a worker thread while the user opens
// others: each read keeps its own schema level.
TEST(PerChunkShape, ReadsOnSeveralThreadsKeepTheirOwnLevel)
{
    const QString folder = vmtest::MakeTempFolder();
    const QString oldest = folder + QStringLiteral("/oldest.eeg");
    const QString newer = folder + QStringLiteral("/newer.eeg");
    WritePerChunkFile(oldest, TwoChunkRecord(std::nullopt));
    WritePerChunkFile(newer, TwoChunkRecord(WORD(4)));
    // Workers only count failures and the test's own thread checks the sum after the joins. The
    // counter is atomic because all four threads may raise it.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it while the threads run; the rest
    // is captured by reference and outlives them thanks to the joins.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                // Neighbouring threads start on different files and each switches with every pass,
                // so reads of level 0 and level 4 overlap. A level kept in shared state would show
                // as a wrong rate or a view that should not be there.
                const bool level4 = (t + i) % 2 == 0;
                CLegacyContent content;
                try {
                    CLegacyFileReader(Quiet()).Load(level4 ? newer : oldest, content);
                } catch (...) {
                    // An exception that leaves a thread's function ends the whole program, so it
                    // has to be caught and counted here.
                    ++wrong;
                    continue;
                }
                const double rate = level4 ? 200 : 100;
                if (content.m_chunks.GetSize() != 2 || content.m_chunks[0]->m_dSamplingRate != rate
                    || content.m_view.has_value() != level4 || content.m_events.GetSize() != 10)
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace

namespace {

TEST(PerChunkShape, RecordsLongerThanTwoDays)
{
    const QString folder = vmtest::MakeTempFolder();
    PerChunkFile file;
    file.schema = 3;
    constexpr LONG kDay = 86400;
    // Without a rate code these chunks run at 100 Hz: 400 frames are 4 s, or 1600 ticks. The event
    // at 2000 is thus 400 ticks, 1 s, into the second chunk, and must land three days and 1 s
    // after the record start.
    file.chunks = {RampChunk(400, kCreated), RampChunk(400, kCreated + 3 * kDay)};
    // 1 s into the second chunk, on the recorded time line.
    file.events = {{1600 + 400, "late"}}; // the first chunk holds 4 s
    WritePerChunkFile(folder + QStringLiteral("/long.eeg"), file);
    CLegacyContent content;
    ASSERT_TRUE(CLegacyFileReader(Quiet()).Load(folder + QStringLiteral("/long.eeg"), content));
    const CVmEvent* late = nullptr;
    for (qsizetype i = 0; i < content.m_events.GetSize(); ++i)
        if (content.m_events[i]->m_strLabel == QStringLiteral("late"))
            late = content.m_events[i];
    ASSERT_TRUE(late);
    // Every time of this shape counts from the record start, also past two
    // days.
    EXPECT_NEAR(Seconds(content.m_recordStart, late->m_time), 3 * kDay + 1, 1e-3);

    // Chunk times beyond the old 32-bit tick range are damage.
    file.chunks[1].created = kCreated + 70 * kDay;
    // 70 days are 70 * 86400 * 400 = 2,419,200,000 ticks, above the signed 32-bit limit of
    // 2,147,483,647. The three days used before make 103,680,000 and fit.
    WritePerChunkFile(folder + QStringLiteral("/far.eeg"), file);
    EXPECT_THROW(CLegacyFileReader(Quiet()).Load(folder + QStringLiteral("/far.eeg"), content),
                 CArchiveException);
}

TEST(SingleStreamShape, EventsStayInTimeOrderWhenMadeAbsolute)
{
    SingleStreamFile file = TickSingleRecord(16);
    // Stored order: a dated event 1 s in, then one of the older form 2 s in,
    // which sorts first while its time is still relative.
    file.events = {{false, 0, file.recordStart + COleDateTimeSpan(0, 0, 0, 1), "dated"},
                   {true, 800, {}, "ticks"}};
    const QString path = TempPath(QStringLiteral("order.eeg"));
    WriteSingleStreamFile(path, file);
    CLegacyContent content;
    ASSERT_TRUE(CLegacyFileReader(Quiet()).Load(path, content));
    ASSERT_EQ(content.m_events.GetSize(), 2);
    // Sorting has to follow the conversion, or be done again after it: a relative time of 2 s is a
    // tiny fraction of a day, while a date of 2003 is more than 37,000 days.
    EXPECT_EQ(content.m_events[0]->m_strLabel, QStringLiteral("dated"));
    EXPECT_EQ(content.m_events[1]->m_strLabel, QStringLiteral("ticks"));
    EXPECT_NEAR(Seconds(file.recordStart, content.m_events[1]->m_time), 2, 1e-4);
}

} // namespace
