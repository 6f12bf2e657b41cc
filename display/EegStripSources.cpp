/*
 * Takes the view's colours and interpolation setting once, with one cache per chunk, then turns
 * clock times into strip pixels by walking those caches in order.
 */
#include "display/EegStripSources.h"

#include "display/CEegDisplay.h"
#include "display/ViewServices.h"

#include <cmath>

EegStripSources::EegStripSources(CVmDoc* doc)
{
    // Without services the member initialisers stand, so the trace colours stay 0, and discharge
    // is false.
    const ViewServices* services = GetViewServices();
    const bool discharge = services && services->GetDischargeFilters();
    if (services) {
        for (int n = 0; n < kTraceColours; ++n)
            m_TraceColours[size_t(n)] = services->GetViewColor(ViewColor::Trace1, n);
        m_GridColour = services->GetViewColor(ViewColor::Grid1s);
        m_FragmentEndColour = services->GetViewColor(ViewColor::FragmentEnd);
        m_nRestoreCoef = services->GetRestoreCoef();
    }
    m_Caches = CFileSampleCache::MakeWorkerCaches(doc, discharge);
}

EegStripSources::~EegStripSources() = default;

double EegStripSources::TimeToPosition(const COleDateTime& t, double pps) const
{
    double x = 0;
    for (const auto& cache : m_Caches) {
        const COleDateTime start = cache->GetStartTime();
        // Relies on caches sorted by start time; a time before the first gives 0.
        if (start > t)
            break;
        const std::int64_t width = CEegDisplay::SourceWidth(*cache, pps);
        const double into = pps * (t - start).GetTotalDays() * 86400.0;
        // At 100 pixels per second, 2.5 s into the second chunk, after a first 1000 wide, gives
        // 1250.
        if (double(width) >= into)
            return x + into;
        x += double(width);
    }
    return x;
}
