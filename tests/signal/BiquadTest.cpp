/*
 * Checks second-order filter sections, alone and chained in a cascade, from their design to their
 * sample-by-sample output. The helpers work out frequency response and poles from the
 * coefficients, so designs are judged without running a signal. The later tests feed samples
 * through Process and inspect the history a cascade keeps, through its saved bytes, its preload
 * and its guard limits. Process then serves as the reference for ProcessFrames, which filters
 * interleaved channels and has to match it bit for bit on each supported instruction set.
 */
#include "core/signal/BiquadDesign.h"
#include "core/signal/CBiquad.h"
#include "core/signal/CBiquadCascade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace {

using Complex = std::complex<double>;

// Frequency response of one section at f (feedback terms are added).
Complex Response(const BiquadCoefficients& s, double fs, double f)
{
    // One sample of delay as a rotation: z1 is 1 at 0 Hz and -1 at fs / 2, so the response there
    // is a plain sum or an alternating sum of the coefficients.
    const Complex z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / fs);
    return (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 - s.a1 * z1 - s.a2 * z1 * z1);
}

// The sections run in series, so their responses multiply. An empty cascade gives 1, which is a
// pass-through.
Complex Response(const CBiquadCascade& c, double fs, double f)
{
    Complex h = 1.0;
    for (int i = 0; i < c.GetCount(); ++i)
        h *= Response(c.GetSection(i), fs, f);
    return h;
}

// A response of exactly 0 gives minus infinity, which still satisfies the "less than" checks on
// notch depth.
double Decibels(Complex h)
{
    return 20.0 * std::log10(std::abs(h));
}

// Roots of z^2 - a1 z - a2 inside the unit circle.
bool IsStable(const BiquadCoefficients& s)
{
    // The pole test below looks at a1 and a2 alone, so a NaN or infinity in b0, b1 or b2 would
    // slip past it.
    if (!std::isfinite(s.b0) || !std::isfinite(s.b1) || !std::isfinite(s.b2) || !std::isfinite(s.a1)
        || !std::isfinite(s.a2))
        return false;
    // The square root is taken in complex numbers because the value under it is negative for a
    // conjugate pair. With a1 = 0 and a2 = -0.171578 the root is about 0.8284i, and both poles
    // have size 0.4142.
    const Complex root = std::sqrt(Complex(s.a1 * s.a1 + 4.0 * s.a2, 0.0));
    return std::abs((s.a1 + root) / 2.0) < 1.0 && std::abs((s.a1 - root) / 2.0) < 1.0;
}

// The expected numbers are written to six decimals, so the tolerance is half a unit of the last
// one.
void ExpectCoefficients(const BiquadCoefficients& s, double b0, double b1, double b2, double a1,
                        double a2)
{
    EXPECT_NEAR(s.b0, b0, 5e-7);
    EXPECT_NEAR(s.b1, b1, 5e-7);
    EXPECT_NEAR(s.b2, b2, 5e-7);
    EXPECT_NEAR(s.a1, a1, 5e-7);
    EXPECT_NEAR(s.a2, a2, 5e-7);
}

} // namespace

TEST(BiquadDesign, WorkedCoefficients)
{
    // The rounded constant matters: 1 / (1 + 1.4142 + 1) is 0.2928944, within 5e-7 of the expected
    // 0.292894, while the exact root of 2 gives 0.2928932 and would fail.
    const double butterworth = 1.4142;
    CBiquadCascade c(8);
    c.AddLowPass(1000.0, 250.0, butterworth, 1.0);
    c.AddHighPass(1000.0, 250.0, butterworth, 1.0, 0.0);
    c.AddNotch(500.0, 50.0, 0.1);
    ExpectCoefficients(c.GetSection(0), 0.292894, 0.585789, 0.292894, 0.0, -0.171578);
    ExpectCoefficients(c.GetSection(1), 0.292894, -0.585789, 0.292894, 0.0, -0.171578);
    ExpectCoefficients(c.GetSection(2), 0.943634, -1.526831, 0.943634, 1.525029, -0.889069);

    // The single section designs the same numbers.
    CBiquad b;
    // The same CBiquad is designed three times over, so each design has to replace all five
    // coefficients of the one before.
    b.DesignLowPass(1000.0, 250.0, BiquadButterworth);
    ExpectCoefficients(b.GetCoefficients(), 0.292894, 0.585789, 0.292894, 0.0, -0.171578);
    b.DesignHighPass(1000.0, 250.0, BiquadButterworth);
    ExpectCoefficients(b.GetCoefficients(), 0.292894, -0.585789, 0.292894, 0.0, -0.171578);
    b.DesignNotch(500.0, 50.0, 0.1);
    ExpectCoefficients(b.GetCoefficients(), 0.943634, -1.526831, 0.943634, 1.525029, -0.889069);
}

TEST(BiquadDesign, EveryFamilyIsThreeDecibelsDownAtItsCutOff)
{
    // Half the power, which is -3.0103 dB and not a round -3; the tolerance of 0.01 would just
    // reject the rounded value.
    const double design = 10.0 * std::log10(0.5);
    for (double fs : {250.0, 1000.0, 5000.0})
        for (int family = 0; family < kBiquadFamilies; ++family)
            for (int order : {2, 4, 6, 8}) {
                SCOPED_TRACE(testing::Message() << "fs " << fs << " family " << family << " order " << order);
                const double fc = fs / 10.0;
                CBiquadCascade low(8), high(8);
                // The first argument picks the kind, 0 for low-pass and 1 for high-pass. Each
                // section supplies two orders, so order 8 gives four sections.
                low.Design(0, family, order, fs, fc);
                high.Design(1, family, order, fs, fc);
                EXPECT_EQ(low.GetCount(), order / 2);
                EXPECT_NEAR(Decibels(Response(low, fs, fc)), design, 0.01);
                EXPECT_NEAR(Decibels(Response(high, fs, fc)), design, 0.01);
                EXPECT_NEAR(std::abs(Response(low, fs, 0.0)), 1.0, 1e-9);
                EXPECT_LT(std::abs(Response(high, fs, 0.0)), 1e-12);
                EXPECT_LT(std::abs(Response(low, fs, fs / 2.0)), 1e-6);
                if (family != BiquadChebyshev05) {  // its ripple ends below 0 dB
                    EXPECT_NEAR(std::abs(Response(high, fs, fs / 2.0)), 1.0, 1e-9);
                }
            }
}

TEST(BiquadDesign, NotchIsDeepAtItsCentre)
{
    for (double fs : {200.0, 500.0, 1000.0, 10000.0}) {
        SCOPED_TRACE(fs);
        CBiquadCascade c(8);
        c.AddNotch(fs, 50.0, 0.1);
        // 40 dB down leaves a hundredth of the amplitude.
        EXPECT_LT(Decibels(Response(c, fs, 50.0)), -40.0);
        // The notch costs a little gain away from its centre as well: at 0 Hz a width of 0.1
        // leaves 1 / 1.01, about 0.990.
        EXPECT_NEAR(std::abs(Response(c, fs, 0.0)), 1.0 / (1.0 + 0.1 * 0.1), 1e-12);

        // The display's pair of notches around 50 Hz.
        CBiquadCascade pair(8);
        pair.AddNotch(fs, 49.8, 0.1);
        pair.AddNotch(fs, 50.2, 0.1);
        EXPECT_LT(Decibels(Response(pair, fs, 50.0)), -40.0);
        EXPECT_LT(Decibels(Response(pair, fs, 49.8)), -40.0);
    }

    // A filtered 50 Hz sine dies away in the time domain as well.
    const double fs = 500.0;
    CBiquadCascade pair(8);
    pair.AddNotch(fs, 49.8, 0.1);
    pair.AddNotch(fs, 50.2, 0.1);
    double peak = 0.0;
    // 5000 samples are ten seconds at 500 Hz. The peak is taken over the last two, when the
    // ringing from the sudden start has died away.
    for (int n = 0; n < 5000; ++n) {
        const double y = pair.Process(std::sin(2.0 * std::numbers::pi * 50.0 * n / fs));
        if (n >= 4000)
            peak = std::max(peak, std::fabs(y));
    }
    EXPECT_LT(peak, 0.01);
}

// Every section the display or a filter stage can ask for has its poles
// inside the unit circle, including cut-offs at and beyond Nyquist (which
// give a pass-through section instead of an unstable one).
TEST(BiquadDesign, EveryDesignIsStable)
{
    std::vector<double> rates;
    // Steps of 7 percent give 69 rates from 100 Hz up to just under 10 kHz; the list below adds
    // the usual rates exactly.
    for (double fs = 100.0; fs <= 10000.0; fs *= 1.07)
        rates.push_back(fs);
    for (double fs : {100.0, 128.0, 200.0, 250.0, 256.0, 500.0, 512.0, 1000.0, 1024.0, 2000.0,
                      2048.0, 4000.0, 5000.0, 8000.0, 10000.0})
        rates.push_back(fs);

    int sections = 0;
    for (double fs : rates) {
        // Fixed cut-offs lie below Nyquist at some rates and above it at others. Those scaled by
        // fs sit close to the limit, on it and beyond it at each rate.
        std::vector<double> cuts = {0.0, 0.01, 0.05, 0.15, 0.5, 1.0, 1.5, 3.0, 10.0, 15.0, 20.0, 25.0,
                                    30.0, 35.0, 40.0, 50.0, 60.0, 70.0, 0.3499 * fs, 0.4 * fs,
                                    0.499 * fs, 0.5 * fs, 0.6 * fs, fs, -1.0};
        for (double fc : cuts) {
            CBiquadCascade view(8);
            view.AddNotch(fs, 49.8, 0.1);
            view.AddNotch(fs, 50.2, 0.1);
            view.AddLowPass(fs, fc, 1.3617, 0.6180);
            view.AddHighPass(fs, fc, 1.3617, 0.6180, 2021.0);
            view.AddDifference();
            for (int i = 0; i < view.GetCount(); ++i) {
                EXPECT_TRUE(IsStable(view.GetSection(i)) || i == 4)
                    << "fs " << fs << " fc " << fc << " section " << i;
                ++sections;
            }
            for (int kind = 0; kind < 2; ++kind)
                for (int family = 0; family < kBiquadFamilies; ++family)
                    for (int order : {2, 4, 6, 8}) {
                        CBiquadCascade stage(8);
                        stage.Design(kind, family, order, fs, fc);
                        for (int i = 0; i < stage.GetCount(); ++i, ++sections)
                            EXPECT_TRUE(IsStable(stage.GetSection(i)))
                                << "fs " << fs << " fc " << fc << " kind " << kind << " family "
                                << family << " order " << order << " section " << i;
                    }
        }
    }
    // Keeps the test from passing on loops that hardly ran. 84 rates times 25 cut-offs, with 5
    // display sections and 60 stage sections each (three families), come to 136500.
    EXPECT_GT(sections, 100000);
}

TEST(BiquadDesign, CutOffOutsideTheBandGivesPassThrough)
{
    const double fs = 200.0;
    // Nyquist is 100 Hz here and already counts as outside. NaN compares false with everything, so
    // a range check has to be written to turn it down too.
    for (double fc : {0.0, -5.0, 100.0, 150.0, std::nan("")}) {
        SCOPED_TRACE(fc);
        for (const BiquadCoefficients& s :
             {BiquadLowPass(fs, fc, 1.3617, 0.618), BiquadHighPass(fs, fc, 1.3617, 0.618),
              BiquadNotch(fs, fc, 0.1)})
            ExpectCoefficients(s, 1.0, 0.0, 0.0, 0.0, 0.0);
    }
    // The display's notches at a rate of 100 Hz would sit above Nyquist; a
    // pass-through high-pass does not guard.
    CBiquadCascade c(8);
    c.AddNotch(100.0, 50.2, 0.1);
    c.AddHighPass(100.0, 60.0, 1.3617, 0.618, 2021.0);
    // The limit of 2021 was dropped along with the design, and 0 means no guard. Otherwise the
    // 5000 below would come out damped.
    EXPECT_EQ(c.GetLimit(1), 0.0);
    EXPECT_EQ(c.Process(3.5), 3.5);
    EXPECT_EQ(c.Process(5000.0), 5000.0);
}

TEST(BiquadCascade, EmptyCascadePassesAndRecordsInput)
{
    CBiquadCascade c(8);
    EXPECT_EQ(c.GetRingSize(), 32);
    // The saved state is a 4-byte position followed by the ring of 32 doubles: 4 + 256 = 260
    // bytes.
    EXPECT_EQ(c.GetStateSize(), 8 * (32 - 1) + 12);
    EXPECT_EQ(c.Process(1.25), 1.25);
    // The ring is filled downwards: the first sample wraps from 0 to slot 31, the second goes to
    // slot 30.
    EXPECT_EQ(c.GetPosition(), 31);
    EXPECT_EQ(c.Process(-2.0), -2.0);
    std::vector<unsigned char> state(c.GetStateSize());
    c.SaveState(state.data());
    double ring[32];
    // The doubles start at offset 4 and so may be misaligned; they are copied out instead of being
    // read through a pointer.
    std::memcpy(ring, state.data() + 4, sizeof ring);
    EXPECT_EQ(ring[31], 1.25);
    EXPECT_EQ(ring[30], -2.0);

    EXPECT_EQ(CBiquadCascade(1).GetRingSize(), 8);
    EXPECT_EQ(CBiquadCascade(3).GetRingSize(), 16);
}

TEST(BiquadCascade, CapacityAndUnknownDesigns)
{
    CBiquadCascade c(8);
    c.Design(0, BiquadBessel, 8, 1000.0, 30.0);
    EXPECT_EQ(c.GetCount(), 4);
    c.Design(1, BiquadChebyshev05, 8, 1000.0, 1.0);
    EXPECT_EQ(c.GetCount(), 8);
    // The cascade is full at 8 sections, and each further request is ignored without changing the
    // count.
    c.Design(0, BiquadButterworth, 2, 1000.0, 30.0);
    c.AddNotch(1000.0, 50.0, 0.1);
    c.AddDifference();
    EXPECT_EQ(c.GetCount(), 8);

    CBiquadCascade d(8);
    // A request is dropped as a whole when its kind, family or order is unknown. Orders must be
    // even and from 2 to 8, so 3 and 10 add nothing.
    d.Design(2, 0, 2, 1000.0, 30.0);
    d.Design(0, 3, 2, 1000.0, 30.0);
    d.Design(0, -1, 2, 1000.0, 30.0);
    d.Design(0, 0, 3, 1000.0, 30.0);
    d.Design(0, 0, 10, 1000.0, 30.0);
    EXPECT_EQ(d.GetCount(), 0);
}

TEST(BiquadCascade, HighPassAtZeroAndDifference)
{
    CBiquadCascade c(8);
    c.AddHighPass(500.0, 0.0, 1.3617, 0.618, 2021.0);
    EXPECT_EQ(c.GetLimit(0), 0.0);
    for (double x : {1.0, -3.5, 1e6, 0.1})
        EXPECT_EQ(c.Process(x), x);

    CBiquadCascade d(8);
    d.AddDifference();
    // Each output is the input less the one before, starting from a history of 0: 2 - 0, 5 - 2, 4
    // - 5.
    EXPECT_EQ(d.Process(2.0), 2.0);
    EXPECT_EQ(d.Process(5.0), 3.0);
    EXPECT_EQ(d.Process(4.0), -1.0);
}

TEST(BiquadCascade, GuardDampsOnlyAboveItsLimit)
{
    // From rest the first output is exactly b0 * x: put the limit on it,
    // and just below it.
    const double fs = 1000.0, fc = 0.5, x = 1000.0;
    const BiquadCoefficients s = BiquadHighPass(fs, fc, 1.3617, 0.618);
    const double y = s.b0 * x;
    struct Case {
        double limit;
        double first;
    };
    // A limit of 0 switches the guard off, and an output equal to the limit is left alone. With
    // the limit one representable step lower, the same output is above it and is scaled by 0.9.
    for (const Case& k : {Case{0.0, y}, Case{y, y}, Case{std::nextafter(y, 0.0), 0.9 * y}}) {
        SCOPED_TRACE(k.limit);
        CBiquadCascade c(8);
        c.AddHighPass(fs, fc, 1.3617, 0.618, k.limit);
        EXPECT_EQ(c.GetLimit(0), k.limit);
        EXPECT_EQ(c.Process(x), k.first);
        // The damped output is what the section remembers.
        EXPECT_EQ(c.Process(0.0), (s.b1 * x + 0.0) + (s.a1 * k.first + 0.0) + s.b0 * 0.0);
    }

    // Held above the limit, a high-pass discharges far faster.
    CBiquadCascade guarded(8), unguarded(8);
    guarded.AddHighPass(fs, fc, 1.3617, 0.618, 100.0);
    unguarded.AddHighPass(fs, fc, 1.3617, 0.618, 0.0);
    guarded.AddLowPass(fs, 100.0, 1.3617, 0.618);  // a guard leaves later sections alone
    unguarded.AddLowPass(fs, 100.0, 1.3617, 0.618);
    double g = 0.0, u = 0.0;
    // A step of 5000 for 100 samples, then 100 samples of 0. Both outputs are compared at the end,
    // after the step has gone.
    for (int n = 0; n < 200; ++n) {
        g = guarded.Process(n < 100 ? 5000.0 : 0.0);
        u = unguarded.Process(n < 100 ? 5000.0 : 0.0);
    }
    EXPECT_LT(std::fabs(g), std::fabs(u) / 10.0);
}

TEST(BiquadCascade, SavedStateReproducesOutputs)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-100.0, 100.0);
    CBiquadCascade c(8);
    c.AddNotch(500.0, 49.8, 0.1);
    c.AddNotch(500.0, 50.2, 0.1);
    c.AddLowPass(500.0, 70.0, 1.3617, 0.618);
    c.AddHighPass(500.0, 0.5, 1.3617, 0.618, 50.0);
    // Fills the history and moves the ring position, so the saved state is not that of a fresh
    // cascade.
    for (int n = 0; n < 100; ++n)
        c.Process(value(random));

    std::vector<unsigned char> state(c.GetStateSize());
    // The return value points just past the bytes written, so several states can be laid one after
    // another in a buffer. RestoreState does the same for reading.
    EXPECT_EQ(c.SaveState(state.data()), state.data() + state.size());
    std::vector<double> input(300), first, second;
    for (double& x : input)
        x = value(random);
    for (double x : input)
        first.push_back(c.Process(x));
    EXPECT_EQ(c.RestoreState(state.data()), state.data() + state.size());
    for (double x : input)
        second.push_back(c.Process(x));
    // Equality is exact. The state holds position and history but no coefficients, so it has to be
    // restored into a cascade with the same sections.
    EXPECT_EQ(first, second);
}

TEST(BiquadCascade, PreloadStartsInSteadyState)
{
    CBiquadCascade c(8);
    c.Design(0, BiquadButterworth, 8, 1000.0, 40.0);
    // Leaves old history behind, which Preload must overwrite without moving the ring position.
    c.Process(123.0);
    const int position = c.GetPosition();
    EXPECT_EQ(c.Preload(c.GetCount(), -7.5, -7.5), position);
    for (int n = 0; n < 200; ++n)
        EXPECT_NEAR(c.Process(-7.5), -7.5, 1e-9) << n;

    // Depth 1 fills the input history and the first output; the rest is at
    // rest, and a depth beyond the sections is capped.
    CBiquadCascade d(8);
    d.AddDifference();
    d.AddDifference();
    d.Preload(1, 4.0, 4.0);
    EXPECT_EQ(d.Process(4.0), -4.0);  // first section 4 - 4, second 0 - 4
    CBiquadCascade e(8);
    e.AddDifference();
    e.Preload(5, 2.0, 2.0);
    EXPECT_EQ(e.Process(2.0), 0.0);
    // A negative depth clears the input history as well: the 2 from the calls before is gone, so
    // the difference gives 2 - 0.
    e.Preload(-1, 2.0, 2.0);
    EXPECT_EQ(e.Process(2.0), 2.0);
}

// Many channels side by side give exactly the bits of one cascade per
// channel, whatever the mix of designs, section counts and guards.
TEST(BiquadCascade, FramesSideBySideMatchChannelByChannel)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(-3000.0, 3000.0);
    const double fs = 500.0;
    const int frames = 3000;
    // With 5 or 37 channels, vectors of four or eight doubles cannot be filled evenly, so the
    // leftover channels are covered too.
    for (CascadeLanesIsa isa : {CascadeLanesIsa::Baseline, CascadeLanesIsa::Avx2, CascadeLanesIsa::Avx512})
    for (int channels : {1, 5, 16, 32, 37}) {
        if (!CascadeLanesSupported(isa))
            continue;
        SCOPED_TRACE(testing::Message() << "instruction set " << int(isa) << ", channels " << channels);
        std::vector<std::unique_ptr<CBiquadCascade>> lanes, reference;
        for (int c = 0; c < channels; ++c) {
            const double v = value(random);
            // Both lists get the same sections and the same preload value; v is drawn outside this
            // loop for that reason.
            for (auto* list : {&lanes, &reference}) {
                auto cascade = std::make_unique<CBiquadCascade>(8);
                if (c % 3 != 2) {
                    cascade->AddNotch(fs, 49.8, 0.1);
                    cascade->AddNotch(fs, 50.2, 0.1);
                }
                if (c % 4 != 1)
                    cascade->AddLowPass(fs, 10.0 + c, 1.3617, 0.618);
                cascade->AddHighPass(fs, c % 5 == 0 ? 0.0 : 0.15 * c, 1.3617, 0.618,
                                     c % 2 ? 2021.0 : 0.0);
                // Section counts differ between neighbours: channel 3 has two notches, a low-pass,
                // a high-pass and these four, which fills all 8, while channel 5 has just a
                // pass-through high-pass.
                if (c % 7 == 3)
                    cascade->Design(0, c % 3, 8, fs, 60.0);
                cascade->Preload(c % 3, v, v);
                list->push_back(std::move(cascade));
            }
        }
        std::vector<float> input(std::size_t(frames) * channels);
        // The first 20 frames of every 500 reach up to 9000, beyond the guard limit of 2021; the
        // rest stay within 300. Guards therefore cut in on some channels and not on others.
        for (std::size_t i = 0; i < input.size(); ++i)
            input[i] = float(value(random) * ((i / channels) % 500 < 20 ? 3.0 : 0.1));

        std::vector<float> expected(input.size());
        for (int c = 0; c < channels; ++c)
            for (int t = 0; t < frames; ++t)
                expected[std::size_t(t) * channels + c] =
                    float(reference[c]->Process(input[std::size_t(t) * channels + c]));

        std::vector<CBiquadCascade*> pointers;
        for (auto& cascade : lanes)
            pointers.push_back(cascade.get());
        // Two calls, the second in place, to cover the carried state.
        std::vector<float> output(input.size());
        // Counted in samples, not frames: 1500 frames times the number of channels.
        const std::size_t half = std::size_t(frames / 2) * channels;
        CBiquadCascade::ProcessFrames(pointers.data(), channels, input.data(), output.data(), frames / 2, isa);
        std::copy(input.begin() + half, input.end(), output.begin() + half);
        CBiquadCascade::ProcessFrames(pointers.data(), channels, output.data() + half,
                                      output.data() + half, frames - frames / 2, isa);
        // Bytes are compared, so even 0.0 against -0.0 counts as a difference.
        EXPECT_EQ(0, std::memcmp(output.data(), expected.data(), output.size() * sizeof(float)));

        // Outputs are rounded to float, which can hide a difference in the doubles behind them;
        // the saved history and position must match too.
        for (int c = 0; c < channels; ++c) {
            std::vector<unsigned char> a(lanes[c]->GetStateSize()), b(a.size());
            lanes[c]->SaveState(a.data());
            reference[c]->SaveState(b.data());
            EXPECT_EQ(a, b) << "channel " << c;
        }
    }
}

// A signal, then silence for minutes, through the display's sections: the
// history decays towards zero but never into subnormal numbers (slow to
// compute, and the sections would keep circling in them), whichever
// instruction set filters, and whether one or several channels do.
TEST(BiquadCascade, SilenceLeavesNoSubnormalHistory)
{
    const double fs = 200.0;
    const int seconds = 1200;
    for (CascadeLanesIsa isa : {CascadeLanesIsa::Baseline, CascadeLanesIsa::Avx2, CascadeLanesIsa::Avx512})
    for (int channels : {1, 4}) {
        if (!CascadeLanesSupported(isa))
            continue;
        SCOPED_TRACE(testing::Message() << "instruction set " << int(isa) << ", channels " << channels);
        std::vector<std::unique_ptr<CBiquadCascade>> cascades;
        std::vector<CBiquadCascade*> pointers;
        for (int c = 0; c < channels; ++c) {
            auto cascade = std::make_unique<CBiquadCascade>(8);
            cascade->AddNotch(fs, 49.8, 0.1);
            cascade->AddNotch(fs, 50.2, 0.1);
            cascade->AddLowPass(fs, 35.0, 1.3617, 0.618);
            cascade->AddHighPass(fs, 0.5, 1.3617, 0.618, c % 2 ? 2021.0 : 0.0);
            pointers.push_back(cascade.get());
            cascades.push_back(std::move(cascade));
        }
        const int frames = int(fs);
        std::vector<float> signal(size_t(frames) * channels), silence(signal.size(), 0.0f), out(signal.size());
        for (int t = 0; t < frames; ++t)
            for (int c = 0; c < channels; ++c)
                signal[size_t(t) * channels + c] = float(300.0 * std::sin(0.3 * t + c) + 50.0 * c);
        CBiquadCascade::ProcessFrames(pointers.data(), channels, signal.data(), out.data(), frames, isa);
        // A second at a time, as a cache filters its blocks.
        for (int s = 0; s < seconds; ++s)
            CBiquadCascade::ProcessFrames(pointers.data(), channels, silence.data(), out.data(), frames, isa);
        for (int c = 0; c < channels; ++c) {
            std::vector<unsigned char> state(cascades[c]->GetStateSize());
            cascades[c]->SaveState(state.data());
            int subnormal = 0;
            // Skips the position at the front of the state, then reads the ring one double at a
            // time. Zero does not count as subnormal, so a history that has reached 0 passes.
            for (size_t k = sizeof(std::int32_t); k < state.size(); k += sizeof(double)) {
                double v = 0;
                std::memcpy(&v, state.data() + k, sizeof v);
                subnormal += std::fpclassify(v) == FP_SUBNORMAL;
            }
            EXPECT_EQ(subnormal, 0) << "channel " << c;
            // The buffer holds the last second of silence, and each sample in it must be exactly 0
            // as a float.
            for (int t = 0; t < frames; ++t)
                ASSERT_EQ(out[size_t(t) * channels + c], 0.0f);
        }
    }
}
