// The clip export's thread: output frames per segment and their times, the
// sound, the file it makes, cancel and failures; and the pure arithmetic
// and title fades it rests on.

#include "PlayerTestSupport.h"
#include "tests/media/SplitSound.h"

#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/strings/StringTable.h"
#include "platform/media/MediaReader.h"
#include "platform/media/SoundResampler.h"
#include "playback/ClipExportLog.h"
#include "playback/ClipExportStrings.h"
#include "playback/ClipExportThread.h"
#include "playback/ClipExportTiming.h"
#include "playback/ClipTitles.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace playertest;

namespace {

constexpr LONGLONG kUnit = kMediaUnitsPerSecond;

struct Written
{
    qint64 index = 0;
    LONGLONG time = 0; // output time
    qint64 source = -1; // the number in the source picture
    LONGLONG sourceTime = 0;
    COleDateTime date; // the record time given to the composer
};

// A job over \a segments at the source's picture size.
ClipExportJob Job(std::vector<CRefPtr<CVideoSegment>> segments, double fps, const QString& name)
{
    ClipExportJob job;
    job.segments = std::move(segments);
    job.width = 160;
    job.height = 120;
    job.fps = fps;
    job.quality = 100;
    job.description = ClipDescription(QStringLiteral("6.1"), 100, 80);
    job.outputPath = vmtest::MakeTempFolder() + QLatin1Char('/') + name;
    return job;
}

// Runs \a job on this thread, recording each output frame; \a cancelAt
// cancels after that many frames.
struct Export
{
    explicit Export(ClipExportJob job, qint64 cancelAt = -1)
        : thread(std::move(job),
                 [this](const ClipComposeInput& in, uint8_t* bgr, int stride) {
                     composed.push_back({in.index, in.position,
                                         FrameNumberCode::Read(in.frame.Data(), in.frame.m_width,
                                                               in.frame.m_height, in.frame.m_width * 3),
                                         in.frame.m_nSampleTime, in.frame.m_Time});
                     stretch(in, bgr, stride);
                 })
    {
        thread.SetFrameHook([this, cancelAt](qint64 index, LONGLONG time) {
            written.push_back({index, time});
            if (qint64(written.size()) == cancelAt)
                thread.Cancel();
        });
        thread.Start();
        thread.Join();
    }
    ClipFrameComposer stretch = MakeStretchComposer(160, 120);
    std::vector<Written> composed;
    std::vector<Written> written;
    ClipExportThread thread;
};

// What a file holds, read back.
struct ReadBack
{
    explicit ReadBack(const QString& path, bool decode = false)
    {
        MediaReader reader;
        ok = reader.Open(path) == MediaStatus::ok;
        if (!ok)
            return;
        duration = reader.GetDuration();
        description = MediaAttribute(reader.GetAttributes(), QStringLiteral("Description"));
        if (const MediaStreamInfo* v = reader.GetStream(reader.GetVideoStream()))
            video = *v;
        if (const MediaStreamInfo* a = reader.GetStream(reader.GetAudioStream()))
            audio = *a;
        if (video.number)
            reader.SetStreamDecoded(video.number, decode);
        if (audio.number)
            reader.SetStreamDecoded(audio.number, false);
        reader.SetRange(0, 0);
        MediaSample s;
        while (reader.GetNextSample(s) == MediaStatus::ok) {
            if (s.kind == MediaKind::video) {
                videoMs.push_back(MediaUnitsToMs(s.time));
                if (decode)
                    numbers.push_back(FrameNumberCode::Read(
                        reinterpret_cast<const uint8_t*>(s.data.constData()), s.width, s.height,
                        s.width * 3));
            } else if (s.kind == MediaKind::audio) {
                soundMs.push_back({MediaUnitsToMs(s.time), s.data.size()});
            }
        }
    }
    bool ok = false;
    LONGLONG duration = 0;
    QString description;
    MediaStreamInfo video;
    MediaStreamInfo audio;
    std::vector<qint64> videoMs;
    std::vector<qint64> numbers;
    std::vector<std::pair<qint64, qsizetype>> soundMs; // time, bytes
};

// Two generated segments of 2 s (pictures 0..49, 40 ms apart), the second
// used from 0.5 s on.
std::vector<CRefPtr<CVideoSegment>> TwoSegments(int soundRate = 0, int secondRate = 0)
{
    CRefPtr<CVideoSegment> a = MakeSegment(QStringLiteral("a.wmv"), 2, soundRate, kStart, 0);
    CRefPtr<CVideoSegment> b = MakeSegment(QStringLiteral("b.wmv"), 2, secondRate ? secondRate : soundRate,
                                           AtMs(kStart, 60000), 1);
    b->TrimBegin(AtMs(b->m_begin, 500));
    return {a, b};
}

} // namespace

TEST(ClipExportTiming, RatesAndFrameCounts)
{
    using namespace ClipExportTiming;
    // The rate from the counted frames; 25 with fewer than two.
    EXPECT_DOUBLE_EQ(SourceRate(50, 0, 49 * 400000), 25.0);
    EXPECT_DOUBLE_EQ(SourceRate(11, 1000, 1000 + 10 * 333333), 10.0 * kUnit / (10 * 333333));
    EXPECT_DOUBLE_EQ(SourceRate(1, 4000, 4000), 25.0);
    EXPECT_DOUBLE_EQ(SourceRate(0, 0, 0), 25.0);
    EXPECT_DOUBLE_EQ(SourceRate(3, 800, 800), 25.0); // no time between them
    struct Case {
        double fps;
        qint64 k;
        double rate;
        qint64 frames;
    };
    const Case cases[] = {
        {0.0, 50, 25.0, 50},    // the source's rate
        {25.0, 50, 25.0, 50},
        {50.0, 50, 25.0, 100},
        {12.5, 50, 25.0, 25},
        {30.0, 7, 25.0, 8},     // truncated
        {12.5, 1, 25.0, 1},     // 0.5 becomes one frame
        {25.0, 0, 25.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutputFrames(c.fps, c.k, c.rate), c.frames) << c.fps << " " << c.k;
    // Evenly from first to last.
    // At the source's rate each output frame keeps its source frame's time;
    // at twice the rate they fall halfway between; the last shown lands on
    // the last source frame.
    const LONGLONG last = 1000 + 49 * 400000;
    EXPECT_EQ(OutputTime(1000, last, 0, 50, 50), 1000);
    EXPECT_EQ(OutputTime(1000, last, 17, 50, 50), 1000 + 17 * 400000);
    EXPECT_EQ(OutputTime(1000, last, 49, 50, 50), last);
    EXPECT_EQ(OutputTime(1000, last, 97, 100, 50), 1000 + 97 * 200000);
    EXPECT_EQ(OutputTime(1000, last, 98, 100, 50), last);
    EXPECT_EQ(OutputTime(1000, last, 24, 25, 50), 1000 + 48 * 400000);
    EXPECT_EQ(OutputTime(1000, 1000, 0, 1, 1), 1000); // one frame
    // A 15 min segment at 75 frames a second: no overflow.
    EXPECT_EQ(OutputTime(0, 22499 * 400000LL, 67497, 67500, 22500), 22499 * 400000LL);
}

TEST(ClipExportTiming, RecordTimeOfAnOutputFrame)
{
    using namespace ClipExportTiming;
    CVideoSegment s;
    s.m_begin = kStart;
    s.m_end = AtMs(kStart, 10000);
    s.m_ref_start = 2 * kUnit;
    s.m_ref_length = 5 * kUnit; // relative: 5 s of stream spread over 10 s
    EXPECT_NEAR(MsBetween(kStart, RecordTime(s, 4 * kUnit)), 4000.0, 0.01);
    s.m_VideoLatency = 120;
    EXPECT_NEAR(MsBetween(kStart, RecordTime(s, 2 * kUnit)), 120.0, 0.01);
    // Absolute timing: a table exists, but only the begin and the start count.
    s.m_frame_times = {2 * kUnit, 3 * kUnit};
    EXPECT_NEAR(MsBetween(kStart, RecordTime(s, 4 * kUnit + 5000)), 2000.5 + 120.0, 0.01);
    // Nothing to spread over.
    s.m_frame_times.clear();
    s.m_ref_length = 0;
    EXPECT_NEAR(MsBetween(kStart, RecordTime(s, 9 * kUnit)), 120.0, 0.01);
}

TEST(ClipExportTiming, SoundGain)
{
    using namespace ClipExportTiming;
    const qint16 source[] = {0, 1000, -1000, 16000, -16000, 32767, -32768, 3};
    struct Case {
        int dB;
        std::vector<qint16> out;
    };
    const Case cases[] = {
        {0, {0, 1000, -1000, 16000, -16000, 32767, -32768, 3}},  // untouched
        {-6, {0, 1000, -1000, 16000, -16000, 32767, -32768, 3}}, // below 1.05: untouched
        // 10^(6/20) = 1.99526: truncated toward zero, clipped at ±32767.
        {6, {0, 1995, -1995, 31924, -31924, 32767, -32767, 5}},
        {40, {0, 32767, -32767, 32767, -32767, 32767, -32767, 300}},
    };
    for (const Case& c : cases) {
        std::vector<qint16> v(std::begin(source), std::end(source));
        ApplyGain(v.data(), qsizetype(v.size()), GainOf(c.dB));
        EXPECT_EQ(v, c.out) << c.dB << " dB";
    }
}

TEST(ClipTitles, Fades)
{
    using namespace ClipTitles;
    // Start title of 2 s: full until 1.5 s, then fading out, gone at 2 s.
    const std::pair<LONGLONG, int> start[] = {
        {0, 255}, {14999999, 255}, {15000000, 255}, {17500000, 127}, {19999999, 0}, {20000000, -1}};
    for (const auto& [position, alpha] : start)
        EXPECT_EQ(StartTitleAlpha(position, 2.0), alpha) << position;
    EXPECT_EQ(StartTitleAlpha(0, 0.0), -1);
    // End card of a 10 s clip: nothing before the last second, 0 until
    // 0.46 s before the end, 40 there, full from 0.04 s before it.
    const std::pair<LONGLONG, int> endCard[] = {{0, -1},         {90000000, -1},  {90000001, 0},
                                                {95399999, 0},   {95400000, 40},  {95400001, 40},
                                                {97000000, 122}, {99600000, 255}, {100000000, 255}};
    for (const auto& [position, alpha] : endCard)
        EXPECT_EQ(EndCardAlpha(position, 100000000), alpha) << position;
    // Event title: full within 0.5 s, then out toward 1 s.
    const std::pair<double, int> event[] = {{0.0, 255}, {0.49, 255}, {0.5, 127}, {0.75, 63}, {0.999, 0}};
    for (const auto& [d, alpha] : event)
        EXPECT_EQ(EventTitleAlpha(d), alpha) << d;
    // Interval title: in over the first 0.5 s, out over the last.
    struct Case {
        double a, b;
        int alpha;
    };
    const Case interval[] = {{0.0, 5.0, 0}, {0.25, 5.0, 127}, {0.5, 5.0, 255}, {3.0, 0.5, 255},
                             {3.0, 0.25, 127}, {3.0, 0.0, 0}, {0.25, 0.25, 127}};
    for (const Case& c : interval)
        EXPECT_EQ(IntervalTitleAlpha(c.a, c.b), c.alpha) << c.a << " " << c.b;
}

TEST(ClipTitles, FindsTheNearestEventAndTheFirstInterval)
{
    using namespace ClipTitles;
    const std::vector<ClipEventMark> events = {{AtMs(kStart, 1000), QStringLiteral("far")},
                                               {AtMs(kStart, 5000), QStringLiteral("first")},
                                               {AtMs(kStart, 5600), QStringLiteral("second")},
                                               {AtMs(kStart, 7000), QStringLiteral("late")},
                                               {AtMs(kStart, 7000), QStringLiteral("as late")}};
    struct Case {
        double ms;
        const char* text; // null: none
        int alpha;
    };
    const Case cases[] = {
        {3000, nullptr, 0},   // more than 1 s from every event
        {5100, "first", 255},
        {5500, "second", 255},
        {6200, "second", 102}, // 0.6 s away
        {6250, "second", 89},
        {7990, "late", 2},     // equally near: the first found
        {8001, nullptr, 0},
    };
    for (const Case& c : cases) {
        const ClipTitle t = FindEventTitle(events, AtMs(kStart, c.ms));
        EXPECT_EQ(t.found, c.text != nullptr) << c.ms;
        if (c.text) {
            EXPECT_EQ(t.text, QString::fromLatin1(c.text)) << c.ms;
            EXPECT_NEAR(t.alpha, c.alpha, 1) << c.ms;
        }
    }
    const std::vector<ClipIntervalMark> intervals = {
        {QStringLiteral("Interval 1"), AtMs(kStart, 1000), AtMs(kStart, 4000)},
        {QStringLiteral("Interval 2"), AtMs(kStart, 2000), AtMs(kStart, 9000)}};
    EXPECT_FALSE(FindIntervalTitle(intervals, AtMs(kStart, 1000)).found); // not strictly inside
    EXPECT_EQ(FindIntervalTitle(intervals, AtMs(kStart, 1250)).alpha, 127);
    EXPECT_EQ(FindIntervalTitle(intervals, AtMs(kStart, 3000)).text, QStringLiteral("Interval 1"));
    const ClipTitle second = FindIntervalTitle(intervals, AtMs(kStart, 8800));
    EXPECT_EQ(second.text, QStringLiteral("Interval 2"));
    EXPECT_NEAR(second.alpha, 102, 1);
    EXPECT_FALSE(FindIntervalTitle(intervals, AtMs(kStart, 9000)).found);
}

TEST(ClipExport, OutputFramesFollowTheRate)
{
    struct Case {
        double fps;
        qint64 count;       // N of the first segment (50 pictures)
        qint64 secondCount; // N of the second (pictures 13..49, 37 of them)
        qint64 made;        // output frames of the first segment
        qint64 secondMade;
    };
    const Case cases[] = {
        {0.0, 50, 37, 50, 37},   // the source's rate
        {25.0, 50, 37, 50, 37},
        {50.0, 100, 74, 99, 73}, // one for the first picture, two for each further one
        {12.5, 25, 18, 25, 18},  // pictures 0, 2, 4, ...
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        ClipExportJob job = Job(TwoSegments(), c.fps, QStringLiteral("clip.wmv"));
        const QString path = job.outputPath;
        Export e(std::move(job));
        ASSERT_EQ(e.thread.GetState(), ClipExportThread::done) << qPrintable(e.thread.GetNotice());
        EXPECT_TRUE(e.thread.GetNotice().isEmpty());
        ASSERT_EQ(qint64(e.composed.size()), c.made + c.secondMade);
        ASSERT_EQ(e.written.size(), e.composed.size());
        const std::vector<Written> first(e.composed.begin(), e.composed.begin() + c.made);
        const std::vector<Written> second(e.composed.begin() + c.made, e.composed.end());
        for (size_t n = 0; n < first.size(); ++n) {
            // The picture shown: the first source picture at or after the
            // frame's place among them.
            const qint64 picture = (qint64(n) * 50 + c.count - 1) / c.count;
            EXPECT_EQ(first[n].source, picture) << n;
            // Times evenly over the source's, from its first picture on.
            EXPECT_NEAR(double(first[n].time), double(n) * 400000.0 * 50 / double(c.count), 1.0) << n;
            // The record time drawn on it: the segment's begin plus that time.
            EXPECT_NEAR(MsBetween(kStart, first[n].date), double(first[n].time) / 10000.0, 0.01) << n;
        }
        EXPECT_NEAR(double(first.back().time), 49 * 400000.0, c.fps == 12.5 ? 400000.0 : 1.0);
        // The second segment is used from 0.5 s: its first picture (at
        // 0.52 s) comes 20 ms after its output start, which is one output
        // frame after the first segment's last. (Its start, cut at a date,
        // lies within a few units of 0.5 s.)
        const LONGLONG period = LONGLONG(std::llround(1e7 / (c.fps == 0.0 ? 25.0 : c.fps)));
        const LONGLONG offset = first.back().time + period;
        EXPECT_EQ(second.front().source, 13);
        for (size_t n = 0; n < second.size(); ++n)
            EXPECT_NEAR(double(second[n].time),
                        double(offset) + 200000.0 + double(n) * 400000.0 * 37 / double(c.secondCount), 10.0)
                << n;
        // The file holds those pictures at the times printed (whole ms).
        const ReadBack file(path, true);
        ASSERT_TRUE(file.ok);
        ASSERT_EQ(file.videoMs.size(), e.written.size());
        for (size_t n = 0; n < e.written.size(); ++n) {
            EXPECT_EQ(file.videoMs[n], MediaUnitsToMs(e.written[n].time)) << n;
            EXPECT_EQ(file.numbers[n], e.composed[n].source) << n;
        }
    }
}

TEST(ClipExport, OneFrameAtHalfTheRateGivesOneFrame)
{
    CRefPtr<CVideoSegment> one = MakeSegment(QStringLiteral("one.wmv"), 0.04, 0, kStart);
    ASSERT_EQ(one->m_frame_times.size(), 1u);
    one->m_ref_length = 400000; // the one picture's time
    Export e(Job({one}, 12.5, QStringLiteral("one_clip.wmv")));
    EXPECT_EQ(e.thread.GetState(), ClipExportThread::done) << qPrintable(e.thread.GetNotice());
    ASSERT_EQ(e.written.size(), 1u);
    EXPECT_EQ(e.written[0].time, 0);
    EXPECT_EQ(e.composed[0].source, 0);
}

TEST(ClipExport, TheFileAndItsSound)
{
    // Segments at 8000 and 16,000 Hz; the clip takes the first one's rate,
    // each segment's sound keeps its length, and the second's sound starts
    // where the first's ended.
    std::vector<CRefPtr<CVideoSegment>> segments = TwoSegments(8000, 16000);
    ClipExportJob job = Job(segments, 50.0, QStringLiteral("sound.wmv"));
    job.width = 320;
    job.height = 240;
    job.quality = 80;
    job.description = ClipDescription(QStringLiteral("Version 6.0 Rev.1"), 80, 100);
    job.ampAudio = 6;
    const QString path = job.outputPath;
    ClipExportThread thread(std::move(job), MakeStretchComposer(320, 240));
    thread.Start();
    thread.Join();
    ASSERT_EQ(thread.GetState(), ClipExportThread::done) << qPrintable(thread.GetNotice());
    const ReadBack file(path);
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.video.codec, QStringLiteral("wmv2"));
    EXPECT_EQ(file.video.width, 320);
    EXPECT_EQ(file.video.height, 240);
    EXPECT_EQ(file.audio.codec, QStringLiteral("pcm_s16le"));
    EXPECT_EQ(file.audio.sampleRate, 8000);
    EXPECT_EQ(file.audio.channels, 1);
    EXPECT_EQ(file.description, QStringLiteral("Tarvik Velmora Version 6.0 Rev.1. Quality 80, maschtab 100"));
    EXPECT_EQ(qint64(file.videoMs.size()), thread.GetFramesWritten());
    EXPECT_EQ(qint64(file.videoMs.size()), 99 + 73);
    EXPECT_GT(file.duration, 0);
    // The sound: blocks follow each other without gap or overlap, the
    // second segment's right after the first's; lengths kept.
    ASSERT_FALSE(file.soundMs.empty());
    qint64 bytes = 0;
    qint64 gaps = 0;
    for (size_t i = 0; i < file.soundMs.size(); ++i) {
        if (i > 0) {
            const qint64 end = file.soundMs[i - 1].first + file.soundMs[i - 1].second / 2 * 1000 / 8000;
            gaps += std::abs(file.soundMs[i].first - end) > 1 ? 1 : 0;
        }
        bytes += file.soundMs[i].second;
    }
    EXPECT_EQ(gaps, 0);
    // 2 s of the first segment and 1.5 s of the second, at 8000 Hz; a block
    // at each end may be cut by the segment's range.
    EXPECT_NEAR(double(bytes) / 2, 3.5 * 8000, 0.05 * 8000);
}

TEST(ClipExport, TheFileShowsTheComposedFrames)
{
    // At quality 100 each decoded frame is the composed one within 30 dB
    // PSNR: the composition reaches the file as drawn.
    ClipExportJob job = Job({MakeSegment(QStringLiteral("q.wmv"), 1, 0, kStart)}, 25.0,
                            QStringLiteral("q_clip.wmv"));
    job.width = 320;
    job.height = 240;
    const QString path = job.outputPath;
    const ClipFrameComposer stretch = MakeStretchComposer(320, 240);
    std::map<qint64, QByteArray> composed;
    ClipExportThread thread(std::move(job), [&](const ClipComposeInput& in, uint8_t* bgr, int stride) {
        stretch(in, bgr, stride);
        if (in.index % 8 == 0)
            composed[in.index] = QByteArray(reinterpret_cast<const char*>(bgr), qsizetype(stride) * 240);
    });
    thread.Start();
    thread.Join();
    ASSERT_EQ(thread.GetState(), ClipExportThread::done) << qPrintable(thread.GetNotice());
    MediaReader reader;
    ASSERT_EQ(reader.Open(path), MediaStatus::ok);
    reader.SetStreamDecoded(reader.GetVideoStream(), true);
    ASSERT_EQ(reader.SetRange(0, 0), MediaStatus::ok);
    MediaSample sample;
    qint64 index = 0;
    int compared = 0;
    while (reader.GetNextSample(sample) == MediaStatus::ok) {
        if (sample.kind != MediaKind::video)
            continue;
        const auto it = composed.find(index++);
        if (it == composed.end())
            continue;
        ASSERT_EQ(sample.data.size(), it->second.size());
        double squares = 0;
        for (qsizetype i = 0; i < sample.data.size(); ++i) {
            const double d = double(uchar(sample.data[i])) - double(uchar(it->second[i]));
            squares += d * d;
        }
        const double mse = squares / double(sample.data.size());
        const double psnr = mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
        EXPECT_GE(psnr, 30.0) << "frame " << it->first;
        ++compared;
    }
    EXPECT_EQ(compared, int(composed.size()));
}

TEST(ClipExport, SoundIsShiftedByItsLatency)
{
    CRefPtr<CVideoSegment> s = MakeSegment(QStringLiteral("late.wmv"), 1, 8000, kStart);
    s->m_AudioLatency = 120;
    ClipExportJob job = Job({s}, 25.0, QStringLiteral("late_clip.wmv"));
    const QString path = job.outputPath;
    Export e(std::move(job));
    ASSERT_EQ(e.thread.GetState(), ClipExportThread::done) << qPrintable(e.thread.GetNotice());
    const ReadBack file(path);
    ASSERT_TRUE(file.ok);
    ASSERT_FALSE(file.soundMs.empty());
    EXPECT_EQ(file.videoMs.front(), 0);
    EXPECT_EQ(file.soundMs.front().first, 120);
}

TEST(ClipExport, ConvertsSoundToTheOutputsFormat)
{
    // A 1 s ramp at 16,000 Hz stereo becomes 8000 Hz mono of the same length.
    SoundResampler r;
    ASSERT_TRUE(r.Open(16000, 2, 8000, 1));
    QByteArray in(16000 * 4, Qt::Uninitialized);
    auto* v = reinterpret_cast<qint16*>(in.data());
    for (int i = 0; i < 16000; ++i)
        v[2 * i] = v[2 * i + 1] = qint16(1000);
    qint64 frames = 0;
    for (int part = 0; part < 4; ++part)
        frames += r.Convert(in.mid(part * in.size() / 4, in.size() / 4)).size() / 2;
    const QByteArray rest = r.Flush();
    frames += rest.size() / 2;
    EXPECT_NEAR(double(frames), 8000.0, 2.0);
    EXPECT_FALSE(SoundResampler().Open(0, 1, 8000, 1));
    EXPECT_TRUE(SoundResampler().Convert(in).isEmpty()); // not opened
}

TEST(ClipExport, CancelAfterFiftyFramesLeavesAPlayableFile)
{
    std::vector<CRefPtr<CVideoSegment>> segments = TwoSegments(8000);
    ClipExportJob job = Job(segments, 25.0, QStringLiteral("cancel.wmv"));
    const QString path = job.outputPath;
    Export e(std::move(job), 50);
    EXPECT_EQ(e.thread.GetState(), ClipExportThread::cancelled);
    EXPECT_EQ(e.thread.GetNotice(), QStringLiteral("Canceled"));
    EXPECT_EQ(e.thread.GetResult(), 0);
    const ReadBack file(path, true);
    ASSERT_TRUE(file.ok);
    ASSERT_EQ(file.videoMs.size(), 50u);
    EXPECT_GT(file.duration, 0);
    EXPECT_EQ(file.numbers.back(), 49);
}

TEST(ClipExport, CancelBeforeWritingLeavesNoFile)
{
    ClipExportJob job = Job(TwoSegments(), 25.0, QStringLiteral("early.wmv"));
    const QString path = job.outputPath;
    ClipExportThread thread(std::move(job), MakeStretchComposer(160, 120));
    thread.Cancel();
    thread.Start();
    thread.Join();
    EXPECT_EQ(thread.GetState(), ClipExportThread::cancelled);
    EXPECT_EQ(thread.GetNotice(), QStringLiteral("Canceled"));
    EXPECT_EQ(thread.GetFramesWritten(), 0);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(ClipExport, FailuresSayWhichStepFailed)
{
    // A missing segment file: no clip file at all.
    {
        CRefPtr<CVideoSegment> s = MakeSegment(QStringLiteral("gone.wmv"), 1, 0, kStart);
        QFile::remove(s->m_avi);
        ClipExportJob job = Job({s}, 25.0, QStringLiteral("never.wmv"));
        const QString path = job.outputPath;
        Export e(std::move(job));
        EXPECT_EQ(e.thread.GetState(), ClipExportThread::done);
        EXPECT_NE(e.thread.GetResult(), 0);
        EXPECT_TRUE(e.thread.GetNotice().contains(QStringLiteral("MediaReader::Open"))) << qPrintable(e.thread.GetNotice());
        EXPECT_FALSE(QFile::exists(path));
    }
    // An output folder that does not exist.
    {
        ClipExportJob job = Job(TwoSegments(), 25.0, QStringLiteral("x.wmv"));
        job.outputPath = vmtest::MakeTempFolder() + QStringLiteral("/missing/x.wmv");
        Export e(std::move(job));
        EXPECT_EQ(e.thread.GetState(), ClipExportThread::done);
        EXPECT_TRUE(e.thread.GetNotice().contains(QStringLiteral("MediaWriter::Open"))) << qPrintable(e.thread.GetNotice());
        EXPECT_TRUE(e.written.empty());
    }
    // A second segment that went missing after writing began: the file
    // ends with the first segment and plays; the notice says so.
    {
        std::vector<CRefPtr<CVideoSegment>> segments = TwoSegments();
        QFile::remove(segments[1]->m_avi);
        ClipExportJob job = Job(segments, 25.0, QStringLiteral("half.wmv"));
        const QString path = job.outputPath;
        Export e(std::move(job));
        EXPECT_EQ(e.thread.GetState(), ClipExportThread::done);
        EXPECT_TRUE(e.thread.GetNotice().contains(QStringLiteral("MediaReader::Open")));
        const ReadBack file(path);
        ASSERT_TRUE(file.ok);
        EXPECT_EQ(file.videoMs.size(), 50u);
        EXPECT_GT(file.duration, 0);
    }
}

namespace {

class ExportWindow final : public CMessageReceiver<QObject>
{
public:
    ExportWindow()
    {
        m_messages.On(WM_CLIPEXPORT_PROGRESS, [this](const AppMessageEvent&) {
            progress.push_back(thread->TakeProgress());
            return 0;
        });
        m_messages.On(WM_CLIPEXPORT_END, [this](const AppMessageEvent& e) {
            endState = int(e.wParam());
            const QString* text = e.payload<QString>();
            notice = text ? *text : QStringLiteral("(none)");
            return 0;
        });
    }
    ClipExportThread* thread = nullptr;
    std::vector<int> progress;
    int endState = -1;
    QString notice;
};

} // namespace

TEST(ClipExport, TheWindowIsToldByNotices)
{
    ExportWindow window;
    ClipExportThread thread(Job(TwoSegments(), 25.0, QStringLiteral("notices.wmv")),
                            MakeStretchComposer(160, 120), &window);
    window.thread = &thread;
    thread.Start();
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return window.endState >= 0; }));
    thread.Join();
    EXPECT_EQ(window.endState, ClipExportThread::done);
    EXPECT_TRUE(window.notice.isEmpty());
    ASSERT_FALSE(window.progress.empty());
    EXPECT_TRUE(std::is_sorted(window.progress.begin(), window.progress.end()));
    EXPECT_LE(window.progress.back(), ClipExportThread::kProgressRange);
    // The last frame of 3.5 s lies just before the clip's end.
    EXPECT_GT(thread.GetProgress(), ClipExportThread::kProgressRange * 9 / 10);
}

// Sound stored in blocks half a millisecond apart: the writer refuses the
// second of each pair. The clip is written without them, and its end says
// how many it lacks, in the log and to the window, which shows it.
TEST(ClipExport, SoundTheWriterRefusedIsCountedAndTold)
{
    CRefPtr<CVideoSegment> segment = MakeSegment(QStringLiteral("split.wmv"), 2, 8000, kStart);
    const QString avi = segment->m_avi + QStringLiteral(".avi");
    ASSERT_TRUE(mediatest::SplitSoundIntoAvi(segment->m_avi, avi, 4));
    segment->m_avi = avi;
    const LogCapture log(&ClipExportLog());
    ExportWindow window;
    ClipExportJob job = Job({segment}, 25.0, QStringLiteral("refused.wmv"));
    const QString path = job.outputPath;
    ClipExportThread thread(std::move(job), MakeStretchComposer(160, 120), &window);
    window.thread = &thread;
    thread.Start();
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return window.endState >= 0; }));
    thread.Join();
    EXPECT_EQ(window.endState, ClipExportThread::done);
    EXPECT_EQ(thread.GetResult(), 0);

    const ReadBack file(path);
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(qint64(file.videoMs.size()), thread.GetFramesWritten());
    const qint64 refused = thread.GetSoundRefused();
    EXPECT_GT(refused, 1900);
    EXPECT_GT(qint64(file.soundMs.size()), 1900) << "the blocks the writer took";
    EXPECT_EQ(window.notice, LoadStr(ClipExportStrings::IDS_CLIP_SOUND_REFUSED).arg(refused));
    EXPECT_EQ(log.CountHolding(" refused: "), refused);
    EXPECT_EQ(log.CountHolding(qPrintable(QStringLiteral("%1 sound blocks refused").arg(refused))), 1);
}
