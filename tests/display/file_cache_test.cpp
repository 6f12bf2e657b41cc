// The sample cache of a recorded chunk: what it computes (against a
// straightforward filter of the whole chunk), how it walks blocks and
// warm-ups, when it re-keys, and what it does with data it cannot read.

#include "core/signal/CBiquadCascade.h"
#include "display/CFileSampleCache.h"
#include "storage/CVmDoc.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/display/GeneratedRecord.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace generated;

namespace {

constexpr int kChannels = 4;
constexpr double kRate = 500;

// EEG-like raw values: a DC level, alpha and a 50 Hz hum, different per
// channel, and a deterministic scatter.
double Eeg(int c, std::int64_t k)
{
    const double t = double(k) / kRate;
    return 300.0 * (c + 1) + 400.0 * std::sin(2 * M_PI * 10.0 * t + c)
           + 150.0 * std::sin(2 * M_PI * 50.0 * t) + 80.0 * std::sin(2 * M_PI * 1.3 * t + 2 * c)
           + double((k * 7919 + c * 104729) % 97) - 48.0;
}

// The reference: frame 0 of the data onward, every trace through its own
// cascade of the display's sections, its filters preloaded with the first
// input except the high-pass.
std::vector<float> Reference(const CChunk& chunk, const CMontage& montage, double highPass,
                             double lowPass, bool notch, const Signal& raw)
{
    const int traces = montage.GetTraceCount();
    const int frames = chunk.m_nLength;
    const double fs = chunk.m_dSamplingRate;
    std::vector<float> out(size_t(frames) * size_t(traces));
    auto input = [&](const QString& name, std::int64_t k) -> float {
        if (name.isEmpty())
            return 0.0f;
        const int e = chunk.m_hookup.FindElectrode(name);
        const CElectrode* el = chunk.m_hookup.GetAt(e);
        return float(std::int16_t(raw(e, k)) * el->m_dGain + el->m_dOffset);
    };
    for (int t = 0; t < traces; ++t) {
        const CVmTrace& trace = *montage.TraceAt(t);
        const double hp = trace.m_dHighPass != -1 ? trace.m_dHighPass : highPass;
        const double lp = trace.m_dLowPass != -1 ? trace.m_dLowPass : lowPass;
        CBiquadCascade cascade(8);
        if (notch && fs > 100) {
            cascade.AddNotch(fs, 49.8, 0.1);
            cascade.AddNotch(fs, 50.2, 0.1);
        }
        if (lp > 0 && lp < 0.35 * fs)
            cascade.AddLowPass(fs, lp, 1.3617, 0.6180);
        const int depth = cascade.GetCount();
        cascade.AddHighPass(fs, hp, 1.3617, 0.6180, 0);
        const double v = input(trace.m_strFirst, 0) - input(trace.m_strSecond, 0);
        cascade.Preload(depth, v, v);
        for (int k = 0; k < frames; ++k) {
            const float x = input(trace.m_strFirst, k) - input(trace.m_strSecond, k);
            out[size_t(k) * size_t(traces) + size_t(t)] = float(cascade.Process(x));
        }
    }
    return out;
}

class FileCacheTest : public ::testing::Test
{
protected:
    // A 16-bit chunk of \a frames frames of Eeg() with \a margin frames
    // before its start.
    CChunk* AddChunk(int frames, int margin = 0, const Signal& signal = Eeg)
    {
        const QString path = folder + QStringLiteral("/c%1.chunk").arg(doc.m_Chunks.GetSize());
        EXPECT_TRUE(WriteChunkFile(path, frames, kChannels, false, signal));
        CChunk* chunk = NewChunk(path, 0, frames, kChannels, kRate, COleDateTime(2024, 3, 5, 10, 0, 0),
                                 false, margin, 0.5, 2.0);
        doc.m_Chunks.Add(chunk);
        return chunk;
    }
    // Filters 50 Hz away and keeps 0.5 .. 35 Hz; traces E1, E2-E3, E4-AV.
    void SetUpParams()
    {
        params.m_HighPass = 0.5;
        params.m_LowPass = 35;
        params.m_Notch = 1;
        CMontage& m = params.m_Montage;
        m.AddTrace(NewTrace(QStringLiteral("E1")));
        m.AddTrace(NewTrace(QStringLiteral("E2"), QStringLiteral("E3")));
        m.AddTrace(NewTrace(QStringLiteral("E4"), QStringLiteral("AV")));
        auto* av = new PseudoEl;
        av->m_strName = QStringLiteral("AV");
        av->m_electrodes = {QStringLiteral("E1"), QStringLiteral("E2")};
        m.AddPseudoEl(av);
    }
    std::vector<float> Read(CFileSampleCache& cache, std::int64_t first, int count)
    {
        std::vector<float> out(size_t(count) * size_t(params.m_Montage.GetTraceCount()), -1.0f);
        cache.ReadSamples(params, first, count, out.data());
        return out;
    }

    displaytest::TestViewServices services;
    QString folder = vmtest::MakeTempFolder(QStringLiteral("chunks"));
    CVmDoc doc;
    CEegViewParams params;
};

} // namespace

TEST_F(FileCacheTest, SequentialReadsEqualAFilterOfTheWholeChunk)
{
    SetUpParams();
    params.m_Montage.m_pseudoEls.RemoveAll();
    params.m_Montage.TraceAt(2)->m_strSecond = QStringLiteral("E1");
    params.m_Montage.TraceAt(1)->m_dHighPass = 2.0; // a trace's own filter
    CChunk* chunk = AddChunk(9100, 100);
    const std::vector<float> reference = Reference(*chunk, params.m_Montage, 0.5, 35, true, Eeg);

    CFileSampleCache cache;
    cache.Attach(&doc, 0);
    // From the first frame of the data (the left margin) in uneven pieces.
    std::vector<float> got;
    for (std::int64_t first = -100; first < 9000; first += 777) {
        const int count = int(std::min<std::int64_t>(777, 9000 - first));
        const std::vector<float> piece = Read(cache, first, count);
        got.insert(got.end(), piece.begin(), piece.end());
    }
    ASSERT_EQ(got.size(), reference.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], reference[i], 1e-5 * std::max(1.0f, std::abs(reference[i]))) << i;
    EXPECT_EQ(cache.GetBlockLoads(), 5); // every block once, no warm-up
}

TEST_F(FileCacheTest, RandomReadsWarmUpOneBlockAndConverge)
{
    SetUpParams();
    params.m_Montage.m_pseudoEls.RemoveAll();
    params.m_Montage.TraceAt(2)->m_strSecond.clear();
    CChunk* chunk = AddChunk(16000);
    const std::vector<float> reference = Reference(*chunk, params.m_Montage, 0.5, 35, true, Eeg);
    const size_t traces = 3;

    CFileSampleCache cache;
    cache.Attach(&doc, 0);
    // A read in block 5 of a fresh cache: block 4 warms the filters up and
    // keeps only its end state.
    const std::vector<float> block5 = Read(cache, 5 * 2000, 2000);
    EXPECT_FALSE(cache.HasBlockSamples(4));
    EXPECT_TRUE(cache.HasBlockState(4));
    EXPECT_TRUE(cache.HasBlockSamples(5));
    EXPECT_EQ(cache.GetBlockLoads(), 2);
    // Within a hundredth of a microvolt from its first frame on (the
    // high-pass of the warm-up starts at rest), then at float precision.
    auto near = [&](const std::vector<float>& got, int firstFrame, double tolerance) {
        for (size_t i = 0; i < got.size(); ++i) {
            const float want = reference[size_t(firstFrame) * traces + i];
            ASSERT_NEAR(got[i], want, tolerance * std::max(1.0f, std::abs(want)))
                << "frame " << firstFrame + int(i) / traces;
        }
    };
    near(block5, 10000, 0.02);
    near(std::vector<float>(block5.begin() + 1500 * traces, block5.end()), 11500, 1e-5);
    // Block 4 itself is filtered later from block 3's warm-up.
    Read(cache, 4 * 2000 + 10, 5);
    EXPECT_TRUE(cache.HasBlockSamples(4));
    EXPECT_FALSE(cache.HasBlockSamples(3));
    EXPECT_TRUE(cache.HasBlockState(3));
    EXPECT_EQ(cache.GetBlockLoads(), 4);
    // Block 6 continues from block 5's saved state.
    near(Read(cache, 6 * 2000, 2000), 12000, 1e-5);
    EXPECT_EQ(cache.GetBlockLoads(), 5);
}

// Page turns as the view makes them (a page of 19.2 s at 500 Hz, with the
// interpolator's eight frames either side): each filters its page and at
// most one block more, keeps no more blocks than a page needs, and takes
// the memory of the pages it no longer shows; turned back, a page is
// filtered again from the saved states to the very same samples.
TEST_F(FileCacheTest, PageTurnsFilterTheirPageAndReuseTheMemoryOfTheLast)
{
    SetUpParams();
    params.m_Montage.m_pseudoEls.RemoveAll();
    params.m_Montage.TraceAt(2)->m_strSecond = QStringLiteral("E1");
    constexpr int kPage = 9600;
    constexpr int kPages = 12;
    CChunk* chunk = AddChunk(kPages * kPage + 100);
    const std::vector<float> reference = Reference(*chunk, params.m_Montage, 0.5, 35, true, Eeg);
    const size_t traces = 3;
    const auto readPage = [&](CFileSampleCache& cache, int p) { return Read(cache, p * kPage - 8, kPage + 16); };
    const auto pageBlocks = [](int p) { return (p * kPage + kPage + 7) / 2000 - std::max(p * kPage - 8, 0) / 2000 + 1; };

    CFileSampleCache cache;
    cache.Attach(&doc, 0);
    std::vector<std::vector<float>> pages;
    long long allocations = 0;
    for (int p = 0; p < kPages; ++p) {
        const long long loads = cache.GetBlockLoads();
        pages.push_back(readPage(cache, p));
        EXPECT_LE(cache.GetBlockLoads() - loads, pageBlocks(p) + 1) << "page " << p;
        EXPECT_LE(cache.GetHeldBlockCount(), std::max(CFileSampleCache::kMinHeldBlocks, pageBlocks(p) + 1))
            << "page " << p;
        if (p == 2)
            allocations = cache.GetBufferAllocations();
        // The page continues the filter of the whole chunk.
        for (size_t i = (p == 0 ? 8 : 0) * traces; i < pages[size_t(p)].size(); ++i) {
            const float want = reference[size_t(p * kPage - 8) * traces + i];
            ASSERT_NEAR(pages[size_t(p)][i], want, 1e-5 * std::max(1.0f, std::abs(want))) << "page " << p;
        }
    }
    EXPECT_EQ(cache.GetBufferAllocations(), allocations);
    for (int p = kPages - 1; p >= 0; --p) {
        const long long loads = cache.GetBlockLoads();
        const std::vector<float> again = readPage(cache, p);
        EXPECT_LE(cache.GetBlockLoads() - loads, pageBlocks(p)) << "page " << p;
        ASSERT_EQ(0, std::memcmp(again.data(), pages[size_t(p)].data(), again.size() * sizeof(float)))
            << "page " << p;
    }
    EXPECT_EQ(cache.GetBufferAllocations(), allocations);
}

// A span read piece by piece, each piece where the last ended, is held as
// a whole: reading it again filters nothing.
TEST_F(FileCacheTest, ASpanReadInPiecesStaysHeld)
{
    SetUpParams();
    AddChunk(45000);
    CFileSampleCache cache;
    cache.Attach(&doc, 0);
    for (int pass = 0; pass < 2; ++pass)
        for (int first = 1000; first < 41000; first += 2000)
            Read(cache, first, 2000);
    EXPECT_EQ(cache.GetBlockLoads(), 21);
    EXPECT_EQ(cache.GetHeldBlockCount(), 21);
}

TEST_F(FileCacheTest, LeftMarginFramesAndZerosOutsideTheChunk)
{
    // A trace without filters shows the inputs as they are.
    params.m_LowPass = 0;
    params.m_Montage.AddTrace(NewTrace(QStringLiteral("E1")));
    const Signal ramp = [](int c, std::int64_t k) { return double(k * 4 + c); };
    AddChunk(1000, 100, ramp);
    AddChunk(1000, 0, ramp);

    for (int n = 0; n < 2; ++n) {
        CFileSampleCache cache;
        cache.Attach(&doc, n);
        const std::vector<float> got = Read(cache, -10, 20);
        const int margin = n == 0 ? 100 : 0;
        for (int j = 0; j < 20; ++j) {
            const std::int64_t frame = j - 10 + margin;
            const float want = frame < 0 ? 0.0f : float(frame * 4 * 0.5 + 2.0);
            EXPECT_FLOAT_EQ(got[size_t(j)], want) << "chunk " << n << " frame " << j;
        }
        // Past the end: the last frame, then zeros, never more than asked.
        const std::vector<float> tail = Read(cache, 1000 - margin - 1, 3);
        EXPECT_FLOAT_EQ(tail[0], float(999 * 4 * 0.5 + 2.0));
        EXPECT_EQ(tail[1], 0.0f);
        EXPECT_EQ(tail[2], 0.0f);
        EXPECT_EQ(cache.GetSampleCount(), 1000 - margin);
    }
}

TEST_F(FileCacheTest, AGrowingChunkReloadsItsLastBlock)
{
    params.m_LowPass = 0;
    params.m_Montage.AddTrace(NewTrace(QStringLiteral("E2")));
    const Signal ramp = [](int c, std::int64_t k) { return double(k % 30000 + c); };
    CChunk* chunk = AddChunk(2500, 0, ramp);
    CFileSampleCache cache;
    cache.Attach(&doc, 0);
    EXPECT_FLOAT_EQ(Read(cache, 2499, 1)[0], float((2499 + 1) * 0.5 + 2.0));
    EXPECT_EQ(Read(cache, 2500, 1)[0], 0.0f);

    // The recorder appends frames and the document takes the new length.
    QFile file(chunk->m_strFileName);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_TRUE(WriteFrames(file, 2500, 3000, kChannels, false, ramp));
    file.close();
    chunk->m_nLength = 5500;
    const std::int64_t loads = cache.GetBlockLoads();
    const std::vector<float> grown = Read(cache, 2490, 3010);
    for (int j = 0; j < 3010; ++j)
        ASSERT_FLOAT_EQ(grown[size_t(j)], float((2490 + j + 1) * 0.5 + 2.0)) << j;
    // Block 1 again (it was cut short), from the state block 0's warm-up
    // left, and block 2.
    EXPECT_EQ(cache.GetBlockLoads(), loads + 2);
    EXPECT_TRUE(cache.HasBlockState(0));
}

TEST_F(FileCacheTest, ShortReadsGiveZerosNotStaleValues)
{
    params.m_LowPass = 0;
    params.m_Montage.AddTrace(NewTrace(QStringLiteral("E1")));
    const Signal level = [](int, std::int64_t) { return 1000.0; };
    CChunk* chunk = AddChunk(3000, 0, level);
    chunk->m_nLength = 6000; // the file ends half-way
    CFileSampleCache cache;
    cache.Attach(&doc, 0);
    EXPECT_FLOAT_EQ(Read(cache, 0, 1)[0], 502.0f);
    const std::vector<float> block1 = Read(cache, 2000, 2000);
    EXPECT_FLOAT_EQ(block1[999], 502.0f);
    for (int j = 1000; j < 2000; ++j)
        ASSERT_EQ(block1[size_t(j)], 0.0f) << j;
    const std::vector<float> block2 = Read(cache, 4000, 2000);
    for (float v : block2)
        ASSERT_EQ(v, 0.0f);

    // A data file that is gone reads as zeros too.
    chunk->m_strFileName = folder + QStringLiteral("/missing.chunk");
    chunk->CloseDataFile();
    cache.Reset();
    EXPECT_EQ(Read(cache, 0, 1)[0], 0.0f);
}

TEST_F(FileCacheTest, InputsThatCannotBeResolvedReadZeroAndAreInactive)
{
    params.m_LowPass = 0;
    CMontage& m = params.m_Montage;
    m.AddTrace(NewTrace(QStringLiteral("E2")));                   // against nothing
    m.AddTrace(NewTrace(QStringLiteral("E2"), QStringLiteral("X9"))); // unknown electrode
    m.AddTrace(NewTrace(QStringLiteral("BAD")));                   // pseudo with an unknown name
    m.AddTrace(NewTrace(QStringLiteral("AV"), QStringLiteral("E3"))); // a whole pseudo
    m.AddTrace(NewTrace(QStringLiteral("E3"), QStringLiteral("E3"))); // the same input twice
    auto* bad = new PseudoEl;
    bad->m_strName = QStringLiteral("BAD");
    bad->m_electrodes = {QStringLiteral("E1"), QStringLiteral("Q")};
    m.AddPseudoEl(bad);
    auto* av = new PseudoEl;
    av->m_strName = QStringLiteral("AV");
    av->m_electrodes = {QStringLiteral("E1"), QStringLiteral("E2")};
    m.AddPseudoEl(av);
    const Signal levels = [](int c, std::int64_t) { return 100.0 * (c + 1); };
    AddChunk(100, 0, levels);
    CFileSampleCache cache;
    cache.Attach(&doc, 0);
    const std::vector<float> got = Read(cache, 50, 1);
    // Values are raw x 0.5 + 2.
    EXPECT_FLOAT_EQ(got[0], 102.0f);
    EXPECT_EQ(got[1], 0.0f);
    EXPECT_EQ(got[2], 0.0f);
    EXPECT_FLOAT_EQ(got[3], (52.0f + 102.0f) / 2 - 152.0f);
    EXPECT_EQ(got[4], 0.0f);
    EXPECT_TRUE(cache.IsTraceActive(0));
    EXPECT_FALSE(cache.IsTraceActive(1));
    EXPECT_FALSE(cache.IsTraceActive(2));
    EXPECT_TRUE(cache.IsTraceActive(3));
    EXPECT_TRUE(cache.IsTraceActive(4));
}

TEST_F(FileCacheTest, OnlyWhatChangesSamplesReKeysTheCache)
{
    SetUpParams();
    AddChunk(100);
    CFileSampleCache cache;
    cache.Attach(&doc, 0);
    EXPECT_TRUE(cache.UpdateParams(params));
    EXPECT_FALSE(cache.UpdateParams(params));

    const std::function<void(CEegViewParams&)> changes[] = {
        [](CEegViewParams& p) { p.m_HighPass = 1; },
        [](CEegViewParams& p) { p.m_LowPass = 30; },
        [](CEegViewParams& p) { p.m_Notch = 0; },
        [](CEegViewParams& p) { p.m_Montage.TraceAt(1)->m_strSecond = QStringLiteral("E4"); },
        [](CEegViewParams& p) { p.m_Montage.TraceAt(0)->m_strFirst = QStringLiteral("E2"); },
        [](CEegViewParams& p) { p.m_Montage.TraceAt(0)->m_dHighPass = 3; },
        [](CEegViewParams& p) { p.m_Montage.TraceAt(2)->m_dLowPass = 20; },
        [](CEegViewParams& p) { p.m_Montage.AddTrace(NewTrace(QStringLiteral("E1"))); },
        [](CEegViewParams& p) { p.m_Montage.m_pseudoEls[0]->m_electrodes.append(QStringLiteral("E3")); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        CEegViewParams changed(params);
        changes[i](changed);
        EXPECT_TRUE(cache.UpdateParams(changed)) << "change " << i;
        EXPECT_TRUE(cache.UpdateParams(params)) << "change " << i << " back";
    }
    // Neither the shown flag, the colour, the speed nor the sensitivity
    // changes a sample; the shown flag is taken over.
    CEegViewParams same(params);
    same.m_Montage.TraceAt(1)->m_nActive = 0;
    same.m_Montage.TraceAt(1)->m_nColor = 5;
    same.m_Sensitivity = 50;
    same.m_PixelsPerSecond = 400;
    EXPECT_FALSE(cache.UpdateParams(same));
    // Cut-offs are clamped before they are compared: 0.4 x Fs and over is
    // "no low-pass", and so is 0.
    CEegViewParams wide(params);
    wide.m_LowPass = 0;
    EXPECT_TRUE(cache.UpdateParams(wide));
    EXPECT_DOUBLE_EQ(cache.GetLowPass(), 200.0);
    wide.m_LowPass = 450;
    EXPECT_FALSE(cache.UpdateParams(wide));
    wide.m_LowPass = 0.001 * kRate;
    EXPECT_TRUE(cache.UpdateParams(wide));
    EXPECT_DOUBLE_EQ(cache.GetLowPass(), 0.005 * kRate);
    wide.m_HighPass = 1000;
    cache.UpdateParams(wide);
    EXPECT_DOUBLE_EQ(cache.GetHighPass(), 200.0);
}

TEST_F(FileCacheTest, TheNotchActsAbove100HzOnly)
{
    // A pure 50 Hz hum on E1.
    for (double rate : {100.0, 200.0}) {
        const Signal hum = [rate](int, std::int64_t k) {
            return 1000.0 * std::sin(2 * M_PI * 50.0 * double(k) / rate + 0.3);
        };
        const QString path = folder + QStringLiteral("/hum%1.chunk").arg(rate);
        ASSERT_TRUE(WriteChunkFile(path, 4000, 1, false, hum));
        CVmDoc humDoc;
        humDoc.m_Chunks.Add(NewChunk(path, 0, 4000, 1, rate, COleDateTime(2024, 3, 5, 10, 0, 0)));
        CEegViewParams p;
        p.m_Montage.AddTrace(NewTrace(QStringLiteral("E1")));
        double amplitude[2] = {0, 0};
        for (int notch = 0; notch < 2; ++notch) {
            p.m_Notch = notch;
            CFileSampleCache cache;
            cache.Attach(&humDoc, 0);
            std::vector<float> out(1000);
            cache.ReadSamples(p, 3000, 1000, out.data());
            for (float v : out)
                amplitude[notch] = std::max(amplitude[notch], double(std::abs(v)));
        }
        if (rate == 100)
            EXPECT_EQ(amplitude[0], amplitude[1]);
        else
            EXPECT_LT(amplitude[1], amplitude[0] / 100) << amplitude[0] << " " << amplitude[1];
    }
}

TEST_F(FileCacheTest, TheApplicationCountsTheSamplesHeld)
{
    SetUpParams();
    AddChunk(10000);
    {
        CFileSampleCache cache;
        cache.Attach(&doc, 0);
        Read(cache, 0, 4500); // blocks 0, 1, 2
        EXPECT_EQ(services.cachedSamples, 3 * 2000 * 3);
        Read(cache, 8500, 10); // block 4 after a warm-up of block 3
        EXPECT_EQ(services.cachedSamples, 4 * 2000 * 3);
        EXPECT_EQ(cache.GetHeldBlockCount(), 4);
        cache.Reset();
        EXPECT_EQ(services.cachedSamples, 0);
        Read(cache, 0, 10);
        EXPECT_EQ(services.cachedSamples, 2000 * 3);
    }
    // A cache that goes takes its count with it.
    EXPECT_EQ(services.cachedSamples, 0);
}
