#pragma once
// How the capture window turns, zooms and sets a network camera: the 23
// zoom steps (nearest step, one in, one out, the wheel), a drag as a
// relative move scaled by the field of view at the current zoom, a double
// click as the new centre, the arrow keys as continuous moves sent only
// when a speed changes, presets and day/night. A picture turned by
// "ImageRotation" = "180" reverses the directions.

#include "capture/PtzControl.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <optional>

class CameraSteering
{
public:
    static constexpr std::array<int, 23> kZoomSteps{10,   100,  200,  300,  500,  700,  900,  1100,
                                                    1400, 1700, 2000, 2300, 2600, 3000, 3500, 4000,
                                                    4500, 5000, 5700, 6800, 8000, 9000, 10000};
    /// The arrow keys' speed.
    static constexpr int kKeySpeed = 10;

    // Commands of the keys and menus.
    static constexpr unsigned ID_ZOOM_IN = 1005;
    static constexpr unsigned ID_ZOOM_OUT = 1006;
    static constexpr unsigned ID_ZOOM_FIRST = 1007; // + step
    static constexpr unsigned ID_UP = 320;
    static constexpr unsigned ID_DOWN = 321;
    static constexpr unsigned ID_LEFT = 322;
    static constexpr unsigned ID_RIGHT = 323;

    /// What a key up did.
    enum class KeyUp { tiltStopped, panStopped, none };

    explicit CameraSteering(PtzControl& control) : m_control(control) {}

    void SetRotated(bool rotated) { m_rotated = rotated; }
    bool IsRotated() const { return m_rotated; }

    /// The step nearest to \a zoom; the first of equally near ones.
    static int NearestZoomStep(int zoom);
    /// The zoom one step in or out from \a zoom; none at the end.
    static std::optional<int> ZoomInFrom(int zoom);
    static std::optional<int> ZoomOutFrom(int zoom);
    /// Degrees of pan per client pixel at \a zoom: the camera's horizontal
    /// field of view over the window's width.
    static double DegreesPerPixel(int zoom, int clientWidth);

    void ZoomIn();
    void ZoomOut();
    void ZoomToStep(int step);
    /// A wheel turn: towards the user (negative) zooms out.
    void Wheel(int delta);
    /// A drag of (dx, dy) client pixels over a window \a clientWidth wide.
    void Drag(int dx, int dy, int clientWidth);
    /// A double click at \a point of the picture area \a area showing a
    /// \a picture sized picture.
    void DoubleClick(QPoint point, const QRect& area, QSize picture);
    /// 0 night, 1 day, 2 auto; output port 1 is on but for day.
    void SetDayNight(int mode);

    /// An arrow key's command went down: true when it was one; a move is
    /// sent only when a speed changed.
    bool KeyDown(unsigned command);
    /// A key's command went up: a tilt key stops the tilt, else (or with
    /// no tilt running) a pan key or tilt key stops the pan.
    KeyUp KeyRelease(unsigned command);
    int GetPanSpeed() const { return m_pan; }
    int GetTiltSpeed() const { return m_tilt; }

    PtzControl& Control() { return m_control; }

private:
    PtzControl& m_control;
    bool m_rotated = false;
    int m_pan = 0;
    int m_tilt = 0;
};
