/*
 * Floats one camera's recorded video over the application and turns clicks, keys and slider moves
 * into calls on its player. Decoded frames arrive as messages; the latest is kept as the current
 * frame, which painting draws through the zoom, pan and picture settings. Buttons, menus and
 * shortcuts meet in one command map, so a function acts the same however it is started. A timer
 * drives the player and refreshes the shown state and time. Positions, missing files, keys and the
 * closing request are posted to the view. Create must run before the controls are used; layout and
 * item rectangles are empty or skipped until then.
 */
#include "playback/ui/CWndVideoOut.h"

#include "capture/ui/CVideoLatencyDlg.h"
#include "core/drawing/CDC.h"
#include "core/drawing/CDibDC.h"
#include "core/drawing/LevelMeter.h"
#include "core/keys/ShortcutTables.h"
#include "core/messages/AppMessages.h"
#include "core/messages/CommandIds.h"
#include "core/settings/ProductSection.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "core/ui/CAccelActions.h"
#include "core/ui/CPictureButton.h"
#include "core/ui/CommandActions.h"
#include "core/ui/KeyEvents.h"
#include "core/ui/MenuUtils.h"
#include "core/ui/SpeedSlider.h"
#include "core/ui/VolumeSlider.h"
#include "core/ui/WindowPlacement.h"
#include "display/PaneRects.h"
#include "model/CVideoSegment.h"
#include "playback/ui/VideoOutPainting.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimeEdit>
#include <QWheelEvent>

#include <bit>
#include <cmath>

using namespace PlayerLayout;

namespace {

const QString kToolBarValue = QStringLiteral("ToolBar");
const QString kVolumeValue = QStringLiteral("AudioVolume");
const QString kAudioOnValue = QStringLiteral("AudioOn");

// Times are counted in days, with the time of day as the fraction: 0.5 times this is 43200000 ms,
// which is 12:00:00.
constexpr double kMsPerDay = 86400000.0;

// Camera 0 uses the plain name and the others add their number, so camera 2 keeps its settings
// under VideoOutWnd2, apart from those of camera 0.
QString SectionOf(int camera)
{
    return camera == 0 ? QStringLiteral("VideoOutWnd") : QStringLiteral("VideoOutWnd%1").arg(camera);
}

QColor Palette(const QWidget& w, QPalette::ColorRole role)
{
    return w.palette().color(role);
}

} // namespace

// Undoes the packing done in OnTimeEdited: the parameter holds the bits of the double, not its
// number. A plain numeric cast would lose the fraction, and with it the time of day.
COleDateTime VideoPositionTime(const AppMessageEvent& event)
{
    return COleDateTime(std::bit_cast<DATE>(quint64(event.wParam())));
}

// Sets up the message handlers and commands only; the child controls don't exist until Create. The
// sizer gets callbacks rather than values, so it reads the video area and size as they are when it
// asks.
CWndVideoOut::CWndVideoOut(int camera, SoundBackend* sound, PlayClock* clock)
    : m_nCamera(camera), m_strSection(SectionOf(camera)), m_player(camera, sound, clock),
      m_Lut(MakePictureLut(kNeutralPictureLevel, kNeutralPictureLevel)),
      m_sizer(*this, [this] { return ToQRect(GetItemRect(kVideoArea)); }, [this] { return GetVideoSize(); })
{
    m_player.SetWindow(this);
    m_messages.On(WM_VIDEOOUT_SHOWFRAME, [this](const AppMessageEvent& e) {
        CVideoOutFrame* frame = e.payload<CVideoOutFrame>();
        // A frame that is already the current one causes no repaint.
        if (frame != m_pCurrent.get()) {
            m_pCurrent.reset(frame);
            UpdateItem(kVideoArea);
        }
        return 0;
    });
    // A segment whose file is not there: the view asks where it lies.
    m_messages.On(WM_VIDEO_MISSING, [this](const AppMessageEvent& e) {
        // The message to the view is handled after this one has returned, so the segment travels
        // in a reference of its own.
        if (m_pView)
            postAppMessage(m_pView, WM_VIDEO_MISSING, 0, 0, CRefPtr<CVideoSegment>(e.payload<CVideoSegment>()));
        return 0;
    });
    m_messages.On(WM_VIDEOOUT_EXCEPTION, [this](const AppMessageEvent&) {
        m_bException = true;
        UpdateItem(kVideoArea);
        return 0;
    });
    m_messages.On(WM_SLIDER_CHANGED, [this](const AppMessageEvent& e) {
        OnSliderChanged(e.wParam());
        return 0;
    });
    m_messages.On(WM_VOLUME_CHANGED, [this](const AppMessageEvent&) {
        OnVolumeChanged();
        return 0;
    });
    m_messages.On(WM_VIDEO_ADJUSTED, [this](const AppMessageEvent&) {
        OnVideoAdjusted();
        return 0;
    });
    RegisterCommands();
}

CWndVideoOut::~CWndVideoOut()
{
    m_timer.stop();
    // The reader thread ends before anything it reports to goes.
    m_player.Stop();
    // A window that was never fully created has no placement of its own, and saving one would
    // overwrite the stored one.
    if (m_created)
        SaveWindowPlacement(this, m_strSection);
}

// Reads the stored settings before making the controls, since the volume slider starts from
// m_nVolume, and restores the placement before the first full layout. A null parent gives a
// free-standing tool window.
bool CWndVideoOut::Create(QObject* view, const QString& title, QWidget* parent)
{
    m_pView = view;
    m_player.SetView(view);
    if (parent)
        setParent(parent, Qt::Tool);
    else
        setWindowFlags(Qt::Tool);
    // Qt no longer clears the background with this set, so paintEvent has to cover the whole
    // window itself, which its first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setWindowTitle(title);
    m_bToolBar = GetProfileInt(m_strSection, kToolBarValue, 1) != 0;
    // The stored value may be out of range. A negative one would become a huge number in the cast
    // to DWORD below, so it is limited first.
    m_nVolume = std::clamp(GetProfileInt(m_strSection, kVolumeValue, kDefaultVolume), 0, kMaxVolume);
    m_player.GetWaveOut().SetVolume(DWORD(m_nVolume));
    CreateControls();
    m_AdjustDlg.Create(this);
    m_player.SetAudioOn(GetProfileInt(m_strSection, kAudioOnValue, 1) != 0);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen a 1024 x 768 area is assumed, which puts the default window at left 170,
    // top 384, with a size of 325 x 260.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect defaultRect(area.left() + area.width() / 6, area.height() * 3 / 6, 325, 260);
    m_sizer.SizeByCode([&] { RestoreWindowPlacement(this, m_strSection, true, &defaultRect); });
    m_timer.start(kTickMs, this);
    // The table must be filled before the shortcut actions are made from it.
    g_PlayerShortcuts.BuildAccelTable(m_accelTable);
    m_pAccelerators = new CAccelActions(this, Qt::WidgetWithChildrenShortcut, m_accelTable, [this] { return this; });
    // From here on the destructor saves the placement.
    m_created = true;
    // Qt holds back the resize event of a hidden widget until it is shown, so the controls are
    // placed here explicitly.
    RecalcLayout();
    UpdateButtons();
    return true;
}

// Makes the children with provisional rectangles, computed as if the toolbar were shown and the
// audio track hidden. RecalcLayout gives them their real place and visibility.
void CWndVideoOut::CreateControls()
{
    auto makeButton = [this](const QString& caption, UINT id, int item, UINT bitmap = 0) {
        auto* button = new CPictureButton(this);
        button->Create(caption, ToQRect(ItemRect(item, width(), height(), true, false)), this, id, bitmap);
        button->setToolTip(CommandShortName(id));
        // The buttons never take the focus, so a click on one leaves the keyboard with the window,
        // which forwards keys to the view.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
        return button;
    };
    m_btnPlay = makeButton(QStringLiteral("play"), ID_PLAY, kPlayButton);
    m_TimeCtrl = new QTimeEdit(this);
    m_TimeCtrl->setObjectName(QString::number(ID_TIME_FIELD));
    m_TimeCtrl->setDisplayFormat(QStringLiteral("H:mm:ss"));
    m_TimeCtrl->hide();
    // The filter lets eventFilter hide the field as soon as it loses the focus.
    m_TimeCtrl->installEventFilter(this);
    connect(m_TimeCtrl, &QTimeEdit::timeChanged, this, [this] { OnTimeEdited(); });
    m_VolumeSlider = new VolumeSlider(this);
    m_VolumeSlider->Create(ToQRect(ItemRect(kVolumeSlider, width(), height(), true, false)), this,
                           int(ID_VOLUME_FIRST), kMaxVolume);
    m_VolumeSlider->SetPos(m_nVolume);
    m_btnAudio = makeButton(QStringLiteral("A"), ID_AUDIO, kSoundButton);
    m_SpeedSlider = new SpeedSlider(this);
    m_SpeedSlider->Create(ToQRect(ItemRect(kSpeedSlider, width(), height(), true, false)), this,
                          int(ID_SPEED_SLIDER));
    // The slider has two thumbs: the first shows the speed being played, 0 while stopped, and the
    // second the speed chosen for normal playing.
    m_SpeedSlider->SetValue(0.0, SpeedSlider::kThumb1);
    m_SpeedSlider->SetValue(m_player.GetSpeed(), SpeedSlider::kThumb2);
    m_btnAdjust = makeButton(QStringLiteral("B"), ID_ADJUST_BUTTON, kAdjustButton, IDB_ADJUST);
    auto makeTrackButton = [this](const char* caption, UINT id) {
        auto* button = new QPushButton(QString::fromLatin1(caption), this);
        button->setObjectName(QString::number(id));
        button->setFocusPolicy(Qt::NoFocus);
        button->hide();
        connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
        return button;
    };
    m_btnSpanDown = makeTrackButton("<  >", ID_SPAN_DOWN);
    m_btnSpanUp = makeTrackButton(">  <", ID_SPAN_UP);
    m_btnGainUp = makeTrackButton("+", ID_GAIN_UP);
    m_btnGainDown = makeTrackButton("-", ID_GAIN_DOWN);
    m_picPlay = CMaskedBitmap(IDB_PLAY);
    m_picPause = CMaskedBitmap(IDB_PAUSE);
    m_picSoundOn = CMaskedBitmap(IDB_SOUND_ON);
    m_picSoundOff = CMaskedBitmap(IDB_SOUND_OFF);
}

// Gives an empty rectangle until CreateControls has made the time field, so callers that come
// earlier find no item to place or hit.
CRect CWndVideoOut::GetItemRect(int n) const
{
    if (!m_TimeCtrl)
        return CRect();
    return ItemRect(n, width(), height(), m_bToolBar, m_bAudioTrack);
}

// The size stated by the segment wins over that of the frame: a 360 x 288 frame from a segment
// stated as 720 x 576 counts as 720 x 576. Wheel positions are expressed in this size. Without a
// frame a fixed size stands in.
QSize CWndVideoOut::GetVideoSize() const
{
    if (!m_pCurrent)
        return QSize(kNoFrameWidth, kNoFrameHeight);
    const CVideoSegment* s = m_pCurrent->m_pSegment.get();
    if (s && s->m_video_info.width > 0 && s->m_video_info.height > 0)
        return QSize(s->m_video_info.width, s->m_video_info.height);
    return QSize(m_pCurrent->m_width, m_pCurrent->m_height);
}

// Has to run after each change of the window size, m_bToolBar or m_bAudioTrack, because it is what
// moves, shows and hides the child controls.
void CWndVideoOut::RecalcLayout()
{
    if (!m_TimeCtrl)
        return;
    const int cx = width();
    const int cy = height();
    m_btnPlay->setVisible(m_bToolBar);
    if (m_bToolBar) {
        m_btnPlay->setGeometry(ToQRect(GetItemRect(kPlayButton)));
        // The edit field gets its place only on a double click, so a new layout closes it instead
        // of leaving it at its old spot.
        m_TimeCtrl->hide();
    }
    const std::pair<QWidget*, int> bar[] = {{m_SpeedSlider, kSpeedSlider},
                                            {m_VolumeSlider, kVolumeSlider},
                                            {m_btnAudio, kSoundButton},
                                            {m_btnAdjust, kAdjustButton}};
    for (const auto& [widget, item] : bar) {
        // In a narrow window, controls that don't fit are hidden and come back when it grows.
        const bool shown = m_bToolBar && ItemFits(item, cx, cy);
        if (shown)
            widget->setGeometry(ToQRect(GetItemRect(item)));
        widget->setVisible(shown);
    }
    const std::pair<QWidget*, int> track[] = {
        {m_btnGainUp, kGainUp}, {m_btnGainDown, kGainDown}, {m_btnSpanDown, kSpanDown}, {m_btnSpanUp, kSpanUp}};
    for (const auto& [widget, item] : track) {
        if (m_bAudioTrack)
            widget->setGeometry(ToQRect(GetItemRect(item)));
        widget->setVisible(m_bAudioTrack);
    }
}

// Repaints the items this window draws itself. Other item numbers do nothing, since buttons and
// sliders are widgets that paint themselves.
void CWndVideoOut::UpdateItem(int n)
{
    const CRect r = GetItemRect(n);
    if (n == kVideoArea || n == kTimeField || n == kTrack) {
        QRect q = ToQRect(r);
        if (n == kVideoArea)
            q = rect(); // the meter and the notice lie over it
        update(q);
    }
}

void CWndVideoOut::UpdateButtons()
{
    if (!m_btnPlay)
        return;
    const bool playing = m_player.IsPlaying();
    m_btnPlay->SetPressed(playing);
    // The play button shows what a click will do, so it has the pause picture while playing. The
    // sound button below shows the present state instead.
    m_btnPlay->SetPicture(playing ? &m_picPause : &m_picPlay);
    const bool audio = m_player.IsAudioOn();
    m_btnAudio->SetPressed(audio);
    m_btnAudio->SetPicture(audio ? &m_picSoundOn : &m_picSoundOff);
    m_btnAdjust->SetPressed(m_AdjustDlg.isVisible());
}

// Brings the first slider thumb and the buttons in line with the player. The timer calls it too,
// so a stop that did not come from a command also becomes visible.
void CWndVideoOut::ShowPlayState()
{
    if (m_SpeedSlider)
        m_SpeedSlider->SetValue(m_player.IsPlaying() ? m_player.GetSpeed() : 0.0, SpeedSlider::kThumb1);
    UpdateButtons();
}

void CWndVideoOut::SetPlay(bool on)
{
    m_player.SetPlay(on);
    ShowPlayState();
}

// --- commands ---

void CWndVideoOut::RegisterCommands()
{
    On(ID_PLAY, [this] {
        m_player.OnPlayCommand();
        ShowPlayState();
    });
    // Passing the second id through OnCommand keeps a single handler for both.
    On(ID_PLAY2, [this] { OnCommand(ID_PLAY); });
    m_sizer.AddCommands(*this);
    On(ID_VIDEO_ADJUST, [this] { ToggleAdjustDlg(); });
    On(ID_ADJUST_BUTTON, [this] { ToggleAdjustDlg(); });
    On(ID_TOOLBAR, [this] { ToggleToolBar(); });
    OnUpdate(ID_TOOLBAR, [this](CCmdUI& ui) { ui.SetCheck(m_bToolBar ? 1 : 0); });
    On(ID_AUDIO_TRACK, [this] { ToggleAudioTrack(); });
    OnUpdate(ID_AUDIO_TRACK, [this](CCmdUI& ui) { ui.SetCheck(m_bAudioTrack ? 1 : 0); });
    On(ID_AUDIO, [this] {
        m_player.SetAudioOn(!m_player.IsAudioOn());
        ShowPlayState();
        setFocus();
        // The state is read back from the player after the switch, so what is stored is what it
        // now reports.
        WriteProfileInt(m_strSection, kAudioOnValue, m_player.IsAudioOn() ? 1 : 0);
    });
    On(ID_GAIN_UP, [this] {
        m_nTrackGain = RaiseGain(m_nTrackGain);
        UpdateItem(kTrack);
    });
    On(ID_GAIN_DOWN, [this] {
        m_nTrackGain = LowerGain(m_nTrackGain);
        UpdateItem(kTrack);
    });
    On(ID_SPAN_DOWN, [this] {
        m_nTrackSpan = HalveSpan(m_nTrackSpan);
        UpdateItem(kTrack);
    });
    On(ID_SPAN_UP, [this] {
        m_nTrackSpan = DoubleSpan(m_nTrackSpan);
        UpdateItem(kTrack);
    });
    // Ids follow the order of kSpeedTable, one per entry, so this is the last valid index.
    // BuildContextMenu numbers its items the same way.
    const UINT lastSpeed = ID_SPEED_FIRST + UINT(kSpeedTable.size()) - 1;
    OnRange(ID_SPEED_FIRST, lastSpeed, [this](UINT id) {
        const double speed = kSpeedTable[id - ID_SPEED_FIRST];
        // Only the chosen-speed thumb is set here; ShowPlayState then moves the other one if the
        // player is running.
        m_SpeedSlider->SetValue(speed, SpeedSlider::kThumb2);
        m_player.SetSpeed(speed);
        ShowPlayState();
    });
    OnUpdateRange(ID_SPEED_FIRST, lastSpeed, [this](CCmdUI& ui) {
        ui.SetCheck(SpeedItem(m_player.GetSpeed()) == int(ui.m_nID - ID_SPEED_FIRST) ? 1 : 0);
    });
    OnRange(ID_VOLUME_FIRST, ID_VOLUME_FIRST + 100, [this](UINT id) {
        const int percent = int(id - ID_VOLUME_FIRST);
        // The range has 101 ids but only the tens count: offset 70 sets 70 percent, while offset
        // 75 is ignored. Offset 0 is the menu's "sound off".
        if (percent % 10 != 0)
            return;
        // The slider is moved first because OnVolumeChanged takes the new volume from it.
        m_VolumeSlider->SetPos(VolumeOfPercent(percent));
        OnVolumeChanged();
    });
    OnUpdateRange(ID_VOLUME_FIRST, ID_VOLUME_FIRST + 100, [this](CCmdUI& ui) {
        ui.SetCheck(VolumePercent(m_nVolume) == int(ui.m_nID - ID_VOLUME_FIRST) ? 1 : 0);
    });
    auto filter = [this](bool on) {
        // The filter setting is static, so it holds for the segments of other players too. Frames
        // already cached carry times from the old setting and are retimed before the track is
        // redrawn.
        CVideoSegment::StoreFrameTimeFilter(on);
        m_player.RetimeCachedFrames();
        UpdateItem(kTrack);
    };
    On(ID_FILTER_OFF, [filter] { filter(false); });
    On(ID_FILTER_ON, [filter] { filter(true); });
    auto filterUpdate = [this](CCmdUI& ui) {
        const CVideoSegment* s = m_pCurrent ? m_pCurrent->m_pSegment.get() : nullptr;
        // The choice is offered only while a frame is shown whose segment does not use relative
        // timing; otherwise both items are grey and unchecked.
        const bool enabled = s && !s->IsRelativeTiming();
        ui.Enable(enabled);
        const bool on = CVideoSegment::IsFrameTimeFilterOn();
        // One of the two items is checked: with the filter off, the "off" item compares false with
        // false and gets the mark, while the "on" item compares true with false and does not.
        ui.SetCheck(enabled && (ui.m_nID == ID_FILTER_ON) == on ? 1 : 0);
    };
    OnUpdate(ID_FILTER_OFF, filterUpdate);
    OnUpdate(ID_FILTER_ON, filterUpdate);
    On(ID_LATENCY, [this] { OnLatency(); });
    On(ID_FILE_LOOKUP, [] {});
}

bool CWndVideoOut::OnCommand(UINT id)
{
    return CCommandMap::OnCommand(id);
}

bool CWndVideoOut::OnUpdateCommand(UINT id, CCmdUI& ui)
{
    return CCommandMap::OnUpdateCommand(id, ui);
}

// Tells the slider's three notices apart. 1 plays at the first thumb's speed while it is away from
// 0, and 2 changes the chosen speed. 0x101 ends the shuttle: the second thumb's speed returns, and
// playing goes on or stops as IsPlayWanted says.
void CWndVideoOut::OnSliderChanged(WPARAM wParam)
{
    switch (wParam) {
    case 1: {
        const double speed = m_SpeedSlider->GetValue(SpeedSlider::kThumb1);
        m_bShuttle = speed != 0.0;
        // Playing stops before the speed changes and restarts after it. With the thumb at 0.5 the
        // player restarts at 0.5; at 0 it stays stopped.
        m_player.SetPlay(false);
        m_player.SetSpeed(speed);
        SetPlay(m_bShuttle);
        break;
    }
    case 2:
        m_player.SetSpeed(m_SpeedSlider->GetValue(SpeedSlider::kThumb2));
        ShowPlayState();
        break;
    case 0x101:
        m_bShuttle = false;
        m_player.SetPlay(false);
        m_player.SetSpeed(m_SpeedSlider->GetValue(SpeedSlider::kThumb2));
        SetPlay(m_player.IsPlayWanted());
        break;
    default:
        break;
    }
}

void CWndVideoOut::OnVolumeChanged()
{
    const int volume = m_VolumeSlider->GetPos();
    // An unchanged value is dropped here, which spares the settings a write for each repeated
    // notice.
    if (volume == m_nVolume)
        return;
    m_nVolume = volume;
    m_player.GetWaveOut().SetVolume(DWORD(volume));
    WriteProfileInt(m_strSection, kVolumeValue, volume);
}

void CWndVideoOut::OnVideoAdjusted()
{
    m_nBrightness = m_AdjustDlg.m_Brightness;
    m_nContrast = m_AdjustDlg.m_Contrast;
    // The table is built once per change, not per frame; painting only looks values up in it.
    m_Lut = MakePictureLut(m_nBrightness, m_nContrast);
    UpdateItem(kVideoArea);
}

void CWndVideoOut::ToggleAdjustDlg()
{
    m_AdjustDlg.ToggleUnder(*m_btnAdjust);
}

void CWndVideoOut::ToggleToolBar()
{
    // The flag changes first because the sizer's callback for the video area computes its
    // rectangle from it.
    m_bToolBar = !m_bToolBar;
    m_sizer.ShowStrip(m_bToolBar, kToolbarHeight, m_strSection);
    RecalcLayout();
    update();
}

void CWndVideoOut::ToggleAudioTrack()
{
    m_bAudioTrack = !m_bAudioTrack;
    RecalcLayout();
    update();
}

// Starts the dialog with the latencies of the segment under the current time and writes the result
// to that segment or to all. With no segment there, the dialog keeps its own starting values and
// only "apply to all" has an effect.
void CWndVideoOut::OnLatency()
{
    CVideoLatencyDlg dlg(1, this);
    const COleDateTime t = GetTime();
    // After the dialog this pointer is only compared, never followed; null matches no segment.
    CVideoSegment* under = nullptr;
    for (const CRefPtr<CVideoSegment>& s : m_player.GetSegments()) {
        // The begin belongs to the segment and the end does not, so at 10:10 a segment ending at
        // 10:10 is passed over for one that starts then. If segments overlap, the last in the list
        // wins.
        if (s->m_begin <= t && s->m_end > t) {
            under = s.get();
            dlg.m_VideoLatency = s->m_VideoLatency;
            dlg.m_AudioLatency = s->m_AudioLatency;
        }
    }
    const bool ok = m_runLatencyDlg ? m_runLatencyDlg(dlg) : dlg.exec() == QDialog::Accepted;
    if (!ok)
        return;
    for (const CRefPtr<CVideoSegment>& s : m_player.GetSegments()) {
        if (dlg.m_ApplyToAll || s.get() == under) {
            s->m_VideoLatency = dlg.m_VideoLatency;
            s->m_AudioLatency = dlg.m_AudioLatency;
        }
    }
    // Cached frames still have times computed with the old latencies.
    m_player.RetimeCachedFrames();
    UpdateItem(kTrack);
}

// --- the time field ---

void CWndVideoOut::OnTimeEdited()
{
    // Changes count as edits only while the field is open.
    if (!m_TimeCtrl->isVisible())
        return;
    const COleDateTime requested = m_player.GetRequestedTime();
    const double day = std::floor(requested.m_dt);
    // The field holds just a time of day, so the day comes from the requested time: 45000.75 with
    // 6:00:00 entered gives 45000.25. An edit therefore never leaves the day.
    const COleDateTime t(day + m_TimeCtrl->time().msecsSinceStartOfDay() / kMsPerDay);
    SetTime(t);
    ShowPlayState();
    // The time itself travels, so the view never reads a player that went.
    if (m_pView)
        postAppMessage(m_pView, WM_VIDEO_POSITION, WPARAM(std::bit_cast<quint64>(t.m_dt)), 0);
}

bool CWndVideoOut::eventFilter(QObject* watched, QEvent* event)
{
    // The event still goes on to the base class, so the field finishes its own focus handling.
    if (watched == m_TimeCtrl && event->type() == QEvent::FocusOut)
        m_TimeCtrl->hide();
    return QWidget::eventFilter(watched, event);
}

void CWndVideoOut::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (m_bToolBar && ToQRect(GetItemRect(kTimeField)).contains(p)) {
        // Playing is halted first, so the time does not run on while it is being edited.
        if (m_player.IsPlaying())
            OnCommand(ID_PLAY);
        const COleDateTime t = m_player.GetRequestedTime();
        // Fractions of a day are inexact, so the value is rounded; cutting it off could show
        // 11:59:59 for noon.
        const double ms = std::round((t.m_dt - std::floor(t.m_dt)) * kMsPerDay);
        {
            // Filling the field is not an edit. Without the blocker, timeChanged could reach
            // OnTimeEdited and seek.
            const QSignalBlocker blocker(m_TimeCtrl);
            // Just before midnight rounding can give 86400000, which is no valid time of day; the
            // limit makes it 86399999, shown as 23:59:59.
            m_TimeCtrl->setTime(QTime::fromMSecsSinceStartOfDay(int(std::min(ms, kMsPerDay - 1))));
        }
        m_TimeCtrl->setGeometry(ToQRect(GetItemRect(kTimeField)));
        m_TimeCtrl->show();
        m_TimeCtrl->setFocus();
    }
    QWidget::mouseDoubleClickEvent(event);
}

// --- mouse, wheel, keys ---

void CWndVideoOut::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const CRect area = GetItemRect(kVideoArea);
    const QPoint p = event->position().toPoint();
    // The empty check also keeps the divisions below from dividing by zero.
    if (!ToQRect(area).contains(p) || area.IsRectEmpty())
        return;
    const QSize v = GetVideoSize();
    // Turns the mouse position into video pixels: with an area 320 wide and a video 640 wide, 80
    // pixels from the left edge is video column 160.
    const double px = double(p.x() - area.left) * v.width() / area.Width();
    const double py = double(p.y() - area.top) * v.height() / area.Height();
    WheelZoom(m_view, event->angleDelta().y(), px, py, v.width(), v.height());
    UpdateItem(kVideoArea);
}

void CWndVideoOut::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus();
    const QPoint global = event->globalPosition().toPoint();
    // Keeps the distance from mouse to window corner: a window at (100, 100) pressed at (150, 120)
    // gives (-50, -20), so moving the mouse to (160, 125) puts the window at (110, 105).
    m_ptDrag = pos() - global;
    m_ptPress = global;
    // The pan at the press is kept because each move is reckoned from the start of the drag, not
    // from the previous move.
    m_dragPanX = m_view.panX;
    m_dragPanY = m_view.panY;
    m_bDragging = true;
}

void CWndVideoOut::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bDragging)
        return;
    // Global coordinates are needed, as local ones would shift along with the window while it is
    // dragged.
    const QPoint global = event->globalPosition().toPoint();
    // At zoom 0 a drag moves the window; at other zooms it moves the picture inside the area.
    if (m_view.zoom == 0) {
        move(global + m_ptDrag);
        return;
    }
    const CRect area = GetItemRect(kVideoArea);
    const QPoint d = global - m_ptPress;
    DragPan(m_view, m_dragPanX, m_dragPanY, d.x(), d.y(), area.Width(), area.Height());
    UpdateItem(kVideoArea);
}

void CWndVideoOut::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button does not end a drag made with the left one.
    if (event->button() == Qt::LeftButton)
        m_bDragging = false;
    QWidget::mouseReleaseEvent(event);
}

// Accepting the event stops Qt from offering it to the parent as well. The view gets a copy,
// because the original is gone once the handler returns.
void CWndVideoOut::ForwardKey(QKeyEvent* event)
{
    event->accept();
    PostKeyCopy(m_pView, *event);
}

void CWndVideoOut::keyPressEvent(QKeyEvent* event)
{
    ForwardKey(event);
}

void CWndVideoOut::keyReleaseEvent(QKeyEvent* event)
{
    ForwardKey(event);
}

// --- menus ---

void CWndVideoOut::BuildContextMenu(QMenu& menu)
{
    static const UINT ids[] = {ID_PLAY,       ID_SEPARATOR, ID_SEPARATOR, ID_SIZE_50,   ID_SIZE_100,    ID_FULL_SCREEN,
                               ID_SEPARATOR,  ID_VIDEO_ADJUST, ID_SEPARATOR, ID_TOOLBAR, ID_AUDIO_TRACK};
    BuildPopupMenu(&menu, ids);
    auto* speed = new QMenu(LoadStr(IDS_PLAYBACK_SPEED), &menu);
    for (size_t i = 0; i < kSpeedTable.size(); ++i)
        SetCommandId(speed->addAction(QString::number(kSpeedTable[i], 'g', 3)), ID_SPEED_FIRST + UINT(i));
    auto* volume = new QMenu(LoadStr(IDS_AUDIO_VOLUME), &menu);
    // The items run from 100 down to 10 percent; zero has its own item below, with the first id of
    // the range.
    for (int p = 100; p >= 10; p -= 10)
        SetCommandId(volume->addAction(QStringLiteral("%1%").arg(p)), ID_VOLUME_FIRST + UINT(p));
    SetCommandId(volume->addAction(LoadStr(IDS_SOUND_OFF)), ID_VOLUME_FIRST);
    const QList<QAction*> items = menu.actions();
    // The two separators after "play" mark the gap for the submenus. Speed goes in before the
    // second one, which moves that to index 3, and volume goes in before it there: play,
    // separator, speed, volume, separator. This relies on one action per id.
    menu.insertMenu(items.value(2), speed);
    menu.insertMenu(menu.actions().value(3), volume);
    // The states are set after the submenus are in place, with a separate pass for each menu.
    UpdatePopupMenu(&menu, *this);
    UpdatePopupMenu(speed, *this);
    UpdatePopupMenu(volume, *this);
    UpdateMenuText(g_PlayerShortcuts, &menu);
}

void CWndVideoOut::BuildTrackMenu(QMenu& menu)
{
    static const UINT ids[] = {ID_FILTER_OFF, ID_FILTER_ON, ID_LATENCY};
    BuildPopupMenu(&menu, ids);
    UpdatePopupMenu(&menu, *this);
    UpdateMenuText(g_PlayerShortcuts, &menu);
}

void CWndVideoOut::contextMenuEvent(QContextMenuEvent* event)
{
    QPoint p = event->pos();
    // A menu opened from the keyboard has no useful mouse position, so it appears near the top
    // left corner.
    if (event->reason() == QContextMenuEvent::Keyboard)
        p = QPoint(3, 3);
    QMenu menu(this);
    if (m_bAudioTrack && ToQRect(GetItemRect(kTrack)).contains(p))
        BuildTrackMenu(menu);
    else
        BuildContextMenu(menu);
    const QAction* chosen = menu.exec(mapToGlobal(p));
    // The chosen action belongs to the menu, so its id is read while the menu still exists.
    // Closing the menu without a choice gives 0 and runs nothing.
    if (const UINT id = chosen ? CommandId(chosen) : 0)
        OnCommand(id);
}

// --- painting, sizing, timer, closing ---

void CWndVideoOut::paintEvent(QPaintEvent*)
{
    // Paints from back to front: the background, then the picture or plain blue with the meter,
    // the notice and the edge, and last the toolbar and the track.
    QPainter painter(this);
    CDC dc(&painter);
    const CRect area = GetItemRect(kVideoArea);
    // What no item covers: the frame around the video area.
    painter.fillRect(rect(), Palette(*this, QPalette::Button));
    if (m_pCurrent && !area.IsRectEmpty()) {
        const CVideoOutFrame& f = *m_pCurrent;
        const bool neutral = IsNeutralPicture(m_nBrightness, m_nContrast);
        // A frame is drawn only if it holds 3 bytes for each pixel, with no padding between rows:
        // 640 x 480 needs 921600 bytes. A shorter one would be read past its end. The first cast
        // makes the product 64 bits wide.
        if (f.m_nSize >= qint64(f.m_width) * f.m_height * 3)
            DrawVideoPicture(painter, ToQRect(area), f.Data(), f.m_width, f.m_height, f.m_width * 3, m_view,
                             neutral ? nullptr : &m_Lut, m_scratch);
        DrawLevelMeter(dc, 30, 30, BitLength(f.m_nPeak));
    } else {
        dc.FillSolidRect(area, RGB(0, 0, 255));
    }
    if (m_bException) {
        painter.setPen(Qt::white);
        painter.drawText(ToQRect(area), Qt::AlignCenter | Qt::TextWordWrap,
                         QString::fromLatin1(VideoPlayer::kExceptionText));
    }
    CRect edge = area;
    // The edge is drawn one pixel outside the area, so it takes nothing from the picture.
    edge.InflateRect(1, 1);
    dc.Draw3dRect(edge, FromQColor(Palette(*this, QPalette::Shadow)), FromQColor(Palette(*this, QPalette::Light)));
    if (m_bToolBar)
        PaintToolbar(painter);
    if (m_bAudioTrack)
        PaintTrack(painter);
}

void CWndVideoOut::PaintToolbar(QPainter& painter)
{
    CDC dc(&painter);
    CRect bar = GetItemRect(kToolbar);
    bar.InflateRect(0, 1);
    dc.FillSolidRect(bar, FromQColor(Palette(*this, QPalette::Button)));
    const CRect field = GetItemRect(kTimeField);
    dc.Draw3dRect(field, FromQColor(Palette(*this, QPalette::Shadow)), FromQColor(Palette(*this, QPalette::Light)));
    painter.setPen(Palette(*this, QPalette::ButtonText));
    painter.setFont(font());
    // The time is painted text; the edit field lies over it only while the user edits.
    painter.drawText(ToQRect(field), Qt::AlignCenter, FormatTimeHMS(m_player.GetRequestedTime(), 1));
}

void CWndVideoOut::PaintTrack(QPainter& painter)
{
    const CRect track = GetItemRect(kTrack);
    if (track.IsRectEmpty())
        return;
    CDibDC surface;
    // The track is drawn off screen and copied in one go. If there is no surface, the background
    // stays.
    if (!surface.CreateSurface(track.Width(), track.Height()))
        return;
    DrawSoundTrack(surface, m_player.GetCache().frames, m_player.GetRequestedTime(), m_nTrackSpan, m_nTrackGain);
    painter.drawImage(QPoint(track.left, track.top), surface.GetImage());
    painter.fillRect(QRect(track.left + track.Width() / 2, track.top, 1, track.Height()), QColor(255, 0, 0));
}

void CWndVideoOut::resizeEvent(QResizeEvent* event)
{
    // Qt marks resizes that come from the window system as spontaneous, which lets the sizer tell
    // them from those made by the program. It runs before the layout.
    m_sizer.Resized(event->spontaneous());
    RecalcLayout();
    QWidget::resizeEvent(event);
}

void CWndVideoOut::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // The player advances first, so the state and time shown below are those after the tick.
    m_player.OnTimer();
    ShowPlayState();
    const COleDateTime t = m_player.GetRequestedTime();
    // Text and track are repainted only when the time has changed, so a stopped player costs no
    // painting on each tick.
    if (t != m_shownTime) {
        m_shownTime = t;
        if (m_bToolBar)
            UpdateItem(kTimeField);
        if (m_bAudioTrack)
            UpdateItem(kTrack);
    }
}

void CWndVideoOut::closeEvent(QCloseEvent* event)
{
    // The view deletes the player through its command; the close itself
    // goes through so that quitting is not held up.
    event->accept();
    // Posting delays the deletion until this handler has returned; deleting the window from inside
    // its own event would pull it away under Qt. The command carries the camera, so camera 2 sends
    // ID_PLAYER_FIRST + 2.
    if (m_pView)
        postAppMessage(m_pView, WM_COMMAND, WPARAM(ID_PLAYER_FIRST + UINT(m_nCamera)), 0);
}
