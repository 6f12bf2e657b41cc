/*
 * Presents a local camera through the capture source interface by handing each call to a
 * VideoCamera. The constructor only stores the settings; Start passes them on, and GetFrame is
 * then polled until it returns false.
 */
#include "capture/LocalCameraSource.h"

LocalCameraSource::LocalCameraSource(QObject* owner, const QString& deviceName, int camera, DWORD soundRate,
                                     bool stereo, const QString& section, CameraSystem* system)
    : m_owner(owner),
      m_deviceName(deviceName),
      m_camera(camera),
      m_soundRate(soundRate),
      m_stereo(stereo),
      m_section(section),
      m_device(system)
{
}

LocalCameraSource::~LocalCameraSource()
{
    // The device is stopped while the other members still exist.
    Stop();
}

CameraDevicePaths& LocalCameraSource::DevicePaths()
{
    // One object shared by every source, created on first use, so what it holds outlives a single
    // source.
    static CameraDevicePaths paths;
    return paths;
}

int LocalCameraSource::Start()
{
    m_frames = 0;
    return m_device.Start(DevicePaths(), m_owner, m_deviceName, m_camera, m_soundRate, m_stereo, m_section);
}

void LocalCameraSource::Stop()
{
    m_device.Stop();
}

bool LocalCameraSource::GetFrame(CaptureFrame& frame)
{
    COleDateTime stamp;
    QByteArray bgr = m_device.Get(stamp);
    // An empty array means no unread frame; frame is then left untouched and nothing is counted.
    if (bgr.isEmpty())
        return false;
    ++m_frames;
    frame.bgr = std::move(bgr);
    frame.date = stamp;
    frame.format = m_device.GetFormat();
    return true;
}

FrameFormat LocalCameraSource::GetFormat() const
{
    return m_device.GetFormat();
}

QString LocalCameraSource::GetStatusText() const
{
    QString text;
    m_device.GetStatus(text);
    return text;
}

WaveIn* LocalCameraSource::GetSoundSource()
{
    return m_device.GetAudioSource();
}

long LocalCameraSource::TakeDeviceEvent()
{
    return m_device.GetGraphEvent();
}
