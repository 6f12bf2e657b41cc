/*
 * Turns newly arrived frames into whole pixels of movement and the column ranges to repaint,
 * scrolling the pane or wrapping to its left edge. The caller keeps drawnFrame and writeX between
 * calls.
 */
#include "display/LiveStep.h"

#include <algorithm>
#include <cmath>

LiveStepResult LiveStep::Advance(const Geometry& geometry, std::int64_t framePosition,
                                 double& drawnFrame, int& writeX)
{
    LiveStepResult result;
    if (!(geometry.sampleRate > 0) || !(geometry.pixelsPerSecond > 0))
        return result;
    const double perFrame = geometry.pixelsPerSecond / geometry.sampleRate;
    // At 100 pixels and 250 frames per second perFrame is 0.4: 7 new frames give 2 pixels,
    // drawnFrame advances by 5 frames, and the other 2 wait for the next step.
    const double pixels = std::floor((double(framePosition) - drawnFrame) * perFrame);
    if (!(pixels >= 1))
        return result;
    const int width = geometry.paneWidth;
    // A stall longer than the pane: the step covers the whole pane once, and
    // the drawn frame still takes every pixel so that the time axis stays true.
    const int px = pixels > 1e9 ? 1000000000 : int(pixels);
    drawnFrame += pixels / perFrame;
    result.pixels = px;
    result.left = writeX - (geometry.smoothLines >= 2 ? 11 : 1);
    if (width <= 0) {
        writeX = 0;
        return result;
    }
    const std::int64_t next = std::int64_t(writeX) + px;
    if (next > width) {
        if (geometry.scrolling) {
            // With width 800, writeX 795 and 20 pixels, next is 815: the contents move by -15 and
            // the strip starts at 784.
            const std::int64_t d = std::max<std::int64_t>(width - next, -std::int64_t(width));
            result.edgeLeft = width - kTrailing;
            result.scrollBy = int(d);
            result.left = int(width + d - 1);
            writeX = width;
        } else {
            result.wrapped = true;
            result.wrapLeft = px >= width ? 0 : result.left;
            // An exact multiple of the width stays at the right edge instead of becoming column 0:
            // 815 gives 15, 1600 gives 800.
            writeX = int(next % width == 0 ? width : next % width);
            result.left = 0;
        }
    } else {
        writeX = int(next);
    }
    result.right = writeX + kTrailing;
    return result;
}
