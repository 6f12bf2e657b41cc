#pragma once
// A network camera as a capture source: its pictures, its microphone when
// the window takes the camera's own sound, its loudspeaker and its
// pan-tilt-zoom control, all started together for one address, login and
// kind. Which kind the camera is comes from a probe that runs on a thread
// of its own, so the window never waits on the network.

#include "capture/AxisCamera.h"
#include "capture/AxisCameraControl.h"
#include "capture/AxisWaveIn.h"
#include "capture/AxisWaveOut.h"
#include "capture/CaptureSettings.h"
#include "capture/CaptureSource.h"

#include <functional>
#include <thread>

class NetworkCameraSource final : public CaptureSource
{
public:
    static constexpr const char* kProbePath = "/config/stream_info.cgi";

    /// \a ownSound: the camera's microphone is the window's sound.
    NetworkCameraSource(QObject* owner, const CaptureSettings& settings, bool ownSound);
    ~NetworkCameraSource() override;

    /// Asks the camera which kind it is on a thread; \a done gets the
    /// answer's status (0: none) on that thread, unless the probe was
    /// stopped first. A probe still running is stopped first.
    void Probe(const QString& user, const QString& password, std::function<void(int)> done);

    /// Starts every part with this login and kind.
    void StartWith(const QString& user, const QString& password, bool secondKind);

    Kind GetKind() const override { return Kind::network; }
    /// Starts with the settings' login as the first kind (StartWith for more).
    int Start() override;
    void Stop() override;
    bool GetFrame(CaptureFrame& frame) override;
    FrameFormat GetFormat() const override { return m_camera.GetFormat(); }
    QString GetStatusText() const override { return m_camera.GetStatus(); }
    WaveIn* GetSoundSource() override { return m_ownSound ? &m_soundIn : nullptr; }
    /// Pictures of the current connection: a camera that came back counts
    /// anew, so recording waits for its stream to settle again.
    qint64 GetFramesSinceStart() const override;
    void SetAutofocus(bool on) override { m_control.SetAutofocus(on); }

    bool IsSecondKind() const { return m_secondKind; }
    AxisCamera& Camera() { return m_camera; }
    AxisCameraControl& Control() { return m_control; }
    AxisWaveIn& SoundIn() { return m_soundIn; }
    AxisWaveOut& SoundOut() { return m_soundOut; }

private:
    // Ends a probe under way without waiting for the camera.
    void StopProbe();

    QObject* m_owner;
    CaptureSettings m_settings;
    bool m_ownSound;
    bool m_secondKind = false;
    AxisCameraControl m_control;
    AxisCamera m_camera;
    AxisWaveIn m_soundIn;
    AxisWaveOut m_soundOut;
    std::jthread m_probe;
};
