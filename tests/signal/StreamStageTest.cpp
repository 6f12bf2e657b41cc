/*
 * Exercises stages that pass interleaved float samples along through ring buffers: a plain stage,
 * a decimating FIR filter and an IIR filter, plus the parameter objects that create stages. Push
 * writes at a position that keeps growing, Process moves complete blocks into the next stage, and
 * the end of a chain is read from its read position. Samples flow only once a stage has a ring and
 * Configure has given it a channel count; Configure also updates the rate for the stage after it.
 * The threaded tests share one ring between a single writer and a single reader and check order
 * and loss.
 */
#include "core/signal/CBiquadCascade.h"
#include "core/signal/CFirDecimatorStage.h"
#include "core/signal/CFirRecord.h"
#include "core/signal/CIirFilterStage.h"
#include "core/signal/CIirStageParams.h"
#include "core/signal/CStreamStage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// Samples go in interleaved, one per channel, so the frame's size must match the channel count
// given to Configure; nothing here checks it.
void PushFrame(CStreamStage& stage, const std::vector<float>& frame)
{
    for (float v : frame)
        stage.Push(v);
}

// Pushes frames one at a time and flushes the chain after each, as a
// driver does.
void Flow(const std::vector<CStreamStage*>& chain, const std::vector<float>& frame)
{
    PushFrame(*chain[0], frame);
    // A stage without a complete block ends the pass, since it has nothing new to hand on. The
    // last stage is only written to, so its samples stay there for Drain.
    for (std::size_t s = 0; s + 1 < chain.size() && chain[s]->HasBlock(); ++s)
        chain[s]->Process(chain[s + 1]);
}

// Takes everything between the read and write positions and then moves the read position, so a
// second call returns only newer samples. It does not look for lost samples: the ring must be
// large enough to hold all that was written since the last read.
std::vector<float> Drain(CStreamStage& stage)
{
    std::vector<float> out;
    std::int64_t r = stage.GetReadPos();
    for (; r < stage.GetWritePos(); ++r)
        out.push_back(stage.GetAt(r));
    stage.SetReadPos(r);
    return out;
}

} // namespace

TEST(FirRecord, Coefficients)
{
    struct Case {
        const CFirRecord* record;
        int taps;
        const char* name;
        double sum;
    };
    for (const Case& k : {Case{&g_firDec2Final32, 32, "fir_dec2_final_32", 0.99899124},
                          Case{&g_firDec2NotFinal, 19, "fir_dec2_not_final", 1.00003664}}) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.record->taps, k.taps);
        EXPECT_EQ(k.record->factor, 2);
        EXPECT_STREQ(k.record->name, k.name);
        const double* c = k.record->coefficients;
        // The sum is the filter's gain for a constant signal; the decimator tests below expect
        // constants scaled by these same numbers.
        EXPECT_NEAR(std::accumulate(c, c + k.taps, 0.0), k.sum, 1e-12);
        for (int j = 0; j < k.taps; ++j)
            EXPECT_EQ(c[j], c[k.taps - 1 - j]) << j;
    }
    // With 32 taps the middle falls between entries 15 and 16, with 19 taps on entry 9, so these
    // lines pin the centre of each filter.
    EXPECT_EQ(g_firDec2Final32.coefficients[15], 0.35424894);
    EXPECT_EQ(g_firDec2NotFinal.coefficients[9], 0.5);
    EXPECT_STREQ(g_firDec2Final32.description, "bandwidth = 0.35");
    EXPECT_EQ(QString::fromUtf8(g_firDec2NotFinal.description),
              QStringLiteral("еще надо децимировать в 2 раза как минимум"));
}

TEST(StreamStage, PositionsRunPastTheRing)
{
    CStreamStage stage;
    stage.AllocRing(8);
    double rate = 100.0;
    int channels = 2;
    // Returns the delay the stage adds, in seconds, which is none for a plain stage. Rate and
    // channels are passed by reference so that a stage can change them.
    EXPECT_EQ(stage.Configure(rate, channels), 0.0);
    EXPECT_EQ(rate, 100.0);
    EXPECT_EQ(channels, 2);
    for (int i = 0; i < 21; ++i)
        stage.Push(float(i));
    EXPECT_EQ(stage.GetWritePos(), 21);
    // GetAt wraps the position instead of rejecting it: 28 and -780 both land on the slot of 20,
    // as (28 - 13) & 7 is 7 and 13 + 7 is 20.
    for (std::int64_t i : {13, 20, 20 + 8, 20 - 800})
        EXPECT_EQ(stage.GetAt(i), float(13 + ((i - 13) & 7))) << i;
    // A block copy across the ring's end reads what GetAt reads.
    float block[7] = {};
    stage.CopyOut(14, block, 7);
    EXPECT_EQ(std::vector<float>(block, block + 7), (std::vector<float>{14, 15, 16, 17, 18, 19, 20}));

    // Ring size 8: 21 written, 0 read, 14 lost for a reader at 0; the
    // stage's own read skips them in whole frames.
    EXPECT_EQ(stage.GetUnread(), 21);
    // One slot less than the ring size counts as readable, so 21 - 7 = 14 are lost, although GetAt
    // above still found sample 13.
    EXPECT_EQ(stage.GetLost(0), 14);
    EXPECT_EQ(stage.GetLost(14), 0);
    EXPECT_EQ(stage.SkipLost(), 14);
    EXPECT_EQ(stage.GetReadPos(), 14);
    CStreamStage next;
    next.AllocRing(16);
    // Seven samples are left from 14 on. Three frames of two move across, and the odd one waits
    // for its partner.
    EXPECT_EQ(stage.Process(&next), &next);
    EXPECT_EQ(Drain(next), (std::vector<float>{14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(stage.GetUnread(), 1);
    EXPECT_FALSE(stage.HasBlock());

    // A new ring starts over: both positions return to 0 and the old samples are gone.
    stage.AllocRing(16);
    EXPECT_EQ(stage.GetWritePos(), 0);
    EXPECT_EQ(stage.GetReadPos(), 0);
    EXPECT_EQ(stage.GetAt(5), 0.0f);
    EXPECT_EQ(stage.GetRingSize(), 16);
}

TEST(StreamStage, NoChannelsNoFlow)
{
    CStreamStage plain, ringless;
    CFirDecimatorStage fir;
    CIirFilterStage iir{CIirStageParams()};
    plain.AllocRing(16);
    fir.Init(g_firDec2Final32, 64);
    CStreamStage next;
    next.AllocRing(16);
    // None of these stages has been configured, so their channel count is still zero. A block
    // would then be empty, and a loop that runs while blocks are ready would never use anything
    // up.
    for (CStreamStage* stage : {&plain, static_cast<CStreamStage*>(&fir), static_cast<CStreamStage*>(&iir)}) {
        for (int i = 0; i < 40; ++i)
            stage->Push(1.0f);
        EXPECT_FALSE(stage->HasBlock());
        EXPECT_EQ(stage->Process(&next), &next);  // returns instead of spinning
    }
    EXPECT_EQ(next.GetWritePos(), 0);

    // A stage made without a ring ignores samples instead of crashing.
    ringless.Push(1.0f);
    EXPECT_EQ(ringless.GetAt(0), 0.0f);
    EXPECT_EQ(CStageParams().CreateStage()->GetRingSize(), 0);
}

TEST(FirDecimatorStage, TimingDelayAndRate)
{
    CFirDecimatorStage fir;
    fir.Init(g_firDec2Final32, 65536);
    EXPECT_EQ(fir.GetLabel(), QStringLiteral("fir_dec2_final_32"));
    CStreamStage out;
    out.AllocRing(65536);
    double rate = 200.0;
    int channels = 25;
    // Half the filter's length in time: 32 taps / 200 Hz / 2 = 0.08 s.
    EXPECT_DOUBLE_EQ(fir.Configure(rate, channels), 0.08);
    EXPECT_EQ(rate, 100.0);
    EXPECT_EQ(channels, 25);

    std::vector<float> frame(25, 1.0f);
    for (int n = 1; n <= 40; ++n) {
        Flow({&fir, &out}, frame);
        // The first output needs all 32 taps filled, and each further one needs two more frames:
        // frame 34 gives the second output, frame 40 the fifth.
        const std::int64_t expected = n < 32 ? 0 : 1 + (n - 32) / 2;
        EXPECT_EQ(out.GetWritePos(), expected * 25) << "after frame " << n;
    }
    // A constant comes out scaled by the sum of the coefficients.
    for (float v : Drain(out))
        EXPECT_FLOAT_EQ(v, float(0.99899124));
}

TEST(FirDecimatorStage, RingTooSmallForABlockGrowsAndFlows)
{
    CFirDecimatorStage fir;
    fir.Init(g_firDec2Final32, 64); // 32 taps x 25 channels do not fit
    CStreamStage out;
    out.AllocRing(65536);
    double rate = 200.0;
    int channels = 25;
    // The channel count first becomes known here, and a block then needs 32 * 25 = 800 samples
    // against the 64 asked for. In a ring of 64 a complete block could never gather.
    fir.Configure(rate, channels);
    std::vector<float> frame(25, 1.0f);
    for (int n = 1; n <= 32; ++n)
        Flow({&fir, &out}, frame);
    // Frame 32 completes the first block, which yields one frame of 25 channels.
    EXPECT_EQ(out.GetWritePos(), 25);
}

TEST(FirDecimatorStage, OldestFrameTakesTheFirstCoefficient)
{
    // Powers of ten show in the result which tap met which frame: frames 0, 1, 2 on channel 1 give
    // 0 * 1 + 1 * 10 + 2 * 100 = 210. Coefficients that are not symmetric are needed to tell the
    // direction at all.
    const double coefficients[3] = {1.0, 10.0, 100.0};
    const CFirRecord record{3, 2, "test", "", coefficients};
    CFirDecimatorStage fir;
    fir.Init(record, 64);
    double rate = 1000.0;
    int channels = 2;
    // The delay follows from the number of taps alone, even though these coefficients are
    // lopsided.
    EXPECT_DOUBLE_EQ(fir.Configure(rate, channels), 3.0 / 1000.0 / 2.0);
    CStreamStage out;
    out.AllocRing(64);
    // Channel 0 carries an impulse at frame 2, channel 1 the frame number.
    for (int t = 0; t < 9; ++t)
        Flow({&fir, &out}, {t == 2 ? 1.0f : 0.0f, float(t)});
    // Outputs at windows starting at frames 0, 2, 4, 6.
    EXPECT_EQ(Drain(out), (std::vector<float>{100, 0 + 10 + 200, 1, 2 + 30 + 400, 0, 4 + 50 + 600, 0,
                                              6 + 70 + 800}));
}

TEST(FirDecimatorStage, ChainDividesRateByFour)
{
    CFirDecimatorStage first, second;
    first.Init(g_firDec2NotFinal, 65536);
    second.Init(g_firDec2Final32, 65536);
    CStreamStage out;
    out.AllocRing(65536);
    double rate = 1000.0;
    int channels = 3;
    // The stages must be configured in chain order, because the second works from the 500 Hz that
    // the first leaves in rate.
    EXPECT_DOUBLE_EQ(first.Configure(rate, channels), 19.0 / 1000.0 / 2.0);
    EXPECT_DOUBLE_EQ(second.Configure(rate, channels), 32.0 / 500.0 / 2.0);
    EXPECT_EQ(rate, 250.0);
    EXPECT_EQ(out.Configure(rate, channels), 0.0);

    for (int t = 0; t < 400; ++t)
        Flow({&first, &second, &out}, {2.0f, -1.0f, 0.0f});
    // (400 - 19) / 2 + 1 = 191 frames out of the first, (191 - 32) / 2 + 1 out of the second.
    ASSERT_EQ(out.GetWritePos(), 80 * 3);
    const std::vector<float> v = Drain(out);
    for (int f = 0; f < 80; ++f) {
        // The gains of both filters multiply. Even the first output is settled, because a filter
        // gives nothing until its taps are full, so no start-up frames have to be skipped.
        // Different constants per channel would reveal samples that slipped into a neighbour.
        EXPECT_FLOAT_EQ(v[3 * f], float(2.0 * 1.00003664 * 0.99899124));
        EXPECT_FLOAT_EQ(v[3 * f + 1], float(-1.00003664 * 0.99899124));
        EXPECT_EQ(v[3 * f + 2], 0.0f);
    }
}

TEST(IirFilterStage, FiltersEachChannelWithItsOwnCascade)
{
    CIirStageParams params;
    params.m_nHiPass = 1;
    params.m_nFamily = 1;
    // An index, not the order itself: index 1 stands for order 4, which takes the two second-order
    // sections counted below.
    params.m_nOrderIndex = 1;
    params.m_dCutoff = 5.0;
    auto stage = params.CreateStage();
    auto* iir = dynamic_cast<CIirFilterStage*>(stage.get());
    ASSERT_NE(iir, nullptr);
    EXPECT_EQ(iir->GetRingSize(), 65536);
    double rate = 250.0;
    int channels = 3;
    EXPECT_EQ(iir->Configure(rate, channels), 0.0);
    EXPECT_EQ(rate, 250.0);
    EXPECT_EQ(iir->GetCascade(0)->GetCount(), 2);
    // Configuring again replaces the cascades instead of adding to them.
    EXPECT_EQ(iir->Configure(rate, channels), 0.0);
    EXPECT_EQ(iir->GetCascade(2)->GetCount(), 2);

    CBiquadCascade reference(8);
    // The same design as the stage's, except that Design takes the order 4 directly where the
    // parameters hold an index.
    reference.Design(1, 1, 4, 250.0, 5.0);
    CStreamStage out;
    out.AllocRing(4096);
    std::vector<float> expected;
    // An impulse on channel 1 only; pushed in bursts so that both the
    // frame-by-frame and the block path run.
    std::vector<CStreamStage*> chain = {iir, &out};
    int t = 0;
    // The bursts add up to 946 frames, or 2838 samples, so the ring of 4096 keeps them all until
    // Drain.
    for (int burst : {1, 1, 3, 40, 300, 1, 600}) {
        for (int i = 0; i < burst; ++i, ++t) {
            const float x = t == 0 ? 1000.0f : 0.0f;
            PushFrame(*iir, {0.0f, x, 0.0f});
            // The reference carries its state from sample to sample, so it must see each input
            // once and in order, including the zeros after the impulse.
            expected.push_back(float(reference.Process(x)));
        }
        iir->Process(&out);
    }
    const std::vector<float> v = Drain(out);
    ASSERT_EQ(v.size(), 3 * expected.size());
    for (std::size_t f = 0; f < expected.size(); ++f) {
        EXPECT_EQ(v[3 * f], 0.0f);
        // Compared exactly, not within a tolerance: both paths through the stage must give the
        // same floats as filtering sample by sample.
        EXPECT_EQ(v[3 * f + 1], expected[f]) << f;
        EXPECT_EQ(v[3 * f + 2], 0.0f);
    }
}

TEST(StageParams, NamesAndLabels)
{
    CStageParams plain;
    EXPECT_EQ(plain.m_nType, 0);
    EXPECT_EQ(plain.m_strName, QStringLiteral("NULL"));

    CIirStageParams iir;
    EXPECT_EQ(iir.m_nType, 3);
    EXPECT_EQ(iir.m_strName, QStringLiteral("LoPass"));
    EXPECT_EQ(iir.m_strLabel, QStringLiteral("(10Hz) Bessel order=2"));
    struct Case {
        int hiPass, family, orderIndex;
        double cutoff;
        const char* name;
        const char* label;
    };
    // The cutoff is printed with up to four significant digits: 123.456 becomes 123.5, while 0.5
    // and 0.01234 stay as they are.
    for (const Case& k : {Case{1, 1, 3, 0.5, "HiPass", "(0.5Hz) Butterworth order=8"},
                          Case{0, 2, 2, 123.456, "LoPass", "(123.5Hz) Chebyshev_05 order=6"},
                          Case{0, 0, 1, 0.01234, "LoPass", "(0.01234Hz) Bessel order=4"}}) {
        iir.m_nHiPass = k.hiPass;
        iir.m_nFamily = k.family;
        iir.m_nOrderIndex = k.orderIndex;
        iir.m_dCutoff = k.cutoff;
        // Setting the fields does not touch the name and label; they follow only when MakeLabel
        // runs.
        iir.MakeLabel();
        EXPECT_EQ(iir.m_strName, QString::fromUtf8(k.name));
        EXPECT_EQ(iir.m_strLabel, QString::fromUtf8(k.label));
    }

    // Values outside the tables design nothing and read nothing outside them.
    iir.m_nFamily = 7;
    iir.m_nOrderIndex = 9;
    iir.MakeLabel();
    auto stage = iir.CreateStage();
    double rate = 500.0;
    int channels = 1;
    stage->Configure(rate, channels);
    EXPECT_EQ(static_cast<CIirFilterStage*>(stage.get())->GetCascade(0)->GetCount(), 0);
}

// A driver thread pushes frames through a chain; another thread reads the
// last stage as the recorder does. Every frame arrives once, in order.
TEST(StreamStage, ProducerAndConsumerThreads)
{
    // Stays below 2^24 = 16777216, so that frame numbers survive the trip through float.
    constexpr std::int64_t kTotal = 10'000'000;
    CStreamStage input, output;
    input.AllocRing(1024);
    output.AllocRing(65536);
    double rate = 1000.0;
    int channels = 2;
    input.Configure(rate, channels);
    output.Configure(rate, channels);

    // Both threads test this flag in their waiting loops; without it, a failure on the reader's
    // side would leave the writer waiting for room forever.
    std::atomic<bool> failed{false};
    std::thread consumer([&] {
        std::int64_t frame = 0;
        while (frame < kTotal && !failed) {
            const std::int64_t read = output.GetReadPos();
            const std::int64_t available = output.GetWritePos() - read;
            if (available < 2) {
                std::this_thread::yield();
                continue;
            }
            // Rounds down to whole frames, so 7 available samples are read as 6 and the channels
            // stay in step.
            const std::int64_t n = available / 2 * 2;
            for (std::int64_t i = 0; i < n; i += 2, ++frame) {
                // Frame numbers stay exact in a float up to 2^24.
                if (output.GetAt(read + i) != float(frame) || output.GetAt(read + i + 1) != -float(frame)) {
                    failed = true;
                    break;
                }
            }
            // Asked after the samples were read: a check made beforehand would miss a writer that
            // overtook the reader in the meantime.
            if (output.GetLost(read) != 0)
                failed = true;
            // Moving the read position is what gives the writer room again, so it comes after the
            // last GetAt of the batch.
            output.SetReadPos(read + n);
        }
    });

    for (std::int64_t f = 0; f < kTotal && !failed; ++f) {
        // The test holds the producer back; a real one never waits.
        while (output.GetUnread() > 60000 && !failed)
            std::this_thread::yield();
        input.Push(float(f));
        input.Push(-float(f));
        input.Process(&output);
    }
    consumer.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(output.GetReadPos(), 2 * kTotal);
    EXPECT_EQ(output.GetWritePos(), 2 * kTotal);
    EXPECT_EQ(output.GetUnread(), 0);
}

// A reader that falls more than a ring behind is told how much it lost and
// can skip to the oldest sample still there.
TEST(StreamStage, OverrunIsReported)
{
    CStreamStage output;
    output.AllocRing(1024);
    double rate = 1000.0;
    int channels = 4;
    output.Configure(rate, channels);

    std::atomic<bool> behind{false};
    std::atomic<bool> done{false};
    // Plain variables are enough here, because the main thread reads them only after join.
    std::int64_t lost = 0;
    std::int64_t firstAfterSkip = -1;
    std::thread consumer([&] {
        while (!behind)
            std::this_thread::yield();
        EXPECT_GT(output.GetUnread(), output.GetRingSize() - 1);
        lost = output.SkipLost();
        firstAfterSkip = std::int64_t(output.GetAt(output.GetReadPos()));
        done = true;
    });
    for (int f = 0; f < 1000; ++f)
        for (int c = 0; c < 4; ++c)
            output.Push(float(f));
    // Set only after the last Push, so the reader finds settled positions and the loss can be
    // predicted exactly.
    behind = true;
    consumer.join();
    ASSERT_TRUE(done);
    // 4000 written, 1023 readable: 2977 lost, rounded up to whole frames.
    EXPECT_EQ(lost, 2980);
    EXPECT_EQ(output.GetReadPos(), 2980);
    // Position 2980 over 4 channels is frame 745, and each sample holds its frame number.
    EXPECT_EQ(firstAfterSkip, 745);
    EXPECT_EQ(output.GetLost(output.GetReadPos()), 0);
}

// A slow reader beside a producer that never waits: whatever it accepts
// (GetLost says 0 after reading) is exactly what was written, and what it
// accepts, discards and skips adds up to everything written.
TEST(StreamStage, SlowReaderAcceptsOnlyIntactSamples)
{
    constexpr std::int64_t kFrames = 3'000'000;
    CStreamStage output;
    output.AllocRing(4096);
    double rate = 1000.0;
    int channels = 2;
    output.Configure(rate, channels);

    std::atomic<bool> finished{false};
    std::int64_t accepted = 0, discarded = 0, skipped = 0, wrong = 0, batches = 0;
    std::thread consumer([&] {
        std::vector<float> batch;
        for (;;) {
            // Read before the positions. If the flag was already set and nothing is left, no more
            // can come; tested afterwards, it could hide samples pushed in between.
            const bool last = finished;
            skipped += output.SkipLost();
            const std::int64_t read = output.GetReadPos();
            const std::int64_t n = output.GetWritePos() - read;
            if (n == 0) {
                if (last)
                    break;
                std::this_thread::yield();
                continue;
            }
            batch.resize(std::size_t(n));
            for (std::int64_t i = 0; i < n; ++i)
                batch[std::size_t(i)] = output.GetAt(read + i);
            // The oldest sample of the batch is the first to be overwritten, so if it is still
            // intact after copying, the whole batch is. Otherwise the batch is dropped as a whole,
            // since the copy may mix old and new samples.
            if (output.GetLost(read) == 0) {
                for (std::int64_t i = 0; i < n; ++i) {
                    const std::int64_t frame = (read + i) / 2;
                    // Even positions hold the frame number and odd ones its negative: position 7
                    // belongs to frame 3 and must read -3.
                    const float expected = (read + i) % 2 ? -float(frame) : float(frame);
                    wrong += batch[std::size_t(i)] != expected;
                }
                accepted += n;
            } else {
                discarded += n;
            }
            // Dropped batches move the position too; otherwise their samples would be counted
            // again and the final sum would not match.
            output.SetReadPos(read + n);
            // The pause lets the writer run past the 4096 samples of the ring, so that SkipLost
            // has something to skip.
            if (++batches % 8 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (std::int64_t f = 0; f < kFrames; ++f) {
        output.Push(float(f));
        output.Push(-float(f));
        if (f % 1024 == 0)
            std::this_thread::yield();
    }
    finished = true;
    consumer.join();

    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(accepted + discarded + skipped, 2 * kFrames);
    EXPECT_GT(skipped, 0);
    EXPECT_GT(accepted, 0);
    EXPECT_EQ(skipped % 2, 0);  // whole frames
}
