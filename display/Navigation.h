#pragma once
// The arithmetic of moving along a record: the scroll bar's fixed scale of
// 0 .. 32000 over the record's width (in 64 bits, as records at high paper
// speeds are wider than 2^31 / 32000 pixels), the wheel's push of the
// smooth scrolling, and the day a time of day typed into the time picker
// falls on.

#include "platform/COleDateTime.h"

#include <cstdint>

namespace Navigation {

/// The scroll bar's range is always 0 .. kBarRange.
inline constexpr int kBarRange = 32000;

/// Record pixel \a x on the bar's scale; 0 for an empty record.
int BarPosition(std::int64_t x, std::int64_t totalWidth);
/// A page of \a paneWidth pixels on the bar's scale; 1 for an empty record.
int BarPage(int paneWidth, std::int64_t totalWidth);
/// The record pixel at bar position \a position, truncated.
std::int64_t PixelAtBarPosition(int position, std::int64_t totalWidth);

/// The smooth scrolling's target for a wheel turn of \a delta (120 a
/// notch, positive away from the user): -200 a notch, in whole hundreds,
/// so that less than half a notch stops the motion.
int WheelTarget(int delta);

/// The moment at \a hour:\a minute:\a second nearest to \a near: on
/// near's day, or the day after or before when that lies more than 20
/// hours away. Not valid when \a near is not.
COleDateTime TimeOfDayNear(const COleDateTime& near, int hour, int minute, int second);

} // namespace Navigation
