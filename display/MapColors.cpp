/*
 * Maps an index to a grey level or to a mix of the two neighbouring colour stops, in integer
 * arithmetic throughout.
 */
#include "display/MapColors.h"

#include <algorithm>

namespace {

int ChannelSum(COLORREF c)
{
    return GetRValue(c) + GetGValue(c) + GetBValue(c);
}

} // namespace

COLORREF MapColor(int index, bool colour, const MapColorStops& stops)
{
    const int v = std::clamp(index, 0, 256);
    if (!colour) {
        int g = v * 255 / 256;
        if (ChannelSum(stops[0]) > ChannelSum(stops[1]))
            g = 255 - g;
        return RGB(g, g, g);
    }
    const int s = v * 10 / 256;
    // There is no stop past the last one to mix with.
    if (s >= 10)
        return stops[10];
    const COLORREF lower = stops[size_t(s)], upper = stops[size_t(s + 1)];
    // Index 100 falls in section 3, which runs from 76 to 102, so the mix is 24/26 of the way from
    // stop 3 to stop 4.
    const int lo = s * 256 / 10;
    const int span = (s + 1) * 256 / 10 - lo;
    const auto mix = [&](int a, int b) { return a + (b - a) * (v - lo) / span; };
    return RGB(mix(GetRValue(lower), GetRValue(upper)), mix(GetGValue(lower), GetGValue(upper)),
               mix(GetBValue(lower), GetBValue(upper)));
}
