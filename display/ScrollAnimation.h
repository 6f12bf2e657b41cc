#pragma once
// The EEG view's smooth scrolling. A target speed (100 = 0.2 px/ms at the
// default screen scale) is approached with a time constant of 100 ms; the
// distance between two steps is the exact integral of that approach, so the
// motion does not depend on how often the steps come. The target holds for
// 200 ms after the last push (longer while its arrow key is held), then
// falls to 0, and the motion stops once slower than 0.05 px/ms.

#include <cstdint>
#include <functional>
#include <optional>

class CScrollAnimation
{
public:
    /// Milliseconds on a monotonic clock.
    using Clock = std::function<double()>;

    static constexpr int kHoldMs = 200;
    /// Steps closer together than this do nothing.
    static constexpr int kMinStepMs = 6;
    /// Without "SmoothDrive" the steps are at least this far apart.
    static constexpr int kCoarseStepMs = 200;
    static constexpr double kStopVelocity = 0.05; // px/ms

    /// What a step needs to know of the view.
    struct StepInput {
        int screenScale = 100;  // "Mashtab"
        bool smoothDrive = true;
        /// The arrow key of the motion's direction is held: the target
        /// keeps holding.
        bool arrowHeld = false;
        /// Called once a step is due, before the motion: a selection dragged
        /// against the pane's edge follows it; true while such a drag runs,
        /// which keeps the target.
        std::function<bool(int target)> drag;
    };

    CScrollAnimation();
    /// The steady clock unless \a clock is given.
    void SetClock(Clock clock);

    /// A target of 0 stops at once; any other pushes the motion towards
    /// \a target, starting from \a scrollX when none runs.
    void Start(int target, std::int64_t scrollX);
    /// One step: the whole pixel to scroll to, when the motion moved past
    /// \a scrollX; nothing when the step came too early.
    std::optional<std::int64_t> Step(const StepInput& input, std::int64_t scrollX);
    /// The motion has gone beyond the record: it goes on from \a x.
    void ClampPosition(std::int64_t x) { m_dAnimPos = double(x); }

    bool IsActive() const { return m_nAnimTarget != 0 || m_dAnimVelocity != 0; }
    /// A released key ends the hold: the motion slows down from now on.
    void ReleaseHold() { m_nAnimHold = 0; }

    int m_nAnimTarget = 0;
    int m_nAnimHold = 0;          // ms
    double m_dAnimVelocity = 0.0; // px/ms
    double m_dAnimPos = 0.0;      // record pixels

private:
    Clock m_clock;
    double m_dMark = 0.0; // the stopwatch's last mark
};
