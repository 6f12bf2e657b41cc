/*
 * Wraps the platform's tick and date functions in one process-wide clock.
 */
#include "acquisition/DrvClock.h"

#include "platform/TickCount.h"

namespace {

class SteadyClock final : public DrvClock
{
public:
    std::uint32_t GetTickCount() const override { return SteadyTickCount(); }
    COleDateTime Now() const override { return COleDateTime::GetCurrentTime(); }
};

} // namespace

DrvClock& SteadyDrvClock()
{
    // Built on the first call; concurrent first callers wait for it.
    static SteadyClock clock;
    return clock;
}
