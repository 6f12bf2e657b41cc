#pragma once
// A chunk of 16-bit samples for the benchmarks: electrodes "E1".. "En",
// \a frames of them at \a rate from \a start; its file is the caller's.

#include "model/CChunk.h"

inline CChunk* NewBenchChunk(int channels, double rate, int frames, const COleDateTime& start)
{
    auto* chunk = new CChunk;
    for (int c = 0; c < channels; ++c) {
        auto* e = new CElectrode;
        e->m_strName = QStringLiteral("E%1").arg(c + 1);
        chunk->m_hookup.Add(e);
    }
    chunk->m_hookup.PackElectrodes();
    chunk->m_nBytesPerSample = 2 * channels;
    chunk->m_dSamplingRate = rate;
    chunk->m_nLength = frames;
    chunk->m_timeStart = start;
    chunk->m_timeEnd = start + COleDateTimeSpan(double(frames) / rate / 86400.0);
    return chunk;
}
