#pragma once
// What the page drawing needs to know of a printing device: the printable
// area in device pixels, where it lies on the paper, the dots per
// millimetre, the vertical dots per inch for fonts, whether it prints in
// colour, and whether the pages go to the preview.

#include "platform/WinTypes.h"

class QPageLayout;

struct PrintMetrics {
    int horzRes = 0;          // printable width, device pixels
    int vertRes = 0;          // printable height
    double pxPerMmX = 0;      // device pixels per millimetre
    double pxPerMmY = 0;
    int physWidth = 0;        // the paper, device pixels
    int physHeight = 0;
    int physOffsetX = 0;      // the printable area's corner on the paper
    int physOffsetY = 0;
    int logPixelsY = 96;      // dots per inch, for font sizes
    int numColors = 2;        // 1: the device prints black only
    bool preview = false;

    /// A device of \a dpi dots per inch (both ways) whose paper of
    /// \a widthMm x \a heightMm is printable to \a edgeMm of its edges.
    static PrintMetrics ForPaper(int dpi, double widthMm, double heightMm, double edgeMm = 0);
    /// The metrics of a page layout at \a dpi.
    static PrintMetrics FromPageLayout(const QPageLayout& layout, int dpi, bool colour, bool preview);
};

/// The rectangle inside \a marginsMm (millimetres from the paper's edges)
/// in the printable area's pixels, kept within that area. False when the
/// margins leave no room on the paper: nothing can be printed then.
bool GetPrintRect(const PrintMetrics& metrics, const CRect& marginsMm, CRect& out);
