/*
 * Converts between a stream's own ticks, 100-nanosecond units and milliseconds, and looks
 * attributes up by name; the functions share no state.
 */
#include "platform/media/MediaTypes.h"

#include <limits>

namespace {
__extension__ typedef __int128 Int128;
} // namespace

LONGLONG MediaUnitsFromTicks(qint64 ticks, int num, int den)
{
    if (den == 0)
        return 0;
    // 128 bits hold ticks x num x 10^7 for every 64-bit tick count.
    Int128 value = Int128(ticks) * num * kMediaUnitsPerSecond;
    value /= den; // truncates toward zero
    constexpr auto kMax = std::numeric_limits<LONGLONG>::max();
    constexpr auto kMin = std::numeric_limits<LONGLONG>::min();
    // Compared while still 128 bits wide, before the cast could wrap.
    if (value > kMax)
        return kMax;
    if (value < kMin)
        return kMin;
    return LONGLONG(value);
}

qint64 MediaUnitsToMs(LONGLONG units)
{
    const qint64 whole = units / kMediaUnitsPerMs; // toward zero
    const qint64 rest = units % kMediaUnitsPerMs;
    // The remainder takes the sign of units: 15000 leaves 1 and 5000 and becomes 2, -15000 becomes
    // -2.
    if (rest >= kMediaUnitsPerMs / 2)
        return whole + 1;
    if (rest <= -kMediaUnitsPerMs / 2)
        return whole - 1;
    return whole;
}

QString MediaAttribute(const MediaAttributes& attributes, const QString& name)
{
    // The first match wins when a name is repeated.
    for (const auto& [key, value] : attributes) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}
