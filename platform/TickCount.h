#pragma once
// Milliseconds of the monotonic clock, wrapping like a 32-bit counter: the
// tick that device I/O and the drivers stamp their events with.

#include <cstdint>

std::uint32_t SteadyTickCount();
