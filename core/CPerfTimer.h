#pragma once
// A millisecond stopwatch on the monotonic clock.

#include <chrono>
#include <cstdint>

class CPerfTimer
{
public:
    CPerfTimer() : m_mark(Clock::now()) {}

    /// Milliseconds since the mark; then marks now.
    double Lap()
    {
        const auto now = Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - m_mark).count();
        m_mark = now;
        return ms;
    }
    /// Whole milliseconds since the mark, without marking.
    std::int64_t GetElapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_mark).count();
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point m_mark;
};
