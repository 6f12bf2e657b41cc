#pragma once
// A stretch of a record drawn as a page, with a QPainter at a scale of its
// own: trace names at the left, the traces in rows, time lines and labels,
// chunk-end lines, sync marks and event texts, and a scale bar. The
// clipboard picture of a selection draws with it; a printed page takes the
// same walk over ranges and chunks with its own style.

#include "platform/COleDateTime.h"
#include "platform/WinTypes.h"

#include <QFont>
#include <QRect>

#include <cstdint>
#include <utility>
#include <vector>

class CEegDisplay;
class QPainter;

struct EegPageStyle {
    double pixelsPerMm = 3.0;
    double pixelsPerSecond = 100.0; // of the page
    int secondLineWidth = 2;        // whole-second lines
    int tracePenWidth = 1;
    int chunkEndPenWidth = 3;
    int syncPenWidth = 1;
    bool eventBackground = true;    // event texts on an opaque "Event background"
    bool scaleBar = true;           // a 10 mm bar at the right
    QFont nameFont;                 // trace names and events
    QFont timeFont;                 // time labels
};

class EegPagePainter
{
public:
    /// \a display gives the record, its caches, montage and settings.
    EegPagePainter(CEegDisplay& display, const EegPageStyle& style);

    /// Draws the record pixels \a parts (at the style's pixels per second,
    /// each [begin, end)) side by side from rect.left; the rows fill
    /// \a rect above the sync band. Names go right-aligned left of
    /// rect.left, time labels below rect.bottom.
    void Draw(QPainter& painter, const QRect& rect, const std::vector<std::pair<std::int64_t, std::int64_t>>& parts);

    /// The room the names take left of the rectangle and the labels below it.
    int NameColumnWidth() const;
    int TimeLabelHeight() const;

    /// Where the last Draw put a chunk-end line and the scale bar (page x,
    /// and the bar's height), for those who check a picture.
    std::vector<int> m_ChunkEnds;
    QRect m_ScaleBar;

private:
    void DrawSourcePart(QPainter& painter, const QRect& rect, int cache, std::int64_t sourceLeft,
                        std::int64_t a, std::int64_t b, int x);
    void DrawScaleBar(QPainter& painter, const QRect& rect);

    CEegDisplay& m_display;
    EegPageStyle m_style;
    int m_nSyncBand = 0;
};
