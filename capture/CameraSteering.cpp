/*
 * Turns the user's zoom, drag, click and key input into commands for the PtzControl it was given.
 * Zooming starts from the camera's reported zoom, snapped to the step table, while the arrow keys
 * rely on the pan and tilt speeds remembered here, which KeyDown and KeyRelease must keep equal to
 * the last Move sent.
 */
#include "capture/CameraSteering.h"

#include <cstdlib>

// The strict comparison keeps the earlier of two equal distances: 150 is 50 away from both 100 and
// 200 and gives step 1, the 100.
int CameraSteering::NearestZoomStep(int zoom)
{
    int best = 0;
    for (int i = 1; i < int(kZoomSteps.size()); ++i)
        if (std::abs(kZoomSteps[size_t(i)] - zoom) < std::abs(kZoomSteps[size_t(best)] - zoom))
            best = i;
    return best;
}

std::optional<int> CameraSteering::ZoomInFrom(int zoom)
{
    // Counted from the nearest step, not the next higher value: 190 snaps to 200 and goes to 300,
    // and 9600 snaps to 10000 and has no step left.
    const int step = NearestZoomStep(zoom);
    if (step + 1 >= int(kZoomSteps.size()))
        return std::nullopt;
    return kZoomSteps[size_t(step + 1)];
}

std::optional<int> CameraSteering::ZoomOutFrom(int zoom)
{
    const int step = NearestZoomStep(zoom);
    if (step == 0)
        return std::nullopt;
    return kZoomSteps[size_t(step - 1)];
}

double CameraSteering::DegreesPerPixel(int zoom, int clientWidth)
{
    if (clientWidth <= 0)
        return 0.0;
    // Zoom 0 gives a view of 50 degrees, zoom 9450 one of 5. Over 500 pixels that is 0.1 and 0.01
    // degrees each.
    return (52500.0 / (zoom + 1050.0)) / clientWidth;
}

void CameraSteering::ZoomIn()
{
    if (const auto zoom = ZoomInFrom(m_control.GetZoom()))
        m_control.SetZoom(*zoom);
}

void CameraSteering::ZoomOut()
{
    if (const auto zoom = ZoomOutFrom(m_control.GetZoom()))
        m_control.SetZoom(*zoom);
}

void CameraSteering::ZoomToStep(int step)
{
    if (step >= 0 && step < int(kZoomSteps.size()))
        m_control.SetZoom(kZoomSteps[size_t(step)]);
}

void CameraSteering::Wheel(int delta)
{
    if (delta > 0)
        ZoomIn();
    else if (delta < 0)
        ZoomOut();
}

void CameraSteering::Drag(int dx, int dy, int clientWidth)
{
    if (dx == 0 && dy == 0)
        return;
    const double f = m_rotated ? -1.0 : 1.0;
    const double s = DegreesPerPixel(m_control.GetZoom(), clientWidth);
    // At zoom 0 and 500 pixels of width, a drag of 100 to the right pans by -10, so the picture
    // follows the pointer; a rotated picture pans by +10.
    m_control.MoveRelative(-f * dx * s, f * dy * s);
}

void CameraSteering::DoubleClick(QPoint point, const QRect& area, QSize picture)
{
    if (area.isEmpty() || picture.isEmpty())
        return;
    int x = point.x() - area.left();
    int y = point.y() - area.top();
    if (m_rotated) {
        x = area.width() - x;
        y = area.height() - y;
    }
    // Scales from window to picture, multiplying in 64 bits before dividing: x 100 in an area 400
    // wide is 200 in a picture 800 wide, or 600 when rotated.
    m_control.Center(int(qint64(x) * picture.width() / area.width()), int(qint64(y) * picture.height() / area.height()));
}

void CameraSteering::SetDayNight(int mode)
{
    m_control.SetIrCutFilter(mode);
    m_control.SetOutput(mode != 1);
}

bool CameraSteering::KeyDown(unsigned command)
{
    const int s = m_rotated ? -kKeySpeed : kKeySpeed;
    // Starting from the current speeds lets two keys combine: Up sends (0, -10), then Right sends
    // (10, -10). A repeated key changes nothing and sends nothing.
    int pan = m_pan;
    int tilt = m_tilt;
    switch (command) {
    case ID_UP:
        tilt = -s;
        break;
    case ID_DOWN:
        tilt = s;
        break;
    case ID_LEFT:
        pan = -s;
        break;
    case ID_RIGHT:
        pan = s;
        break;
    default:
        return false;
    }
    if (pan != m_pan || tilt != m_tilt) {
        m_pan = pan;
        m_tilt = tilt;
        m_control.Move(m_pan, m_tilt);
    }
    return true;
}

CameraSteering::KeyUp CameraSteering::KeyRelease(unsigned command)
{
    const bool tiltKey = command == ID_UP || command == ID_DOWN;
    const bool panKey = command == ID_LEFT || command == ID_RIGHT;
    if (tiltKey && m_tilt != 0) {
        m_tilt = 0;
        m_control.Move(m_pan, m_tilt);
        return KeyUp::tiltStopped;
    }
    // Also reached by a tilt key when no tilt runs: with Left held, releasing Up stops the pan.
    if ((tiltKey || panKey) && m_pan != 0) {
        m_pan = 0;
        m_control.Move(m_pan, m_tilt);
        return KeyUp::panStopped;
    }
    return KeyUp::none;
}
