/*
 * Converts between record pixels and scroll bar positions, turns wheel movement into a scrolling
 * target, and places a time of day on the right date.
 */
#include "display/Navigation.h"

#include <algorithm>
#include <climits>

namespace Navigation {

namespace {

// More than this apart, the picked time belongs to the neighbouring day.
constexpr double kDayCorrection = 20.0 / 24.0;

} // namespace

int BarPosition(std::int64_t x, std::int64_t totalWidth)
{
    if (totalWidth <= 0)
        return 0;
    // Pixel 5000 of 20000 gives 8000. The result is held to the int range, not to the bar's range.
    return int(std::clamp<std::int64_t>(x * kBarRange / totalWidth, INT_MIN, INT_MAX));
}

int BarPage(int paneWidth, std::int64_t totalWidth)
{
    if (totalWidth <= 0)
        return 1;
    return int(std::clamp<std::int64_t>(std::int64_t(paneWidth) * kBarRange / totalWidth, 0, INT_MAX));
}

std::int64_t PixelAtBarPosition(int position, std::int64_t totalWidth)
{
    return std::int64_t(double(position) / kBarRange * double(totalWidth));
}

int WheelTarget(int delta)
{
    // Dividing before multiplying by 100 gives the whole hundreds: 120 gives -200, 60 gives -100
    // and 59 gives 0.
    return delta * -2 / 120 * 100;
}

COleDateTime TimeOfDayNear(const COleDateTime& near, int hour, int minute, int second)
{
    COleDateTime picked;
    if (!near.IsValid()) {
        picked.SetStatus(COleDateTime::invalid);
        return picked;
    }
    if (picked.SetDateTime(near.GetYear(), near.GetMonth(), near.GetDay(), hour, minute, second) != 0)
        return picked;
    // With near at 23:50 and 00:10 picked, they are 0.986 days apart, more than 0.833, so the pick
    // moves to the next day.
    const double apart = (near - picked).GetTotalDays();
    if (apart > kDayCorrection)
        picked += COleDateTimeSpan(1.0);
    else if (-apart > kDayCorrection)
        picked -= COleDateTimeSpan(1.0);
    return picked;
}

} // namespace Navigation
