// The spectral analysis without widgets: epochs over a selection, the
// amplitude scale, bands at and above half the sampling rate, the traces
// analysed, the map cells and the clipboard text.

#include "core/signal/CFft.h"
#include "display/CSampleCache.h"
#include "display/SpectralAnalysis.h"
#include "tests/display/FunctionCache.h"
#include "tests/display/GeneratedRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

using displaytest::FunctionCache;

// A request over \a traces monopolar traces, pixels equal to samples at
// 100 Hz, N = 256, no window.
SpectralRequest MakeRequest(int traces, std::vector<SpectralRange> ranges)
{
    SpectralRequest request;
    generated::FillMonopolar(request.params.m_Montage, traces);
    request.params.m_PixelsPerSecond = 100;
    request.params.m_Sensitivity = 7;
    request.settings.window = 0;
    request.ranges = std::move(ranges);
    return request;
}

SpectralResult Analyse(const SpectralRequest& request, std::vector<CSampleCache*> caches)
{
    CSpectralComputer computer(request, CSpectralComputer::TracePlaces(request.params, nullptr));
    EXPECT_TRUE(computer.AddRanges(caches));
    return computer.Finish();
}

double Sine(double hz, double amplitude, std::int64_t k, double rate)
{
    return amplitude * std::sin(2 * std::numbers::pi * hz * double(k) / rate);
}

} // namespace

TEST(SpectralAnalysis, EpochPlan)
{
    const struct {
        std::int64_t length;
        int count;
        std::int64_t step;
    } cases[] = {{255, 0, 1}, {256, 1, 1}, {257, 2, 1}, {4 * 256, 7, 128}, {10000, 78, 126}};
    for (const auto& c : cases) {
        const EpochPlan plan = PlanEpochs(1000, 1000 + c.length, 256);
        EXPECT_EQ(plan.count, c.count) << c.length;
        EXPECT_EQ(plan.step, c.step) << c.length;
        if (plan.count > 0) { // the last epoch ends within the span
            EXPECT_LE((plan.count - 1) * plan.step + 256, c.length) << c.length;
        }
    }
}

TEST(SpectralAnalysis, SinePeaksAtItsBinWithTheNormalisedAmplitude)
{
    // 10 Hz at 100 Hz, N = 256: bin 10 x 256 / 100 = 25.6 rounds to 26.
    FunctionCache cache(100, 4 * 256, [](int, std::int64_t k) { return Sine(10, 50, k, 100); });
    for (int window : {0, 1}) {
        for (int norm = 0; norm <= 3; ++norm) {
            SpectralRequest request = MakeRequest(1, {{0, 4 * 256}});
            request.settings.window = window;
            request.settings.norm = norm;
            // One band over every bin: the amplitude of the whole spectrum.
            request.settings.bands = {};
            request.settings.bands[0] = {1, QStringLiteral("All"), 0, 50};
            const SpectralResult r = Analyse(request, {&cache});
            ASSERT_EQ(r.spectra.size(), 1u);
            const std::vector<double>& p = r.spectra[0].m_Spectrum;
            EXPECT_EQ(std::max_element(p.begin(), p.end()) - p.begin(), 26) << window << norm;
            // RMS 50/sqrt(2) times sqrt(2)^norm: 35.4, 50, 70.7, 100 µV.
            const double expected = 50 / std::sqrt(2.0) * std::pow(std::sqrt(2.0), norm);
            EXPECT_NEAR(r.spectra[0].m_Bands[0].m_dValue, expected, expected * 0.01) << window << norm;
        }
    }
}

TEST(SpectralAnalysis, SelectionEpochsAndSkippedSources)
{
    FunctionCache first(100, 1000, [](int, std::int64_t k) { return Sine(5, 10, k, 100); });
    FunctionCache other(250, 1000, [](int, std::int64_t) { return 1.0; });
    FunctionCache third(100, 2000, [](int, std::int64_t k) { return Sine(5, 10, k, 100); });
    // Exactly N samples: one epoch.
    EXPECT_EQ(Analyse(MakeRequest(2, {{100, 356}}), {&first}).epochs, 1);
    // 4N: seven epochs half an epoch apart.
    SpectralResult r = Analyse(MakeRequest(2, {{0, 1024}}), {&third});
    EXPECT_EQ(r.epochs, 7);
    EXPECT_EQ(r.Fs, 100);
    // Shorter than N: nothing, the spectra stay zero.
    r = Analyse(MakeRequest(2, {{0, 255}}), {&first});
    EXPECT_EQ(r.epochs, 0);
    ASSERT_EQ(r.spectra.size(), 2u);
    EXPECT_EQ(r.spectra[1].m_Spectrum[20], 0.0);
    // A source at another rate is skipped: pixels 0..999 from the first,
    // 1000..1399 (4 s at 250 Hz) skipped, then 1400.. from the third.
    r = Analyse(MakeRequest(1, {{0, 1000}, {1000, 1400}, {1400, 2424}}), {&first, &other, &third});
    EXPECT_EQ(r.Fs, 100);
    EXPECT_EQ(r.epochs, PlanEpochs(0, 1000, 256).count + 7);
}

TEST(SpectralAnalysis, LongSelectionReadInSpansEqualsEpochByEpoch)
{
    // Many spans of epochs, the last one short, with a Hann window: every
    // epoch's power equals that of the same samples transformed alone.
    const auto f = [](int t, std::int64_t k) { return Sine(7 + t, 20, k, 100) + double((k * 7919 + t) % 61) - 30; };
    FunctionCache cache(100, 30000, f);
    SpectralRequest request = MakeRequest(2, {{200, 29000}});
    request.settings.window = 1;
    const SpectralResult r = Analyse(request, {&cache});
    const EpochPlan plan = PlanEpochs(200, 29000, 256);
    ASSERT_EQ(r.epochs, plan.count);
    EXPECT_LT(cache.reads, plan.count / 4);

    CFft fft(256, 1);
    std::vector<double> x(256);
    for (int t = 0; t < 2; ++t) {
        std::vector<double> power(128, 0.0);
        for (int e = 0; e < plan.count; ++e) {
            for (int i = 0; i < 256; ++i)
                x[size_t(i)] = float(f(t, 200 + e * plan.step + i));
            fft.Transform(x.data());
            for (int k = 0; k < 128; ++k)
                power[size_t(k)] += fft.Out()[k].re * fft.Out()[k].re + fft.Out()[k].im * fft.Out()[k].im;
        }
        const double factor = 2.0 / 256 / 256 / plan.count * 8; // SpectrNorm 3
        for (int k = 0; k < 128; ++k)
            EXPECT_NEAR(r.spectra[size_t(t)].m_Spectrum[size_t(k)], power[size_t(k)] * factor,
                        1e-12 * power[size_t(k)] * factor) << t << ' ' << k;
    }
}

TEST(SpectralAnalysis, NothingContributesNoBandsAndNoDivision)
{
    // No source at all (a record without chunks): no records, no rate.
    SpectralResult r = Analyse(MakeRequest(2, {{0, 1000}}), {});
    EXPECT_TRUE(r.spectra.empty());
    // A source that the range misses: records, but no rate and no bands.
    FunctionCache cache(100, 1000, [](int, std::int64_t) { return 1.0; });
    r = Analyse(MakeRequest(2, {{5000, 6000}}), {&cache});
    ASSERT_EQ(r.spectra.size(), 2u);
    EXPECT_EQ(r.Fs, 0);
    EXPECT_TRUE(r.spectra[0].m_Bands.empty());
    EXPECT_TRUE(r.mapScales.empty());
    EXPECT_TRUE(BandBins(SpectralSettings::DefaultBands(), 256, 0).empty());
}

TEST(SpectralAnalysis, BandsAtAndAboveHalfTheRate)
{
    SpectralSettings::Bands bands{};
    bands[0] = {1, QStringLiteral("Low"), 8, 13};
    bands[1] = {0, QStringLiteral("Off"), 1, 4};
    bands[2] = {1, QStringLiteral("Edge"), 40, 60};
    bands[3] = {1, QStringLiteral("Above"), 60, 80};
    const std::vector<CBandBins> bins = BandBins(bands, 256, 100);
    ASSERT_EQ(bins.size(), 3u);
    EXPECT_EQ(bins[0].m_nFirst, 20); // trunc(20.48)
    EXPECT_EQ(bins[0].m_nEnd, 33);   // trunc(33.28)
    EXPECT_EQ(bins[1].m_nFirst, 102);
    EXPECT_EQ(bins[1].m_nEnd, 127);  // limited to N/2 - 1
    EXPECT_EQ(bins[2].m_nFirst, 127);
    EXPECT_EQ(bins[2].m_nEnd, 127);

    // White-ish noise: the edge band sums bins 102 .. 126, the one above is 0.
    FunctionCache cache(100, 256, [](int, std::int64_t k) { return double((k * 7919) % 97) - 48; });
    SpectralRequest request = MakeRequest(1, {{0, 256}});
    request.settings.bands = bands;
    const SpectralResult r = Analyse(request, {&cache});
    const std::vector<double>& p = r.spectra[0].m_Spectrum;
    double edge = 0;
    for (int k = 102; k < 127; ++k)
        edge += p[size_t(k)];
    ASSERT_EQ(r.spectra[0].m_Bands.size(), 3u);
    EXPECT_DOUBLE_EQ(r.spectra[0].m_Bands[1].m_dValue, std::sqrt(edge));
    EXPECT_EQ(r.spectra[0].m_Bands[2].m_dValue, 0.0);
}

TEST(SpectralAnalysis, TracesAnalysedSensitivityAndMapScales)
{
    FunctionCache cache(100, 512, [](int t, std::int64_t k) { return Sine(10, 10.0 * (t + 1), k, 100); });
    SpectralRequest request = MakeRequest(3, {{0, 512}});
    request.params.m_Montage.TraceAt(0)->m_dSensitivity = 5;  // its own
    request.params.m_Montage.TraceAt(2)->m_nActive = 0;       // hidden
    request.params.m_HideHidden = 1;
    std::vector<CPoint> places{CPoint(0, 0), CPoint(40, 50), CPoint(60, 50)};
    CSpectralComputer computer(request, places);
    computer.AddRanges({&cache});
    SpectralResult r = computer.Finish();
    ASSERT_EQ(r.spectra.size(), 2u);
    EXPECT_EQ(r.spectra[0].m_dSensitivity, 5);
    EXPECT_EQ(r.spectra[1].m_dSensitivity, 7); // -1: the view's
    // The Alfa map's scale comes from the placed trace only (E2, 20 µV),
    // not from E1, which has no place and is half as large.
    ASSERT_EQ(r.mapScales.size(), 4u);
    EXPECT_EQ(r.mapScales[0], r.spectra[1].m_Bands[0].m_dValue);
    EXPECT_GT(r.spectra[1].m_Bands[0].m_dValue, 1.9 * r.spectra[0].m_Bands[0].m_dValue);
    EXPECT_EQ(r.maxMapScale, *std::max_element(r.mapScales.begin(), r.mapScales.end()));
    // Shown again without hide-hidden: three records.
    request.params.m_HideHidden = 0;
    EXPECT_EQ(Analyse(request, {&cache}).spectra.size(), 3u);
}

TEST(SpectralAnalysis, StopsWhenAsked)
{
    FunctionCache cache(100, 100000, [](int, std::int64_t) { return 0.0; });
    std::atomic<bool> stop{true};
    SpectralRequest request = MakeRequest(1, {{0, 100000}});
    CSpectralComputer computer(request, {CPoint()});
    EXPECT_FALSE(computer.AddRanges({&cache}, &stop));
    EXPECT_LE(cache.reads, 1);
}

TEST(SpectralAnalysis, MapCellWidth)
{
    const struct {
        int width, height, n, cell;
    } cases[] = {
        {400, 500, 4, 200}, // two columns of two
        {300, 100, 8, 40},  // two rows of four beat one row of eight (37)
        {100, 10, 3, 8},    // one flat row
        {0, 0, 2, 0},       // nothing fits
        {400, 500, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapCellWidth(c.width, c.height, c.n), c.cell) << c.width << "x" << c.height << " " << c.n;
}

TEST(SpectralAnalysis, FrequencyAxis)
{
    EXPECT_EQ(FreqToX(10, 0, 40, 400), 100);
    EXPECT_EQ(XToFreq(100, 0, 40, 400), 10.0);
    EXPECT_EQ(FreqToX(10, 5, 15, 200), 100);
    // Min equal to Max: no division.
    EXPECT_EQ(FreqToX(10, 20, 20, 400), 0);
    EXPECT_EQ(XToFreq(100, 20, 20, 400), 20.0);
}

TEST(SpectralAnalysis, ClipboardText)
{
    SpectralResult r;
    r.N = 8;
    r.Fs = 100;
    r.epochs = 1;
    CTraceSpectrum a;
    a.m_strName = QStringLiteral("Fp1");
    a.m_Spectrum = {1, 4, 9, 2.25};
    a.m_Bands = {{QStringLiteral("Alfa"), 2.5}, {QStringLiteral("Beta"), 12.345}};
    CTraceSpectrum b = a;
    b.m_strName = QStringLiteral("O2-A1");
    b.m_Spectrum = {0, 0, 0.01, 10000};
    b.m_Bands = {{QStringLiteral("Alfa"), 0.12345}, {QStringLiteral("Beta"), 1000}};
    r.spectra = {a, b};
    EXPECT_EQ(SpectraToText(r, 1), QStringLiteral("\t0\t12.5\t25\t37.5\t\n"
                                                  "Fp1\t1\t2\t3\t1.5\t\n"
                                                  "O2-A1\t0\t0\t0.1\t100\t\n"));
    const QString bands = QStringLiteral("\tAlfa\tBeta\t\n"
                                         "Fp1\t2.5\t12.3\t\n"
                                         "O2-A1\t0.123\t1000\t\n");
    EXPECT_EQ(SpectraToText(r, 2), bands);
    EXPECT_EQ(SpectraToText(r, 3), bands);
    for (CTraceSpectrum& s : r.spectra)
        s.m_Bands.clear();
    EXPECT_EQ(SpectraToText(r, 3), QString());
    r.spectra.clear();
    EXPECT_EQ(SpectraToText(r, 1), QString());
}
