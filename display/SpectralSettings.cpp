/*
 * Supplies the starting rhythm bands and turns the epoch exponent into a sample count.
 */
#include "display/SpectralSettings.h"

#include <algorithm>

SpectralSettings::Bands SpectralSettings::DefaultBands()
{
    struct Default {
        const char* name;
        double low, high;
    };
    static const Default defaults[] = {{"Alfa", 8, 13}, {"Beta", 13, 30}, {"Delta", 1, 4}, {"Theta", 4, 8}};
    Bands bands;
    // Bands needs at least as many slots as the table has rows.
    for (size_t i = 0; i < std::size(defaults); ++i) {
        bands[i].m_bEnabled = 1;
        bands[i].m_strName = QLatin1String(defaults[i].name);
        bands[i].m_fLow = defaults[i].low;
        bands[i].m_fHigh = defaults[i].high;
    }
    return bands;
}

int SpectralSettings::GetEpochLength() const
{
    // Clamping before the shift keeps it defined: 8 gives 256, 20 gives 32768.
    return 1 << std::clamp(epochPow, 3, 15);
}
