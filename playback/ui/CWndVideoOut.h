#pragma once
// The player of one camera of a record: a tool window over the player's
// engine (VideoPlayer) that shows the picture at the time the view points
// at, plays the sound, and lets the user play and pause, change speed and
// volume, zoom and pan the picture, adjust its brightness and contrast,
// type a time and look at the sound as a track.
//
// The view owns it and receives WM_VIDEO_ACTIVATE when play starts,
// WM_VIDEO_POSITION when a time was typed (the time itself in wParam, see
// VideoPositionTime), every key the window gets, and, when the window is
// closed, its camera command (33063 + camera), by which it deletes the
// player. Settings: "VideoOutWnd" (camera 0) or "VideoOutWnd%d".

#include "capture/ui/CVideoAdjustDlg.h"
#include "core/drawing/CMaskedBitmap.h"
#include "core/drawing/PictureLut.h"
#include "core/keys/CAccelTable.h"
#include "core/messages/AppMessage.h"
#include "core/messages/CCmdTarget.h"
#include "core/ui/VideoWindowSizer.h"
#include "display/ViewPlayer.h"
#include "playback/PlayerLayout.h"
#include "playback/VideoPlayer.h"

#include <QBasicTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class CAccelActions;
class CPictureButton;
class CVideoLatencyDlg;
class CVideoSegmentArray;
class PlayClock;
class QMenu;
class QPushButton;
class QTimeEdit;
class SoundBackend;
class SpeedSlider;
class VolumeSlider;

// The time a WM_VIDEO_POSITION carries.
COleDateTime VideoPositionTime(const AppMessageEvent& event);

class CWndVideoOut : public CMessageReceiver<QWidget>, public CCommandMap, public ViewPlayer
{
public:
    // Commands of the window.
    static constexpr UINT ID_PLAY = 271;
    static constexpr UINT ID_PLAY2 = 268;
    static constexpr UINT ID_SIZE_50 = VideoWindowSizer::ID_SIZE_50;
    static constexpr UINT ID_SIZE_100 = VideoWindowSizer::ID_SIZE_100;
    static constexpr UINT ID_FULL_SCREEN = VideoWindowSizer::ID_FULL_SCREEN;
    static constexpr UINT ID_VIDEO_ADJUST = 33843;
    static constexpr UINT ID_ADJUST_BUTTON = 270;
    static constexpr UINT ID_TOOLBAR = 33865;
    static constexpr UINT ID_AUDIO_TRACK = 277;
    static constexpr UINT ID_AUDIO = 276;
    static constexpr UINT ID_GAIN_UP = 11;
    static constexpr UINT ID_GAIN_DOWN = 12;
    static constexpr UINT ID_SPAN_DOWN = 13;
    static constexpr UINT ID_SPAN_UP = 14;
    static constexpr UINT ID_SPEED_FIRST = 2000; // .. 2005
    static constexpr UINT ID_VOLUME_FIRST = 33067; // + percent
    static constexpr UINT ID_FILTER_OFF = 330;
    static constexpr UINT ID_FILTER_ON = 331;
    static constexpr UINT ID_LATENCY = 332;
    static constexpr UINT ID_FILE_LOOKUP = 33842;
    static constexpr UINT ID_SPEED_SLIDER = 272;
    static constexpr UINT ID_TIME_FIELD = 33051;
    // Strings and pictures.
    static constexpr UINT IDS_PLAYBACK_SPEED = 2516;
    static constexpr UINT IDS_AUDIO_VOLUME = 2556;
    static constexpr UINT IDS_SOUND_OFF = 2562;
    static constexpr UINT IDB_PLAY = 348;
    static constexpr UINT IDB_PAUSE = 31011;
    static constexpr UINT IDB_SOUND_ON = 356;
    static constexpr UINT IDB_SOUND_OFF = 357;
    static constexpr UINT IDB_ADJUST = 349;
    static constexpr int kTickMs = VideoPlayer::kTickMs;
    static constexpr int kDefaultVolume = 40960;
    static constexpr int kMaxVolume = 85850;
    static constexpr int kNoFrameWidth = 720;
    static constexpr int kNoFrameHeight = 576;

    /// \a sound and \a clock as for VideoPlayer (null: the program's).
    explicit CWndVideoOut(int camera, SoundBackend* sound = nullptr, PlayClock* clock = nullptr);
    ~CWndVideoOut() override;

    /// Makes the window owned by \a view (its notices go there; \a parent,
    /// when given, is the widget it floats over), titled \a title, and
    /// shows it where it was last.
    bool Create(QObject* view, const QString& title, QWidget* parent = nullptr);

    // The engine's time model.
    void SetVideoSegments(const CVideoSegmentArray& segments) { m_player.SetVideoSegments(segments); }
    /// Ends the reader thread (until the next SetVideoSegments), so that a
    /// segment's file may be changed.
    void StopReading() { m_player.Stop(); }
    COleDateTime SetTime(const COleDateTime& t) { return m_player.SetTime(t); }
    COleDateTime GetTime() { return m_player.GetTime(); }
    VideoPlayer& GetPlayer() { return m_player; }

    // ViewPlayer
    bool IsPlaying() const override { return m_player.IsPlaying(); }
    void SetPlay(bool on) override;
    void OnPlayKey() override { OnCommand(ID_PLAY); }

    int GetCamera() const { return m_nCamera; }
    const QString& GetSection() const { return m_strSection; }
    /// Item \a n of the window (PlayerLayout); empty before Create.
    CRect GetItemRect(int n) const;
    /// The shown picture's size; 720 x 576 with none.
    QSize GetVideoSize() const;
    CVideoOutFrame* GetCurrentFrame() const { return m_pCurrent.get(); }

    bool IsToolBarOn() const { return m_bToolBar; }
    bool IsAudioTrackOn() const { return m_bAudioTrack; }
    const PlayerLayout::View& GetView() const { return m_view; }
    int GetVolume() const { return m_nVolume; }
    int GetBrightness() const { return m_nBrightness; }
    int GetContrast() const { return m_nContrast; }
    quint64 GetTrackSpan() const { return m_nTrackSpan; }
    int GetTrackGain() const { return m_nTrackGain; }
    bool IsShuttle() const { return m_bShuttle; }

    SpeedSlider* GetSpeedSlider() const { return m_SpeedSlider; }
    VolumeSlider* GetVolumeSlider() const { return m_VolumeSlider; }
    QTimeEdit* GetTimeCtrl() const { return m_TimeCtrl; }
    CPictureButton* GetPlayButton() const { return m_btnPlay; }
    CPictureButton* GetAudioButton() const { return m_btnAudio; }
    CPictureButton* GetAdjustButton() const { return m_btnAdjust; }
    CVideoAdjustDlg& GetAdjustDlg() { return m_AdjustDlg; }
    /// The picture buttons follow the play and sound state (on idle).
    void UpdateButtons();

    /// The context menu outside the track, as it is shown: commands,
    /// the speed and volume submenus, their marks and key texts.
    void BuildContextMenu(QMenu& menu);
    /// The track's menu.
    void BuildTrackMenu(QMenu& menu);

    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(UINT id, CCmdUI& ui) override;

    /// Runs the latency dialog of 332; true on OK. Tests answer it
    /// without a modal loop.
    std::function<bool(CVideoLatencyDlg&)> m_runLatencyDlg;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RegisterCommands();
    void CreateControls();
    void RecalcLayout();
    void OnSliderChanged(WPARAM wParam);
    void OnVolumeChanged();
    void OnVideoAdjusted();
    void OnTimeEdited();
    void OnLatency();
    void ToggleToolBar();
    void ToggleAudioTrack();
    void ToggleAdjustDlg();
    void UpdateItem(int n);
    void ForwardKey(QKeyEvent* event);
    void PaintToolbar(QPainter& painter);
    void PaintTrack(QPainter& painter);
    void ShowPlayState();

    const int m_nCamera;
    const QString m_strSection;
    VideoPlayer m_player;
    QPointer<QObject> m_pView;
    CAccelTable m_accelTable;
    CAccelActions* m_pAccelerators = nullptr;
    QBasicTimer m_timer;
    bool m_created = false;

    int m_nVolume = kDefaultVolume;
    bool m_bShuttle = false;
    bool m_bToolBar = true;
    bool m_bAudioTrack = false;
    quint64 m_nTrackSpan = PlayerLayout::kDefaultTrackSpan;
    int m_nTrackGain = PlayerLayout::kDefaultTrackGain;
    PlayerLayout::View m_view;
    QPoint m_ptDrag;       // window's top-left minus the pointer while dragging
    QPoint m_ptPress;      // the pointer where the button went down
    double m_dragPanX = 0; // the pan when it went down
    double m_dragPanY = 0;
    bool m_bDragging = false;
    int m_nBrightness = kNeutralPictureLevel;
    int m_nContrast = kNeutralPictureLevel;
    PictureLut m_Lut;
    CRefPtr<CVideoOutFrame> m_pCurrent;
    bool m_bException = false;
    QImage m_scratch;
    VideoWindowSizer m_sizer;
    COleDateTime m_shownTime; // the time the toolbar and the track show

    SpeedSlider* m_SpeedSlider = nullptr;
    VolumeSlider* m_VolumeSlider = nullptr;
    CPictureButton* m_btnPlay = nullptr;
    CPictureButton* m_btnAudio = nullptr;
    CPictureButton* m_btnAdjust = nullptr;
    QPushButton* m_btnGainUp = nullptr;
    QPushButton* m_btnGainDown = nullptr;
    QPushButton* m_btnSpanDown = nullptr;
    QPushButton* m_btnSpanUp = nullptr;
    QTimeEdit* m_TimeCtrl = nullptr;
    CMaskedBitmap m_picPlay;
    CMaskedBitmap m_picPause;
    CMaskedBitmap m_picSoundOn;
    CMaskedBitmap m_picSoundOff;
    CVideoAdjustDlg m_AdjustDlg;
};
