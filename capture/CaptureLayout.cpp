/*
 * Pure arithmetic that places the picture, the toolbar strip and its controls in a client area and
 * turns a tick into the recording label's opacity.
 */
#include "capture/CaptureLayout.h"

#include <cstdlib>

namespace CaptureLayout {

QRect PictureArea(int w, int h, bool toolbar)
{
    const int bottom = h - 1 - (toolbar ? kStripHeight : 0);
    return QRect(QPoint(1, 1), QPoint(w - 2, bottom - 1));
}

QRect Strip(int w, int h)
{
    return QRect(0, h - kStripHeight, w, kStripHeight);
}

QRect ControlRect(int control, int h, bool network)
{
    const int top = h - kStripHeight;
    if (control == kVolume)
        return QRect(1, top, 130, kStripHeight);
    if (!network && control >= kAutofocus)
        return QRect();
    int x = 131;
    // Preset 1 of a network camera starts at 131 + 5 * 26 + 5 + 5 = 271.
    for (int c = kAudio; c < control; ++c)
        x += kButtonWidth;
    // Gaps before "B" and before the presets.
    if (control >= kAdjust)
        x += 5;
    if (control >= kPreset1)
        x += 5;
    return QRect(x, top, kButtonWidth, kStripHeight);
}

bool IsControlShown(int control, int w, int h, bool toolbar, bool network)
{
    const QRect r = ControlRect(control, h, network);
    return toolbar && !r.isEmpty() && r.x() + r.width() <= w;
}

int RecBlinkAlpha(qint64 tick)
{
    // Tick 0 gives 256, tick 500 gives 0 and tick 999 gives 224.
    return int(std::abs(8 - (tick * 16 / 1000) % 16)) * 32;
}

} // namespace CaptureLayout
