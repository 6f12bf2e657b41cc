/*
 * Turns one value per electrode into a coloured map of the head. The constructor does the costly
 * part once: it works out how the cells depend on the placed electrodes, as normalised weights or
 * as the triangle a cell lies in. SetValues then loads a set of values without touching that
 * geometry, and CellValue combines the two, so SetValues has to come first. Draw runs the whole
 * sequence: it paints the head, loads the values and recolours the head's key pixels in runs of
 * equal cells.
 */
#include "display/CMapInterpolation.h"

#include "core/drawing/CDibDC.h"
#include "display/CEegViewParams.h"
#include "display/HeadPicture.h"
#include "display/SpectralAnalysis.h"
#include "model/CElectrode.h"
#include "model/CHookup.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QImage>

std::optional<CPoint> CMapInterpolation::GridPoint(CPoint place)
{
    if (place.x == 0 && place.y == 0)
        return std::nullopt;
    // Integer division rounds down: place 50 becomes 128, the centre, and place 99 becomes 253.
    // Place (100, 50) becomes (256, 128), whose squared distance 16384 just fails the test below,
    // so accepted points always index a valid cell.
    const CPoint point(place.x * kCells / 100, place.y * kCells / 100);
    const int dx = point.x - kCells / 2, dy = point.y - kCells / 2;
    if (dx * dx + dy * dy > 16383)
        return std::nullopt;
    return point;
}

CMapInterpolation::Sites CMapInterpolation::TraceSites(const CEegViewParams& params, const CHookup* hookup)
{
    const std::vector<CPoint> places = CSpectralComputer::TracePlaces(params, hookup);
    Sites sites(places.size());
    for (size_t t = 0; t < places.size(); ++t)
        if (CSpectralComputer::IsAnalysed(params, int(t)))
            sites[t] = GridPoint(places[t]);
    return sites;
}

// Values start at 0 and are overwritten only by spectra whose trace number is in range and which
// have this band, so the result always has one entry per trace.
std::vector<double> CMapInterpolation::TraceValues(const SpectralResult& result, size_t band, int traceCount)
{
    std::vector<double> values(size_t(std::max(traceCount, 0)), 0.0);
    for (const CTraceSpectrum& s : result.spectra)
        if (s.m_nTrace >= 0 && s.m_nTrace < traceCount && band < s.m_Bands.size())
            values[size_t(s.m_nTrace)] = s.m_Bands[band].m_dValue;
    return values;
}

// The four corners lie far outside the 0 .. 255 grid, so the triangulation covers every cell, even
// those beyond the outermost electrodes.
CMapInterpolation::CMapInterpolation(int gridType, Sites sites)
    : m_nGridType(Method(gridType)),
      m_Sites(std::move(sites)),
      m_Corners{CTriPoint(-1050, -1050), CTriPoint(1150, -1050), CTriPoint(1150, 1150), CTriPoint(-1050, 1150)}
{
    // m_Placed must be complete before either build, as both walk it. Its order also fixes the
    // index s shared by m_Values, the weights and m_AtSite.
    for (size_t t = 0; t < m_Sites.size(); ++t)
        if (m_Sites[t])
            m_Placed.push_back(int(t));
    m_Values.assign(m_Placed.size(), 0.0);
    if (m_nGridType == Triangles)
        BuildTriangles();
    else
        BuildWeights();
}

CMapInterpolation::~CMapInterpolation() = default;

void CMapInterpolation::BuildWeights()
{
    const size_t P = m_Placed.size();
    // Rounds up to whole groups of eight: 19 placed traces give a stride of 24. The padding
    // weights and values stay 0, so CellValue can add full groups without a remainder loop.
    m_nStride = (P + kLanes - 1) / kLanes * kLanes;
    m_Weights.assign(size_t(kCells) * kCells * m_nStride, 0.0f);
    m_AtSite.assign(size_t(kCells) * kCells, -1);
    m_ValuesF.assign(m_nStride, 0.0f);
    std::vector<double> w(P);
    for (int y = 0; y < kCells; ++y)
        for (int x = 0; x < kCells; ++x) {
            const size_t cell = size_t(y) * kCells + size_t(x);
            double sum = 0;
            for (size_t s = 0; s < P; ++s) {
                const CPoint& site = *m_Sites[size_t(m_Placed[s])];
                const double d2 = double(x - site.x) * (x - site.x) + double(y - site.y) * (y - site.y);
                // The cell takes exactly this electrode's value.
                if (d2 == 0) {
                    // Stopping here avoids a division by zero and leaves w half filled, which is
                    // why the test after the loop skips such a cell.
                    m_AtSite[cell] = int(s);
                    break;
                }
                w[s] = m_nGridType == InverseSquare ? 1 / d2 : 1 / std::sqrt(d2);
                sum += w[s];
            }
            // No electrode: no weights, the cell shows 0.
            if (m_AtSite[cell] >= 0 || sum == 0)
                continue;
            float* weights = m_Weights.data() + cell * m_nStride;
            // Dividing by the sum makes the weights add up to 1, so equal electrode values give a
            // flat map. Distances 10 and 20 weigh 2/3 and 1/3 by inverse distance, but 0.8 and 0.2
            // by inverse square.
            for (size_t s = 0; s < P; ++s)
                weights[s] = float(w[s] / sum);
        }
}

void CMapInterpolation::BuildTriangles()
{
    // The grid is handed pointers into m_Points, and SetValues later changes the values through
    // them. The vector therefore gets its full size first and must not be resized afterwards.
    m_Points.assign(m_Sites.size(), CTriPoint());
    m_pGrid = std::make_unique<CGrid>(m_Corners.data(), int(m_Corners.size()));
    for (int t : m_Placed) {
        m_Points[size_t(t)].x = m_Sites[size_t(t)]->x;
        m_Points[size_t(t)].y = m_Sites[size_t(t)]->y;
        m_pGrid->Insert(&m_Points[size_t(t)]);
    }
    m_Cells.assign(size_t(kCells) * kCells, nullptr);
    // Each search is given the previous cell's result as its starting hint, since neighbouring
    // cells mostly share a triangle.
    CNode* hint = nullptr;
    for (int y = 0; y < kCells; ++y)
        for (int x = 0; x < kCells; ++x)
            m_Cells[size_t(y) * kCells + size_t(x)] = hint = m_pGrid->Locate(x, y, hint);
}

void CMapInterpolation::SetValues(const std::vector<double>& traceValues, double cornerValue)
{
    for (size_t s = 0; s < m_Placed.size(); ++s) {
        const size_t t = size_t(m_Placed[s]);
        m_Values[s] = t < traceValues.size() ? traceValues[t] : 0.0;
    }
    // Without a grid the weights are in use, and they need only the single-precision copy; its
    // padding beyond the placed traces is left at 0.
    if (!m_pGrid) {
        std::copy(m_Values.begin(), m_Values.end(), m_ValuesF.begin());
        return;
    }
    for (size_t s = 0; s < m_Placed.size(); ++s)
        m_Points[size_t(m_Placed[s])].value = m_Values[s];
    for (CTriPoint& corner : m_Corners)
        corner.value = cornerValue;
    // The planes depend on the point and corner values, so they are computed only after both have
    // been set.
    m_pGrid->ComputePlanes();
}

double CMapInterpolation::CellValue(int column, int row) const
{
    const size_t cell = size_t(row) * kCells + size_t(column);
    if (m_pGrid) {
        const CNode* node = m_Cells[cell];
        return node ? node->Evaluate(column, row) : 0.0;
    }
    if (m_AtSite[cell] >= 0)
        return m_Values[size_t(m_AtSite[cell])];
    // Single precision is ample for a colour, and lanes side by side keep
    // the additions from waiting on each other.
    const float* w = m_Weights.data() + cell * m_nStride;
    const float* v = m_ValuesF.data();
    float lanes[kLanes] = {};
    for (size_t s = 0; s < m_nStride; s += kLanes)
        for (size_t k = 0; k < kLanes; ++k)
            lanes[k] += w[s + k] * v[s + k];
    double sum = 0;
    for (float lane : lanes)
        sum += lane;
    return sum;
}

namespace {

// The alpha byte is masked off here and in KeySpan, so only red, green and blue decide a match.
constexpr QRgb kHeadKeyRgb = qRgb(GetRValue(kHeadKeyColour), GetGValue(kHeadKeyColour), GetBValue(kHeadKeyColour)) & 0xFFFFFFu;

// The pixels of a surface, to look for the key colour.
struct Pixels {
    explicit Pixels(const QImage& image)
        : bits(image.constBits()), stride(image.bytesPerLine()), width(image.width()), height(image.height())
    {
    }
    // The columns from the first to the last pixel of the key colour in
    // columns x0 .. x1 - 1 of rows y0 .. y1 - 1, as [first, last + 1);
    // empty when there is none.
    std::pair<int, int> KeySpan(int x0, int x1, int y0, int y1) const
    {
        x0 = std::max(x0, 0);
        x1 = std::min(x1, width);
        // Starting with first at the right limit and end at the left one makes the result empty
        // (first >= end) if no row holds the key colour.
        int first = x1, end = x0;
        for (int row = std::max(y0, 0); row < std::min(y1, height); ++row) {
            const QRgb* line = reinterpret_cast<const QRgb*>(bits + qsizetype(row) * stride);
            int x = x0;
            while (x < x1 && (line[x] & 0xFFFFFFu) != kHeadKeyRgb)
                ++x;
            if (x == x1)
                continue;
            int e = x1;
            // This needs no lower bound, because the scan from the left has already found a key
            // pixel at x.
            while ((line[e - 1] & 0xFFFFFFu) != kHeadKeyRgb)
                --e;
            first = std::min(first, x);
            end = std::max(end, e);
        }
        return {first, end};
    }
    const uchar* bits;
    qsizetype stride;
    int width, height;
};

} // namespace

void CMapInterpolation::Draw(CDibDC& dc, const CRect& rect, const std::vector<double>& traceValues, double scale,
                             const MapPalette& palette)
{
    // The head must be painted first: its key-coloured pixels are what KeySpan searches for and
    // ReplacePixel recolours.
    m_Head.Draw(dc, rect);
    SetValues(traceValues, scale / 4);
    // Cell edges along each axis, as the screen and the page round them.
    std::array<int, kCells + 1> xs, ys;
    // Shared edges leave no gaps between cells. In a rectangle 100 pixels wide at left 0, the
    // first edges are 0, 0, 0 and 1, so cells 0 and 1 have no width and are skipped below.
    for (int k = 0; k <= kCells; ++k) {
        xs[size_t(k)] = int(std::trunc(rect.left + double(k) * rect.Width() / kCells));
        ys[size_t(k)] = int(std::trunc(rect.top + double(k) * rect.Height() / kCells));
    }
    const bool direct = dc.HasPixels();
    // Cell edges are in the context's coordinates but the image is indexed by pixel, so the origin
    // is added for the search and taken off again afterwards.
    const CPoint origin = dc.GetViewportOrg();
    const Pixels pixels(dc.GetImage());
    // The cell that holds column x (of the head's columns).
    const auto cellAt = [&](int x) { return int(std::upper_bound(xs.begin(), xs.end(), x) - xs.begin()) - 1; };
    for (int i = 0; i < kCells; ++i) {
        const int y0 = ys[size_t(i)], h = ys[size_t(i) + 1] - y0;
        if (h <= 0)
            continue;
        // Only the cells from the first to the last pixel of the head's
        // inside in these rows (a surface without pixels fills every
        // cell); a cell between them without one changes no pixel.
        int firstCell = 0, lastCell = kCells - 1;
        if (direct) {
            const auto [first, end] = pixels.KeySpan(xs.front() + origin.x, xs.back() + origin.x, y0 + origin.y,
                                                     y0 + h + origin.y);
            if (first >= end)
                continue;
            firstCell = cellAt(first - origin.x);
            lastCell = cellAt(end - 1 - origin.x);
        }
        // Neighbouring cells of one colour go in one call.
        int runLeft = 0, runRight = 0;
        COLORREF runColour = 0;
        const auto flush = [&] {
            if (runRight > runLeft)
                dc.ReplacePixel(runLeft, y0, runRight - runLeft, h, runColour, kHeadKeyColour);
            runLeft = runRight = 0;
        };
        for (int j = firstCell; j <= lastCell; ++j) {
            const int x0 = xs[size_t(j)], w = xs[size_t(j) + 1] - x0;
            if (w <= 0)
                continue;
            // A scale of 0 (or a value that is no number) shows 0 %.
            const double index = scale > 0 ? std::trunc(CellValue(j, i) * kCells / scale) : 0;
            // With scale 50, value 25 gives index 128. Limits are tested on the double before the
            // cast, so huge values become 256, and negative ones or NaN become 0; the palette
            // needs 257 entries.
            const COLORREF colour = palette[size_t(index >= kCells ? kCells : index > 0 ? int(index) : 0)];
            // A run grows only if the cell touches it and has the same colour; the width test
            // keeps the empty initial run from matching.
            if (runRight == x0 && runRight > runLeft && colour == runColour) {
                runRight = x0 + w;
                continue;
            }
            flush();
            runLeft = x0;
            runRight = x0 + w;
            runColour = colour;
        }
        // The last run of the row has no later cell to push it out.
        flush();
    }
}
