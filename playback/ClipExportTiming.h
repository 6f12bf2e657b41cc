#pragma once
// The arithmetic of a clip export: how many output frames a segment gives
// and when each is shown, the record time drawn on it, and the sound gain.
// Times are stream units (100 ns).

#include "platform/COleDateTime.h"
#include "platform/WinTypes.h"

#include <QtGlobal>

class CVideoSegment;

namespace ClipExportTiming {

/// The rate used when a segment has fewer than two frames to measure.
inline constexpr double kDefaultSourceRate = 25.0;

/// A segment's frame rate from its counted frames: \a k frames from \a
/// first to \a last; 25 when fewer than two frames or no time between them.
double SourceRate(qint64 k, LONGLONG first, LONGLONG last);
/// Output frames for \a k source frames: trunc(fps × k ÷ sourceRate), or k
/// for an fps of 0 (the source's rate); at least 1 when k ≥ 1.
qint64 OutputFrames(double fps, qint64 k, double sourceRate);
/// The source time of output frame \a n of \a count made from \a k source
/// frames from \a first to \a last: the frames are spread evenly over the
/// k source frame periods, so that at the source's rate each output frame
/// keeps its source frame's time, and the one shown with the last source
/// frame lands on \a last. \a first for k below 2.
LONGLONG OutputTime(LONGLONG first, LONGLONG last, qint64 n, qint64 count, qint64 k);
/// Whether source frame \a s (of \a k) still makes output frame \a n (of \a
/// count): s × count ≥ n × k.
inline bool SourceCovers(qint64 s, qint64 n, qint64 k, qint64 count)
{
    return n < count && s * count >= n * k;
}

/// The record time of an output frame at stream time \a t of \a segment:
/// spread between its begin and end without a frame-time table, else its
/// begin plus the time from its used start; then its video latency.
COleDateTime RecordTime(const CVideoSegment& segment, LONGLONG t);

/// The gain of "AmpAudio" \a dB: 10^(dB / 20).
double GainOf(int dB);
/// Multiplies \a count 16-bit samples by \a gain when it is above 1.05,
/// truncating and clipping at ±32767; smaller gains leave them.
void ApplyGain(qint16* samples, qsizetype count, double gain);

} // namespace ClipExportTiming
