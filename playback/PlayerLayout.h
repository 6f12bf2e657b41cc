#pragma once
// The geometry of the player window apart from its widgets: where each of
// its items lies, how the wheel and a drag zoom and pan the picture, where
// a time falls in the sound track, and what its menus mark.

#include "platform/COleDateTime.h"
#include "platform/WinTypes.h"

#include <QtGlobal>

#include <array>

namespace PlayerLayout {

// Items of the window (GetItemRect); 8 is none.
enum Item {
    kVideoArea = 0,
    kToolbar = 1,
    kSpeedSlider = 2,
    kPlayButton = 3,
    kTimeField = 4,
    kVolumeSlider = 5,
    kSoundButton = 6,
    kAdjustButton = 7,
    kTrack = 9,
    kTrackButtons = 10,
    kGainUp = 11,
    kGainDown = 12,
    kSpanDown = 13,
    kSpanUp = 14,
};
inline constexpr int kItems = 15;
inline constexpr int kToolbarHeight = 26;
inline constexpr int kTrackHeight = 60;

// Item \a n of a client area of \a cx x \a cy pixels.
CRect ItemRect(int n, int cx, int cy, bool toolbar, bool track);
// Whether a toolbar control at \a item stays clear of the time text.
bool ItemFits(int item, int cx, int cy);

// Zoom steps and the shown part of the picture: its left and top edge as
// fractions of the picture.
inline constexpr std::array<double, 6> kZoomTable{1.0, 1.25, 1.5, 2.0, 2.5, 3.0};
struct View {
    int zoom = 0; // index into kZoomTable
    double panX = 0.0;
    double panY = 0.0;
    double Zoom() const { return kZoomTable[size_t(zoom)]; }
};
// Within [0, 1 - 1/zoom].
double ClampPan(double pan, double zoom);
// One wheel step (\a delta's sign) about picture point (px, py) of a
// \a w x \a h picture: that point stays under the pointer until the pan
// meets its limits.
void WheelZoom(View& view, int delta, double px, double py, int w, int h);
// A drag of (dx, dy) client pixels over a video area of \a areaW x \a
// areaH from the pan at the drag's start.
void DragPan(View& view, double startX, double startY, int dx, int dy, int areaW, int areaH);
// The part of a \a w x \a h top-down picture shown: x, y, width, height.
CRect SourceRect(const View& view, int w, int h);

// The sound track: 100 ns units per column and the left shift of the
// sample values, kept where columns stay drawable.
inline constexpr quint64 kMinTrackSpan = 1000;
inline constexpr quint64 kMaxTrackSpan = 100000000;
inline constexpr quint64 kDefaultTrackSpan = 100000;
inline constexpr int kMaxTrackGain = 15;
inline constexpr int kDefaultTrackGain = 2;
quint64 HalveSpan(quint64 span);
quint64 DoubleSpan(quint64 span);
int RaiseGain(int gain);
int LowerGain(int gain);
// Column of time \a t in a track \a width wide centred on \a centre.
double TimeToTrackX(const COleDateTime& t, const COleDateTime& centre, quint64 span, int width);

// The sound meter: how many bits the loudest value takes.
int BitLength(int value);

// The menus. Speeds of items 2000..2005; the item to mark for \a speed
// (exact), -1 for none.
inline constexpr std::array<double, 6> kSpeedTable{0.25, 0.5, 0.75, 1.0, 1.5, 2.0};
int SpeedItem(double speed);
// The percentage (100, 90, ..., 0) whose volume \a volume is, -1 none.
int VolumePercent(int volume);
inline constexpr int VolumeOfPercent(int percent)
{
    return percent * 0xFFFF / 100;
}

} // namespace PlayerLayout
