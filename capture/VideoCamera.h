#pragma once
// One local camera at work: found by name, opened in its stored picture
// form with its TV standard and input, its pictures decoded on a capture
// thread into the sink, and, when sound is asked for and the camera has its
// own, its sound on a second thread into the sink's sound ring. A camera
// that goes away (a pulled cable, an ended source) is told to the owner once
// with WM_GRAPH_NOTIFY; GetGraphEvent then answers kDeviceLost.

#include "capture/CaptureDevices.h"
#include "capture/DsFilter.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

class CameraInput;
class QObject;
class SoundBackend;

class VideoCamera
{
public:
    /// The event code of a camera that went away.
    static constexpr long kDeviceLost = 0x1F;

    /// \a system: where cameras come from, null for the workstation's;
    /// \a sound: the sound devices of real cameras, null for the program's.
    explicit VideoCamera(CameraSystem* system = nullptr, SoundBackend* sound = nullptr);
    ~VideoCamera();
    VideoCamera(const VideoCamera&) = delete;
    VideoCamera& operator=(const VideoCamera&) = delete;

    /// 1 when the camera runs, 0 with the reason in the status text.
    /// \a soundRate 0: no sound.
    int Start(CameraDevicePaths& paths, QObject* owner, const QString& deviceName, int camera, DWORD soundRate,
              bool stereo, const QString& section);
    /// A picture form for the next starts in place of the stored one
    /// (tools); an invalid one gives the stored form back.
    void SetFormatOverride(const CaptureFormat& format) { m_override = format; }
    /// Ends the capture threads and lets the sink go.
    void Stop();

    /// The sink's next frame, or null.
    QByteArray Get(COleDateTime& stamp);
    /// The sink's picture form; zero without a sink or before a frame.
    FrameFormat GetFormat() const;
    /// The sink's sound ring, or null.
    WaveIn* GetAudioSource();
    /// True when the last start failed; its reason in \a text.
    bool GetStatus(QString& text) const;
    /// The event that WM_GRAPH_NOTIFY announced, once; 0 when none.
    long GetGraphEvent();

    /// The camera's settings pages (its name when it has controls).
    QStringList GetFilterNames() const { return m_filters; }
    /// The camera that runs.
    const CameraDeviceInfo& GetDevice() const { return m_device; }
    const QString& GetSection() const { return m_section; }
    CameraSystem& System() const;

private:
    // Reads until the stop, the end or the device's loss, delivering what
    // each read gives.
    template <class Read, class Deliver>
    void RunCapture(const std::stop_token& stop, const char* what, Read read, Deliver deliver);
    void CaptureVideo(std::stop_token stop);
    void CaptureSound(std::stop_token stop);
    void CaptureSoundCard(std::stop_token stop);
    void DeviceLost(const char* what);

    CameraSystem* m_system;
    SoundBackend* m_soundBackend;
    QObject* m_owner = nullptr;
    QString m_section;
    QString m_status;
    CameraDeviceInfo m_device;
    QStringList m_filters;
    CaptureFormat m_override;
    std::unique_ptr<DsFilter> m_sink;
    std::unique_ptr<CameraInput> m_video;
    std::unique_ptr<CameraInput> m_sound;
    std::atomic<bool> m_lost{false};
    std::atomic<long> m_event{0};
    std::jthread m_videoThread;
    std::jthread m_soundThread;
};
