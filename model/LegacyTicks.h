#pragma once
// The time base of the older record formats: positions in ticks of 1/400 s
// from the record start, and sampling rates as codes (100 x 2^code Hz).

#include "platform/WinTypes.h"

constexpr int kLegacyTicksPerSecond = 400;
constexpr double kLegacyTicksPerDay = kLegacyTicksPerSecond * 86400.0; // 34,560,000
// Codes 0 to 2 are what the older formats wrote; up to 6 (6400 Hz) a tick
// and a frame count still convert.
constexpr WORD kMaxLegacyRateCode = 6;

inline bool IsLegacyRateCode(WORD code)
{
    return code <= kMaxLegacyRateCode;
}

/// Frames per second of \a code (at most kMaxLegacyRateCode).
inline double LegacyRate(WORD code)
{
    return 100.0 * double(1 << code);
}

/// Frames in \a ticks at the rate of \a code (at most kMaxLegacyRateCode).
inline LONGLONG LegacyTicksToFrames(LONGLONG ticks, WORD code)
{
    return code <= 2 ? ticks >> (2 - code) : ticks * (LONGLONG(1) << (code - 2));
}

/// Ticks spanned by \a frames at the rate of \a code.
inline LONGLONG LegacyFramesToTicks(LONGLONG frames, WORD code)
{
    return code <= 2 ? frames * (LONGLONG(1) << (2 - code)) : frames >> (code - 2);
}

/// \a ticks as days.
inline double LegacyTicksToDays(LONGLONG ticks)
{
    return double(ticks) / kLegacyTicksPerDay;
}
