/*
 * Keeps one network camera's control, pictures, microphone and loudspeaker under one server, login
 * and kind. A probe thread can first ask the server for the status that tells the kind; StartWith
 * then hands the same details to each part it starts. Stop ends the probe before the parts, and
 * the destructor goes through it, so no probe outlives the object.
 */
#include "capture/NetworkCameraSource.h"

NetworkCameraSource::NetworkCameraSource(QObject* owner, const CaptureSettings& settings, bool ownSound)
    : m_owner(owner), m_settings(settings), m_ownSound(ownSound)
{
}

NetworkCameraSource::~NetworkCameraSource()
{
    Stop();
}

void NetworkCameraSource::Probe(const QString& user, const QString& password, std::function<void(int)> done)
{
    StopProbe();
    // The thread works on copies of the server name and login and touches no member. The callback
    // runs on this thread, so it must not call Probe or Stop itself: the join would wait for its
    // own thread.
    m_probe = std::jthread([server = m_settings.videoDeviceName, user, password,
                            done = std::move(done)](std::stop_token stop) {
        const int status = HttpRequest(server, QString::fromLatin1(kProbePath), user, password, stop);
        // A stopped probe answers nobody: its source is going.
        if (!stop.stop_requested())
            done(status);
    });
}

void NetworkCameraSource::StopProbe()
{
    // Ended at once, also while a name lookup hangs: the interface thread
    // never waits for the camera.
    if (m_probe.joinable()) {
        m_probe.request_stop();
        m_probe.join();
    }
}

void NetworkCameraSource::StartWith(const QString& user, const QString& password, bool secondKind)
{
    m_secondKind = secondKind;
    const QString& server = m_settings.videoDeviceName;
    m_control.Start(m_owner, server, user, password, secondKind);
    m_control.SetIrCutFilter(m_settings.irCutFilter);
    m_camera.Start(m_owner, server, user, password, m_settings.imageRotation, m_settings.imageCompression,
                   m_settings.imageResolution, secondKind);
    if (m_ownSound)
        m_soundIn.Start(m_owner, server, user, password, secondKind);
    m_soundOut.Start(m_owner, server, user, password, secondKind);
}

int NetworkCameraSource::Start()
{
    StartWith(m_settings.userName, m_settings.password, false);
    return 1;
}

void NetworkCameraSource::Stop()
{
    StopProbe();
    m_camera.Stop();
    m_soundIn.Stop();
    m_soundOut.Stop();
    m_control.Stop();
}

bool NetworkCameraSource::GetFrame(CaptureFrame& frame)
{
    // Without a picture frame.bgr keeps its old content, but date and format were already handed
    // to Get, so callers go by the result.
    QByteArray picture = m_camera.Get(frame.date, &frame.format);
    if (picture.isNull())
        return false;
    frame.bgr = std::move(picture);
    return true;
}

qint64 NetworkCameraSource::GetFramesSinceStart() const
{
    return m_camera.GetConnectionFrames();
}
