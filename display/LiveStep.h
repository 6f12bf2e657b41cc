#pragma once
// One step of the live pane on new frames: how far the write position
// moves, in whole pixels, and what of the pane that repaints or scrolls.
// The fraction of a pixel stays in the drawn-frame count, so that no frame
// is drawn twice or skipped at any sampling rate.
//
// Pane columns: the strips are half-open column ranges [left, right), not
// yet clipped to the pane.

#include <cstdint>

struct LiveStepResult {
    /// Whole pixels the write position moved; 0: nothing to repaint.
    int pixels = 0;
    /// Sweep mode wrapped: [wrapLeft, width) repaints at once, before the
    /// new strip.
    bool wrapped = false;
    int wrapLeft = 0;
    /// Scroll mode: the pane's contents move by scrollBy (negative, left)
    /// after [edgeLeft, width) was invalidated; 0: no scroll.
    int scrollBy = 0;
    int edgeLeft = 0;
    /// The newest strip, repainted over the pane's full height.
    int left = 0;
    int right = 0;
};

class LiveStep
{
public:
    /// Columns of the strip right of the write position that repaint too:
    /// the write position's bar and the antialiased ends.
    static constexpr int kTrailing = 10;

    struct Geometry {
        double pixelsPerSecond = 0;
        double sampleRate = 0;
        int paneWidth = 0;
        bool scrolling = false;
        int smoothLines = 0; // at 2 or more the strip starts 10 columns further left
    };

    /// Moves \a writeX and \a drawnFrame to the recorder's frame position
    /// \a framePosition. A position behind the drawn one (a restarted
    /// recorder) moves nothing.
    static LiveStepResult Advance(const Geometry& geometry, std::int64_t framePosition,
                                  double& drawnFrame, int& writeX);
};
