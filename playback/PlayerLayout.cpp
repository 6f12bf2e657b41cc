/*
 * Computes the player window's geometry and menu marks from the arguments alone; zoom, pan, span
 * and gain live with the caller. Most toolbar controls form a chain in ItemRect, each placed from
 * the right edge of the one before, so a change of width moves those after it. WheelZoom and
 * DragPan alter the View in place and pass each new pan through ClampPan.
 */
#include "playback/PlayerLayout.h"

#include <algorithm>
#include <cmath>

namespace PlayerLayout {

namespace {

CRect Shrunk(CRect r)
{
    r.InflateRect(-1, -1);
    return r;
}

} // namespace

// Play ends at 25, speed spans 26 to 156, volume 156 to 286, sound 287 to 311 and adjust 312 to
// 336. A control gets its rectangle even when toolbar is false.
CRect ItemRect(int n, int cx, int cy, bool toolbar, bool track)
{
    switch (n) {
    case kVideoArea: {
        CRect r(1, 1, cx - 1, cy - 1);
        if (toolbar)
            r.bottom -= kToolbarHeight;
        if (track)
            r.bottom -= kTrackHeight;
        return r;
    }
    case kToolbar:
        return CRect(0, cy - 25, cx, cy);
    case kPlayButton:
        return Shrunk(CRect(0, cy - 26, 26, cy));
    case kSpeedSlider: {
        const int x = ItemRect(kPlayButton, cx, cy, toolbar, track).right + 1;
        return CRect(x, cy - 26, x + 130, cy);
    }
    case kTimeField:
        return Shrunk(CRect(cx - 80, cy - 26, cx, cy));
    case kVolumeSlider: {
        const int x = ItemRect(kSpeedSlider, cx, cy, toolbar, track).right;
        return CRect(x, cy - 26, x + 130, cy);
    }
    case kSoundButton: {
        const int x = ItemRect(kVolumeSlider, cx, cy, toolbar, track).right;
        return Shrunk(CRect(x, cy - 26, x + 26, cy));
    }
    case kAdjustButton: {
        const int x = ItemRect(kSoundButton, cx, cy, toolbar, track).right;
        return Shrunk(CRect(x, cy - 26, x + 26, cy));
    }
    case kTrack: {
        // A hidden track gets zero height; with both bars shown it runs from cy - 87 to cy - 25.
        const CRect video = ItemRect(kVideoArea, cx, cy, toolbar, track);
        // Without the toolbar the track takes the strip it leaves.
        const int bottom = !track ? video.bottom
                                  : toolbar ? ItemRect(kToolbar, cx, cy, toolbar, track).top : cy - 1;
        return CRect(40, video.bottom, video.right, bottom);
    }
    case kTrackButtons: {
        const CRect t = ItemRect(kTrack, cx, cy, toolbar, track);
        return CRect(0, t.top, 40, t.bottom);
    }
    case kGainUp:
    case kGainDown:
    case kSpanDown:
    case kSpanUp: {
        const CRect c = ItemRect(kTrackButtons, cx, cy, toolbar, track);
        const int t = c.top;
        if (n == kGainUp)
            return CRect(0, t + 20, 20, t + 40);
        if (n == kGainDown)
            return CRect(20, t + 20, 40, t + 40);
        if (n == kSpanDown)
            return CRect(0, t, 40, t + 20);
        return CRect(0, t + 40, 40, c.bottom);
    }
    default:
        return CRect();
    }
}

bool ItemFits(int item, int cx, int cy)
{
    // The time field begins at cx - 79, so the adjust button, ending at 336, fits from a width of
    // 416.
    return ItemRect(item, cx, cy, true, false).right < ItemRect(kTimeField, cx, cy, true, false).left;
}

double ClampPan(double pan, double zoom)
{
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    return std::clamp(pan, 0.0, std::max(0.0, 1.0 - 1.0 / zoom));
}

void WheelZoom(View& view, int delta, double px, double py, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    const double z0 = view.Zoom();
    if (delta < 0 && view.zoom > 0)
        --view.zoom;
    else if (delta > 0 && view.zoom < int(kZoomTable.size()) - 1)
        ++view.zoom;
    const double z1 = view.Zoom();
    // Going from 1.0 to 1.25 at px 100 of w 400 gives 100 - 80 = 20, a pan of 0.05; 20 + 80 is
    // again picture column 100.
    view.panX = ClampPan((px / z0 - px / z1 + w * view.panX) / w, z1);
    view.panY = ClampPan((py / z0 - py / z1 + h * view.panY) / h, z1);
}

void DragPan(View& view, double startX, double startY, int dx, int dy, int areaW, int areaH)
{
    const double z = view.Zoom();
    // Counted from the pan at the drag's start, so dx must be the whole way since then, not the
    // last step.
    if (areaW > 0)
        view.panX = ClampPan(startX - double(dx) / areaW / z, z);
    if (areaH > 0)
        view.panY = ClampPan(startY - double(dy) / areaH / z, z);
}

CRect SourceRect(const View& view, int w, int h)
{
    const double z = view.Zoom();
    const int x = int(std::trunc(w * view.panX));
    const int y = int(std::trunc(h * view.panY));
    const int sw = int(std::trunc(w / z));
    const int sh = int(std::trunc(h / z));
    return CRect(x, y, x + sw, y + sh);
}

quint64 HalveSpan(quint64 span)
{
    return std::max(span / 2, kMinTrackSpan);
}

quint64 DoubleSpan(quint64 span)
{
    return std::min(span * 2, kMaxTrackSpan);
}

int RaiseGain(int gain)
{
    return std::min(gain + 1, kMaxTrackGain);
}

int LowerGain(int gain)
{
    return gain > 0 ? gain - 1 : 0;
}

double TimeToTrackX(const COleDateTime& t, const COleDateTime& centre, quint64 span, int width)
{
    // At a span of 100000, 1 s after the centre lies 100 columns right of it. The span must not be
    // 0.
    return (t - centre).GetTotalDays() * 864000000000.0 / double(span) + width / 2;
}

int BitLength(int value)
{
    int n = 0;
    // Negative values count as 0 and take no bits; 255 takes 8, 256 takes 9.
    for (unsigned v = unsigned(std::max(value, 0)); v != 0; v >>= 1)
        ++n;
    return n;
}

int SpeedItem(double speed)
{
    // Exact comparison works because a double holds each of these table values without rounding.
    for (size_t i = 0; i < kSpeedTable.size(); ++i)
        if (kSpeedTable[i] == speed)
            return int(i);
    return -1;
}

int VolumePercent(int volume)
{
    // VolumeOfPercent rounds down, so 50 percent is 32767, and 32768 matches no entry.
    for (int p = 100; p >= 0; p -= 10)
        if (VolumeOfPercent(p) == volume)
            return p;
    return -1;
}

} // namespace PlayerLayout
