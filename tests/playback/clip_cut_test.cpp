// The lossless cut of a segment's stream on generated media (key frames
// every 8 s, numbered pictures, sound): the clean point, the segment's new
// timing, every packet copied as stored, a killed writer's file repaired,
// and failures that leave the segment as it was.

#include "core/log/CLogFile.h"
#include "core/xml/CXmlNode.h"
#include "model/CVideoSegment.h"
#include "platform/CArchive.h"
#include "platform/CFile.h"
#include "platform/CMemFile.h"
#include "playback/MediaClipCutter.h"
#include "playback/MediaProfileDump.h"
#include "storage/CFileRangeStream.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/media/SplitSound.h"
#include "tests/playback/PlayerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <map>

using namespace mediatest;
using playertest::LogCapture;

namespace {

// A 60 s file with key frames at 0, 8, ... 56 s, and its frame times.
struct Source
{
    QString path;
    // Presentation times in the stream's 100 ns units, so 8 s is 80,000,000. They serve both as
    // the segment's frame table and as the reference the cut's new table is compared with.
    std::vector<LONGLONG> times;
};

// The file is made on the first call and then shared by the tests of this process, so a test must
// only read it. Its cuts go to folders of their own.
const Source& SixtySeconds()
{
    static const Source source = [] {
        TestMediaPlan plan;
        plan.seconds = 60;
        plan.soundRate = 8000;
        plan.writer.attributes = {{QStringLiteral("Title"), QStringLiteral("Cut me")},
                                  {QStringLiteral("Ward"), QStringLiteral("7")}};
        return Source{Make(plan, QStringLiteral("sixty.wmv")), TestMediaMaker::PlanFrameTimes(plan)};
    }();
    return source;
}

// Builds a segment that shows the part of the source from start on, for length. A length of 0
// leaves m_end equal to m_begin and stands for "up to the stream's end".
CRefPtr<CVideoSegment> SegmentOver(const Source& source, LONGLONG start, LONGLONG length)
{
    CRefPtr<CVideoSegment> segment(new CVideoSegment);
    segment->m_avi = source.path;
    segment->m_begin = COleDateTime(2026, 12, 13, 10, 0, 0);
    // The span is given in days: 10 s is 100,000,000 units, divided by 1e7 gives 10 seconds,
    // divided by 86400 gives about 0.000116 days.
    segment->m_end = segment->m_begin + COleDateTimeSpan(double(length) / 1e7 / 86400.0);
    segment->m_ref_start = start;
    segment->m_ref_length = length;
    // Set to 60 s for the shorter sources too. A successful cut replaces it with the new
    // m_ref_length.
    segment->m_recorded_length = 60 * kSecond;
    segment->m_frame_times = source.times;
    segment->SmoothFrameTimes();
    return segment;
}

// Turns the segment into the bytes it would be saved as, so that a comparison before and after a
// failed cut covers whatever Serialize writes. A field that Serialize skips is not covered.
QByteArray Stored(CVideoSegment& segment)
{
    CMemFile file;
    {
        // The archive lives in a block of its own so that it is closed, and what it buffers is
        // written, before Detach takes the bytes.
        CArchive ar(&file, CArchive::store);
        segment.Serialize(ar);
    }
    return file.Detach();
}

// Runs one cut over a byte range of a file; offset 0 with size 0 takes the whole file. With
// refused null, a sample the writer refuses fails the cut; with a pointer, the cut goes on and
// reports the number there. The segment is rewritten on success.
bool Cut(const QString& from, const QString& to, CVideoSegment& segment, ULONGLONG offset = 0,
         ULONGLONG size = 0, qint64* refused = nullptr)
{
    CFileRangeStream stream;
    EXPECT_EQ(stream.Open(from, offset, size), 0);
    MediaClipCutter cutter;
    return cutter.ClipCut(stream, to, segment, refused);
}

std::vector<MediaSample> Compressed(const QString& path)
{
    MediaReader reader;
    EXPECT_EQ(reader.Open(path), MediaStatus::ok) << qPrintable(path);
    // Must come before the read: it switches the reader from decoded output to the packets as
    // stored, which is what a comparison byte for byte needs.
    Deliver(reader, false);
    return ReadRange(reader);
}

// Picture numbers by time (ms) of the decoded video of \a path.
std::map<qint64, qint64> Pictures(const QString& path)
{
    MediaReader reader;
    EXPECT_EQ(reader.Open(path), MediaStatus::ok);
    std::map<qint64, qint64> numbers;
    // No Deliver call here, so the frames arrive decoded and their number can be read from the
    // picture itself. Frames are 40 ms apart, so a key in whole milliseconds keeps them distinct.
    for (const MediaSample& frame : OfKind(ReadRange(reader), MediaKind::video))
        numbers[Ms(frame.time)] = NumberOf(frame);
    return numbers;
}

} // namespace

// Cuts the same source at several starts and checks three things against each other: the segment's
// new offsets, its frame table, and the pictures really decoded from the new file.
TEST(ClipCut, StartsAtTheLastKeyFrameAndKeepsEveryFrameAtItsDate)
{
    struct Case
    {
        // The clean value is the last key frame at or before start. With one every 8 s, a start of
        // 39 s gives 32 s and a start of 5 s gives 0.
        LONGLONG start, length, clean;
    };
    const Case cases[] = {
        {39 * kSecond, 10 * kSecond, 32 * kSecond}, // the key frame 7 s before
        {10 * kSecond, 5 * kSecond, 8 * kSecond},   // searched from 0
        {5 * kSecond, 3 * kSecond, 0},
        {40 * kSecond, 0, 40 * kSecond},            // a key frame at the start; to the end
    };
    const Source& source = SixtySeconds();
    const std::map<qint64, qint64> before = Pictures(source.path);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " length " << c.length);
        // A new segment for each case, because a successful cut changes its offsets and tables.
        const CRefPtr<CVideoSegment> segment = SegmentOver(source, c.start, c.length);
        const QString out = vmtest::MakeTempFolder() + QStringLiteral("/cut.wmv");
        ASSERT_TRUE(Cut(source.path, out, *segment));
        // The new file begins at the clean point, so the segment starts further in: 39 s less 32 s
        // leaves an offset of 7 s.
        EXPECT_EQ(segment->m_ref_start, c.start - c.clean);
        EXPECT_EQ(segment->m_recorded_length, segment->m_ref_length);
        const LONGLONG end = c.length ? c.start + c.length : 60 * kSecond;
        // Up to the last frame's end past the segment's end.
        EXPECT_GE(segment->m_ref_start + segment->m_ref_length, end - c.clean - 40 * kMediaUnitsPerMs);
        // For the first case the end is 49 s less 32 s, or 17 s, and the accepted range runs from
        // 16.96 s to 17.08 s: one frame of 40 ms below, two above.
        EXPECT_LE(segment->m_ref_start + segment->m_ref_length, end - c.clean + 80 * kMediaUnitsPerMs);

        // The table: the frames from the clean point on, shifted by it.
        std::vector<LONGLONG> expected;
        for (const LONGLONG t : source.times) {
            // Both ends are included: a frame that starts exactly at the segment's end is copied
            // as well and keeps its entry.
            if (t >= c.clean && t <= end)
                expected.push_back(t - c.clean);
        }
        EXPECT_EQ(segment->m_frame_times, expected);
        EXPECT_EQ(segment->m_smoothed_times.size(), expected.size());

        // Every picture of the cut shows at its former time less the clean
        // point: the same date once the new start offset is applied.
        const std::map<qint64, qint64> after = Pictures(out);
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.begin()->first, 0);
        for (const auto& [ms, number] : after) {
            // Goes back from the cut's time to the source's: with a clean point of 32 s, the
            // picture at 7000 ms must be the one the source shows at 39000 ms.
            const auto was = before.find(ms + c.clean / kMediaUnitsPerMs);
            ASSERT_NE(was, before.end()) << ms;
            EXPECT_EQ(was->second, number) << ms;
        }
    }
}

// Compares the packets of both files without decoding. Equal data and clean point flags show that
// the sound and video were copied, not encoded again.
TEST(ClipCut, EveryPacketIsCopiedAsStoredWithItsFlagAndAttributes)
{
    const Source& source = SixtySeconds();
    const CRefPtr<CVideoSegment> segment = SegmentOver(source, 39 * kSecond, 10 * kSecond);
    const QString out = vmtest::MakeTempFolder() + QStringLiteral("/cut.wmv");
    ASSERT_TRUE(Cut(source.path, out, *segment));
    const LONGLONG clean = 32 * kSecond;

    // Source packets from the clean point to the end of the cut, by stream
    // kind and time.
    std::map<std::pair<int, LONGLONG>, const MediaSample*> wanted;
    // The map below holds pointers into this vector, so it has to stay alive and unchanged until
    // the comparison is done.
    const std::vector<MediaSample> from = Compressed(source.path);
    const std::vector<MediaSample> to = Compressed(out);
    for (const MediaSample& s : from) {
        // There is no upper limit, so the map also holds packets after the cut's end. The loop
        // below therefore proves only that nothing foreign was copied; the video count proves that
        // no frame is missing.
        if (s.time >= clean)
            wanted[{int(s.kind), s.time - clean}] = &s;
    }
    int videos = 0, sounds = 0;
    for (const MediaSample& s : to) {
        const auto it = wanted.find({int(s.kind), s.time});
        ASSERT_NE(it, wanted.end()) << "kind " << int(s.kind) << " at " << s.time;
        EXPECT_EQ(s.data, it->second->data);
        EXPECT_EQ(s.cleanPoint, it->second->cleanPoint);
        (s.kind == MediaKind::video ? videos : sounds)++;
    }
    // 250 frames for the 10 s asked for, 175 for the 7 s back to the key frame, and one for the
    // frame at 49 s itself: 426.
    EXPECT_EQ(videos, 10 * 25 + 7 * 25 + 1); // 32 s to 49 s, both ends
    EXPECT_GT(sounds, 0);
    // Decoding can only begin at a clean point, so the first packet of the copy has to be one.
    EXPECT_TRUE(to.front().cleanPoint);

    MediaReader reader;
    ASSERT_EQ(reader.Open(out), MediaStatus::ok);
    EXPECT_EQ(MediaAttribute(reader.GetAttributes(), QStringLiteral("Title")), QStringLiteral("Cut me"));
    EXPECT_EQ(MediaAttribute(reader.GetAttributes(), QStringLiteral("Ward")), QStringLiteral("7"));
    EXPECT_GT(reader.GetDuration(), 17 * kSecond);
}

TEST(ClipCut, AKilledWritersFileIsCopiedWholeWithItsTable)
{
    TestMediaPlan plan;
    plan.seconds = 12;
    plan.soundRate = 8000;
    const QString path = vmtest::MakeTempFolder() + QStringLiteral("/killed.wmv");
    TestMediaMaker maker;
    ASSERT_EQ(maker.MakeUnfinished(path, plan), MediaStatus::ok);
    {
        MediaReader reader;
        ASSERT_EQ(reader.Open(path), MediaStatus::ok);
        // The precondition of this test: the unfinished file states no duration, so the end of the
        // cut has to come from the packets found.
        ASSERT_EQ(reader.GetDuration(), 0);
    }
    const Source source{path, TestMediaMaker::PlanFrameTimes(plan)};
    const CRefPtr<CVideoSegment> segment = SegmentOver(source, 0, 0);
    // An end equal to the begin carries no length, so the check of the span below can only pass if
    // the cut has set m_end.
    segment->m_end = segment->m_begin;
    const QString out = path + QStringLiteral("_recovery");
    ASSERT_TRUE(Cut(path, out, *segment));
    EXPECT_EQ(segment->m_ref_start, 0);
    EXPECT_GT(segment->m_ref_length, 11 * kSecond);
    const double seconds = (segment->m_end - segment->m_begin).GetTotalSeconds();
    // The tolerance is 1 ms because the dates are kept as fractions of a day, which do not hold
    // the 100 ns units exactly.
    EXPECT_NEAR(seconds, double(segment->m_ref_length) / kSecond, 0.001);
    // Not emptied: a cut to the stream's end keeps what it copied.
    const std::map<qint64, qint64> pictures = Pictures(out);
    EXPECT_EQ(segment->m_frame_times.size(), pictures.size());
    // Of the 300 frames planned for 12 s, more than 275 must survive, so at most the last second
    // may be lost to the missing end of the file.
    EXPECT_GT(pictures.size(), 11u * 25u);
    MediaReader reader;
    ASSERT_EQ(reader.Open(out), MediaStatus::ok);
    EXPECT_GT(reader.GetDuration(), 11 * kSecond);
}

// Makes the cut fail at different stages, and each time expects the same result: an unchanged
// segment, no target file and one error report in the log.
TEST(ClipCut, AFailedCutLeavesTheSegmentAsItWas)
{
    const Source& source = SixtySeconds();
    const QString folder = vmtest::MakeTempFolder();
    struct Case
    {
        const char* name;
        QString target;
        CFile::Fault fault;
        QString faultPath; // empty: no fault
        int after;         // operations let through before the fault
    };
    const QString out = folder + QStringLiteral("/cut.wmv");
    // The first case sets no hook, so its fault value is not used; the folder that does not exist
    // causes the failure. The others let a number of operations on one path succeed, so that the
    // cut is already under way when it fails.
    const Case cases[] = {
        {"an unwritable folder", folder + QStringLiteral("/missing/cut.wmv"), CFile::Fault::Open, {}, 0},
        {"a read failing at a packet", out, CFile::Fault::Read, source.path, 12},
        {"a write failing at a packet", out, CFile::Fault::Write, out, 20},
        {"a full disk at close", out, CFile::Fault::Flush, out, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log("Video_Export.log");
        const CRefPtr<CVideoSegment> segment = SegmentOver(source, 39 * kSecond, 10 * kSecond);
        const QByteArray stored = Stored(*segment);
        // Counts the matching operations of this case only. It is atomic so that the count holds
        // even if the hook is called from more than one thread.
        std::atomic<int> passed{0};
        if (!c.faultPath.isEmpty()) {
            CFile::SetFaultHook([&](CFile::Fault fault, const QString& path) {
                // A result of 0 means no fault. Operations on other files, such as the log, pass
                // freely and are not counted.
                if (fault != c.fault || path != c.faultPath)
                    return 0;
                // The count goes up after the comparison: with 12 let through, calls 1 to 12 see 0
                // to 11 and pass, while the 13th and each later one fail with ENOSPC.
                return passed++ < c.after ? 0 : ENOSPC;
            });
        }
        // The hook refers to c and passed, so it must be gone before they are. The guard is
        // declared after them and is thus destroyed first, also when the body is left early.
        const auto unhook = qScopeGuard([] { CFile::SetFaultHook({}); });
        EXPECT_FALSE(Cut(source.path, c.target, *segment));
        // Removed before the checks already, so that they run without injected faults.
        CFile::SetFaultHook({});
        EXPECT_EQ(Stored(*segment), stored);
        EXPECT_FALSE(QFile::exists(c.target)) << "nothing of the cut is left";
        EXPECT_EQ(log.Count("---Error"), 1);
        EXPECT_EQ(log.Count("ClipCut "), 1);
        EXPECT_EQ(log.Count("hres = "), 1);
    }
}

// Sound stored in packets less than a millisecond apart: the copy's writer
// refuses the second of each pair, and the cut fails rather than leave it
// out, with a line for each and nothing left at the target; asked to go on
// without them, it does, and says how many the copy lacks.
TEST(ClipCut, ASampleTheCopyWouldRefuseFailsTheCut)
{
    TestMediaPlan plan;
    plan.seconds = 3;
    plan.soundRate = 8000;
    const Source wmv{Make(plan, QStringLiteral("whole.wmv")), TestMediaMaker::PlanFrameTimes(plan)};
    const QString avi = vmtest::MakeTempFolder() + QStringLiteral("/split.avi");
    ASSERT_TRUE(SplitSoundIntoAvi(wmv.path, avi, 4));
    const Source source{avi, wmv.times};
    const QString out = vmtest::MakeTempFolder() + QStringLiteral("/cut.wmv");
    // As written, the file is copied whole.
    const CRefPtr<CVideoSegment> whole = SegmentOver(wmv, 0, 2 * kSecond);
    // The control: the same sound in its original packets is cut without trouble, so the refusals
    // below come from the splitting alone. It also leaves a file at the target path.
    EXPECT_TRUE(Cut(wmv.path, out, *whole));

    // Created after the control cut, so that the counts below belong to the failing cut.
    LogCapture log("Video_Export.log");
    const CRefPtr<CVideoSegment> segment = SegmentOver(source, 0, 2 * kSecond);
    const QByteArray stored = Stored(*segment);
    EXPECT_FALSE(Cut(source.path, out, *segment));
    EXPECT_EQ(Stored(*segment), stored);
    const int refusals = log.CountHolding(" refused: ");
    EXPECT_GT(refusals, 1900);
    EXPECT_EQ(log.Count("---Error"), 1);
    // Both %1 are replaced by the same number, which requires that each refused sample is sound.
    // With 1950 refusals the line reads "1950 samples refused (1950 sound, 0 video)".
    const QString summary = QStringLiteral("%1 samples refused (%1 sound, 0 video)").arg(refusals);
    EXPECT_EQ(log.CountHolding(qPrintable(summary)), 1);
    // The control cut had written this path, so a failed ClipCut does not keep an earlier file at
    // its target. The command line tool, tested at the end, does keep it.
    EXPECT_FALSE(QFile::exists(out));

    // Starts at -1 so that a cut which never sets the number cannot pass for one without refusals.
    qint64 refused = -1;
    // The same segment can be used again because the failed cut left it as it was.
    EXPECT_TRUE(Cut(source.path, out, *segment, 0, 0, &refused));
    EXPECT_EQ(refused, refusals);
    EXPECT_TRUE(QFile::exists(out));
}

TEST(ClipCut, AStartPastTheStatedDurationAndAnOffsetWithoutLength)
{
    const Source& source = SixtySeconds();
    LogCapture log("Video_Export.log");
    // A start offset with length 0 copies from its clean point to the end.
    const CRefPtr<CVideoSegment> tail = SegmentOver(source, 50 * kSecond, 0);
    const QString out = vmtest::MakeTempFolder() + QStringLiteral("/tail.wmv");
    ASSERT_TRUE(Cut(source.path, out, *tail));
    // The last key frame before 50 s is at 48 s, which leaves an offset of 2 s and 12 s of stream
    // up to the end at 60 s.
    EXPECT_EQ(tail->m_ref_start, 2 * kSecond);
    EXPECT_GE(tail->m_ref_start + tail->m_ref_length, 12 * kSecond - 40 * kMediaUnitsPerMs);
    // Pictures are numbered from 0 at 25 a second, so the one at 48 s is number 1200.
    EXPECT_EQ(Pictures(out).begin()->second, 48 * 25);

    // A start past the stream's data: nothing of the segment is there, and
    // the cut says so rather than giving an end before the begin.
    for (const LONGLONG start : {90 * kSecond, 70 * kSecond, 61 * kSecond}) {
        // Only the start at 70 s gets a length, of 1 s. The others have 0, so both a stated end
        // and "to the stream's end" are tried past the data.
        const CRefPtr<CVideoSegment> beyond = SegmentOver(source, start, start == 70 * kSecond ? kSecond : 0);
        const QByteArray before = Stored(*beyond);
        EXPECT_FALSE(Cut(source.path, out, *beyond)) << start;
        EXPECT_EQ(Stored(*beyond), before) << start;
    }
    // Nor is a part that ends where the stream starts.
    const CRefPtr<CVideoSegment> negative = SegmentOver(source, -kSecond, kSecond);
    const QByteArray stored = Stored(*negative);
    EXPECT_FALSE(Cut(source.path, out, *negative));
    EXPECT_EQ(Stored(*negative), stored);
}

TEST(ClipCut, ASegmentInsideAContainerIsCutThroughItsRange)
{
    const Source& source = SixtySeconds();
    QFile file(source.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString container = vmtest::MakeTempFolder() + QStringLiteral("/record.bin");
    QFile padded(container);
    ASSERT_TRUE(padded.open(QIODevice::WriteOnly));
    // Filler of different sizes before and after the stream: a cut that ignored the offset or the
    // size would read bytes that do not belong to it.
    padded.write(QByteArray(4096, 'x'));
    padded.write(bytes);
    padded.write(QByteArray(1000, 'y'));
    // Closing writes out what Qt still buffers, which must happen before the cut opens the file by
    // its path.
    padded.close();
    const CRefPtr<CVideoSegment> segment = SegmentOver(source, 20 * kSecond, 5 * kSecond);
    const QString out = vmtest::MakeTempFolder() + QStringLiteral("/cut.wmv");
    ASSERT_TRUE(Cut(container, out, *segment, 4096, ULONGLONG(bytes.size())));
    // Times count from the start of the embedded stream, not of the container: 20 s less the key
    // frame at 16 s gives 4 s.
    EXPECT_EQ(segment->m_ref_start, 4 * kSecond);
    EXPECT_EQ(Pictures(out).begin()->second, 16 * 25);
}

TEST(ClipCut, TheStreamDescriptionNamesCodecsStreamsAndAttributes)
{
    const Source& source = SixtySeconds();
    CFileRangeStream stream;
    ASSERT_EQ(stream.Open(source.path, 0, 0), 0);
    const CRefPtr<CXmlNode> root(new CXmlNode(QStringLiteral("root")));
    DumpWMProfile(stream, root.get());
    QStringList names;
    for (qsizetype i = 0; i < root->m_children.GetSize(); ++i)
        names << root->m_children[i]->m_strName;
    // The order matters as well as the names, since the checks below reach the nodes by index:
    // codecs first, then the header attributes, then the streams.
    EXPECT_EQ(names, QStringList({"0 WMT_CODECINFO_VIDEO", "1 WMT_CODECINFO_AUDIO", "Header Attributes",
                                  "0 Video, stream number 1", "1 Audio, stream number 2"}));
    auto attribute = [](const CXmlNode* node, const QString& name) {
        for (qsizetype i = 0; i < node->m_attributes.GetSize(); ++i) {
            const auto* a = static_cast<const CXmlAttribute*>(node->m_attributes.GetAt(i));
            if (a->m_strName == name)
                return a->m_strValue;
        }
        return QStringLiteral("<none>");
    };
    // The codec data is written as hexadecimal bytes with a space after each, the last included.
    EXPECT_EQ(attribute(root->m_children[0], QStringLiteral("CodecInfo")), QStringLiteral("57 4d 56 32 "));
    EXPECT_EQ(attribute(root->m_children[2], QStringLiteral("Title")), QStringLiteral("Cut me"));
    const CXmlNode* video = root->m_children[3];
    EXPECT_EQ(attribute(video, QStringLiteral("formattype")), QStringLiteral("WMFORMAT_VideoInfo"));
    const CXmlNode* header = video->m_children[0];
    EXPECT_EQ(header->m_strName, QStringLiteral("WMVIDEOINFOHEADER"));
    EXPECT_EQ(attribute(header, QStringLiteral("rcSource")), QStringLiteral("0,0,160,120"));
    EXPECT_EQ(attribute(header->m_children[0], QStringLiteral("biWidth")), QStringLiteral("160"));
    const CXmlNode* sound = root->m_children[4]->m_children[0];
    EXPECT_EQ(sound->m_strName, QStringLiteral("WaveFormatEx"));
    EXPECT_EQ(attribute(sound, QStringLiteral("nSamplesPerSec")), QStringLiteral("8000"));
    EXPECT_EQ(attribute(sound, QStringLiteral("wFormatTag")), QStringLiteral("1"));

    // What does not open adds nothing.
    const QString junk = vmtest::MakeTempFolder() + QStringLiteral("/junk.wmv");
    QFile bad(junk);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // One repeated byte has no valid file header. The range stream still opens it, as it only
    // deals in bytes, so the rejection has to come from the description code.
    bad.write(QByteArray(5000, '\x11'));
    bad.close();
    CFileRangeStream other;
    ASSERT_EQ(other.Open(junk, 0, 0), 0);
    const CRefPtr<CXmlNode> empty(new CXmlNode);
    DumpWMProfile(other, empty.get());
    EXPECT_EQ(empty->m_children.GetSize(), 0);
}

// Runs the built command line program as a separate process, covering its arguments in
// milliseconds, its output, its exit codes and how it treats an existing output file.
TEST(ClipCut, TheToolCutsAFileAndSaysWhere)
{
    const Source& source = SixtySeconds();
    const QString out = vmtest::MakeTempFolder() + QStringLiteral("/tool.wmv");
    QProcess tool;
    tool.start(QStringLiteral(VMTOOL_PATH), {QStringLiteral("video"), QStringLiteral("cut"), source.path, out,
                                             QStringLiteral("--start"), QStringLiteral("39000"),
                                             QStringLiteral("--length"), QStringLiteral("10000")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QByteArray printed = tool.readAllStandardOutput();
    // The same cut as in the first test, printed in milliseconds: a start of 39000 less the clean
    // point 32000 gives 7000.
    EXPECT_TRUE(printed.contains("clean 32000 start 7000 length ")) << printed.toStdString();
    EXPECT_EQ(Pictures(out).begin()->second, 32 * 25);

    QProcess refused;
    refused.start(QStringLiteral(VMTOOL_PATH), {QStringLiteral("video"), QStringLiteral("cut"), source.path, out});
    ASSERT_TRUE(refused.waitForFinished(60000));
    // Without a start or length the tool exits with 2, which sets a call it does not accept apart
    // from a cut that failed, which gives 1.
    EXPECT_EQ(refused.exitCode(), 2);

    // Past the end of the 60 s file: a message, never a negative length.
    const QByteArray before = [&] {
        QFile file(out);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(before.isEmpty());
    QProcess past;
    past.start(QStringLiteral(VMTOOL_PATH), {QStringLiteral("video"), QStringLiteral("cut"), source.path, out,
                                             QStringLiteral("--start"), QStringLiteral("70000")});
    ASSERT_TRUE(past.waitForFinished(60000));
    EXPECT_EQ(past.exitCode(), 1);
    EXPECT_TRUE(past.readAllStandardError().contains("lies past the stream's end"));
    EXPECT_FALSE(past.readAllStandardOutput().contains("length -"));
    QFile after(out);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly)) << "a failed cut leaves OUT as it was";
    // Compared inside EXPECT_TRUE, so that a mismatch does not print two whole video files.
    EXPECT_TRUE(after.readAll() == before) << "a failed cut leaves OUT as it was";
    // The folder holds the earlier output and nothing else, so the failed run has left no partial
    // file beside it.
    EXPECT_EQ(QDir(QFileInfo(out).absolutePath()).entryList(QDir::Files), QStringList({QStringLiteral("tool.wmv")}));
}
