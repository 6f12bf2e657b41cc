#include "playback/ClipExportTiming.h"

#include "model/CVideoSegment.h"

#include <algorithm>
#include <cmath>

namespace ClipExportTiming {

double SourceRate(qint64 k, LONGLONG first, LONGLONG last)
{
    if (k < 2 || last <= first)
        return kDefaultSourceRate;
    return double(k - 1) * double(kMediaUnitsPerSecond) / double(last - first);
}

qint64 OutputFrames(double fps, qint64 k, double sourceRate)
{
    if (k <= 0)
        return 0;
    if (fps == 0.0 || !(sourceRate > 0))
        return k;
    const double n = std::trunc(fps * double(k) / sourceRate);
    return std::max<qint64>(1, qint64(std::min(n, 1e15)));
}

LONGLONG OutputTime(LONGLONG first, LONGLONG last, qint64 n, qint64 count, qint64 k)
{
    if (count <= 0 || k < 2 || last <= first)
        return first;
    // (last - first) / (k - 1) is one source period; output frame n stands
    // for source position n x k / count. Long double: the product of span,
    // n and k exceeds 64 bits for long segments.
    const long double position = (long double)(n) * (long double)(k) / (long double)(count);
    return first + LONGLONG(std::llround((long double)(last - first) * position / (long double)(k - 1)));
}

COleDateTime RecordTime(const CVideoSegment& segment, LONGLONG t)
{
    const double fromStart = double(t - segment.m_ref_start);
    COleDateTime date = segment.m_begin;
    if (segment.IsRelativeTiming()) {
        // Nothing to spread over: every frame at the begin.
        if (segment.m_ref_length > 0)
            date = segment.m_begin
                   + COleDateTimeSpan((segment.m_end - segment.m_begin).GetTotalDays() * fromStart
                                      / double(segment.m_ref_length));
    } else {
        date = segment.m_begin + COleDateTimeSpan(fromStart / 10000000.0 / 24.0 / 3600.0);
    }
    return date + COleDateTimeSpan(double(segment.m_VideoLatency) / 86400000.0);
}

double GainOf(int dB)
{
    return std::pow(10.0, double(dB) / 20.0);
}

void ApplyGain(qint16* samples, qsizetype count, double gain)
{
    if (!(gain > 1.05))
        return;
    for (qsizetype i = 0; i < count; ++i) {
        const double v = std::clamp(double(samples[i]) * gain, -32767.0, 32767.0);
        samples[i] = qint16(v); // truncated toward zero
    }
}

} // namespace ClipExportTiming
