/*
 * Merges rectangles by their columns alone, whatever their rows, so a union also covers the rows
 * between its parts.
 */
#include "display/PaneRects.h"

std::vector<QRect> MergePaneRects(const QRegion& region)
{
    return MergePaneRects(std::vector<QRect>(region.begin(), region.end()));
}

std::vector<QRect> MergePaneRects(std::vector<QRect> rects)
{
    for (size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].isEmpty())
            continue;
        for (size_t j = i + 1; j < rects.size(); ++j) {
            if (rects[j].isEmpty())
                continue;
            // Columns left .. right - 1; touching counts.
            const int left = rects[i].left(), right = rects[i].left() + rects[i].width();
            const int jLeft = rects[j].left(), jRight = rects[j].left() + rects[j].width();
            if (jLeft > right || jRight < left)
                continue;
            rects[i] = rects[i].united(rects[j]);
            // An empty rectangle marks this one as absorbed; both loops skip it and the final copy
            // drops it.
            rects[j] = QRect();
        }
    }
    std::vector<QRect> out;
    for (const QRect& r : rects)
        if (r.width() > 0)
            out.push_back(r);
    return out;
}
