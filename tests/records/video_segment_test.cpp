/*
 * Checks that a video segment keeps its values through storing, loading, smoothing, trimming,
 * copying and dumping as XML attributes. FillSegment gives several tests the same fifteen-minute
 * segment, while Body writes by hand the bytes of a chosen format version, so that loading is also
 * tested on input the segment's own writer did not produce. Store, Load and LoadFailure carry the
 * bytes between the two sides. Stream times are in units of 100 ns, so 15 minutes are
 * 9,000,000,000. An empty frame-time table means relative timing and a filled one absolute timing,
 * which changes what a trim or a dump has to give.
 */
#include "core/xml/CXmlNode.h"
#include "model/CVideoSegmentArray.h"
#include "tests/records/RecordsTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

using namespace recordstest;

namespace {

const COleDateTime kBegin(2024, 3, 3, 14, 5, 9);
const COleDateTime kEnd(2024, 3, 3, 14, 20, 9);

// A segment as a capture window leaves it after fifteen minutes.
void FillSegment(CVideoSegment& s)
{
    s.m_camera_number = 1;
    s.m_begin = kBegin;
    s.m_end = kEnd;
    s.m_avi = QStringLiteral("/cache/24-03-03__14-05-09_(1).wmv");
    // The offset is 8589934597 and needs more than 32 bits: cut to 32 bits it would come back as
    // 5.
    s.m_stream_offset = (ULONGLONG(1) << 33) + 5;
    s.m_stream_size = 123456789;
    s.m_ref_start = 0;
    s.m_ref_length = 9000000000LL; // 15 minutes
    s.m_recorded_length = 9000000000LL;
    s.m_frame_times = {0, 400000, 800000, 1200000};
    s.m_VideoLatency = 120;
    // A negative latency shows that the sign survives storing.
    s.m_AudioLatency = -35;
    s.m_VideoDeviceName = QStringLiteral("Camera");
    // A name outside Latin-1 shows that strings are stored without loss of characters.
    s.m_AudioDeviceName = QStringLiteral("Микрофон");
    s.m_Quality = QStringLiteral("80");
    s.m_Bitrate = QStringLiteral("512");
    s.m_Deinterlace = QStringLiteral("0");
}

// The body of versions 0 to 10 with the fields each of them has.
Bytes Body(WORD version)
{
    Bytes b;
    b.w(version).time(kBegin).time(kEnd).str(QStringLiteral("a.wmv"));
    // Versions 0 to 2 hold one number here and version 2 a second one. The loading test expects
    // neither 7 nor 8 in the fields it checks.
    if (version < 3)
        b.l(7);
    if (version == 2)
        b.l(8);
    if (version >= 3)
        b.ll(250).ll(50); // length, then start
    // The offset comes first, then the size. Only the offset is compared after loading.
    if (version >= 5)
        b.ll(1000).ll(2000);
    // The recorded length is 300 and not 250, so that a loader which copies the used length
    // instead of reading this field is noticed.
    if (version >= 6)
        b.ll(300);
    // The count of frame times is a 16-bit word, followed by that many 64-bit times.
    if (version >= 7)
        b.w(2).ll(11).ll(22);
    // Video latency comes before audio latency.
    if (version >= 8)
        b.l(5).l(6);
    // The order is video device, audio device, quality, bitrate, deinterlace. The test looks for
    // "q", which only the third string can give.
    if (version >= 9) {
        for (const char* s : {"v", "a", "q", "b", "d"})
            b.str(QString::fromLatin1(s));
    }
    if (version >= 10)
        b.l(3);
    return b;
}

QString Attr(const CXmlNode& node, const char* name)
{
    for (qsizetype i = 0; i < node.m_attributes.GetSize(); ++i) {
        if (node.m_attributes[i]->m_strName == QLatin1String(name))
            return node.m_attributes[i]->m_strValue;
    }
    return QStringLiteral("<none>");
}

} // namespace

TEST(VideoSegments, NewSegment)
{
    CRefPtr<CVideoSegment> s(new CVideoSegment);
    // A new segment starts at version 4. Storing it raises the number to 10, as the next test
    // shows.
    EXPECT_EQ(s->m_version, 4);
    EXPECT_EQ(s->m_duration, -1);
    EXPECT_EQ(s->m_file_found, 1);
    EXPECT_TRUE(s->IsRelativeTiming());
    EXPECT_EQ(s->GetRuntimeClass()->m_wSchema, 1u);
    EXPECT_STREQ(s->GetRuntimeClass()->m_lpszArchiveName, "CVideoSegment");
}

TEST(VideoSegments, StoredBodyIsVersion10)
{
    CRefPtr<CVideoSegment> s(new CVideoSegment);
    FillSegment(*s);
    // The end moves from 15 to 10 minutes, so about 9e9 * 10 / 15 = 6e9 units remain. The date is
    // a double and the result may be a few units off, which is why the kept length is read back
    // and not assumed in the expected bytes.
    s->TrimEnd(COleDateTime(kBegin.m_dt + 10.0 / 1440)); // ten minutes kept
    const LONGLONG kept = s->m_ref_length;
    ASSERT_NEAR(double(kept), 6e9, 20);

    const QByteArray bytes = Store(*s);
    // Storing changes the segment itself: its version becomes the one that was written.
    EXPECT_EQ(s->m_version, 10);
    // The used length stands before the used start, as in Body. The later 9000000000 is the
    // recorded length, which the trim left alone, and the last number is the camera.
    const QByteArray expected = Bytes()
                                    .w(10)
                                    .time(kBegin)
                                    .time(s->m_end)
                                    .str(s->m_avi)
                                    .ll(kept)
                                    .ll(0)
                                    .ll((LONGLONG(1) << 33) + 5)
                                    .ll(123456789)
                                    .ll(9000000000LL)
                                    .w(4)
                                    .ll(0)
                                    .ll(400000)
                                    .ll(800000)
                                    .ll(1200000)
                                    .l(120)
                                    .l(-35)
                                    .str(QStringLiteral("Camera"))
                                    .str(QStringLiteral("Микрофон"))
                                    .str(QStringLiteral("80"))
                                    .str(QStringLiteral("512"))
                                    .str(QStringLiteral("0"))
                                    .l(1);
    EXPECT_EQ(vmtest::ToHex(bytes), vmtest::ToHex(expected));

    CRefPtr<CVideoSegment> loaded(new CVideoSegment);
    Load(bytes, *loaded);
    EXPECT_EQ(loaded->m_version, 10);
    EXPECT_EQ(loaded->m_camera_number, 1);
    EXPECT_EQ(loaded->m_begin, s->m_begin);
    EXPECT_EQ(loaded->m_end, s->m_end);
    EXPECT_EQ(loaded->m_avi, s->m_avi);
    EXPECT_EQ(loaded->m_stream_offset, s->m_stream_offset);
    EXPECT_EQ(loaded->m_stream_size, s->m_stream_size);
    EXPECT_EQ(loaded->m_ref_start, 0);
    EXPECT_EQ(loaded->m_ref_length, kept);
    EXPECT_EQ(loaded->m_recorded_length, 9000000000LL) << "differs from the length after a trim";
    EXPECT_EQ(loaded->m_frame_times, s->m_frame_times);
    // The bytes hold no smoothed times. With only four frames the filter has too few neighbours,
    // so the rebuilt table equals the raw one.
    EXPECT_EQ(loaded->m_smoothed_times, s->m_frame_times) << "rebuilt on load";
    EXPECT_EQ(loaded->m_VideoLatency, 120);
    EXPECT_EQ(loaded->m_AudioLatency, -35);
    EXPECT_EQ(loaded->m_AudioDeviceName, s->m_AudioDeviceName);
    EXPECT_EQ(loaded->m_Deinterlace, QStringLiteral("0"));
    // The duration is not part of the body and keeps the value of a new segment.
    EXPECT_EQ(loaded->m_duration, -1);
}

TEST(VideoSegments, OlderBodiesLoadWhatTheyHave)
{
    // The values a body of each version must give. Fields a version lacks are 0 or empty, with one
    // exception: versions 3 to 5 have no recorded length and take the used length, 250. Version 11
    // has no body of its own here; it is read with the fields of version 10 and keeps its number.
    struct Case {
        WORD version;
        LONGLONG length, start;
        ULONGLONG offset;
        LONGLONG recorded;
        size_t frames;
        int latency, camera;
        const char* quality;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, ""},
        {1, 0, 0, 0, 0, 0, 0, 0, ""},
        {2, 0, 0, 0, 0, 0, 0, 0, ""},
        {3, 250, 50, 0, 250, 0, 0, 0, ""},
        {4, 250, 50, 0, 250, 0, 0, 0, ""},
        {5, 250, 50, 1000, 250, 0, 0, 0, ""},
        {6, 250, 50, 1000, 300, 0, 0, 0, ""},
        {7, 250, 50, 1000, 300, 2, 0, 0, ""},
        {8, 250, 50, 1000, 300, 2, 5, 0, ""},
        {9, 250, 50, 1000, 300, 2, 5, 0, "q"},
        {10, 250, 50, 1000, 300, 2, 5, 3, "q"},
        {11, 250, 50, 1000, 300, 2, 5, 3, "q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        CRefPtr<CVideoSegment> s(new CVideoSegment);
        // Loading over a used segment leaves none of its old values.
        FillSegment(*s);
        Load(Body(c.version), *s);
        EXPECT_EQ(s->m_version, c.version);
        EXPECT_EQ(s->m_begin, kBegin);
        EXPECT_EQ(s->m_end, kEnd);
        EXPECT_EQ(s->m_avi, QStringLiteral("a.wmv"));
        EXPECT_EQ(s->m_ref_length, c.length);
        EXPECT_EQ(s->m_ref_start, c.start);
        EXPECT_EQ(s->m_stream_offset, c.offset);
        EXPECT_EQ(s->m_recorded_length, c.recorded);
        // FillSegment left four frame times, so a size of 0 below version 7 shows that the table
        // was emptied.
        EXPECT_EQ(s->m_frame_times.size(), c.frames);
        EXPECT_EQ(s->m_smoothed_times.size(), c.frames);
        EXPECT_EQ(s->m_VideoLatency, c.latency);
        EXPECT_EQ(s->m_camera_number, c.camera);
        EXPECT_EQ(s->m_Quality, QString::fromLatin1(c.quality));
    }
}

TEST(VideoSegments, DamagedBodiesRaiseArchiveErrors)
{
    const QByteArray whole = Body(10);
    // Each cut lacks at least the last byte, so each one must fail. The whole length is left out
    // because it would load.
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        CRefPtr<CVideoSegment> s(new CVideoSegment);
        const CArchiveException e =
            LoadFailure(whole.left(cut), [&](CArchive& ar) { s->Serialize(ar); });
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << "cut at " << cut;
    }
    // A frame count far beyond the bytes is refused before anything is
    // allocated.
    const QByteArray huge = Bytes()
                                .w(7)
                                .time(kBegin)
                                .time(kEnd)
                                .str(QString())
                                .ll(0)
                                .ll(0)
                                .ll(0)
                                .ll(0)
                                .ll(0)
                                .w(0xFFFF)
                                .dw(0x7FFFFFFF);
    CRefPtr<CVideoSegment> s(new CVideoSegment);
    // The word 0xFFFF says that a 32-bit count follows. Here it is 0x7FFFFFFF, and that many
    // 64-bit times would take about 16 GiB.
    EXPECT_EQ(LoadFailure(huge, [&](CArchive& ar) { s->Serialize(ar); }).m_cause,
              CArchiveException::endOfFile);
}

TEST(VideoSegments, SmoothingKeepsTheEdgesAndFiltersTheMiddle)
{
    const std::vector<double>& taps = CVideoSegment::FrameTimeFilter();
    ASSERT_EQ(taps.size(), 31u);
    double sum = 0;
    for (double t : taps)
        sum += t;
    // Weights that add up to 1 leave evenly spaced times where they are; another sum would scale
    // the times.
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(taps[15], 0.12 / 0.99811326);
    // Both taps lie 14 places from the middle one, taps[15]. A symmetric filter does not shift the
    // times as a whole.
    EXPECT_EQ(taps[1], taps[29]);

    // Jittered frame times 40 ms apart.
    auto raw = [](size_t n) {
        // Even frames are 3 ms early and odd ones 3 ms late: the first times are -30000, 430000
        // and 770000.
        std::vector<LONGLONG> t(n);
        for (size_t i = 0; i < n; ++i)
            t[i] = LONGLONG(i) * 400000 + (i % 2 ? 30000 : -30000);
        return t;
    };
    CRefPtr<CVideoSegment> s(new CVideoSegment);
    // With 31 frames only frame 15 has 15 neighbours on both sides. It is an odd, late frame, and
    // smoothing never moves a frame to an earlier time, so the whole table stays as it was.
    s->m_frame_times = raw(31);
    s->SmoothFrameTimes();
    EXPECT_EQ(s->m_smoothed_times, s->m_frame_times);

    s->m_frame_times = raw(32);
    s->SmoothFrameTimes();
    ASSERT_EQ(s->m_smoothed_times.size(), 32u);
    for (size_t i = 0; i < 32; ++i) {
        // Of 32 frames only these two have a full window: frame 15 uses frames 0 to 30 and frame
        // 16 uses 1 to 31.
        if (i == 15 || i == 16) {
            double expected = 0;
            for (size_t k = 0; k < 31; ++k)
                expected += double(s->m_frame_times[i + k - 15]) * taps[k];
            // Never before the picture was taken, nor after the next one.
            expected = std::clamp(expected, double(s->m_frame_times[i]), double(s->m_frame_times[i + 1]));
            // The cast drops the fraction, so the comparison is exact only if the segment sums in
            // the same order and cuts the same way.
            EXPECT_EQ(s->m_smoothed_times[i], LONGLONG(expected)) << i;
        } else {
            EXPECT_EQ(s->m_smoothed_times[i], s->m_frame_times[i]) << i;
        }
    }
    // The early picture moves to its place; the late one stays where it was.
    EXPECT_NEAR(double(s->m_smoothed_times[16]), 16.0 * 400000, 6000);
    // The filter would put this frame near 6000000, but it was taken at 6030000 and the lower
    // bound holds it there.
    EXPECT_EQ(s->m_smoothed_times[15], s->m_frame_times[15]);

    // The smoothed table of the previous step stays, so its size no longer matches the raw table.
    s->m_frame_times.clear();
    s->SmoothFrameTimes();
    EXPECT_EQ(s->m_smoothed_times.size(), 32u) << "an empty table changes nothing";
}

TEST(VideoSegments, AStallStartsTheSmoothingAfreshAndNoPictureMovesPastItsNeighbours)
{
    // 100 frames 40 ms apart with 5 ms of jitter, a stall of 1 s after
    // frame 49, then 100 more.
    CRefPtr<CVideoSegment> s(new CVideoSegment);
    // (i * 7) % 11 - 5 runs through -5 to 5, which gives jitter in steps of 1 ms. Neighbours
    // within a run are 36 or 47 ms apart, so the raw times keep rising. Frame 49 lies at 19570000
    // and frame 50 at 30040000, a gap of about 1.05 s.
    for (LONGLONG i = 0; i < 200; ++i)
        s->m_frame_times.push_back(i * 400000 + (i >= 50 ? 10000000 : 0) + ((i * 7) % 11 - 5) * 10000);
    s->SmoothFrameTimes();
    const std::vector<LONGLONG>& raw = s->m_frame_times;
    const std::vector<LONGLONG>& smoothed = s->m_smoothed_times;
    ASSERT_EQ(smoothed.size(), raw.size());
    int moved = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        // The two bounds together keep the smoothed times in order: none is before its own raw
        // time or after the next one.
        EXPECT_GE(smoothed[i], raw[i]) << i;
        if (i + 1 < raw.size()) {
            EXPECT_LE(smoothed[i], raw[i + 1]) << i;
        }
        moved += smoothed[i] != raw[i];
    }
    // Only early frames move, about five in eleven. One run has 70 frames with a full window,
    // hence roughly 32 moves, so more than 40 takes both runs.
    EXPECT_GT(moved, 40) << "the jitter is smoothed on both sides of the stall";
    // The frames at the stall are the ends of their runs: kept as taken.
    for (size_t i = 35; i < 65; ++i)
        EXPECT_EQ(smoothed[i], raw[i]) << i;
}

TEST(VideoSegments, TrimsMoveStartAndLengthTogether)
{
    const COleDateTime fiveMinutes(kBegin.m_dt + 5.0 / 1440);
    // A date near 45354 days is a double with steps of 2^-37 day, about 6 units. The tolerance
    // allows for about three such steps.
    constexpr double kDateResolution = 20; // stream units
    // Start and length after the first five minutes are cut off. Relative: a third of 18e9 is 6e9,
    // leaving 12e9. Absolute: 300 s are 3e9, leaving 15e9.
    struct Case {
        const char* name;
        bool absolute;
        LONGLONG start, length;
    };
    // Relative timing spreads the 9e9 used units over the 15 minutes;
    // absolute timing counts real time. The segment's length here is twice
    // its real duration so that the two differ.
    const Case cases[] = {
        {"relative", false, 6000000000LL, 12000000000LL},
        {"absolute", true, 3000000000LL, 15000000000LL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRefPtr<CVideoSegment> s(new CVideoSegment);
        s->m_begin = kBegin;
        s->m_end = kEnd;
        s->m_ref_length = 18000000000LL;
        s->m_recorded_length = 18000000000LL;
        // A frame-time table that is not empty is what makes the timing absolute.
        if (c.absolute)
            s->m_frame_times = {0, 1};
        s->TrimBegin(fiveMinutes);
        EXPECT_EQ(s->m_begin, fiveMinutes);
        // Dates near 2024 resolve about a microsecond.
        EXPECT_NEAR(double(s->m_ref_start), double(c.start), kDateResolution);
        EXPECT_NEAR(double(s->m_ref_length), double(c.length), kDateResolution);
        // The sum is exact although each part is rounded: what is added to the start is taken from
        // the length, so the end of the used part does not drift.
        EXPECT_EQ(s->m_ref_start + s->m_ref_length, 18000000000LL);
        EXPECT_EQ(s->m_recorded_length, 18000000000LL);

        const COleDateTime tenMinutes(kBegin.m_dt + 10.0 / 1440);
        // The segment now runs from minute 5 to 15 and loses its second half. Relative timing
        // keeps half of 12e9, which is 6e9; absolute timing keeps five real minutes, 3e9.
        s->TrimEnd(tenMinutes);
        EXPECT_EQ(s->m_end, tenMinutes);
        EXPECT_NEAR(double(s->m_ref_start), double(c.start), kDateResolution);
        EXPECT_NEAR(double(s->m_ref_length), c.absolute ? 3e9 : 6e9, kDateResolution);
    }

    // Only a time strictly inside the segment trims.
    CRefPtr<CVideoSegment> s(new CVideoSegment);
    FillSegment(*s);
    // The two ends themselves and a day outside each of them: all four must leave the segment as
    // it was.
    for (const COleDateTime& t : {kBegin, kEnd, COleDateTime(kBegin.m_dt - 1), COleDateTime(kEnd.m_dt + 1)}) {
        s->TrimBegin(t);
        s->TrimEnd(t);
    }
    EXPECT_EQ(s->m_begin, kBegin);
    EXPECT_EQ(s->m_end, kEnd);
    EXPECT_EQ(s->m_ref_start, 0);
    EXPECT_EQ(s->m_ref_length, 9000000000LL);
}

TEST(VideoSegments, CopyTakesTheStoredFieldsOnly)
{
    CRefPtr<CVideoSegment> a(new CVideoSegment);
    FillSegment(*a);
    a->m_index = 4;
    a->SmoothFrameTimes();
    // These values differ from those of a new segment, so any that Copy took along would show in
    // the checks below.
    a->m_duration = 77;
    a->m_reader_state = 2;
    a->m_file_found = 0;
    a->m_prev = a.get();

    CRefPtr<CVideoSegment> b(new CVideoSegment);
    b->Copy(*a);
    // Equal bytes cover all the stored fields at once.
    EXPECT_EQ(Store(*b), Store(*a));
    // The index and the smoothed times are not in the stored body, yet the copy has them too.
    EXPECT_EQ(b->m_index, 4);
    EXPECT_EQ(b->m_smoothed_times, a->m_smoothed_times);
    EXPECT_EQ(b->m_duration, -1);
    EXPECT_EQ(b->m_reader_state, 0);
    EXPECT_EQ(b->m_file_found, 1);
    EXPECT_EQ(b->m_prev, nullptr);
    EXPECT_EQ(b->GetRefCount(), 1);
}

TEST(VideoSegments, ListStoresTaggedObjects)
{
    CVideoSegmentArray list;
    // Different camera numbers keep the two bodies apart, so swapped or repeated elements would be
    // noticed.
    for (int camera : {0, 1}) {
        auto* s = new CVideoSegment;
        FillSegment(*s);
        s->m_camera_number = camera;
        list.Add(s);
    }
    const QByteArray bytes = Store(list);
    const QByteArray first = Store(*list[0]);
    // After the count of 2, the tag 0xFFFF announces a new class with its schema 1 and its name of
    // 13 letters. The second object refers back to that class: in 0x8001 the high bit marks a
    // class reference and 1 is its index.
    const QByteArray expected = Bytes()
                                    .w(2)
                                    .w(0xFFFF)
                                    .w(1)
                                    .w(13)
                                    .raw(QByteArray("CVideoSegment"))
                                    .raw(first)
                                    .w(0x8001)
                                    .raw(Store(*list[1]));
    EXPECT_EQ(vmtest::ToHex(bytes), vmtest::ToHex(expected));

    CVideoSegmentArray loaded;
    Load(bytes, loaded);
    ASSERT_EQ(loaded.GetSize(), 2);
    EXPECT_EQ(loaded[1]->m_camera_number, 1);
    // The array holds the only reference. One more left over from reading would keep the object
    // alive after the array is gone.
    EXPECT_EQ(loaded[0]->GetRefCount(), 1);

    // A null element is no segment.
    const QByteArray withNull = Bytes().w(1).w(0);
    EXPECT_EQ(LoadFailure(withNull, [&](CArchive& ar) { loaded.Serialize(ar); }).m_cause,
              CArchiveException::badIndex);
}

TEST(VideoSegments, PropertyDump)
{
    CRefPtr<CVideoSegment> s(new CVideoSegment);
    FillSegment(*s);
    s->m_frame_times.clear();
    s->m_ref_start = 12345678; // 1.234 s
    // With a size of 0 the dump has to take it from the file on disk.
    s->m_stream_size = 0;
    s->m_duration = 123456789;
    s->m_avi = vmtest::MakeTempFolder() + QStringLiteral("/seg.wmv");
    {
        // The file is closed at the end of this block, so all its bytes are written out before its
        // size is asked for.
        QFile file(s->m_avi);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 1572864 bytes, which the dump shows as 1.5 MB.
        file.write(QByteArray(3 * 1048576 / 2, 'x'));
    }
    CRefPtr<CXmlNode> node(new CXmlNode(QStringLiteral("Segment")));
    s->DumpProperties(node.get());
    QStringList names;
    for (qsizetype i = 0; i < node->m_attributes.GetSize(); ++i)
        names << node->m_attributes[i]->m_strName;
    // The order of the attributes is checked too. "Frame Count" is missing because the timing is
    // relative.
    EXPECT_EQ(names.join(u','),
              QStringLiteral("camera_number,begin,end,avi,stream_offset,stream_size,ref_start "
                             "(s),ref_length (s),segment_size (MB),timing,VideoLatency,"
                             "AudioLatency,duration,m_VideoDeviceName,m_AudioDeviceName,"
                             "m_Quality,m_Bitrate,m_Deinterlace"));
    EXPECT_EQ(Attr(*node, "camera_number"), QStringLiteral("1"));
    EXPECT_TRUE(Attr(*node, "begin").endsWith(QStringLiteral(" 14:05:09.000")));
    EXPECT_EQ(Attr(*node, "stream_offset"), QStringLiteral("8589934597"));
    // 1.2345678 s is cut to three decimals; rounding would give 1.235.
    EXPECT_EQ(Attr(*node, "ref_start (s)"), QStringLiteral("1.234"));
    EXPECT_EQ(Attr(*node, "ref_length (s)"), QStringLiteral("900.000"));
    EXPECT_EQ(Attr(*node, "segment_size (MB)"), QStringLiteral("1.5"));
    EXPECT_EQ(s->m_stream_size, 3u * 1048576 / 2) << "the file's size is taken";
    EXPECT_EQ(Attr(*node, "timing"), QStringLiteral("relative"));
    // 123456789 / 10000 is 12345.6789, and the fraction is dropped.
    EXPECT_EQ(Attr(*node, "duration"), QStringLiteral("12345")) << "milliseconds";
    EXPECT_EQ(Attr(*node, "m_AudioDeviceName"), QStringLiteral("Микрофон"));

    s->m_frame_times = {0, 400000, 800000};
    // -15000 units are -1.5 ms, cut towards zero to -0.001. The whole seconds are 0 and carry no
    // sign, so the minus must come from the value as a whole.
    s->m_ref_start = -15000; // before the stream: still one sign
    CRefPtr<CXmlNode> absolute(new CXmlNode(QStringLiteral("Segment")));
    s->DumpProperties(absolute.get());
    EXPECT_EQ(Attr(*absolute, "timing"), QStringLiteral("absolute"));
    EXPECT_EQ(Attr(*absolute, "Frame Count"), QStringLiteral("3"));
    EXPECT_EQ(Attr(*absolute, "ref_start (s)"), QStringLiteral("-0.001"));
}
