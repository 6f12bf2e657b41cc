// The spectral analysis window of a view, offscreen: its type and the
// view's commands, the selection's spectra against a plain transform on the
// worker and off it, a montage change while the worker runs, the painted
// frequency grid on screen and on paper, the map labels and the clipboard.

#include "core/messages/CommandIds.h"
#include "core/messages/UpdateHints.h"
#include "core/settings/Profile.h"
#include "core/signal/WindowFunctions.h"
#include "core/strings/StringTable.h"
#include "core/ui/Clipboard.h"
#include "display/CFileSampleCache.h"
#include "display/MapColors.h"
#include "display/ui/AnalisWnd.h"
#include "display/ui/CVmView.h"
#include "display/ui/EEGWnd.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/model/MontageTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QScopeGuard>
#include <QSet>

#include <cmath>
#include <numbers>

using namespace displaytest;

namespace {

const QString kProduct = QStringLiteral("Velmora");

class AnalysisWindowTest : public ::testing::Test, public PaneFixture
{
protected:
    // 60 s of four electrodes at 500 Hz: 10 Hz on E1, 20 Hz on E2, noise
    // on all.
    void SetUp() override
    {
        AddChunk(30000, 4, 500, [](int c, std::int64_t k) {
            const double t = double(k) / 500;
            const double noise = double((k * 7919 + c * 104729) % 61) - 30;
            return 80 * std::sin(2 * std::numbers::pi * (10 + 10 * c) * t) + noise;
        });
        AddMonopolarMontage(4);
    }
    std::unique_ptr<CVmView> MakeView()
    {
        auto view = std::make_unique<CVmView>(&doc);
        view->resize(1000, 400);
        view->OnInitialUpdate();
        view->SetLowPass(30);
        view->RecalcLayout();
        return view;
    }
    // Gives the electrodes of the record and the view's traces these names.
    void NameElectrodes(CVmView& view, std::initializer_list<const char*> names)
    {
        int i = 0;
        for (const char* name : names) {
            doc.m_Chunks[0]->m_hookup.GetAt(i)->m_strName = QLatin1String(name);
            view.GetCurrentMontage()->TraceAt(i++)->m_strFirst = QLatin1String(name);
        }
    }
    // A page of 1200 x 900 pixels printed with the printable part from
    // (100, 100) to (1100, 800).
    static QImage PrintPage(AnalisWnd& wnd, bool blackAndWhite)
    {
        QImage page(1200, 900, QImage::Format_RGB32);
        page.fill(Qt::white);
        AnalysisPage setup;
        setup.printable = CRect(100, 100, 1100, 800);
        setup.pixelsPerMm = 4;
        setup.header = QStringLiteral("Head");
        setup.blackAndWhite = blackAndWhite;
        QPainter painter(&page);
        CDC pdc(&painter);
        wnd.Print(pdc, setup);
        painter.end();
        return page;
    }
    // Selects record pixels [begin, end) and computes.
    static void SelectAndCompute(CVmView& view, int begin, int end)
    {
        view.GetSelectionRanges().RemoveAll();
        view.GetSelectionRanges().Add(begin, end);
        AnalisWnd* wnd = view.GetAnalysisWnd();
        wnd->SetRecalc();
        wnd->Compute();
        wnd->WaitForResult();
    }

    montagetest::ScopedMontageLibrary library;
};

// The spectra of the epochs of [first, last) of \a params' traces by a plain
// DFT of the windowed, filtered samples, normalised as the window does.
std::vector<std::vector<double>> PlainSpectra(CVmDoc& doc, const CEegViewParams& params,
                                              const SpectralSettings& settings, std::int64_t first,
                                              std::int64_t last)
{
    const int N = settings.GetEpochLength();
    const int T = params.m_Montage.GetTraceCount();
    CFileSampleCache cache;
    cache.Attach(&doc, 0);
    std::vector<double> w(static_cast<size_t>(N));
    MakeWindow(w.data(), N, settings.window, true);
    std::vector<std::vector<double>> power(size_t(T), std::vector<double>(size_t(N / 2), 0.0));
    std::vector<float> samples(size_t(N) * size_t(T));
    const EpochPlan plan = PlanEpochs(first, last, N);
    for (int e = 0; e < plan.count; ++e) {
        cache.ReadSamples(params, first + e * plan.step, N, samples.data());
        for (int t = 0; t < T; ++t)
            for (int k = 0; k < N / 2; ++k) {
                double re = 0, im = 0;
                for (int n = 0; n < N; ++n) {
                    const double x = w[size_t(n)] * samples[size_t(n) * size_t(T) + size_t(t)];
                    const double a = 2 * std::numbers::pi * double(k) * n / N;
                    re += x * std::cos(a);
                    im -= x * std::sin(a);
                }
                power[size_t(t)][size_t(k)] += re * re + im * im;
            }
    }
    const double factor = 2.0 / N / N / plan.count * std::ldexp(1.0, settings.norm);
    for (auto& trace : power)
        for (double& p : trace)
            p *= factor;
    return power;
}

void ExpectSpectraNear(const SpectralResult& r, const std::vector<std::vector<double>>& plain, const char* where)
{
    ASSERT_EQ(r.spectra.size(), plain.size()) << where;
    for (size_t t = 0; t < plain.size(); ++t) {
        const double peak = *std::max_element(plain[t].begin(), plain[t].end());
        for (size_t k = 0; k < plain[t].size(); ++k)
            ASSERT_NEAR(r.spectra[t].m_Spectrum[k], plain[t][k], 1e-6 * plain[t][k] + 1e-12 * peak)
                << where << " trace " << t << " bin " << k;
    }
}

} // namespace

TEST_F(AnalysisWindowTest, TypeIsStoredShownAndHidden)
{
    auto view = MakeView();
    AnalisWnd* wnd = view->GetAnalysisWnd();
    EXPECT_EQ(wnd->GetAnalysisType(), 0);
    EXPECT_FALSE(wnd->isVisibleTo(view.get()));

    wnd->SetAnalysisType(7);
    EXPECT_EQ(wnd->GetAnalysisType(), 1);
    EXPECT_EQ(GetProfileInt(kProduct, QStringLiteral("AnalysisType"), -5), 1);
    EXPECT_TRUE(wnd->isVisibleTo(view.get()));

    WriteProfileInt(kProduct, QStringLiteral("AnalysisType"), 3);
    wnd->SetAnalysisType(0);
    EXPECT_FALSE(wnd->isVisibleTo(view.get()));
    EXPECT_EQ(GetProfileInt(kProduct, QStringLiteral("AnalysisType"), -5), 3);

    WriteProfileInt(kProduct, QStringLiteral("AnalysisType"), 0);
    wnd->SetAnalysisType(-1);
    EXPECT_EQ(wnd->GetAnalysisType(), 1);
    EXPECT_TRUE(wnd->isVisibleTo(view.get()));
}

TEST_F(AnalysisWindowTest, ViewCommandsAndHint)
{
    auto view = MakeView();
    AnalisWnd* wnd = view->GetAnalysisWnd();
    view->OnCommand(ID_ANALYSIS_MAPS);
    EXPECT_EQ(wnd->GetAnalysisType(), 2);
    // The window takes its place beside the pane.
    const CRect splitter = view->GetSplitterRect(2);
    EXPECT_LT(splitter.left, 1000);
    EXPECT_EQ(wnd->geometry(), QRect(splitter.right, 0, 1000 - splitter.right, 400));
    EXPECT_EQ(view->GetEegWnd()->geometry().right() + 1, splitter.left);

    view->OnCommand(ID_ANALYSIS_VALUES);
    EXPECT_EQ(wnd->GetAnalysisType(), 3);
    view->OnCommand(ID_ANALYSIS_SHOW); // visible: hides
    EXPECT_FALSE(wnd->isVisibleTo(view.get()));
    EXPECT_EQ(view->GetSplitterRect(2), CRect(1000, 0, 1000, 400));
    view->OnUpdate(nullptr, HINT_SPECTRAL_SETTINGS, nullptr); // a hidden one stays hidden
    EXPECT_FALSE(wnd->isVisibleTo(view.get()));
    view->OnCommand(ID_ANALYSIS_SHOW); // the stored type again
    EXPECT_EQ(wnd->GetAnalysisType(), 3);
    view->OnCommand(ID_ANALYSIS_SPECTRA);
    EXPECT_EQ(wnd->GetAnalysisType(), 1);
    view->OnCommand(ID_ANALYSIS_HIDE);
    EXPECT_EQ(wnd->GetAnalysisType(), 0);
    EXPECT_EQ(GetProfileInt(kProduct, QStringLiteral("AnalysisType"), -5), 1);
}

TEST_F(AnalysisWindowTest, SelectionSpectraEqualAPlainTransformOnTheWorkerOrNot)
{
    services.spectral.window = 1;
    auto view = MakeView();
    AnalisWnd* wnd = view->GetAnalysisWnd();
    wnd->SetAnalysisType(1);
    // 100 px/s at 30 mm/s: pixels 1000 .. 3000 are samples 5000 .. 15000.
    ASSERT_EQ(view->GetPixelsPerSecond(), 100);
    const auto plain = PlainSpectra(doc, *view->GetViewParams(), services.spectral, 5000, 15000);

    wnd->SetWorkerFrames(1 << 30);
    SelectAndCompute(*view, 1000, 3000);
    EXPECT_FALSE(wnd->IsComputing());
    EXPECT_EQ(wnd->GetResult().epochs, PlanEpochs(5000, 15000, 256).count);
    EXPECT_EQ(wnd->GetResult().Fs, 500);
    ExpectSpectraNear(wnd->GetResult(), plain, "on the user-interface thread");

    wnd->SetWorkerFrames(0);
    view->GetSelectionRanges().RemoveAll();
    view->GetSelectionRanges().Add(1000, 3000);
    wnd->SetRecalc();
    wnd->Compute();
    EXPECT_TRUE(wnd->IsComputing());
    wnd->WaitForResult();
    EXPECT_FALSE(wnd->IsComputing());
    ExpectSpectraNear(wnd->GetResult(), plain, "on the worker");
    // The worker's caches are not the application's to count.
    const long long counted = services.cachedSamples;
    SelectAndCompute(*view, 0, 6000);
    EXPECT_EQ(services.cachedSamples, counted);
}

TEST_F(AnalysisWindowTest, MontageChangeDuringAComputationNeverShowsTheOldResult)
{
    auto view = MakeView();
    AnalisWnd* wnd = view->GetAnalysisWnd();
    wnd->SetAnalysisType(3);
    wnd->SetWorkerFrames(0);
    SelectAndCompute(*view, 0, 6000);
    ASSERT_EQ(wnd->GetResult().spectra.size(), 4u);

    // A new computation starts; the montage changes before it ends.
    view->GetSelectionRanges().RemoveAll();
    view->GetSelectionRanges().Add(0, 6000);
    wnd->SetRecalc();
    wnd->Compute();
    view->GetCurrentMontage()->TraceAt(0)->m_nActive = 0;
    view->SetHideHidden(1);
    wnd->SetRecalc();
    wnd->WaitForResult(); // its result arrives and is dropped
    EXPECT_EQ(wnd->GetResult().spectra.size(), 4u); // still the one before
    wnd->Compute();
    wnd->WaitForResult();
    ASSERT_EQ(wnd->GetResult().spectra.size(), 3u);
    EXPECT_EQ(wnd->GetResult().spectra[0].m_strName, QStringLiteral("E2"));
    // And a newer request supersedes a running one.
    wnd->SetRecalc();
    wnd->Compute();
    view->SetHideHidden(0);
    wnd->SetRecalc();
    wnd->Compute();
    wnd->WaitForResult();
    EXPECT_EQ(wnd->GetResult().spectra.size(), 4u);
}

// The view's own path: a change of the traces marks the window at once, so
// that a worker's result for the traces before it is dropped on arrival.
TEST_F(AnalysisWindowTest, AResultForTheTracesBeforeAViewChangeIsNeverShown)
{
    auto view = MakeView();
    AnalisWnd* wnd = view->GetAnalysisWnd();
    wnd->SetAnalysisType(3);
    wnd->SetWorkerFrames(0);
    view->GetSelectionRanges().RemoveAll();
    view->GetSelectionRanges().Add(0, 6000);
    wnd->SetRecalc();
    wnd->Compute();
    ASSERT_TRUE(wnd->IsComputing());
    view->GetCurrentMontage()->TraceAt(0)->m_nActive = 0;
    view->SetHideHidden(1);
    wnd->WaitForResult(); // the four traces' result arrives
    EXPECT_TRUE(wnd->GetResult().spectra.empty()) << "the result of the traces before is not shown";
    EXPECT_TRUE(wnd->IsRecalc());
    wnd->Compute();
    wnd->WaitForResult();
    ASSERT_EQ(wnd->GetResult().spectra.size(), 3u);
    EXPECT_EQ(wnd->GetResult().spectra[0].m_strName, QStringLiteral("E2"));
}

// Less than one epoch says so under the count; more traces than pixel rows
// still draw, a row each where there is one.
TEST_F(AnalysisWindowTest, ShortStretchesAndThinRows)
{
    auto view = MakeView();
    AnalisWnd* wnd = view->GetAnalysisWnd();
    wnd->SetAnalysisType(1);
    // 5 samples a pixel: 50 pixels are 250 samples, less than 256.
    SelectAndCompute(*view, 1000, 1050);
    EXPECT_EQ(wnd->GetResult().epochs, 0);
    EXPECT_EQ(wnd->GetNote(), QStringLiteral("Shorter than one epoch of 256 samples: no spectrum"));
    SelectAndCompute(*view, 1000, 1052);
    EXPECT_GT(wnd->GetResult().epochs, 0);
    EXPECT_TRUE(wnd->GetNote().isEmpty());

    CDibDC dc;
    ASSERT_TRUE(dc.CreateSurface(301, 41));
    // Four traces over rows of zero, one, two and more pixels.
    for (int height : {2, 16, 20, 40})
        wnd->Draw(dc, 300, height);
}

// The "shorter than one epoch" note fits a narrow pane in both languages:
// all of its ink shows there, on as many lines as it takes, as on a wide one.
TEST_F(AnalysisWindowTest, TheShortStretchNoteFitsANarrowPane)
{
    services.spectral.gridHz = 0;
    const COLORREF background = services.colors[size_t(ViewColor::AnalysisBackground)];
    services.colors[size_t(ViewColor::Spectra)] = background;
    services.colors[size_t(ViewColor::AnalysisText)] = RGB(0, 0, 0);
    auto view = MakeView();
    AnalisWnd* wnd = view->GetAnalysisWnd();
    wnd->SetAnalysisType(1);
    SelectAndCompute(*view, 1000, 1050);
    ASSERT_EQ(wnd->GetResult().epochs, 0);
    // The darkness of everything drawn: the count and the note.
    const auto ink = [&](int W, int H) {
        CDibDC dc;
        EXPECT_TRUE(dc.CreateSurface(W + 1, H + 1));
        wnd->Draw(dc, W, H);
        const QImage image = dc.GetImage().copy(0, 0, W, H);
        const QRgb paper = image.pixel(W - 1, H - 1);
        long long sum = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (const QRgb p = image.pixel(x, y); p != paper)
                    sum += qGray(paper) - qGray(p);
        return sum;
    };
    const auto english = qScopeGuard([] { SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT); });
    for (const WORD language : {WORD(LANG_ENGLISH), WORD(LANG_RUSSIAN)}) {
        SetUILanguage(language, SUBLANG_DEFAULT);
        const long long whole = ink(1600, 300);
        EXPECT_GT(whole, 0);
        for (int W : {260, 140})
            EXPECT_GT(ink(W, 300), whole * 9 / 10) << wnd->GetNote().toStdString() << " in " << W << " pixels";
    }
}

TEST_F(AnalysisWindowTest, FrequencyGridOnScreenAndOnPaper)
{
    auto view = MakeView();
    AnalisWnd* wnd = view->GetAnalysisWnd();
    wnd->SetAnalysisType(1);
    wnd->resize(400, 300);
    view->SetSensitivity(1000); // low bars, clear of the rows looked at
    SelectAndCompute(*view, 0, 600);
    ASSERT_FALSE(wnd->GetResult().spectra.empty());
    CDibDC dc;
    dc.CreateSurface(401, 301);
    wnd->Draw(dc, 400, 300);
    const DWORD grid = PaneFixture::Opaque(services.colors[size_t(ViewColor::Grid1s)]);
    const DWORD background = PaneFixture::Opaque(services.colors[size_t(ViewColor::AnalysisBackground)]);
    const auto pixel = [&](int x, int y) {
        return reinterpret_cast<const DWORD*>(dc.GetImage().constScanLine(y))[x] & 0xFFFFFFu;
    };
    // Above the first trace's bars, below "N=".
    for (int x : {0, 100, 200, 300})
        EXPECT_EQ(pixel(x, 40), grid) << x;
    for (int x : {50, 150, 250, 399})
        EXPECT_EQ(pixel(x, 40), background) << x;

    // On paper the right edge (40 Hz) has its line too.
    const QImage page = PrintPage(*wnd, false);
    for (int f = 0; f <= 40; f += 10) {
        const int x = 100 + f * 1000 / 40;
        EXPECT_LT(qGray(page.pixel(x, 110)), 128) << f;
    }
    EXPECT_EQ(qGray(page.pixel(100 + 125, 110)), 255);
}

TEST_F(AnalysisWindowTest, MapLabelsOwnOrCommonScale)
{
    auto view = MakeView();
    AnalisWnd* wnd = view->GetAnalysisWnd();
    wnd->SetAnalysisType(2);
    // Electrodes with places, so that the maps have scales.
    NameElectrodes(*view, {"Fp1", "Fp2", "O1", "O2"});
    SelectAndCompute(*view, 0, 6000);
    const SpectralResult& r = wnd->GetResult();
    ASSERT_EQ(r.mapScales.size(), 4u);
    for (int mapsAbsVal : {0, 1}) {
        services.spectral.mapsAbsVal = mapsAbsVal;
        SelectAndCompute(*view, 0, 6000);
        QStringList labels;
        for (int b = 0; b < 4; ++b)
            labels << wnd->GetMapLabel(b);
        if (mapsAbsVal)
            for (int b = 0; b < 4; ++b)
                EXPECT_EQ(labels[b].section(u' ', 1), labels[0].section(u' ', 1)) << labels.join(u'|').toStdString();
        else
            EXPECT_NE(labels[0].section(u' ', 1), labels[1].section(u' ', 1)) << labels.join(u'|').toStdString();
        EXPECT_TRUE(labels[0].startsWith(QStringLiteral("Alfa "))) << labels[0].toStdString();
        EXPECT_TRUE(labels[0].endsWith(QStringLiteral(" uV"))) << labels[0].toStdString();
    }
}

TEST_F(AnalysisWindowTest, CopyCommandAndEmptyAxis)
{
    auto view = MakeView();
    AnalisWnd* wnd = view->GetAnalysisWnd();
    wnd->SetAnalysisType(3);
    SelectAndCompute(*view, 0, 600);
    view->OnCommand(ID_ANALYSIS_COPY);
    EXPECT_EQ(GetClipboardText(), SpectraToText(wnd->GetResult(), 3));
    EXPECT_TRUE(GetClipboardText().startsWith(QStringLiteral("\tAlfa\tBeta\tDelta\tTheta\t\nE1\t")));

    // Min equal to Max: the spectra draw nothing (and divide by nothing).
    services.spectral.minHz = services.spectral.maxHz = 20;
    wnd->SetAnalysisType(1);
    SelectAndCompute(*view, 0, 600);
    CDibDC dc;
    dc.CreateSurface(201, 201);
    wnd->Draw(dc, 200, 200);
    const DWORD background = PaneFixture::Opaque(services.colors[size_t(ViewColor::AnalysisBackground)]);
    EXPECT_EQ(reinterpret_cast<const DWORD*>(dc.GetImage().constScanLine(150))[10] & 0xFFFFFFu, background);
}

namespace {

QRgb MapRgb(int index, bool colour = true)
{
    const COLORREF c = MapColor(index, colour, kDefaultMapColors);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFFu;
}

} // namespace

TEST_F(AnalysisWindowTest, MapsPutEachValueAtItsElectrodeOnScreenAndPaper)
{
    auto view = MakeView();
    AnalisWnd* wnd = view->GetAnalysisWnd();
    wnd->SetAnalysisType(2);
    NameElectrodes(*view, {"Fp1", "C4", "O1", "T5"});
    const CRect rect(0, 0, 300, 300);
    // Each electrode's cell shows the colour of its own band value.
    const auto expectColours = [&](const char* where) {
        const SpectralResult& r = wnd->GetResult();
        const CMapInterpolation* grid = wnd->GetMapGrid();
        ASSERT_NE(grid, nullptr) << where;
        for (int b = 0; b < 4; ++b) {
            CDibDC dc;
            dc.CreateSurface(301, 301);
            wnd->DrawMap(dc, rect, b, r.mapScales[size_t(b)], false);
            for (const CTraceSpectrum& s : r.spectra) {
                const CPoint at = *grid->GetSites()[size_t(s.m_nTrace)];
                const int index = std::min(int(s.m_Bands[size_t(b)].m_dValue * 256 / r.mapScales[size_t(b)]), 256);
                // The cell's first pixel (each cell is one pixel or more).
                const QRgb pixel = dc.GetImage().pixel(at.x * 300 / 256, at.y * 300 / 256);
                // A plane through a vertex may miss its value in the last bit.
                const bool plane = grid->GetGridType() == CMapInterpolation::Triangles;
                EXPECT_TRUE((pixel & 0xFFFFFFu) == MapRgb(index) || (plane && (pixel & 0xFFFFFFu) == MapRgb(index - 1)))
                    << where << " band " << b << " " << s.m_strName.toStdString();
            }
        }
    };
    SelectAndCompute(*view, 0, 6000);
    ASSERT_EQ(wnd->GetResult().spectra.size(), 4u);
    expectColours("all shown");
    const CMapInterpolation* first = wnd->GetMapGrid();
    SelectAndCompute(*view, 0, 3000);
    EXPECT_EQ(wnd->GetMapGrid(), first) << "nothing the raster rests on changed";

    // Hidden and left out: no place, and the others keep their values.
    view->GetCurrentMontage()->TraceAt(1)->m_nActive = 0;
    view->SetHideHidden(1);
    SelectAndCompute(*view, 0, 6000);
    ASSERT_EQ(wnd->GetResult().spectra.size(), 3u);
    EXPECT_NE(wnd->GetMapGrid(), first);
    EXPECT_FALSE(wnd->GetMapGrid()->GetSites()[1]);
    expectColours("one hidden");

    // Another method: a new raster.
    services.spectral.gridType = 0;
    SelectAndCompute(*view, 0, 6000);
    EXPECT_EQ(wnd->GetMapGrid()->GetGridType(), 0);
    expectColours("triangles");

    // The window and its page show the maps; the page in grey when asked.
    CDibDC dc;
    dc.CreateSurface(801, 1001);
    wnd->Draw(dc, 800, 1000);
    int red = 0, key = 0;
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 800; ++x) {
            const QRgb p = dc.GetImage().pixel(x, y) & 0xFFFFFFu;
            red += p == MapRgb(256);
            key += p == 0xC0C0C0u;
        }
    EXPECT_GE(red, 4);
    EXPECT_EQ(key, 0);
    for (bool grey : {false, true}) {
        const QImage page = PrintPage(*wnd, grey);
        int coloured = 0;
        QSet<QRgb> greys;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb p = page.pixel(x, y);
                if (qRed(p) == qGreen(p) && qGreen(p) == qBlue(p))
                    greys.insert(p);
                else
                    ++coloured;
            }
        if (grey) {
            EXPECT_EQ(coloured, 0);
            EXPECT_GT(greys.size(), 30);
        } else {
            EXPECT_GT(coloured, 10000);
        }
    }
}
