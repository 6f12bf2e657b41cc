/*
 * Keeps the low 32 bits of the millisecond count, which wrap after about 49.7 days.
 */
#include "platform/TickCount.h"

#include <chrono>

std::uint32_t SteadyTickCount()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}
