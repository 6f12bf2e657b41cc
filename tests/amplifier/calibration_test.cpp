// Gain calibration and impedance measurement on synthetic signals.

#include "AmplifierTestUtil.h"

#include "acquisition/amplifier/CHid4Impedance.h"
#include "acquisition/amplifier/Hid4Calibration.h"
#include "core/signal/CStreamStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kRate = 199.50125;
// The calibration signal: bin 12.8 of a 256-point transform.
constexpr double kCalibrationHz = 12.8 * kRate / 256.0;

// 465 frames in which channel c carries a sine of \a amplitude[c / 5] counts
// on an offset, phase shifted per channel.
std::vector<double> CalibrationFrames(int samplesPerFrame, const std::vector<double>& amplitude)
{
    std::vector<double> frames(size_t(kCalibrationFrames * samplesPerFrame));
    for (int f = 0; f < kCalibrationFrames; ++f) {
        for (int c = 0; c < samplesPerFrame; ++c) {
            const double a = size_t(c / 5) < amplitude.size() ? amplitude[size_t(c / 5)] : 0.0;
            frames[size_t(f * samplesPerFrame + c)] =
                3000.0 + a * std::sin(2.0 * std::numbers::pi * kCalibrationHz * f / kRate + 0.4 * c);
        }
    }
    return frames;
}

TEST(AmpCalibration, EstimatesWithinTenPercentAreKept)
{
    CHid4Config config = amptest::Preset(25);
    const double factory = config.adc_to_uv;
    // Gains 9% above and below, 5% below, exact and 9.9% above the factory scale.
    const std::vector<double> trueGain = {1.09 * factory, 0.91 * factory, 0.95 * factory, factory,
                                          1.099 * factory};
    std::vector<double> amplitude;
    for (double gain : trueGain)
        amplitude.push_back(config.cal_amp / gain);
    const std::vector<double> frames = CalibrationFrames(25, amplitude);
    EXPECT_FALSE(CalculateGains(config, frames.data(), 25));
    for (int c = 0; c < 25; ++c)
        EXPECT_NEAR(config.channels[size_t(c)].gain, trueGain[size_t(c / 5)], 1e-4 * factory) << c;
}

TEST(AmpCalibration, EstimatesBeyondTenPercentFallBackToTheFactoryScale)
{
    CHid4Config config = amptest::Preset(20);
    const double factory = config.adc_to_uv;
    // Group 1 reads 12% high, group 3 12% low, group 2 is silent.
    const std::vector<double> trueGain = {factory, 1.12 * factory, 0.0, 0.88 * factory};
    std::vector<double> amplitude;
    for (double gain : trueGain)
        amplitude.push_back(gain > 0.0 ? config.cal_amp / gain : 0.0);
    const std::vector<double> frames = CalibrationFrames(25, amplitude);
    EXPECT_TRUE(CalculateGains(config, frames.data(), 25));
    for (int c = 0; c < 20; ++c) {
        if (c < 5)
            EXPECT_NEAR(config.channels[size_t(c)].gain, factory, 1e-4 * factory);
        else
            EXPECT_EQ(config.channels[size_t(c)].gain, double(config.adc_to_uv)) << c;
    }
}

TEST(AmpCalibration, ChannelsBeyondTheFrameKeepTheirGains)
{
    // 52 channels do not fit a 50-sample frame: the eleventh group's middle
    // channel is not in the buffer, which is never read past.
    CHid4Config config = amptest::Preset(50);
    config.channels.resize(52);
    config.channels[50].gain = 7.0;
    const std::vector<double> frames =
        CalibrationFrames(50, std::vector<double>(10, config.cal_amp / config.adc_to_uv));
    EXPECT_FALSE(CalculateGains(config, frames.data(), 50));
    EXPECT_NEAR(config.channels[49].gain, config.adc_to_uv, 1e-4 * config.adc_to_uv);
    EXPECT_EQ(config.channels[50].gain, 7.0);
    EXPECT_EQ(config.channels[51].gain, 0.0);
}

// Signals of the impedance check: channel c carries its electrode's
// impedance at its own test frequency; the reference electrode adds the
// same signal at both frequencies to every channel; each electrode has its
// own offset.
struct ImpedanceSignal {
    CHid4Config config = amptest::Preset(20);
    std::vector<double> kohm;
    std::vector<CHid4Impedance::Channel> channels;
    double reference[2] = {30.0, 45.0}; // kilo-ohms at each frequency

    ImpedanceSignal()
    {
        for (int c = 0; c < 20; ++c) {
            config.channels[size_t(c)].auxTrim = std::int8_t(10 * c - 90);
            kohm.push_back(2.5 + 4.0 * c);
            channels.push_back({config.channels[size_t(c)].flag,
                                double(config.ImpedanceScale(config.channels[size_t(c)]))});
        }
    }

    double Sample(int c, std::int64_t frame) const
    {
        const double t = 2.0 * std::numbers::pi * double(frame) / kRate;
        const int own = channels[size_t(c)].freqIndex;
        double x = 500.0 * (c - 10);
        x += kohm[size_t(c)] / channels[size_t(c)].scale * std::sin(t * config.imp_freqs[size_t(own)] + c);
        for (int i = 0; i < 2; ++i)
            x += reference[i] / config.adc_to_kohm * std::sin(t * config.imp_freqs[size_t(i)] + 0.7 * i);
        return x;
    }

    std::vector<float> Block(std::int64_t firstFrame = 0) const
    {
        std::vector<float> block;
        for (int k = 0; k < CHid4Impedance::kBlockFrames; ++k) {
            for (int c = 0; c < 20; ++c)
                block.push_back(float(Sample(c, firstFrame + k)));
        }
        return block;
    }
};

TEST(AmpImpedance, SinesGiveTheirImpedancesLessTheLeads)
{
    const ImpedanceSignal signal;
    CHid4Impedance meter;
    meter.PrepareKernels(signal.config);
    const std::vector<float> block = signal.Block();
    std::vector<double> values(20), service(20);
    meter.ComputeBlock(block.data(), 20, signal.channels.data(), false, values.data());
    meter.ComputeBlock(block.data(), 20, signal.channels.data(), true, service.data());
    for (int c = 0; c < 20; ++c) {
        // Within 10 ohms, with the reference and the offsets removed.
        const double z = signal.kohm[size_t(c)];
        EXPECT_NEAR(service[size_t(c)], z, 0.01) << c;
        EXPECT_NEAR(values[size_t(c)], z - CHid4Impedance::kLeadOffset, 0.01) << c;
    }
}

TEST(AmpImpedance, MarkersForInvalidChannelsAndMissingReferences)
{
    ImpedanceSignal signal;
    signal.kohm[3] = 2.0;    // below the lead's 2.2: held at 0
    signal.kohm[4] = 1500.0; // beyond 1000 kilo-ohms
    CHid4Impedance meter;
    meter.PrepareKernels(signal.config);
    std::vector<float> block = signal.Block();
    block[5 * 20 + 6] = 7864321.0f; // channel 6 over scale in one frame
    signal.channels[7].freqIndex = 2; // no such test frequency
    std::vector<double> values(20);
    meter.ComputeBlock(block.data(), 20, signal.channels.data(), false, values.data());
    EXPECT_EQ(values[3], 0.0);
    EXPECT_EQ(values[4], CHid4Impedance::kInvalid);
    EXPECT_EQ(values[6], CHid4Impedance::kInvalid);
    EXPECT_EQ(values[7], CHid4Impedance::kNoReference);
    EXPECT_NEAR(values[8], signal.kohm[8] - CHid4Impedance::kLeadOffset, 0.01);

    // With every channel on the first frequency, nothing measures the
    // reference electrode there.
    for (auto& channel : signal.channels)
        channel.freqIndex = 0;
    meter.ComputeBlock(block.data(), 20, signal.channels.data(), false, values.data());
    for (int c = 0; c < 20; ++c)
        EXPECT_EQ(values[size_t(c)], CHid4Impedance::kNoReference) << c;
}

TEST(AmpImpedance, BlocksOf266FramesEvery66)
{
    const ImpedanceSignal signal;
    CHid4Impedance meter;
    meter.PrepareKernels(signal.config);
    CStreamStage stage;
    stage.AllocRing(65536);
    double rate = kRate;
    int channels = 20;
    stage.Configure(rate, channels);
    std::vector<ImpedanceValue> values(20);
    for (auto& value : values)
        value.store(-1.0);

    auto push = [&](std::int64_t first, int frames) {
        for (std::int64_t f = first; f < first + frames; ++f) {
            for (int c = 0; c < 20; ++c)
                stage.Push(float(signal.Sample(c, f)));
        }
    };
    push(0, 100); // frames before the measurement starts
    meter.Start(stage.GetWritePos());
    push(100, 266);
    EXPECT_FALSE(meter.Run(stage, signal.channels.data(), true, values.data()));
    EXPECT_EQ(values[0].load(), -1.0);
    push(366, 1);
    ASSERT_TRUE(meter.Run(stage, signal.channels.data(), true, values.data()));
    EXPECT_NEAR(values[5].load(), signal.kohm[5], 0.01);
    // The next block starts 66 frames later.
    EXPECT_FALSE(meter.Run(stage, signal.channels.data(), true, values.data()));
    push(367, 65);
    EXPECT_FALSE(meter.Run(stage, signal.channels.data(), true, values.data()));
    push(432, 1);
    EXPECT_TRUE(meter.Run(stage, signal.channels.data(), true, values.data()));
    EXPECT_NEAR(values[19].load(), signal.kohm[19], 0.01);
}

} // namespace
