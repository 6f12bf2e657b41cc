#pragma once
// The window of one camera: starts its source, shows the live picture (or
// why there is none), plays the camera's sound, and while the view records
// writes the picture and the sound into segment files tied to the EEG clock
// (CaptureSession). Owned by the view, which it tells of every segment it
// begins (WM_VIDEOREC_START) and ends (WM_VIDEOREC_STOP); its log is
// "WndCapture2.log".

#include "capture/CaptureSession.h"
#include "core/messages/AppMessage.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class CameraSystem;
class CLogFile;
class NetworkCameraSource;
class WaveOut;

class CWndCapture2 : public CMessageReceiver<QWidget>, private CaptureSessionHost
{
public:
    /// The text shown when the camera went away.
    static const QString kDisconnected;

    /// Reads the camera's settings. \a system: where cameras come from,
    /// null for the workstation's.
    explicit CWndCapture2(int camera, CameraSystem* system = nullptr);
    ~CWndCapture2() override;

    /// Creates the window owned by \a view (its messages go there; \a
    /// parent, when given, is the widget it floats over) and starts the
    /// source.
    bool Create(QObject* view, QWidget* parent = nullptr);

    virtual bool IsRecording() const;
    virtual void SetRecord(bool on);
    virtual void SetAutofocus(bool on);

    void StartSource();
    void SetupSound();
    void StopRecord();

    int GetCamera() const { return m_camera; }
    /// True when "VideoDeviceName" names a network camera.
    bool IsNetworkCamera() const { return m_network != nullptr; }
    NetworkCameraSource* GetNetworkCamera() const { return m_network; }
    const QString& GetStatusText() const { return m_status; }
    CaptureSession& Session() { return *m_session; }
    /// The log of every capture window.
    static CLogFile& Log();

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // CaptureSessionHost
    COleDateTime Now() const override;
    qint64 Tick() const override;
    QString GetRecCachePath() const override;
    void SegmentStarted(CVideoSegment* segment) override;
    void SegmentStopped(CVideoSegment* segment) override;
    void WakeUp() override;

    void OnFrames();
    void OnSoundBlock(WPARAM sender);
    void OnGraphNotify();
    void CheckSyncFlash();
    void StartNetworkCamera(bool ownSound);
    // The kind probe's answer (user-interface thread).
    void OnProbed(NetworkCameraSource* source, int status);
    void OnCameraDenied(WPARAM sender);
    // Asks for the login with the values in memory; true after OK.
    bool AskLogin();

    const int m_camera;
    CameraSystem* m_system;
    CaptureSettings m_settings;
    QPointer<QObject> m_view;
    QString m_status;
    std::unique_ptr<CaptureSource> m_source;
    NetworkCameraSource* m_network = nullptr; // m_source when it is a network camera
    bool m_askingLogin = false;
    std::unique_ptr<WaveIn> m_soundCard;
    std::unique_ptr<WaveOut> m_monitor;
    std::unique_ptr<CaptureSession> m_session;
    int m_statusTimer = 0;
    int m_sourceTimer = 0;
    int m_flashTimer = 0;
    int m_syncFlash = 0; // seconds, as last seen in the application
    bool m_created = false;
};
