#pragma once
// The time source of a driver's worker: a millisecond tick that wraps like
// a 32-bit counter, and the wall-clock time that stamps the start of the
// frames. The steady clock is the real one; tests step a manual one.

#include "platform/COleDateTime.h"

#include <atomic>
#include <cstdint>

class DrvClock
{
public:
    virtual ~DrvClock() = default;

    /// Milliseconds on a monotonic clock, modulo 2^32.
    virtual std::uint32_t GetTickCount() const = 0;
    /// The current wall-clock time.
    virtual COleDateTime Now() const = 0;
};

/// The steady clock of the process, shared by every driver.
DrvClock& SteadyDrvClock();

/// A clock that moves only when told; safe to step from one thread while a
/// worker reads it.
class ManualDrvClock final : public DrvClock
{
public:
    explicit ManualDrvClock(std::uint32_t tick = 0, COleDateTime now = COleDateTime(45000.0))
        : m_tick(tick), m_now(DATE(now))
    {
    }

    std::uint32_t GetTickCount() const override { return m_tick.load(std::memory_order_acquire); }
    COleDateTime Now() const override { return COleDateTime(m_now.load(std::memory_order_acquire)); }

    /// Moves both the tick and the wall-clock time on by \a ms.
    void Advance(std::uint32_t ms)
    {
        m_tick.fetch_add(ms, std::memory_order_acq_rel);
        double now = m_now.load(std::memory_order_relaxed);
        while (!m_now.compare_exchange_weak(now, now + ms / 86400000.0, std::memory_order_acq_rel)) {
        }
    }

private:
    std::atomic<std::uint32_t> m_tick;
    std::atomic<double> m_now;
};
