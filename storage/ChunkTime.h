#pragma once
// The end time of a chunk follows from its start, its frames and its rate:
// the start is that of the first frame after the pre-trigger ones, the end
// the time after the last frame.

#include "model/CChunk.h"
#include "platform/COleDateTimeSpan.h"

/// The start when the rate is unknown.
inline COleDateTime ChunkEndTime(const CChunk& chunk)
{
    if (!(chunk.m_dSamplingRate > 0))
        return chunk.m_timeStart;
    return chunk.m_timeStart
           + COleDateTimeSpan(double(chunk.GetSampleCount()) / chunk.m_dSamplingRate / 86400.0);
}
