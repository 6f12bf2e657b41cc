#pragma once
// The application as the display's tests see it: colours far apart from
// each other, one known font, a count of cached samples and a surface.

#include "core/drawing/CDibDC.h"
#include "display/ViewServices.h"

#include <QFont>

#include <array>

namespace displaytest {

class TestViewServices final : public ViewServices
{
public:
    TestViewServices() { SetViewServices(this); }
    ~TestViewServices() override { SetViewServices(nullptr); }

    COLORREF GetViewColor(ViewColor color, int traceIndex = 0) const override
    {
        const int index = int(color) + (color == ViewColor::Trace1 ? traceIndex : 0);
        return colors[size_t(index)];
    }
    QFont GetViewFont(ViewFont font) const override
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(font == ViewFont::Banner ? 36 : font == ViewFont::Small ? 9 : 12);
        return f;
    }
    int GetScreenScale() const override { return screenScale; }
    int GetRestoreCoef() const override { return restoreCoef; }
    bool IsAstronomicTime() const override { return astronomic; }
    bool GetDischargeFilters() const override { return discharge; }
    double GetAnalysisSplit() const override { return 0.6; }
    QString GetMonitorBanner() const override { return QStringLiteral("Monitor. No data recording"); }
    void AddCachedSamples(long long count) override { cachedSamples += count; }
    CDibDC& GetSharedSurface() override { return surface; }

    // "Bk color" white, then colours that no blend of the others makes.
    std::array<COLORREF, 16> colors{
        RGB(255, 255, 255), RGB(255, 255, 0), RGB(0, 255, 255), RGB(128, 0, 0),
        RGB(255, 200, 200), RGB(160, 160, 160), RGB(220, 220, 220), RGB(0, 160, 0),
        RGB(0, 0, 0),       RGB(0, 0, 200),     RGB(200, 0, 0),     RGB(0, 120, 0),
        RGB(100, 0, 100),   RGB(0, 100, 100),   RGB(100, 100, 0),   RGB(60, 60, 60)};
    int screenScale = 100;
    int restoreCoef = 2;
    bool astronomic = false;
    bool discharge = false;
    long long cachedSamples = 0;
    CDibDC surface;
};

} // namespace displaytest
