#pragma once
// The capture window's geometry apart from its widgets: the picture area,
// the toolbar strip under it and its controls (the volume slider, then
// "A", "mic", "B" and, for a network camera, "AF", "Night" and the eight
// presets), which show only where they fit; the blink of the recording
// label.

#include <QRect>
#include <QSize>

#include <QtGlobal>

namespace CaptureLayout {

inline constexpr int kStripHeight = 26;
inline constexpr int kButtonWidth = 26;
inline constexpr int kPresets = 8;

enum Control {
    kVolume = 0,
    kAudio,
    kMic,
    kAdjust,
    kAutofocus,
    kNight,
    kPreset1,
    kControls = kPreset1 + kPresets,
};

/// The picture area of a \a w x \a h client area.
QRect PictureArea(int w, int h, bool toolbar);
QRect Strip(int w, int h);
/// Where a control lies; empty for the network camera's buttons of a
/// local camera.
QRect ControlRect(int control, int h, bool network);
/// Shown: the toolbar is on and the control's right edge lies inside the
/// client width.
bool IsControlShown(int control, int w, int h, bool toolbar, bool network);

/// The recording label's red opacity (0..256) at \a tick ms: a triangle
/// of one second.
int RecBlinkAlpha(qint64 tick);

} // namespace CaptureLayout
