#pragma once
// The window of one camera: starts its source, shows the live picture (or
// why there is none), plays the camera's sound, and while the view records
// writes the picture and the sound into segment files tied to the EEG clock
// (CaptureSession). Owned by the view, which it tells of every segment it
// begins (WM_VIDEOREC_START) and ends (WM_VIDEOREC_STOP); its log is
// "WndCapture2.log".
//
// Its face: the picture with the recording and microphone labels and the
// level meters, drawn off screen; the toolbar strip (volume, sound on/off,
// microphone, brightness and, for a network camera, autofocus, day/night
// and eight presets); the context menu; the sizes; the doctor's microphone
// gated towards a network camera's loudspeaker; and the camera's pan, tilt
// and zoom by mouse, wheel, keys and menus.

#include "capture/CameraSteering.h"
#include "capture/CaptureLayout.h"
#include "capture/CaptureSession.h"
#include "capture/MicGate.h"
#include "capture/ui/CVideoAdjustDlg.h"
#include "core/drawing/CDibDC.h"
#include "core/drawing/CMaskedBitmap.h"
#include "core/drawing/PictureLut.h"
#include "core/keys/CAccelTable.h"
#include "core/messages/AppMessage.h"
#include "core/messages/CCmdTarget.h"
#include "core/ui/VideoWindowSizer.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class CAccelActions;
class CameraSystem;
class CLogFile;
class CPictureButton;
class NetworkCameraSource;
class QMenu;
class SoundBackend;
class VolumeSlider;
class WaveOut;

class CWndCapture2 : public CMessageReceiver<QWidget>, public CCommandMap, private CaptureSessionHost
{
public:
    /// The text shown when the camera went away.
    static const QString kDisconnected;

    // Commands of the window.
    static constexpr UINT ID_SIZE_50 = VideoWindowSizer::ID_SIZE_50;
    static constexpr UINT ID_SIZE_100 = VideoWindowSizer::ID_SIZE_100;
    static constexpr UINT ID_FULL_SCREEN = VideoWindowSizer::ID_FULL_SCREEN;
    static constexpr UINT ID_ADJUST_BUTTON = 270;
    static constexpr UINT ID_VIDEO_ADJUST = 33843;
    static constexpr UINT ID_TOOLBAR = 33865;
    static constexpr UINT ID_RECORD = 33053;
    static constexpr UINT ID_VOLUME_FIRST = 33067; // + percent
    static constexpr UINT ID_AUDIO = 276;
    static constexpr UINT ID_MIC = 274;
    static constexpr UINT ID_AUTOFOCUS = 238;
    static constexpr UINT ID_DAY_NIGHT = 273;
    static constexpr UINT ID_NIGHT = 355; // + mode: night, day, auto
    static constexpr UINT ID_DAY = 356;
    static constexpr UINT ID_AUTO = 357;
    static constexpr UINT ID_GOTO_FIRST = 301;  // .. 308
    static constexpr UINT ID_STORE_FIRST = 311; // .. 318
    static constexpr UINT ID_ROTATE_FIRST = 320; // .. 323
    static constexpr UINT ID_FILTER_FIRST = 1744; // .. 1762
    static constexpr UINT ID_FILTER_LAST = 1762;
    // Strings and pictures.
    static constexpr UINT IDS_AUDIO_VOLUME = 2556;
    static constexpr UINT IDS_SOUND_OFF = 2562;
    static constexpr UINT IDS_ZOOM = 1007;
    static constexpr UINT IDS_GOTO_POSITION = 309;
    static constexpr UINT IDS_SAVE_POSITION = 310;
    static constexpr UINT IDS_ROTATE = 319;
    static constexpr UINT IDS_FILTERS = 245;
    static constexpr UINT IDS_NO_SOUND_TO_CAMERA = 41419; // %1 why
    static constexpr UINT IDB_SOUND_ON = 356;
    static constexpr UINT IDB_SOUND_OFF = 357;
    static constexpr UINT IDB_ADJUST = 349;
    static constexpr UINT IDB_AUTOFOCUS = 31014;
    static constexpr UINT IDB_NIGHT = 351;
    static constexpr UINT IDB_MIC = 31016;
    static constexpr int kMaxVolume = 85850;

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
    /// Why a network camera's loudspeaker gets no sound, shown under the
    /// picture; empty while it does.
    const QString& GetSpeakerStatusText() const { return m_speakerStatus; }
    CaptureSession& Session() { return *m_session; }
    /// The log of every capture window.
    static CLogFile& Log();

    /// Tests: the sound devices of the doctor's microphone and the monitor
    /// (before Create), and a camera control in place of the network
    /// camera's, which gives the window a network camera's controls.
    void SetSoundBackend(SoundBackend* backend) { m_soundBackend = backend; }
    void SetPtzControl(PtzControl* control);
    /// Tests: the tick that the recording label blinks by.
    void SetBlinkTick(std::function<qint64()> tick) { m_blinkTick = std::move(tick); }

    /// True when the window steers a camera (a network camera).
    bool HasPtz() const { return m_steering != nullptr; }
    CameraSteering* GetSteering() const { return m_steering.get(); }
    bool IsToolBarOn() const { return m_toolBar; }
    /// Pictures of the source since it (re)started.
    qint64 GetFramesSinceStart() const { return m_source ? m_source->GetFramesSinceStart() : 0; }
    /// The bit length of the loudest sample of the camera's last sound.
    int GetCameraLevel() const { return m_cameraLevel; }
    bool IsMicOn() const { return m_micOn; }
    /// The switch as it shows: on only while the microphone really feeds
    /// the camera's loudspeaker, never for a camera without sound.
    bool IsMicLive() const { return m_micOn && m_micIn != nullptr; }
    const MicGate& GetMicGate() const { return m_micGate; }
    int GetVolume() const { return m_settings.audioVolume; }
    bool IsListening() const { return m_settings.listen != 0; }
    int GetBrightness() const { return m_brightness; }
    int GetContrast() const { return m_contrast; }
    QSize GetPictureSize() const { return m_pictureSize; }
    QRect GetPictureArea() const;
    VolumeSlider* GetVolumeSlider() const { return m_volumeSlider; }
    /// Control \a n of CaptureLayout (the slider is control 0).
    QWidget* GetControl(int n) const;
    CPictureButton* GetButton(int n) const;
    CVideoAdjustDlg& GetAdjustDlg() { return m_adjustDlg; }
    /// The picture as it is painted now, the whole client area.
    QImage Grab();

    /// The context menu as it is shown: items, submenus, marks and key
    /// texts.
    void BuildContextMenu(QMenu& menu);
    /// The buttons follow the window's state (idle update).
    void UpdateButtons();
    /// A block of the doctor's microphone: the meter and the gate, whose
    /// output goes to the camera's loudspeaker.
    void OnMicBlock(const QByteArray& block);

    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(UINT id, CCmdUI& ui) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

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
    // Takes the sources' status texts (the status timer).
    void UpdateStatus();
    void CheckSyncFlash();
    void StartNetworkCamera(bool ownSound);
    // The kind probe's answer (user-interface thread).
    void OnProbed(NetworkCameraSource* source, int status);
    void OnCameraDenied(WPARAM sender);
    // Asks for the login with the values in memory; true after OK.
    bool AskLogin();

    void RegisterCommands();
    void CreateControls();
    void RecalcLayout();
    void OnVolumeChanged();
    void OnVideoAdjusted();
    void ToggleToolBar();
    void ToggleAdjustDlg();
    void SetMic(bool on);
    // The monitor output and the doctor's microphone in the sound's form.
    void OpenMonitor();
    void OpenMic();
    void ShowDayNightMenu();
    void UpdateAccelerators();
    void ForwardKey(QKeyEvent* event);
    // Paints the whole client area into the off-screen surface.
    void RenderScene();
    UINT CommandOfKey(const QKeyEvent& event) const;
    // The steering command of a key (arrows, the microphone), the event
    // taken; else 0 and the key goes on to the view.
    UINT SteeringKeyOf(QKeyEvent* event);
    QMenu* MakeZoomMenu(QMenu& parent);
    QMenu* MakePresetMenu(QMenu& parent, UINT title, UINT first);

    const int m_camera;
    CameraSystem* m_system;
    CaptureSettings m_settings;
    QPointer<QObject> m_view;
    QString m_status;
    QString m_speakerStatus;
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

    // The face.
    SoundBackend* m_soundBackend = nullptr;
    std::unique_ptr<WaveIn> m_micIn;
    PtzControl* m_ptzOverride = nullptr;
    std::unique_ptr<CameraSteering> m_steering;
    CAccelTable m_accelTable;
    CAccelActions* m_accelerators = nullptr;
    std::function<qint64()> m_blinkTick;
    bool m_toolBar = true;
    bool m_micOn = false;
    bool m_micKeyDown = false;
    MicGate m_micGate;
    int m_cameraLevel = 0;
    int m_brightness = kNeutralPictureLevel;
    int m_contrast = kNeutralPictureLevel;
    PictureLut m_lut;
    QImage m_scratch;
    CDibDC m_dc;
    QSize m_pictureSize;
    VideoWindowSizer m_sizer{*this, [this] { return GetPictureArea(); }, [this] { return m_pictureSize; }};
    bool m_dragging = false;
    QPoint m_dragFrom;
    QPoint m_dragTo;
    int m_blinkTimer = 0;
    VolumeSlider* m_volumeSlider = nullptr;
    std::array<CPictureButton*, CaptureLayout::kControls> m_buttons{};
    CMaskedBitmap m_picSoundOn;
    CMaskedBitmap m_picSoundOff;
    CVideoAdjustDlg m_adjustDlg;
};
