#pragma once
// The stopwatch that moves a player's time while it plays without sound.
// Injectable, so that tests and step-by-step runs drive it by hand.

#include <QtGlobal>

#include <atomic>
#include <chrono>

class PlayClock
{
public:
    virtual ~PlayClock() = default;
    /// Milliseconds from any fixed origin, never decreasing.
    virtual qint64 NowMs() const = 0;
};

/// The machine's monotonic clock.
class SteadyPlayClock final : public PlayClock
{
public:
    qint64 NowMs() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

/// A clock that moves only when told to.
class ManualPlayClock final : public PlayClock
{
public:
    qint64 NowMs() const override { return m_ms.load(); }
    void Advance(qint64 ms) { m_ms += ms; }

private:
    std::atomic<qint64> m_ms{0};
};
