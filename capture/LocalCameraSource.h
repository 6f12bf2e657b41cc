#pragma once
// A local camera as a capture source: the camera found by name, its
// pictures and, when asked for, its own sound through the capture sink.

#include "capture/CaptureDevices.h"
#include "capture/CaptureSource.h"
#include "capture/VideoCamera.h"

class LocalCameraSource final : public CaptureSource
{
public:
    /// \a soundRate 0: no sound from the device.
    LocalCameraSource(QObject* owner, const QString& deviceName, int camera, DWORD soundRate, bool stereo,
                      const QString& section, CameraSystem* system = nullptr);
    ~LocalCameraSource() override;

    Kind GetKind() const override { return Kind::local; }
    int Start() override;
    void Stop() override;
    bool GetFrame(CaptureFrame& frame) override;
    FrameFormat GetFormat() const override;
    QString GetStatusText() const override;
    WaveIn* GetSoundSource() override;
    qint64 GetFramesSinceStart() const override { return m_frames; }
    long TakeDeviceEvent() override;
    /// The camera itself (its settings pages).
    VideoCamera& Device() { return m_device; }

    /// Where cameras 0 and 1 were found, for the process.
    static CameraDevicePaths& DevicePaths();

private:
    QObject* m_owner;
    QString m_deviceName;
    int m_camera;
    DWORD m_soundRate;
    bool m_stereo;
    QString m_section;
    VideoCamera m_device;
    qint64 m_frames = 0;
};
