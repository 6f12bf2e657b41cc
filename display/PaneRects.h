#pragma once
// The rectangles the trace pane repaints: those of an update region, each
// absorbing every later one whose columns overlap or touch its own, so that
// a repaint of scattered pieces becomes one full-height strip per range of
// columns.

#include "platform/WinTypes.h"

#include <QRect>
#include <QRegion>

#include <vector>

/// A rectangle of the drawing as Qt takes it.
inline QRect ToQRect(const CRect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

std::vector<QRect> MergePaneRects(const QRegion& region);
std::vector<QRect> MergePaneRects(std::vector<QRect> rects);
