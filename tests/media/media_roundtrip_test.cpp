// A 20 s file with jittered frame times, a 200 ms gap and sound, written by
// the writer and read back whole, from a byte range and from SetRange
// positions, compressed and decoded.

#include "tests/media/MediaTestSupport.h"

#include "platform/media/MediaWriter.h"

#include <QFile>

#include <algorithm>

using namespace mediatest;

namespace {

// Makes one file for the whole suite and compares what MediaReader gives back with the frame times
// that were planned for it. s_times and s_path are shared by all the tests and must not be changed
// by them, while each test opens a reader of its own. FrameAt turns a time into the index of the
// frame shown then, and decoded pictures confirm that index by the number drawn into them. Where
// the plan says nothing, as for sample bytes, a plain read of the same file is the measure.
constexpr int kRate = 8000;

class MediaRoundTrip : public ::testing::Test
{
protected:
    // Runs once before the first test. The times come from the same plan as the file, so they
    // describe exactly what was asked of the writer.
    static void SetUpTestSuite()
    {
        TestMediaPlan plan;
        plan.seconds = 20;
        plan.jitterMs = 8;
        plan.gaps = {{10000, 200}};
        plan.soundRate = kRate;
        plan.writer.attributes = {{QStringLiteral("Title"), QStringLiteral("Patient 7, camera 1")},
                                  {QStringLiteral("Description"), QStringLiteral("Tarvik Velmora")},
                                  {QStringLiteral("Camera"), QStringLiteral("USB Camera: HD")}};
        s_times = new std::vector<LONGLONG>(TestMediaMaker::PlanFrameTimes(plan));
        s_path = new QString(Make(plan));
    }
    static void TearDownTestSuite()
    {
        delete s_times;
        delete s_path;
    }

    // A fatal failure here keeps gtest from running the test's body, so the tests may take the
    // reader as open.
    void SetUp() override { ASSERT_EQ(reader.Open(*s_path), MediaStatus::ok); }

    // The index of the last frame at or before \a time; -1 for none.
    static int FrameAt(LONGLONG time)
    {
        // upper_bound finds the first frame after the time, and the one before it is on screen.
        // With frames at 0, 400000 and 800000, time 400000 gives 1 and 399999 gives 0.
        const auto it = std::upper_bound(s_times->begin(), s_times->end(), time);
        return int(it - s_times->begin()) - 1;
    }

    static QString* s_path;
    static std::vector<LONGLONG>* s_times;
    MediaReader reader;
};

QString* MediaRoundTrip::s_path = nullptr;
std::vector<LONGLONG>* MediaRoundTrip::s_times = nullptr;

} // namespace

TEST_F(MediaRoundTrip, FormatsTimesDurationsAndKeyFramesComeBackCompressed)
{
    const std::vector<LONGLONG>& times = *s_times;
    // 20 s at 25 frames a second; the gap costs no frame.
    ASSERT_EQ(times.size(), 500u);
    ASSERT_EQ(reader.GetStreams().size(), 2u);
    const MediaStreamInfo& video = *reader.GetStream(reader.GetVideoStream());
    EXPECT_EQ(video.codec, QStringLiteral("wmv2"));
    EXPECT_EQ(video.width, 160);
    EXPECT_EQ(video.height, 120);
    const MediaStreamInfo& sound = *reader.GetStream(reader.GetAudioStream());
    EXPECT_EQ(sound.codec, QStringLiteral("pcm_s16le"));
    EXPECT_EQ(sound.sampleRate, kRate);
    EXPECT_EQ(sound.channels, 1);
    EXPECT_EQ(sound.bitsPerSample, 16);
    // Bytes for one sample of all channels: 16 bits times 1 channel, divided by 8.
    EXPECT_EQ(sound.blockAlign, 2);
    // The file ends one nominal frame after its last frame.
    EXPECT_EQ(reader.GetDuration(), times.back() + 40 * kMs);

    Deliver(reader, false);
    const std::vector<MediaSample> all = ReadRange(reader);
    const auto frames = OfKind(all, MediaKind::video);
    ASSERT_EQ(frames.size(), times.size());
    std::vector<LONGLONG> keys;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].time, times[i]) << i;
        // A frame lasts until the next one's time, so jitter and the gap show up in the durations.
        // The last frame gets the reader's fixed value.
        const LONGLONG next = i + 1 < times.size() ? times[i + 1] : times[i] + MediaReader::kLastFrameDuration;
        EXPECT_EQ(frames[i].duration, next - times[i]) << i;
        if (frames[i].cleanPoint) {
            // At most 8 s and a frame after the key frame before.
            if (!keys.empty()) {
                // A key frame can only fall on a frame, so the limit is passed by up to one
                // interval: 8.04 s at an even 40 ms. keys is not empty here, so i is at least 1
                // and times[i - 1] exists.
                EXPECT_LE(times[i] - keys.back(),
                          MediaWriter::kKeyFrameSpacing + (times[i] - times[i - 1]))
                    << i;
            }
            keys.push_back(times[i]);
        }
    }
    // With at most about 8 s between them, 20 s need key frames near 0, 8 and 16 s at the latest.
    ASSERT_GE(keys.size(), 3u);
    // Decoding can only begin at a key frame, so the first frame has to be one.
    EXPECT_EQ(keys.front(), 0);

    const auto blocks = OfKind(all, MediaKind::audio);
    ASSERT_FALSE(blocks.empty());
    // Each block must start exactly where the one before ended; a gap or overlap of a single unit
    // fails.
    LONGLONG expected = 0;
    for (const MediaSample& block : blocks) {
        EXPECT_EQ(block.time, expected);
        EXPECT_EQ(block.duration, MediaUnitsFromTicks(block.data.size() / 2, 1, kRate));
        expected = block.time + block.duration;
    }
    EXPECT_GE(expected, times.back());
}

TEST_F(MediaRoundTrip, DecodedPicturesCarryTheirNumbersAndTheSoundItsClicks)
{
    Deliver(reader, true);
    const std::vector<MediaSample> all = ReadRange(reader);
    const auto frames = OfKind(all, MediaKind::video);
    ASSERT_EQ(frames.size(), s_times->size());
    for (size_t i = 0; i < frames.size(); ++i) {
        // Three bytes a pixel and no padding after the rows, 57600 bytes in all.
        ASSERT_EQ(frames[i].data.size(), 160 * 120 * 3);
        EXPECT_EQ(NumberOf(frames[i]), qint64(i));
        EXPECT_EQ(frames[i].time, (*s_times)[i]);
    }
    std::vector<qint16> sound;
    for (const MediaSample& block : OfKind(all, MediaKind::audio)) {
        const auto* values = reinterpret_cast<const qint16*>(block.data.constData());
        // The bytes are 16-bit samples, hence size / 2. Joining the blocks makes an index in sound
        // a sample number counted from the start of the file.
        sound.insert(sound.end(), values, values + block.data.size() / 2);
    }
    std::vector<qint64> clicks;
    for (size_t i = 0; i < sound.size(); ++i) {
        // Each sample above the limit counts as a click of its own, so a click must be one sample
        // long; a second loud sample would shift the rest of the list.
        if (sound[i] > 30000)
            clicks.push_back(qint64(i));
    }
    ASSERT_GE(clicks.size(), 20u);
    for (size_t k = 0; k < clicks.size(); ++k)
        EXPECT_EQ(clicks[k], TestMediaMaker::ClickSample(qint64(k), kRate));
}

TEST_F(MediaRoundTrip, ARangeInsideAPaddedFileReadsLikeTheFile)
{
    QFile source(*s_path);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const QString padded = vmtest::MakeTempFolder() + QStringLiteral("/container");
    QFile target(padded);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    // Filler in front and behind: a reader that ignores the offset meets the wrong bytes at once,
    // and one that ignores the length runs into the tail.
    const QByteArray before(12345, 'Z');
    target.write(before);
    target.write(bytes);
    target.write(QByteArray(777, '\x30'));
    target.close();

    MediaReader inside;
    ASSERT_EQ(inside.Open(padded, ULONGLONG(before.size()), ULONGLONG(bytes.size())), MediaStatus::ok);
    EXPECT_EQ(inside.GetDuration(), reader.GetDuration());
    // The same two readers do both passes, so the second also shows that a reader can start again
    // after reaching the end.
    for (const bool decoded : {false, true}) {
        Deliver(inside, decoded);
        Deliver(reader, decoded);
        const auto got = ReadRange(inside);
        const auto want = ReadRange(reader);
        ASSERT_EQ(got.size(), want.size()) << decoded;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].stream, want[i].stream);
            EXPECT_EQ(got[i].time, want[i].time);
            EXPECT_EQ(got[i].cleanPoint, want[i].cleanPoint);
            EXPECT_EQ(got[i].data, want[i].data) << i;
        }
    }
}

TEST_F(MediaRoundTrip, SetRangeStartsAtTheKeyFrameOrTheFrameShownAndStopsAfterTheEnd)
{
    const std::vector<LONGLONG>& times = *s_times;
    // A compressed read comes first, because only the samples tell which frames became key frames.
    Deliver(reader, false);
    std::vector<LONGLONG> keys;
    for (const MediaSample& frame : OfKind(ReadRange(reader), MediaKind::video)) {
        if (frame.cleanPoint)
            keys.push_back(frame.time);
    }
    ASSERT_GE(keys.size(), 3u);
    // The time must not lie before the first key frame, or the step back would leave the list.
    const auto keyAt = [&](LONGLONG time) {
        return *(std::upper_bound(keys.begin(), keys.end(), time) - 1);
    };
    // Ten frames past a key frame, so a decoded read has to decode from the key frame on and drop
    // what comes before the start.
    const int afterKey = FrameAt(keys[1]) + 10;
    int beforeGap = 0;
    for (size_t i = 1; i < times.size(); ++i) {
        // 150 ms lies between the usual spacing, 40 ms with 8 ms jitter, and the planned 200 ms
        // gap, so only the gap matches.
        if (times[i] - times[i - 1] > 150 * kMs)
            beforeGap = int(i) - 1;
    }
    ASSERT_GT(beforeGap, 0);

    struct Case {
        const char* name;
        LONGLONG start;
        LONGLONG length;
    };
    // In an order that seeks forward and back.
    const Case cases[] = {
        {"on a key frame", keys[1], 0},
        {"past the end", times.back() + 5000 * kMs, 0},
        {"between frames", (times[afterKey] + times[afterKey + 1]) / 2, 0},
        {"from the start", 0, 0},
        {"in the gap", times[beforeGap] + 100 * kMs, 0},
        {"with a length", times[100], times[150] - times[100]},
        {"on the last frame", times.back(), 0},
    };
    for (const bool decoded : {false, true}) {
        Deliver(reader, decoded);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (decoded ? ", decoded" : ", compressed"));
            const auto all = ReadRange(reader, c.start, c.length);
            const auto frames = OfKind(all, MediaKind::video);
            // For a start past the end this is the last frame.
            const int shown = FrameAt(c.start);
            if (decoded && c.start > times.back() + MediaReader::kLastFrameDuration) {
                // Nothing plays there; compressed samples still come from
                // the last key frame.
                EXPECT_TRUE(all.empty());
                continue;
            }
            ASSERT_FALSE(frames.empty());
            // Length 0 means up to the end of the file. Otherwise a frame exactly at the end still
            // belongs to the range: from times[100] to times[150] frame 150 comes too.
            const int last = c.length ? FrameAt(c.start + c.length) : int(times.size()) - 1;
            EXPECT_EQ(frames.back().time, times[size_t(last)]);
            if (!decoded) {
                // Everything from the key frame at or before the start.
                EXPECT_EQ(all.front().kind, MediaKind::video);
                // A compressed read cannot start at the frame shown, since that frame needs the
                // ones back to its key frame.
                EXPECT_EQ(all.front().time, keyAt(c.start));
                EXPECT_TRUE(all.front().cleanPoint);
                // No frame may be missing: the first index plus the count, less one, is the last,
                // so 300 frames from 200 end at 499.
                EXPECT_EQ(FrameAt(frames.front().time) + int(frames.size()) - 1, last);
                continue;
            }
            // The frame shown at the start, then every frame in order.
            EXPECT_EQ(frames.front().time, times[size_t(shown)]);
            // The drawn numbers show that the right pictures came, not merely pictures with the
            // right times.
            for (size_t i = 0; i < frames.size(); ++i)
                EXPECT_EQ(NumberOf(frames[i]), shown + qint64(i));
            // Sound from the block that plays at the start.
            const auto blocks = OfKind(all, MediaKind::audio);
            ASSERT_FALSE(blocks.empty());
            EXPECT_LE(blocks.front().time, c.start);
            // Together with the line before: the block starts at or before the start and is still
            // playing there, so no sound is lost at the beginning.
            EXPECT_GT(blocks.front().time + blocks.front().duration, c.start);
            // Tests something only where a length is given; otherwise the block's time is compared
            // with itself.
            EXPECT_LE(blocks.back().time, c.length ? c.start + c.length : blocks.back().time);
        }
    }
}

// The texts must come back exactly as SetUpTestSuite gave them to the writer, looked up by name
// and not by position.
TEST_F(MediaRoundTrip, HeaderAttributesComeBack)
{
    const MediaAttributes& attributes = reader.GetAttributes();
    EXPECT_EQ(MediaAttribute(attributes, QStringLiteral("Title")), QStringLiteral("Patient 7, camera 1"));
    EXPECT_EQ(MediaAttribute(attributes, QStringLiteral("Description")), QStringLiteral("Tarvik Velmora"));
    EXPECT_EQ(MediaAttribute(attributes, QStringLiteral("Camera")), QStringLiteral("USB Camera: HD"));
}
