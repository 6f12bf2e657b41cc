#pragma once
// The raster of a spectral map: 256 x 256 cells over the head seen from
// above, each taking a value interpolated from the band values at the
// electrodes, by inverse distance or inverse squared distance weights or
// linearly over a triangulation of the electrode places. Built once for a
// montage, its hookup and the interpolation method, and drawn for every
// band: the head, then each cell's colour on the head's key pixels only,
// so that outline, nose and ears stay.

#include "display/CGrid.h"
#include "display/CTriPoint.h"
#include "display/HeadPictureCache.h"
#include "display/MapColors.h"
#include "platform/WinTypes.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

class CDibDC;
class CEegViewParams;
class CHookup;
struct SpectralResult;

class CMapInterpolation
{
public:
    static constexpr int kCells = 256;
    enum GridType { Triangles = 0, InverseDistance = 1, InverseSquare = 2 };
    /// Per montage trace, the grid point of its electrode, if it has one.
    using Sites = std::vector<std::optional<CPoint>>;

    /// A place (0 .. 100 each way, (0, 0) none) as a grid point, place x
    /// 256 / 100; none outside the circle of radius 128 round the centre.
    static std::optional<CPoint> GridPoint(CPoint place);
    /// The grid points of \a params' traces, by their first electrode in
    /// \a hookup. A trace that the analysis leaves out has none, so that no
    /// value is ever looked for at its place.
    static Sites TraceSites(const CEegViewParams& params, const CHookup* hookup);
    /// Band \a band of \a result for each of \a traceCount montage traces
    /// (0 for a trace without a record).
    static std::vector<double> TraceValues(const SpectralResult& result, size_t band, int traceCount);

    /// The method \a gridType stands for: 0, 1, and 2 for any other.
    static int Method(int gridType) { return gridType == Triangles || gridType == InverseDistance ? gridType : InverseSquare; }

    /// Weights for \a gridType 1 (1 / r) and 2 (1 / r²), or the
    /// triangulation for 0.
    CMapInterpolation(int gridType, Sites sites);
    ~CMapInterpolation();
    CMapInterpolation(const CMapInterpolation&) = delete;
    CMapInterpolation& operator=(const CMapInterpolation&) = delete;

    /// Method(the grid type it was built for).
    int GetGridType() const { return m_nGridType; }
    const Sites& GetSites() const { return m_Sites; }

    /// The values of the montage's traces, and of the corners of the
    /// triangulation.
    void SetValues(const std::vector<double>& traceValues, double cornerValue);
    /// Cell (column, row)'s value after SetValues.
    double CellValue(int column, int row) const;
    /// The head into \a rect, its inside coloured: each cell by index
    /// trunc(value x 256 / scale) held to 0 .. 256 in \a palette.
    void Draw(CDibDC& dc, const CRect& rect, const std::vector<double>& traceValues, double scale,
              const MapPalette& palette);

    const CGrid* GetGrid() const { return m_pGrid.get(); }
    const CNode* GetCell(int column, int row) const { return m_Cells[size_t(row * kCells + column)]; }

private:
    void BuildWeights();
    void BuildTriangles();

    int m_nGridType;
    Sites m_Sites;
    std::vector<int> m_Placed;    // the traces with a site
    static constexpr size_t kLanes = 8;
    size_t m_nStride = 0;           // weights per cell: the placed traces, padded
    std::vector<float> m_Weights;   // per cell, one per placed trace
    std::vector<int> m_AtSite;      // per cell, the placed trace it lies on, or -1
    std::vector<double> m_Values;   // per placed trace
    std::vector<float> m_ValuesF;   // the same, padded
    std::array<CTriPoint, 4> m_Corners;
    std::vector<CTriPoint> m_Points; // per montage trace
    std::unique_ptr<CGrid> m_pGrid;
    std::vector<CNode*> m_Cells;
    HeadPictureCache m_Head;
};
