#pragma once
// The process-wide direct-drawing switch, kept by the shell from the
// profile value "SmoothLines" (default 2):
//   0   every surface operation goes through the painter;
//   >=1 fills, one-pixel lines, text blends and colour replacement write
//       pixels directly on surfaces that have pixels;
//   >=2 trace polylines are antialiased as well.
// Read by every drawing call, on any thread.

#include <atomic>

extern std::atomic<int> g_nSmoothLines;

// The switch as read at start-up when the profile holds no value.
inline constexpr int kDefaultSmoothLines = 2;
