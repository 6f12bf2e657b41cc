#include "acquisition/DrvClock.h"

#include <chrono>

namespace {

class SteadyClock final : public DrvClock
{
public:
    std::uint32_t GetTickCount() const override
    {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    }
    COleDateTime Now() const override { return COleDateTime::GetCurrentTime(); }
};

} // namespace

DrvClock& SteadyDrvClock()
{
    static SteadyClock clock;
    return clock;
}
