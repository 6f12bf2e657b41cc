#pragma once
// What the capture window asks of a network camera's pan, tilt and zoom,
// presets, autofocus, infrared-cut filter and output port; the camera
// control serves it, tests put a recorder of the calls in its place.

class PtzControl
{
public:
    virtual ~PtzControl() = default;

    virtual void Center(int x, int y) = 0;
    /// A continuous move at these pan and tilt speeds (0, 0: stop).
    virtual void Move(int a, int b) = 0;
    /// Degrees to turn from where the camera points.
    virtual void MoveRelative(double pan, double tilt) = 0;
    virtual void SetZoom(int zoom) = 0;
    virtual void SetPreset(int n) = 0;
    virtual void GotoPreset(int n) = 0;
    virtual void SetAutofocus(bool on) = 0;
    virtual void SetIrCutFilter(int mode) = 0;
    virtual void SetOutput(bool on) = 0;

    virtual int GetZoom() const = 0;
    /// -1 when the camera was moved by other means.
    virtual int GetCurrentPreset() const = 0;
    virtual bool GetAutofocus() const = 0;
    virtual int GetIrCutFilter() const = 0;
};
