#pragma once
// Generated cameras beside (or in place of) the machine's: FFmpeg's test
// picture paced to real time with a red band along its top, and a 1000 Hz
// tone at 48,000 Hz stereo as the camera's own sound. They are opened
// through libavdevice as real cameras are, so the capture code runs
// unchanged on them.
//
// VELMORA_SIMULATE containing "camera" adds one generated camera to the
// machine's devices, and after it the "Flash camera".

#include "platform/media/CameraSystem.h"

#include <QMap>

#include <memory>
#include <mutex>

class SimCameraSystem final : public CameraSystem
{
public:
    struct Camera
    {
        QString name = QStringLiteral("Generated Camera");
        QString busInfo;     // made from the position when empty
        bool sound = true;   // the tone as the camera's own sound
        double seconds = 0;  // > 0: the pictures end after this long
        bool crossbar = false; // a capture card: TV standards and 2 inputs
        // With sound: the camera's sound card "hw:CARD=Sim<index>", taken
        // through the sound layer, in place of the generated tone.
        bool soundCard = false;
        // The flash pictures of SimFlashPackets in place of the test
        // picture (no sound).
        bool flash = false;
    };

    /// \a machine: the devices listed before the generated ones; null for
    /// none.
    explicit SimCameraSystem(CameraSystem* machine = nullptr);

    /// Adds a camera; its index among the generated ones.
    int AddCamera(const Camera& camera);
    static QString ToneGraph();

    QList<CameraDeviceInfo> VideoDevices() override;
    QStringList SoundDevices() override;
    QList<CaptureFormatGroup> Formats(const CameraDeviceInfo& device) override;
    QList<CameraControl> Controls(const CameraDeviceInfo& device) override;
    bool SetControl(const CameraDeviceInfo& device, quint32 id, int value) override;
    CameraCrossbar GetCrossbar(const CameraDeviceInfo& device) override;
    void SetCrossbar(const CameraDeviceInfo& device, const CameraCrossbar& crossbar) override;
    CameraOpenRequest VideoRequest(const CameraDeviceInfo& device, const CaptureFormat& format) override;

    /// The system VELMORA_SIMULATE asks for, null when it names no camera.
    /// \a value stands in for the variable when given.
    static std::unique_ptr<SimCameraSystem> FromEnvironment(const QString* value = nullptr);

private:
    struct State
    {
        Camera camera;
        CameraDeviceInfo info;
        QMap<quint32, int> controls;
        CameraCrossbar crossbar;
    };
    State* Find(const CameraDeviceInfo& device);

    CameraSystem* m_machine;
    std::mutex m_mutex;
    QList<std::shared_ptr<State>> m_cameras;
};
