/*
 * Defines the drawing switch, atomic because several threads may read it.
 */
#include "core/drawing/SmoothLines.h"

std::atomic<int> g_nSmoothLines{kDefaultSmoothLines};
