// The spectral maps without widgets: which electrodes take part, the value
// of a cell at an electrode, the colours of a drawn map pixel by pixel, a
// hidden trace left out of the analysis, and a head with no electrode.

#include "core/drawing/CDibDC.h"
#include "display/CMapInterpolation.h"
#include "display/HeadPicture.h"
#include "display/SpectralAnalysis.h"
#include "model/CElectrode.h"
#include "model/CElectrodePlaces.h"
#include "model/CHookup.h"
#include "tests/display/FunctionCache.h"
#include "tests/display/GeneratedRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using displaytest::FunctionCache;
using Sites = CMapInterpolation::Sites;

constexpr int kTypes[] = {CMapInterpolation::Triangles, CMapInterpolation::InverseDistance,
                          CMapInterpolation::InverseSquare};

CPoint Place(const char* name)
{
    return CElectrodePlaces::Default().GetPlace(QLatin1String(name));
}

// Traces on \a names (first electrode each) and a hookup of those names.
struct Layout {
    explicit Layout(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            auto* el = new CElectrode;
            el->m_strName = QLatin1String(name);
            hookup.Add(el);
            CVmTrace* trace = generated::NewTrace(QLatin1String(name), {}, 0);
            trace->m_strName = trace->m_strFirst;
            params.m_Montage.AddTrace(trace);
        }
    }
    CEegViewParams params;
    CHookup hookup;
};

MapPalette Palette(bool colour = true)
{
    MapPalette palette;
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = MapColor(int(i), colour, kDefaultMapColors);
    return palette;
}

QRgb Rgb(COLORREF c)
{
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFFu;
}

// A map drawn into 300 x 300 pixels of a white surface, and the bare head
// drawn alike.
struct Drawn {
    Drawn(CMapInterpolation& map, const std::vector<double>& values, double scale, bool colour = true)
    {
        for (CDibDC* dc : {&surface, &bare}) {
            dc->CreateSurface(kSize + 1, kSize + 1);
            dc->FillAlpha(0, 0, kSize + 1, kSize + 1, RGB(255, 255, 255), 255);
        }
        map.Draw(surface, kRect, values, scale, Palette(colour));
        DrawHeadPicture(bare, kRect);
    }
    QRgb At(int x, int y) const { return surface.GetImage().pixel(x, y) & 0xFFFFFFu; }
    // The first pixel of cell (column, row); every cell has one or more.
    QRgb AtCell(CPoint cell) const
    {
        return At(kRect.left + cell.x * kRect.Width() / 256, kRect.top + cell.y * kRect.Height() / 256);
    }
    // Every pixel that the bare head has in the key colour has taken a
    // colour \a allowed lets through; every other pixel is the bare head's.
    template <class Allowed>
    ::testing::AssertionResult OnlyTheInside(Allowed allowed) const
    {
        int inside = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const QRgb b = bare.GetImage().pixel(x, y) & 0xFFFFFFu, m = At(x, y);
                if (b == 0xC0C0C0u) {
                    ++inside;
                    if (!allowed(m))
                        return ::testing::AssertionFailure() << "inside at " << x << "," << y << ": " << std::hex << m;
                } else if (m != b) {
                    return ::testing::AssertionFailure() << "outline or outside changed at " << x << "," << y;
                }
            }
        if (inside < kSize * kSize / 2)
            return ::testing::AssertionFailure() << "only " << inside << " inside pixels";
        return ::testing::AssertionSuccess();
    }

    static constexpr int kSize = 300;
    static inline const CRect kRect{10, 5, 290, 295};
    CDibDC surface, bare;
};

} // namespace

TEST(SpectralMaps, DefaultPlacesLeaveTheEarsOut)
{
    EXPECT_EQ(Place("A1"), CPoint(0, 45));
    EXPECT_FALSE(CMapInterpolation::GridPoint(Place("A1")));
    EXPECT_FALSE(CMapInterpolation::GridPoint(Place("A2")));
    EXPECT_EQ(CMapInterpolation::GridPoint(Place("T9")), std::optional(CPoint(7, 135)));
    EXPECT_FALSE(CMapInterpolation::GridPoint(CPoint(0, 0)));
    // Unknown names and electrodes missing from the hookup have no place.
    Layout layout{"A1", "T9", "Cz", "A2", "Xx"};
    layout.params.m_Montage.TraceAt(2)->m_strFirst = QStringLiteral("Pz"); // not in the hookup
    const Sites sites = CMapInterpolation::TraceSites(layout.params, &layout.hookup);
    EXPECT_EQ(sites, (Sites{std::nullopt, CPoint(7, 135), std::nullopt, std::nullopt, std::nullopt}));
}

TEST(SpectralMaps, ACellAtAnElectrodeTakesItsValue)
{
    Layout layout{"Fp1", "Cz", "O2", "T9", "F8"};
    const Sites sites = CMapInterpolation::TraceSites(layout.params, &layout.hookup);
    const std::vector<double> values = {3.25, 7.5, 11.125, 0.3, 5.0};
    for (int type : kTypes) {
        CMapInterpolation map(type, sites);
        map.SetValues(values, 100);
        for (size_t t = 0; t < sites.size(); ++t) {
            ASSERT_TRUE(sites[t]);
            const double v = map.CellValue(sites[t]->x, sites[t]->y);
            if (type == CMapInterpolation::Triangles)
                EXPECT_NEAR(v, values[t], 1e-9) << t;
            else
                EXPECT_EQ(v, values[t]) << "type " << type << " trace " << t;
        }
        // Weighted means stay within the electrodes' values.
        if (type == CMapInterpolation::Triangles)
            continue;
        for (int y = 0; y < 256; y += 15)
            for (int x = 0; x < 256; x += 15) {
                EXPECT_GE(map.CellValue(x, y), 0.3 - 1e-5);
                EXPECT_LE(map.CellValue(x, y), 11.125 + 1e-5);
            }
    }
}

TEST(SpectralMaps, DrawnMapColoursTheInsideOnly)
{
    Layout layout{"Cz"};
    const Sites sites = CMapInterpolation::TraceSites(layout.params, &layout.hookup);
    const MapPalette palette = Palette();
    for (int type : kTypes) {
        SCOPED_TRACE(type);
        CMapInterpolation map(type, sites);
        // One electrode at the scale: its cell has the 100 % colour.
        {
            Drawn d(map, {40.0}, 40.0);
            EXPECT_EQ(d.AtCell(*sites[0]), Rgb(palette[256]));
            if (type != CMapInterpolation::Triangles)
                EXPECT_TRUE(d.OnlyTheInside([&](QRgb m) { return m == Rgb(palette[256]); }));
            else
                EXPECT_TRUE(d.OnlyTheInside([&](QRgb m) { return m != 0xC0C0C0u; }));
        }
        // A negative value is 0 %, and so is everything at a scale of 0.
        {
            Drawn d(map, {-5.0}, 40.0);
            EXPECT_EQ(d.AtCell(*sites[0]), Rgb(palette[0]));
        }
        {
            Drawn d(map, {5.0}, 0.0);
            EXPECT_TRUE(d.OnlyTheInside([&](QRgb m) { return m == Rgb(palette[0]); }));
        }
        // In grey: the electrode's cell white at 100 %, and only greys.
        {
            Drawn d(map, {40.0}, 40.0, false);
            EXPECT_EQ(d.AtCell(*sites[0]), 0xFFFFFFu);
            EXPECT_TRUE(d.OnlyTheInside([](QRgb m) { return qRed(m) == qGreen(m) && qGreen(m) == qBlue(m); }));
        }
    }
}

TEST(SpectralMaps, NoElectrodePlacedShowsTheCornerValueOrNothing)
{
    Layout layout{"A1", "A2"};
    const Sites sites = CMapInterpolation::TraceSites(layout.params, &layout.hookup);
    const MapPalette palette = Palette();
    for (int type : kTypes) {
        CMapInterpolation map(type, sites);
        Drawn d(map, {10.0, 20.0}, 20.0);
        // Triangles: the corners' scale / 4 everywhere, index 64.
        const QRgb expected = Rgb(palette[type == CMapInterpolation::Triangles ? 64 : 0]);
        EXPECT_TRUE(d.OnlyTheInside([&](QRgb m) { return m == expected; })) << type;
    }
}

TEST(SpectralMaps, AHiddenTraceLeavesEveryOtherValueInPlace)
{
    // Four traces, each with a 10 Hz rhythm of its own size; the second is
    // hidden and hidden traces are left out.
    Layout layout{"Fp1", "C3", "Cz", "O2"};
    layout.params.m_Montage.TraceAt(1)->m_nActive = 0;
    layout.params.m_HideHidden = 1;
    layout.params.m_PixelsPerSecond = 100;
    const double amplitude[] = {10, 40, 20, 30};
    FunctionCache cache(100, 2560, [&](int t, std::int64_t k) {
        return amplitude[t] * std::sin(2 * std::numbers::pi * 10 * double(k) / 100);
    });
    SpectralRequest request;
    request.params = layout.params;
    request.ranges = {{0, 2560}};
    CSpectralComputer computer(request, CSpectralComputer::TracePlaces(layout.params, &layout.hookup));
    computer.AddRanges({&cache});
    const SpectralResult result = computer.Finish();
    ASSERT_EQ(result.spectra.size(), 3u);

    const Sites sites = CMapInterpolation::TraceSites(layout.params, &layout.hookup);
    EXPECT_FALSE(sites[1]) << "a trace without a value has no place";
    const std::vector<double> alfa = CMapInterpolation::TraceValues(result, 0, 4);
    for (int type : kTypes) {
        CMapInterpolation map(type, sites);
        map.SetValues(alfa, result.mapScales[0] / 4);
        for (size_t r = 0; r < result.spectra.size(); ++r) {
            const CTraceSpectrum& s = result.spectra[r];
            const CPoint at = *sites[size_t(s.m_nTrace)];
            EXPECT_NEAR(map.CellValue(at.x, at.y), s.m_Bands[0].m_dValue, 1e-9) << s.m_strName.toStdString();
        }
        // Fp1, Cz and O2 in the ratio of their rhythms.
        const double cz = map.CellValue(sites[2]->x, sites[2]->y);
        EXPECT_NEAR(map.CellValue(sites[3]->x, sites[3]->y) / cz, 1.5, 0.01);
        EXPECT_NEAR(map.CellValue(sites[0]->x, sites[0]->y) / cz, 0.5, 0.01);
    }
}
