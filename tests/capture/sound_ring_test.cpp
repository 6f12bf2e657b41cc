// The capture sink's sound: decimation toward the wanted rate, the filters'
// gain, saturation and a format change while the ring is read.

#include "capture/DsFilter.h"
#include "capture/SoundDecimators.h"
#include "core/signal/CFirRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace {

// A sine with the same value in every channel, interleaved. 0.05 s at 48000 Hz in stereo gives
// 2400 frames, 4800 samples. The amplitude must stay within 32767 to fit a short.
std::vector<short> Tone(double hz, int rate, int channels, double seconds, double amplitude = 16000.0)
{
    const int frames = int(rate * seconds);
    std::vector<short> samples(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        const short value = short(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate));
        for (int c = 0; c < channels; ++c)
            samples[size_t(i) * channels + c] = value;
    }
    return samples;
}

// Calls Get until it returns an empty run. Reading takes the sound out, so a second call gives
// only what was pushed since.
std::vector<short> ReadAll(DsSoundRing& ring)
{
    std::vector<short> all;
    COleDateTime stamp;
    for (QByteArray run = ring.Get(stamp); !run.isEmpty(); run = ring.Get(stamp)) {
        const auto* values = reinterpret_cast<const short*>(run.constData());
        all.insert(all.end(), values, values + run.size() / 2);
    }
    return all;
}

// The first skip samples, where the filters are still filling, are left out. There must be more
// samples than that, as the unsigned difference is also the divisor.
double Rms(const std::vector<short>& samples, size_t skip)
{
    double sum = 0.0;
    for (size_t i = skip; i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(samples.size() - skip));
}

// The factors divide the rate as long as it does not fall below the wanted one: 48000 / 3 / 2 =
// 8000, while 44100 stops at 11025, since another halving would give about 5512.
TEST(SoundDecimation, StagesAndOutputByRate)
{
    const struct {
        DWORD rate;
        WORD channels;
        bool stereo;
        std::vector<int> factors;
        DWORD outRate;
        WORD outChannels;
    } cases[] = {
        {48000, 2, false, {3, 2}, 8000, 1},
        {48000, 2, true, {3, 2}, 8000, 2},
        {44100, 1, false, {2, 2}, 11025, 1},
        {16000, 1, false, {2}, 8000, 1},
        {24000, 1, false, {3}, 8000, 1},
        {11025, 2, false, {}, 11025, 1},
    };
    for (const auto& c : cases) {
        DsSoundRing ring;
        ring.SetFormat(MakePcmFormat(c.rate, c.channels, 16), 8000, c.stereo);
        EXPECT_EQ(ring.GetFactors(), c.factors) << c.rate;
        const WAVEFORMATEX out = ring.GetFormat();
        EXPECT_EQ(out.nSamplesPerSec, c.outRate) << c.rate;
        EXPECT_EQ(out.nChannels, c.outChannels) << c.rate;
        EXPECT_EQ(out.wBitsPerSample, 16);
        EXPECT_EQ(out.nBlockAlign, c.outChannels * 2);
        // A second of sound gives a second at the output rate, give or take
        // the filters' delay.
        const std::vector<short> tone = Tone(440, int(c.rate), c.channels, 1.0);
        // The whole second goes in before anything is read, so the ring has to hold it: 16000
        // samples in the stereo case.
        ring.Push(tone.data(), tone.size());
        // Samples by channels give frames, and frames by the rate give seconds.
        const double seconds = double(ReadAll(ring).size()) / c.outChannels / c.outRate;
        EXPECT_NEAR(seconds, 1.0, 0.02) << c.rate;
    }
}

// A filter's gain at zero hertz is the sum of its coefficients; a sum of 1 keeps the level through
// any number of stages. Symmetric coefficients delay all frequencies alike.
TEST(SoundDecimation, EveryDesignHasUnitGainAtZeroHertz)
{
    for (const CFirRecord* design : {&g_firSound21Div3, &g_firSound15Div2, &g_firSound64Div3, &g_firSound64Div2}) {
        double sum = 0.0;
        for (int i = 0; i < design->taps; ++i) {
            sum += design->coefficients[i];
            EXPECT_NEAR(design->coefficients[i], design->coefficients[design->taps - 1 - i], 1e-12);
        }
        EXPECT_NEAR(sum, 1.0, 1e-3) << design->taps << "/" << design->factor;
    }
}

TEST(SoundDecimation, PassBandKeptAndAliasesRejectedAt8000)
{
    // 48 kHz stereo to 8 kHz mono, as a camera's microphone is taken.
    const auto level = [](double hz) {
        // Returns the level after decimation in decibels against the tone put in, whose RMS is
        // 16000 / sqrt(2), about 11314. 0 means unchanged, -40 a hundredth of it.
        DsSoundRing ring;
        ring.SetFormat(MakePcmFormat(48000, 2, 16), 8000, false);
        const std::vector<short> tone = Tone(hz, 48000, 2, 1.0);
        ring.Push(tone.data(), tone.size());
        // The 400 samples skipped are the first 50 ms at 8000 Hz.
        return 20.0 * std::log10(Rms(ReadAll(ring), 400) / (16000.0 / std::sqrt(2.0)));
    };
    EXPECT_NEAR(level(1000), 0.0, 1.0);
    // At 8000 Hz nothing above 4000 Hz can be kept. Unfiltered, 6000 Hz would come back as a false
    // tone at 2000 Hz, and 5000 Hz at 3000 Hz.
    EXPECT_LT(level(6000), -40.0);
    EXPECT_LT(level(5000), -40.0);
}

TEST(SoundDecimation, SaturationAndMixDown)
{
    // The limits are the same on both sides, so -32768 is never stored, and fractions are cut
    // toward zero. NaN compares false with everything, so its result hangs on how the limits are
    // tested.
    const struct {
        float value;
        short stored;
    } cases[] = {{40000.f, 32767}, {-40000.f, -32767}, {-32768.f, -32767}, {1.9f, 1}, {-1.9f, -1}, {NAN, -32767}};
    for (const auto& c : cases)
        EXPECT_EQ(DsSoundRing::SaturateSample(c.value), c.stored) << c.value;

    // Without stages the pairs are averaged, truncated toward zero.
    DsSoundRing ring;
    // 11025 Hz to a wanted 8000 needs no stage, so only the mixing of the two channels acts on the
    // values.
    ring.SetFormat(MakePcmFormat(11025, 2, 16), 8000, false);
    // The pairs give 1.5, -1.5, 32767 and -32767.5 before the cut. The sum of the third, 65534,
    // does not fit a short, so it has to be added in a wider type.
    const short pairs[] = {3, 0, -3, 0, 32767, 32767, -32768, -32767};
    // The count is in samples, not pairs: 8 go in and 4 come out.
    ring.Push(pairs, 8);
    EXPECT_EQ(ReadAll(ring), std::vector<short>({1, -1, 32767, -32767}));
}

TEST(SoundDecimation, ReaderMoreThanARingBehindGetsTheNewest)
{
    DsSoundRing ring;
    ring.SetFormat(MakePcmFormat(8000, 1, 16), 8000, false);
    // 100 samples more than the ring holds, pushed in one go: the oldest 100 are lost and reading
    // starts at number 100.
    std::vector<short> ramp(DsSoundRing::kSamples + 100);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = short(i);
    ring.Push(ramp.data(), ramp.size());
    const std::vector<short> got = ReadAll(ring);
    ASSERT_EQ(got.size(), size_t(DsSoundRing::kSamples));
    EXPECT_EQ(got.front(), short(100));
    // The same cast as in the ramp, so the two agree even where the index is too large for a
    // short.
    EXPECT_EQ(got.back(), short(ramp.size() - 1));
}

TEST(SoundSink, NoRingWithoutASoundRate)
{
    DsFilter silent(nullptr, 0, false);
    EXPECT_EQ(silent.GetSoundRing(), nullptr);
    const short samples[4] = {};
    silent.ReceiveSound(MakePcmFormat(48000, 2, 16), samples, 4); // ignored
    DsFilter withSound(nullptr, 8000, false);
    EXPECT_NE(withSound.GetSoundRing(), nullptr);
}

// One thread changes the format with each block while another reads. The test asks for no torn
// format and for sound in the end, not for every sample.
TEST(SoundSink, FormatChangesWhileTheRingIsRead)
{
    DsFilter sink(nullptr, 8000, false);
    std::atomic<bool> done{false};
    std::atomic<long long> taken{0};
    // The thread uses the test's locals by reference, so it has to be joined before they go.
    std::thread reader([&] {
        COleDateTime stamp;
        while (!done.load()) {
            const QByteArray run = sink.GetSoundRing()->Get(stamp);
            taken += run.size() / 2;
            const WAVEFORMATEX format = sink.GetSoundRing()->GetFormat();
            // The rate can still be 0 before the first block has set a format. After that only
            // 48000 / 6 = 8000 and 44100 / 4 = 11025 are possible.
            if (format.nSamplesPerSec) {
                EXPECT_TRUE(format.nSamplesPerSec == 8000 || format.nSamplesPerSec == 11025);
            }
        }
    });
    const std::vector<short> fast = Tone(500, 48000, 2, 0.05);
    const std::vector<short> slow = Tone(500, 44100, 1, 0.05);
    for (int i = 0; i < 200; ++i) {
        if (i % 2)
            sink.ReceiveSound(MakePcmFormat(44100, 1, 16), slow.data(), slow.size());
        else
            sink.ReceiveSound(MakePcmFormat(48000, 2, 16), fast.data(), fast.size());
    }
    // A rebuild may drop what the reader had not taken yet; once the format
    // holds still the reader gets the sound, however the threads ran.
    for (int i = 0; i < 1000 && taken.load() == 0; ++i) {
        // One format throughout, so the ring is no longer rebuilt between blocks. The loop ends
        // with the first sound taken, or after 1000 rounds of 10 ms, about ten seconds.
        sink.ReceiveSound(MakePcmFormat(44100, 1, 16), slow.data(), slow.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Has to be set before the join, as the reader loops until it sees it.
    done = true;
    reader.join();
    EXPECT_GT(taken.load(), 0);
}

} // namespace
