#pragma once
// Small helpers shared by the drawing tests.

#include "core/drawing/CDibDC.h"
#include "core/drawing/SmoothLines.h"

#include <QImage>

// Sets the direct-drawing switch for one test and puts it back.
class SmoothLinesScope
{
public:
    explicit SmoothLinesScope(int value) : m_old(g_nSmoothLines.exchange(value)) {}
    ~SmoothLinesScope() { g_nSmoothLines = m_old; }
    SmoothLinesScope(const SmoothLinesScope&) = delete;
    SmoothLinesScope& operator=(const SmoothLinesScope&) = delete;

private:
    int m_old;
};

// A surface of exactly w x h, filled with an opaque colour.
inline void MakeSurface(CDibDC& dc, int w, int h, COLORREF fill = RGB(255, 255, 255))
{
    dc.CreateSurface(w, h);
    static_cast<CDC&>(dc).FillSolidRect(0, 0, w, h, fill);
}

inline DWORD Px(const CDibDC& dc, int x, int y)
{
    return reinterpret_cast<const DWORD*>(dc.GetImage().constScanLine(y))[x];
}

inline DWORD Px(const QImage& image, int x, int y)
{
    return reinterpret_cast<const DWORD*>(image.constScanLine(y))[x];
}

// Darkening of one channel (blue) of a pixel against white.
inline int Darkening(const CDibDC& dc, int x, int y)
{
    return 255 - int(Px(dc, x, y) & 0xFFu);
}
