// The live sample cache over the real recorder and a driver whose frames
// the test pushes: what it pulls, what it cannot give, and that it shows
// what the file cache shows once the record is written.

#include "core/messages/CScriptedPrompts.h"
#include "display/CFileSampleCache.h"
#include "display/CLiveSampleCache.h"
#include "storage/CVmDoc.h"
#include "storage/Recorder.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/display/GeneratedRecord.h"
#include "tests/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace storagetest;

namespace {

class LiveCacheTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        recorder.reset();
        if (driver)
            driver->Release();
    }
    // Starts the recorder over a driver of \a channels at \a rate whose ring
    // holds \a ring samples.
    void Start(int channels, double rate, int ring = 65536)
    {
        driver = new FakeDriver(app.clock, channels, rate, ring);
        app.driver = driver;
        app.recorder = recorder.get();
        driver->PushFrames(150);
        ASSERT_EQ(recorder->StartRecorder(&view), 1);
    }
    // Pushes \a frames frames in polls of at most \a step.
    void Run(int frames, int step = 1000)
    {
        for (int done = 0; done < frames; done += step) {
            driver->PushFrames(std::min(step, frames - done));
            recorder->Poll();
        }
    }
    std::vector<float> Read(CSampleCache& cache, std::int64_t first, int count)
    {
        std::vector<float> out(size_t(count) * size_t(params.m_Montage.GetTraceCount()), -1.0f);
        cache.ReadSamples(params, first, count, out.data());
        return out;
    }
    // What the driver sent in frame \a k on channel \a c, in µV.
    static float Value(std::int64_t k, int c) { return Sample(k, c) * 0.5f + 1.0f; }

    displaytest::TestViewServices services;
    FakeApp app;
    CScriptedPrompts prompts;
    FakeDriver* driver = nullptr;
    std::unique_ptr<Recorder> recorder = std::make_unique<Recorder>();
    FakeView view;
    CEegViewParams params;
};

} // namespace

TEST_F(LiveCacheTest, TheRingHoldsTenMinutesOfEveryTrace)
{
    Start(2, 500);
    for (int t = 0; t < 20; ++t)
        params.m_Montage.AddTrace(generated::NewTrace(QStringLiteral("E1")));
    CLiveSampleCache cache;
    cache.Attach(recorder.get());
    Read(cache, 0, 1);
    // 600 x 500 x 20 = 6,000,000, rounded up to a power of two.
    EXPECT_EQ(cache.GetRingSize(), 8388608);
    EXPECT_EQ(cache.GetSampleRate(), 500.0);
}

// Monitoring starts at 2 kHz: the first picture takes memory for the
// frames the recorder can give, not for the ten minutes the ring will hold.
TEST_F(LiveCacheTest, TheFirstReadTakesMemoryForWhatItPullsOnly)
{
    constexpr int kTraces = 32;
    Start(kTraces, 2000);
    params.m_LowPass = 0;
    for (int t = 0; t < kTraces; ++t)
        params.m_Montage.AddTrace(generated::NewTrace(QStringLiteral("E%1").arg(t + 1)));
    Run(3000);
    CLiveSampleCache cache;
    cache.Attach(recorder.get());
    Run(80); // one 40 ms step
    const std::int64_t attach = cache.GetStartFrame();
    const std::vector<float> strip = Read(cache, 0, 80);
    EXPECT_EQ(cache.GetRingSize(), std::int64_t(1) << 26); // 600 x 2000 x 32, rounded up
    const std::int64_t pulled = (recorder->GetFramePosition() - recorder->GetOldestFrame()) * kTraces;
    const std::int64_t segment = CLiveSampleCache::kSegmentFloats;
    EXPECT_LE(cache.GetRingAllocated(), (pulled / segment + 2) * segment);
    for (int f = 0; f < 80; ++f)
        ASSERT_EQ(strip[size_t(f) * kTraces + 31], Value(attach + f, 31)) << f;

    // Later steps take memory as the frames come, and show what came.
    for (int i = 0; i < 50; ++i) {
        Run(80);
        Read(cache, cache.GetSampleCount() - 80, 80);
    }
    EXPECT_LE(cache.GetRingAllocated(), ((pulled + 50 * 80 * kTraces) / segment + 2) * segment);
    const std::vector<float> all = Read(cache, -1000, 5080);
    for (int f = 0; f < 5080; ++f)
        ASSERT_EQ(all[size_t(f) * kTraces + 7], Value(attach - 1000 + f, 7)) << f;
}

TEST_F(LiveCacheTest, FramesBeforeTheAttachDownToTheRecordersFirst)
{
    Start(2, 500);
    params.m_LowPass = 0; // no filter at all: the inputs as they came
    params.m_Montage.AddTrace(generated::NewTrace(QStringLiteral("E2")));
    Run(2500);
    const std::int64_t attach = recorder->GetFramePosition();
    CLiveSampleCache cache;
    cache.Attach(recorder.get());
    Run(15000); // 30 s
    EXPECT_EQ(cache.GetSampleCount(), 15000);

    const std::vector<float> before = Read(cache, -attach - 2, attach + 4);
    EXPECT_EQ(before[0], 0.0f);
    EXPECT_EQ(before[1], 0.0f);
    for (std::int64_t f = 0; f < attach + 2; ++f)
        ASSERT_EQ(before[size_t(f + 2)], Value(f, 1)) << f;
    // Past the newest frame: zeros.
    const std::vector<float> end = Read(cache, 14998, 5);
    EXPECT_EQ(end[0], Value(attach + 14998, 1));
    EXPECT_EQ(end[1], Value(attach + 14999, 1));
    EXPECT_EQ(end[2], 0.0f);
    EXPECT_EQ(end[4], 0.0f);
}

TEST_F(LiveCacheTest, MoreThanTenMinutesPendingKeepsOnlyTheNewest)
{
    Start(2, 10); // ten minutes are 6000 frames
    params.m_LowPass = 0;
    params.m_Montage.AddTrace(generated::NewTrace(QStringLiteral("E1")));
    CLiveSampleCache cache;
    cache.Attach(recorder.get());
    Read(cache, 0, 1);
    Run(8000);
    const std::vector<float> got = Read(cache, 0, 8000);
    const std::int64_t attach = cache.GetStartFrame();
    for (int f = 0; f < 2000; ++f)
        ASSERT_EQ(got[size_t(f)], 0.0f) << f;
    for (int f = 2000; f < 8000; ++f)
        ASSERT_EQ(got[size_t(f)], Value(attach + f, 0)) << f;
}

TEST_F(LiveCacheTest, NothingOlderThanTheDriversRingIsShown)
{
    // The driver keeps 2048 frames; the first pull asks for ten minutes.
    Start(2, 500, 4096);
    params.m_LowPass = 0;
    params.m_Montage.AddTrace(generated::NewTrace(QStringLiteral("E1")));
    Run(10000, 500);
    CLiveSampleCache cache;
    cache.Attach(recorder.get());
    const std::int64_t attach = cache.GetStartFrame();
    const std::int64_t oldest = recorder->GetOldestFrame();
    ASSERT_GT(oldest, 0);
    const std::vector<float> got = Read(cache, -5000, 5000);
    for (std::int64_t f = -5000; f < 0; ++f) {
        const float value = got[size_t(f + 5000)];
        if (attach + f < oldest)
            ASSERT_EQ(value, 0.0f) << f;
        else
            ASSERT_EQ(value, Value(attach + f, 0)) << f;
    }
}

// The view did not read while the driver's ring went round: the frames it
// lost read 0, and what the cache had before them stays.
TEST_F(LiveCacheTest, FramesLostBetweenReadsReadZeroBetweenTheOthers)
{
    Start(2, 500, 4096); // the driver keeps 2048 frames
    params.m_LowPass = 0;
    params.m_Montage.AddTrace(generated::NewTrace(QStringLiteral("E1")));
    CLiveSampleCache cache;
    cache.Attach(recorder.get());
    Run(1000, 500);
    Read(cache, 0, 1);
    Run(5000, 500);
    const std::int64_t attach = cache.GetStartFrame();
    const std::int64_t oldest = recorder->GetOldestFrame() - attach;
    ASSERT_GT(oldest, 1000);
    const std::vector<float> got = Read(cache, 0, 6000);
    for (std::int64_t f = 0; f < 6000; ++f) {
        const float value = got[size_t(f)];
        if (f >= 1000 && f < oldest)
            ASSERT_EQ(value, 0.0f) << f;
        else
            ASSERT_EQ(value, Value(attach + f, 0)) << f;
    }
}

TEST_F(LiveCacheTest, TheSameInputTwiceIsNoTrace)
{
    Start(3, 500);
    params.m_LowPass = 0;
    params.m_Montage.AddTrace(generated::NewTrace(QStringLiteral("E2"), QStringLiteral("E2")));
    params.m_Montage.AddTrace(generated::NewTrace(QStringLiteral("E2"), QStringLiteral("E9")));
    params.m_Montage.AddTrace(generated::NewTrace(QStringLiteral("E3"), QStringLiteral("E1")));
    CLiveSampleCache cache;
    cache.Attach(recorder.get());
    Run(100);
    const std::vector<float> got = Read(cache, 50, 1);
    EXPECT_EQ(got[0], 0.0f);
    EXPECT_EQ(got[1], 0.0f);
    EXPECT_FLOAT_EQ(got[2], Value(cache.GetStartFrame() + 50, 2) - Value(cache.GetStartFrame() + 50, 0));
    EXPECT_FALSE(cache.IsTraceActive(0));
    EXPECT_FALSE(cache.IsTraceActive(1));
    EXPECT_TRUE(cache.IsTraceActive(2));
}

TEST_F(LiveCacheTest, ShowsWhatTheFileCacheShowsOfTheRecord)
{
    Start(3, 500);
    params.m_HighPass = 0.5;
    params.m_LowPass = 35;
    params.m_Notch = 1;
    params.m_Montage.AddTrace(generated::NewTrace(QStringLiteral("E1")));
    params.m_Montage.AddTrace(generated::NewTrace(QStringLiteral("E3"), QStringLiteral("E2")));
    CLiveSampleCache live;
    live.Attach(recorder.get());
    Run(1000);
    CRefPtr<CChunk> chunk(recorder->StartRecord());
    ASSERT_TRUE(chunk);
    const std::int64_t chunkStart = recorder->GetRecordChunkStartFrame(0);
    // The view paints as the frames come.
    for (int i = 0; i < 12; ++i) {
        Run(500);
        Read(live, live.GetSampleCount() - 500, 500);
    }
    chunk->m_nLength = int((recorder->GetChunkFileSize() - chunk->m_nFileOffset) / chunk->m_nBytesPerSample);
    recorder->StopRecord();
    ASSERT_GE(chunk->GetSampleCount(), 6000);

    CVmDoc doc;
    doc.m_Chunks.Add(chunk.get());
    CFileSampleCache file;
    file.Attach(&doc, 0);
    // Past both preloads (the live one 1000 frames earlier, the file one at
    // the record's pre-trigger frames) the two agree.
    const std::vector<float> fromFile = Read(file, 3000, 3000);
    const std::vector<float> fromLive = Read(live, chunkStart + 3000 - live.GetStartFrame(), 3000);
    for (size_t i = 0; i < fromFile.size(); ++i)
        ASSERT_NEAR(fromLive[i], fromFile[i], 1e-3 * std::max(1.0f, std::abs(fromFile[i]))) << i;
}

TEST_F(LiveCacheTest, FramesOlderThanItsOwnRingReadZero)
{
    // At 10 Hz the ring keeps 8192 frames of one trace.
    Start(1, 10);
    params.m_LowPass = 0;
    params.m_Montage.AddTrace(generated::NewTrace(QStringLiteral("E1")));
    CLiveSampleCache cache;
    cache.Attach(recorder.get());
    for (int i = 0; i < 20; ++i) {
        Run(1000);
        Read(cache, cache.GetSampleCount() - 1, 1);
    }
    ASSERT_EQ(cache.GetRingSize(), 8192);
    const std::int64_t attach = cache.GetStartFrame();
    // Frame 0's slot now holds a newer frame; it is not shown as frame 0.
    EXPECT_EQ(Read(cache, 0, 1)[0], 0.0f);
    EXPECT_EQ(Read(cache, 20000 - 8192 - 1, 1)[0], 0.0f);
    EXPECT_EQ(Read(cache, 20000 - 8192, 1)[0], Value(attach + 20000 - 8192, 0));
}
