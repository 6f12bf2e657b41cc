/*
 * Chooses a label interval to suit the zoom and tests which seconds fall on it.
 */
#include "display/TimeLabels.h"

#include <algorithm>
#include <cmath>
#include <iterator>

int TimeLabelStep(double pixelsPerSecond, double spacing)
{
    static constexpr int kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
    if (!(pixelsPerSecond > 0))
        return kSteps[std::size(kSteps) - 1];
    // A spacing of 80 at 10 pixels per second needs 8 s, so 10 is chosen.
    const double seconds = spacing / pixelsPerSecond;
    for (const int step : kSteps)
        if (step >= seconds)
            return step;
    constexpr double kMaxHours = 24 * 366 * 10;
    // The cap keeps the product within int.
    return 3600 * int(std::min(std::ceil(seconds / 3600), kMaxHours));
}

bool IsLabelledSecond(double second, int step)
{
    return std::fmod(std::round(second), double(step)) == 0;
}
