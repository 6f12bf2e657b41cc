/*
 * Holds the process-wide pointer to the view's services and the base class's fallback answers for
 * scales, spectral settings and map colours.
 */
#include "display/ViewServices.h"

#include "display/MapColors.h"

#include <QStringList>

#include <algorithm>
#include <atomic>

namespace {

// Not owned: replacing the pointer deletes nothing, so whoever sets it must keep the object alive
// while it can be fetched. Release on store and acquire on load let another thread see the object
// fully built.
std::atomic<ViewServices*> g_viewServices{nullptr};

} // namespace

ViewServices* GetViewServices()
{
    return g_viewServices.load(std::memory_order_acquire);
}

void SetViewServices(ViewServices* services)
{
    g_viewServices.store(services, std::memory_order_release);
}

QString ScaleListDefault(ScaleList list)
{
    switch (list) {
    case ScaleList::PaperSpeed:
        return QStringLiteral("15 30 60 120");
    case ScaleList::Sensitivity:
        return QStringLiteral("1 1.5 2 3 5 7 10 15 20 30 50 70 100 150 200 300 500");
    case ScaleList::HighPass:
        return QStringLiteral("0.15 0.5 1 1.5 3");
    case ScaleList::LowPass:
        return QStringLiteral("10 15 20 25 30 35 40 50 60 70");
    }
    return {};
}

std::vector<double> ViewServices::GetScaleList(ScaleList list) const
{
    std::vector<double> values;
    for (const QString& number : ScaleListDefault(list).split(u' '))
        values.push_back(number.toDouble());
    return values;
}

SpectralSettings ViewServices::GetSpectralSettings() const
{
    SpectralSettings settings;
    // The other settings keep their defaults.
    settings.screenScale = GetScreenScale();
    return settings;
}

COLORREF ViewServices::GetMapColor(int value, bool colour) const
{
    return MapColor(value, colour, kDefaultMapColors);
}
