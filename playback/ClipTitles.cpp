/*
 * Works out which titles show at a given moment and how opaque they are, from 0 to 255. The start
 * title and the end card depend on the clip position in 100 ns units, with -1 for not drawn. The
 * find functions pick a mark by record time and pass its distance in seconds to the alpha
 * functions. Nothing is kept between calls.
 */
#include "playback/ClipTitles.h"

#include <algorithm>
#include <cmath>

namespace ClipTitles {

namespace {

constexpr double kUnitsPerSecond = 10000000.0;

double SecondsBetween(const COleDateTime& from, const COleDateTime& to)
{
    return (to - from).GetTotalDays() * 86400.0;
}

} // namespace

int StartTitleAlpha(LONGLONG position, double seconds)
{
    const auto end = LONGLONG(std::trunc(seconds * kUnitsPerSecond));
    if (position >= end)
        return -1;
    if (position < end - 5000000)
        return 255;
    // Fades out over the last half second: 2,500,000 units before the end gives 127.
    return int(std::trunc(double(end - position) * 255.0 * 2.0 / kUnitsPerSecond));
}

int EndCardAlpha(LONGLONG position, LONGLONG total)
{
    const LONGLONG remaining = total - position;
    if (remaining >= 10000000)
        return -1;
    if (remaining > 4600000)
        return 0;
    // Fades in as the end nears: 2,900,000 units remaining gives 127, and 400,000 or fewer give
    // 255.
    const double alpha = std::trunc(255.0 - double(remaining - 400000) * 255.0 * 2.0 / kUnitsPerSecond);
    return int(std::min(alpha, 255.0));
}

int EventTitleAlpha(double distance)
{
    if (distance < 0.5)
        return 255;
    return std::clamp(int(std::trunc((1.0 - distance) * 255.0)), 0, 255);
}

int IntervalTitleAlpha(double a, double b)
{
    // The nearer half second at either end sets the fade, the begin being tested first: a = 0.25
    // gives fade 0.25 and alpha 127.
    const double fade = a < 0.5 ? 0.5 - a : b >= 0.5 ? 0.0 : 0.5 - b;
    return std::clamp(int(std::trunc((1.0 - 2.0 * fade) * 255.0)), 0, 255);
}

ClipTitle FindEventTitle(const std::vector<ClipEventMark>& events, const COleDateTime& time)
{
    ClipTitle title;
    double nearest = 1.0;
    for (const ClipEventMark& e : events) {
        const double d = std::abs(SecondsBetween(e.time, time));
        // Starting from 1.0 leaves out events a second or more away; of equally near ones the
        // first wins.
        if (d < nearest) {
            nearest = d;
            title.found = true;
            title.text = e.text;
        }
    }
    if (title.found)
        title.alpha = EventTitleAlpha(nearest);
    return title;
}

ClipTitle FindIntervalTitle(const std::vector<ClipIntervalMark>& intervals,
                            const COleDateTime& time)
{
    ClipTitle title;
    for (const ClipIntervalMark& i : intervals) {
        const double a = SecondsBetween(i.begin, time);
        const double b = SecondsBetween(time, i.end);
        // Both ends are exclusive, and the first interval around the time wins.
        if (a > 0 && b > 0) {
            title.found = true;
            title.text = i.name;
            title.alpha = IntervalTitleAlpha(a, b);
            break;
        }
    }
    return title;
}

} // namespace ClipTitles
