/*
 * Moves a scroll position along an exponential approach to a target speed. Start sets the target
 * and the hold time, and each due Step advances position and speed by the time since the last
 * mark, then lets the target lapse.
 */
#include "display/ScrollAnimation.h"

#include <chrono>
#include <cmath>

namespace {

// 1 / the time constant of the approach, per ms.
constexpr double kRate = 0.01;

double SteadyMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

CScrollAnimation::CScrollAnimation() : m_clock(SteadyMs)
{
    m_dMark = m_clock();
}

void CScrollAnimation::SetClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(SteadyMs);
    m_dMark = m_clock();
}

void CScrollAnimation::Start(int target, std::int64_t scrollX)
{
    if (target == 0) {
        m_nAnimTarget = 0;
        m_dAnimVelocity = 0;
        m_nAnimHold = 0;
        return;
    }
    // Without a target the position and the stopwatch start afresh, so idle time does not count as
    // motion. The speed is kept, so a push during the slowing down carries on from it.
    if (m_nAnimTarget == 0) {
        m_dAnimPos = double(scrollX);
        m_dMark = m_clock();
    }
    m_nAnimTarget = target;
    m_nAnimHold = kHoldMs;
}

std::optional<std::int64_t> CScrollAnimation::Step(const StepInput& input, std::int64_t scrollX)
{
    const double now = m_clock();
    // A refused step leaves the mark alone, so its time goes into the next one.
    const double elapsed = std::floor(now - m_dMark);
    if (elapsed < kMinStepMs || (!input.smoothDrive && elapsed < kCoarseStepMs))
        return std::nullopt;
    const bool dragging = input.drag && input.drag(m_nAnimTarget);

    const double t = now - m_dMark;
    m_dMark = now;
    const double c = double(m_nAnimTarget) * input.screenScale / 50000.0;
    const double d = std::exp(-kRate * t);
    // Uses the old speed, so it must precede the speed update. Target 100 at scale 100 gives c =
    // 0.2; from rest, 100 ms move about 7.4 pixels and reach 0.126 px/ms.
    m_dAnimPos += (1 - d) * (m_dAnimVelocity - c) / kRate + c * t;
    if (!input.arrowHeld)
        m_nAnimHold -= int(t);
    m_dAnimVelocity = d * (m_dAnimVelocity - c) + c;

    std::optional<std::int64_t> to;
    if (const auto x = std::int64_t(std::trunc(m_dAnimPos)); x != scrollX)
        to = x;
    if (m_nAnimHold < 0 && !dragging)
        m_nAnimTarget = 0;
    // The decay alone only approaches 0; this sets the speed to exactly 0, which IsActive tests
    // for.
    if (m_nAnimTarget == 0 && std::fabs(m_dAnimVelocity) < kStopVelocity)
        Start(0, scrollX);
    return to;
}
