// The capture window's face: controls, commands, menus, mouse and keys,
// painting and sizing.

#include "capture/LocalCameraSource.h"
#include "capture/NetworkCameraSource.h"
#include "capture/ui/CCameraControlsDlg.h"
#include "capture/ui/CWndCapture2.h"
#include "capture/ui/CapturePainting.h"
#include "core/drawing/CDC.h"
#include "core/keys/ShortcutTables.h"
#include "core/log/CLogFile.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "core/ui/CAccelActions.h"
#include "core/ui/CPictureButton.h"
#include "core/ui/CommandActions.h"
#include "core/ui/KeyEvents.h"
#include "core/ui/MenuUtils.h"
#include "core/ui/VolumeSlider.h"
#include "platform/TickCount.h"
#include "platform/sound/WaveOut.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

using namespace CaptureLayout;

namespace {

// Value names in the camera's own settings section (m_settings.section); each is written as soon
// as the user changes the setting, not when the window closes.
const QString kVolumeValue = QStringLiteral("AudioVolume");
const QString kListenValue = QStringLiteral("Listen");
const QString kIrCutValue = QStringLiteral("IrCutFilter");
constexpr int kMaxTipLength = 80;

// A null caption means the button shows its preset number. A bitmap of 0 means the definition
// names no picture: the sound button gets its one from UpdateButtons, since it changes with the
// state.
struct ButtonDef
{
    const char* caption;
    UINT command;
    UINT bitmap;
};

// The default case takes every control it does not name for a preset, so callers must pass buttons
// only, not the slider. With kPreset1 + 2 it gives command 301 + 2 = 303, "go to preset 3".
ButtonDef ButtonOf(int control)
{
    switch (control) {
    case kAudio:
        return {"A", CWndCapture2::ID_AUDIO, 0};
    case kMic:
        return {"mic", CWndCapture2::ID_MIC, CWndCapture2::IDB_MIC};
    case kAdjust:
        return {"B", CWndCapture2::ID_ADJUST_BUTTON, CWndCapture2::IDB_ADJUST};
    case kAutofocus:
        return {"AF", CWndCapture2::ID_AUTOFOCUS, CWndCapture2::IDB_AUTOFOCUS};
    case kNight:
        return {"Night", CWndCapture2::ID_DAY_NIGHT, CWndCapture2::IDB_NIGHT};
    default:
        return {nullptr, CWndCapture2::ID_GOTO_FIRST + UINT(control - kPreset1), 0};
    }
}

// Integer division rounds down: 100 gives 65535, 50 gives 32767, 10 gives 6553. The slider itself
// goes up to kMaxVolume (85850), so its end lies above what 100 percent selects.
int VolumeOfPercent(int percent)
{
    return percent * 0xFFFF / 100;
}

// The range test needs the direction commands to be numbered without gaps from ID_UP to ID_RIGHT;
// a new command placed between them would count as a steering key too.
bool IsSteeringKey(UINT command)
{
    return command == CWndCapture2::ID_MIC
           || (command >= CameraSteering::ID_UP && command <= CameraSteering::ID_RIGHT);
}

} // namespace

// Replaces the steering as a whole; null leaves the window without camera controls. The control is
// not owned and is used through the steering later, so it must outlive its use here.
void CWndCapture2::SetPtzControl(PtzControl* control)
{
    m_ptzOverride = control;
    m_steering.reset();
    if (control) {
        m_steering = std::make_unique<CameraSteering>(*control);
        // Only the exact setting "180" counts as rotated; the new steering object has to be told
        // again, because the old one took that state with it.
        m_steering->SetRotated(m_settings.imageRotation == QStringLiteral("180"));
    }
    // Both this and UpdateAccelerators ask HasPtz(), so they must come after m_steering has its
    // new value.
    RecalcLayout();
    UpdateAccelerators();
    update();
}

QRect CWndCapture2::GetPictureArea() const
{
    return PictureArea(width(), height(), m_toolBar);
}

QWidget* CWndCapture2::GetControl(int n) const
{
    if (n == kVolume)
        return m_volumeSlider;
    return GetButton(n);
}

// Gives null for the slider's number and for numbers outside the layout. Slot 0 of m_buttons is
// never filled, so that a button's index equals its control number.
CPictureButton* CWndCapture2::GetButton(int n) const
{
    return n > kVolume && n < kControls ? m_buttons[size_t(n)] : nullptr;
}

// Builds the slider and all buttons once, including those that only a network camera shows;
// RecalcLayout later decides which are visible. m_volumeSlider doubles as the sign that the
// controls exist: RecalcLayout and UpdateButtons return early while it is null.
void CWndCapture2::CreateControls()
{
    m_volumeSlider = new VolumeSlider(this);
    m_volumeSlider->Create(ControlRect(kVolume, height(), false), this, int(ID_VOLUME_FIRST), kMaxVolume);
    m_volumeSlider->SetPos(m_settings.audioVolume);
    m_volumeSlider->setToolTip(CommandShortName(ID_VOLUME_FIRST + 100).left(kMaxTipLength));
    for (int c = kAudio; c < kControls; ++c) {
        const ButtonDef def = ButtonOf(c);
        // Presets are captioned from 1: kPreset1 itself gives "1".
        const QString caption = def.caption ? QString::fromLatin1(def.caption) : QString::number(c - kPreset1 + 1);
        auto* button = new CPictureButton(this);
        button->Create(caption, ControlRect(c, height(), true), this, def.command, def.bitmap);
        QString tip = CommandShortName(def.command);
        // The shortcut is added in brackets only when the command has one, and the cut to
        // kMaxTipLength comes afterwards, so a long name can lose its key text.
        if (const QString key = g_CaptureShortcuts.GetKeyText(def.command); !key.isEmpty())
            tip += QStringLiteral(" (%1)").arg(key);
        button->setToolTip(tip.left(kMaxTipLength));
        // A click must not take the keyboard from the window, or the arrow and microphone keys
        // would no longer reach keyPressEvent.
        button->setFocusPolicy(Qt::NoFocus);
        const UINT id = def.command;
        connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
        m_buttons[size_t(c)] = button;
    }
    m_picSoundOn = CMaskedBitmap(IDB_SOUND_ON);
    m_picSoundOff = CMaskedBitmap(IDB_SOUND_OFF);
}

// Places and shows the controls for the current size, toolbar state and kind of camera. It may run
// before CreateControls, from a resize or SetPtzControl, and then does nothing. Hidden controls
// keep their old geometry, which is set anew before they are shown again.
void CWndCapture2::RecalcLayout()
{
    if (!m_volumeSlider)
        return;
    const bool network = HasPtz();
    for (int c = kVolume; c < kControls; ++c) {
        QWidget* control = GetControl(c);
        const bool shown = IsControlShown(c, width(), height(), m_toolBar, network);
        if (shown) {
            QRect r = ControlRect(c, height(), network);
            if (c != kVolume)
                r.adjust(1, 1, -1, -1); // the rectangle is the button grown by a pixel
            control->setGeometry(r);
        }
        if (shown) {
            control->setAttribute(Qt::WA_ShowWithoutActivating);
            control->show();
        } else {
            control->hide();
        }
    }
}

// Sets every mark from the window's and the camera's state instead of from the click, so a change
// made by menu, key or the camera itself shows as well.
void CWndCapture2::UpdateButtons()
{
    if (!m_volumeSlider)
        return;
    const bool listening = IsListening();
    m_buttons[kAudio]->SetPressed(listening);
    m_buttons[kAudio]->SetPicture(listening ? &m_picSoundOn : &m_picSoundOff);
    m_buttons[kAdjust]->SetPressed(m_adjustDlg.isVisible());
    m_buttons[kMic]->SetPressed(IsMicLive());
    PtzControl* control = m_steering ? &m_steering->Control() : nullptr;
    m_buttons[kAutofocus]->SetPressed(control && control->GetAutofocus());
    // Presets count from 1, so -1 without a camera control matches no button and all of them are
    // released.
    const int preset = control ? control->GetCurrentPreset() : -1;
    for (int i = 0; i < kPresets; ++i)
        m_buttons[size_t(kPreset1 + i)]->SetPressed(preset == i + 1);
}

// Keeps the shortcut actions in step with HasPtz(); a call with nothing changed does nothing, so
// it may be repeated freely. The table is filled before the actions are made from it.
void CWndCapture2::UpdateAccelerators()
{
    if (HasPtz() && !m_accelerators) {
        g_CaptureShortcuts.BuildAccelTable(m_accelTable);
        m_accelerators = new CAccelActions(this, Qt::WidgetWithChildrenShortcut, m_accelTable, [this] { return this; });
    } else if (!HasPtz() && m_accelerators) {
        delete m_accelerators;
        m_accelerators = nullptr;
    }
}

// --- commands ---

void CWndCapture2::RegisterCommands()
{
    m_sizer.AddCommands(*this);
    On(ID_VIDEO_ADJUST, [this] { ToggleAdjustDlg(); });
    On(ID_ADJUST_BUTTON, [this] { ToggleAdjustDlg(); });
    On(ID_TOOLBAR, [this] { ToggleToolBar(); });
    OnUpdate(ID_TOOLBAR, [this](CCmdUI& ui) { ui.SetCheck(m_toolBar ? 1 : 0); });
    OnUpdate(ID_RECORD, [this](CCmdUI& ui) { ui.SetCheck(IsRecording() ? 1 : 0); });
    // The command number carries the percentage: 33067 + 50 selects 50 percent. The slider is
    // moved first because OnVolumeChanged reads the new volume from it, then stores it and passes
    // it to the monitor.
    OnRange(ID_VOLUME_FIRST, ID_VOLUME_FIRST + 100, [this](UINT id) {
        m_volumeSlider->SetPos(VolumeOfPercent(int(id - ID_VOLUME_FIRST)));
        OnVolumeChanged();
    });
    OnUpdateRange(ID_VOLUME_FIRST, ID_VOLUME_FIRST + 100, [this](CCmdUI& ui) {
        // The mark needs an exact match: a stored 32767 marks 50 percent, while a slider position
        // between two steps marks none.
        ui.SetCheck(VolumeOfPercent(int(ui.m_nID - ID_VOLUME_FIRST)) == m_settings.audioVolume ? 1 : 0);
    });
    On(ID_AUDIO, [this] {
        m_settings.listen = m_settings.listen ? 0 : 1;
        WriteProfileInt(m_settings.section, kListenValue, m_settings.listen);
        // The monitor output exists only while listening is on, which is why OnVolumeChanged tests
        // m_monitor before using it.
        if (m_settings.listen)
            OpenMonitor();
        else
            m_monitor.reset();
        UpdateButtons();
        setFocus();
    });
    OnUpdate(ID_AUDIO, [this](CCmdUI& ui) { ui.SetCheck(IsListening() ? 1 : 0); });
    On(ID_MIC, [this] { SetMic(!m_micOn); });
    OnUpdate(ID_MIC, [this](CCmdUI& ui) { ui.SetCheck(IsMicLive() ? 1 : 0); });
    // The camera's commands, for a network camera only.
    auto steer = [this](auto action) {
        // The wrapper looks at m_steering on each call rather than holding on to it, since
        // SetPtzControl can replace or remove it after the commands are registered. The focus
        // returns to the window in either case, so the keys go on steering.
        return [this, action] {
            if (m_steering)
                action(*m_steering);
            setFocus();
        };
    };
    auto needsPtz = [this](CCmdUI& ui) { ui.Enable(HasPtz()); };
    On(ID_AUTOFOCUS, steer([](CameraSteering& s) { s.Control().SetAutofocus(!s.Control().GetAutofocus()); }));
    OnUpdate(ID_AUTOFOCUS, [this](CCmdUI& ui) {
        ui.Enable(HasPtz());
        ui.SetCheck(m_steering && m_steering->Control().GetAutofocus() ? 1 : 0);
    });
    On(ID_DAY_NIGHT, [this] { ShowDayNightMenu(); });
    OnUpdate(ID_DAY_NIGHT, needsPtz);
    OnRange(ID_NIGHT, ID_AUTO, [this](UINT id) {
        // The mode is the distance from ID_NIGHT: 355 night is 0, 356 day is 1, 357 auto is 2. The
        // same number is stored in the settings and compared for the mark, so the three commands
        // must keep their order.
        const int mode = int(id - ID_NIGHT);
        if (m_steering)
            m_steering->SetDayNight(mode);
        m_settings.irCutFilter = mode;
        WriteProfileInt(m_settings.section, kIrCutValue, mode);
        setFocus();
    });
    OnUpdateRange(ID_NIGHT, ID_AUTO, [this](CCmdUI& ui) {
        ui.Enable(HasPtz());
        ui.SetCheck(int(ui.m_nID - ID_NIGHT) == m_settings.irCutFilter ? 1 : 0);
    });
    OnRange(ID_GOTO_FIRST, ID_GOTO_FIRST + kPresets - 1, [this](UINT id) {
        const int n = int(id - ID_GOTO_FIRST) + 1;
        if (m_steering) {
            // With Ctrl held, the preset button stores the camera's present position instead of
            // going to it. The control counts presets from 1, so command 301 means preset 1.
            if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
                m_steering->Control().SetPreset(n);
            else
                m_steering->Control().GotoPreset(n);
        }
        setFocus();
    });
    OnRange(ID_STORE_FIRST, ID_STORE_FIRST + kPresets - 1, [this](UINT id) {
        if (m_steering)
            m_steering->Control().SetPreset(int(id - ID_STORE_FIRST) + 1);
        setFocus();
    });
    // Makes the update handler for either preset range; each subtracts its own first command, so
    // 303 and 313 both mark preset 3.
    auto presetCheck = [this](UINT first) {
        return [this, first](CCmdUI& ui) {
            ui.Enable(HasPtz());
            ui.SetCheck(m_steering && m_steering->Control().GetCurrentPreset() == int(ui.m_nID - first) + 1 ? 1 : 0);
        };
    };
    OnUpdateRange(ID_GOTO_FIRST, ID_GOTO_FIRST + kPresets - 1, presetCheck(ID_GOTO_FIRST));
    OnUpdateRange(ID_STORE_FIRST, ID_STORE_FIRST + kPresets - 1, presetCheck(ID_STORE_FIRST));
    On(CameraSteering::ID_ZOOM_IN, steer([](CameraSteering& s) { s.ZoomIn(); }));
    On(CameraSteering::ID_ZOOM_OUT, steer([](CameraSteering& s) { s.ZoomOut(); }));
    OnUpdate(CameraSteering::ID_ZOOM_IN, needsPtz);
    OnUpdate(CameraSteering::ID_ZOOM_OUT, needsPtz);
    // The range includes its last command, hence the minus one: the last zoom step has the index
    // kZoomSteps.size() - 1.
    const UINT lastZoom = CameraSteering::ID_ZOOM_FIRST + UINT(CameraSteering::kZoomSteps.size()) - 1;
    OnRange(CameraSteering::ID_ZOOM_FIRST, lastZoom, [this](UINT id) {
        if (m_steering)
            m_steering->ZoomToStep(int(id - CameraSteering::ID_ZOOM_FIRST));
        setFocus();
    });
    // The step nearest to the camera's zoom carries the mark.
    OnUpdateRange(CameraSteering::ID_ZOOM_FIRST, lastZoom, [this](CCmdUI& ui) {
        ui.Enable(HasPtz());
        ui.SetCheck(m_steering
                            && CameraSteering::NearestZoomStep(m_steering->Control().GetZoom())
                                   == int(ui.m_nID - CameraSteering::ID_ZOOM_FIRST)
                        ? 1
                        : 0);
    });
    OnRange(ID_FILTER_FIRST, ID_FILTER_LAST, [this](UINT id) {
        // The kind is tested first because the cast is valid for a local camera only. The page
        // index is the distance from ID_FILTER_FIRST, so 1744 is page 0 and 1762 page 18.
        if (m_source && m_source->GetKind() == CaptureSource::Kind::local)
            ShowFilterPage(this, static_cast<LocalCameraSource&>(*m_source).Device(), int(id - ID_FILTER_FIRST));
    });
}

bool CWndCapture2::OnCommand(UINT id)
{
    return CCommandMap::OnCommand(id);
}

bool CWndCapture2::OnUpdateCommand(UINT id, CCmdUI& ui)
{
    return CCommandMap::OnUpdateCommand(id, ui);
}

// Takes the slider's position as the new volume. The early return on an unchanged value spares a
// settings write and a log line.
void CWndCapture2::OnVolumeChanged()
{
    const int volume = m_volumeSlider->GetPos();
    if (volume == m_settings.audioVolume)
        return;
    Log().Printf("OnAudioSlider\n");
    m_settings.audioVolume = volume;
    WriteProfileInt(m_settings.section, kVolumeValue, volume);
    if (m_monitor)
        m_monitor->SetVolume(DWORD(volume));
}

// The table is rebuilt here, once per adjustment, rather than for each picture; RenderScene uses
// it only while brightness and contrast are not neutral.
void CWndCapture2::OnVideoAdjusted()
{
    m_brightness = m_adjustDlg.m_Brightness;
    m_contrast = m_adjustDlg.m_Contrast;
    m_lut = MakePictureLut(m_brightness, m_contrast);
    update(GetPictureArea());
}

void CWndCapture2::ToggleAdjustDlg()
{
    m_adjustDlg.ToggleUnder(*m_buttons[kAdjust]);
    UpdateButtons();
}

void CWndCapture2::ToggleToolBar()
{
    // The flag changes before the sizer is called, because GetPictureArea, which the sizer asks
    // for the picture's place, depends on it, as do RecalcLayout and the painting.
    m_toolBar = !m_toolBar;
    m_sizer.ShowStrip(m_toolBar, kStripHeight, m_settings.section);
    RecalcLayout();
    update();
}

// Switches the doctor's microphone, for the button as well as for the held key. m_micOn records
// the wish and stays set even if no input was opened; IsMicLive therefore looks at m_micIn too.
// Dropping m_micIn ends the input.
void CWndCapture2::SetMic(bool on)
{
    if (m_micOn == on)
        return;
    m_micOn = on;
    if (on)
        OpenMic();
    else
        m_micIn.reset();
    UpdateButtons();
    update(GetPictureArea());
}

void CWndCapture2::OnMicBlock(const QByteArray& block)
{
    // Every block goes through the gate, even without a network camera, because the level meter
    // reads its level from there. An empty result means that nothing is to be sent for this block.
    const QByteArray out = m_micGate.Push(block);
    // The gate's output is 16-bit samples, but the length passed on is in bytes.
    if (!out.isEmpty() && m_network)
        m_network->SoundOut().Write(reinterpret_cast<const std::int16_t*>(out.constData()), out.size());
    update(GetPictureArea());
}

void CWndCapture2::ShowDayNightMenu()
{
    QMenu menu(this);
    static const UINT ids[] = {ID_DAY, ID_NIGHT, ID_AUTO};
    BuildPopupMenu(&menu, ids);
    UpdatePopupMenu(&menu, *this);
    const QWidget* b = m_buttons[kNight];
    // The menu opens upwards, with its lower edge at the button's top. Its height is known only
    // once the items are in, so this must follow BuildPopupMenu.
    const QPoint at = b->mapToGlobal(QPoint(0, -menu.sizeHint().height()));
    // exec gives null when the menu is dismissed. The chosen action belongs to the local menu, so
    // its command is read before the menu goes.
    if (const QAction* chosen = menu.exec(at))
        OnCommand(CommandId(chosen));
    setFocus();
}

// --- menus ---

QMenu* CWndCapture2::MakeZoomMenu(QMenu& parent)
{
    // The submenu belongs to the parent menu and is deleted with it. Its marks are set here, since
    // it is filled only now.
    auto* zoom = new QMenu(LoadStr(IDS_ZOOM), &parent);
    SetCommandId(zoom->addAction(CommandShortName(CameraSteering::ID_ZOOM_OUT)), CameraSteering::ID_ZOOM_OUT);
    for (size_t k = 0; k < CameraSteering::kZoomSteps.size(); ++k)
        SetCommandId(zoom->addAction(QStringLiteral("Zoom %1").arg(CameraSteering::kZoomSteps[k])),
                     CameraSteering::ID_ZOOM_FIRST + UINT(k));
    SetCommandId(zoom->addAction(CommandShortName(CameraSteering::ID_ZOOM_IN)), CameraSteering::ID_ZOOM_IN);
    UpdatePopupMenu(zoom, *this);
    return zoom;
}

// Serves both "go to" and "save": the items read 1 to 8 alike, and only the first command differs,
// so the third item is 303 in one menu and 313 in the other.
QMenu* CWndCapture2::MakePresetMenu(QMenu& parent, UINT title, UINT first)
{
    auto* presets = new QMenu(LoadStr(title), &parent);
    for (int i = 0; i < kPresets; ++i)
        SetCommandId(presets->addAction(QString::number(i + 1)), first + UINT(i));
    UpdatePopupMenu(presets, *this);
    return presets;
}

// Starts from the fixed items and inserts the rest by position, so the order of the insertions
// matters. A network camera ends with: the two sizes, zoom, volume, autofocus, day/night,
// microphone, go to, save, rotate, then full screen. Inserting something earlier shifts every
// position after it.
void CWndCapture2::BuildContextMenu(QMenu& menu)
{
    static const UINT ids[] = {ID_SIZE_50, ID_SIZE_100, ID_FULL_SCREEN, 0, ID_VIDEO_ADJUST, 0, ID_TOOLBAR};
    BuildPopupMenu(&menu, ids);
    // Items and submenus are placed before the item now at \a position.
    auto insertAt = [&menu](int position, QAction* action) {
        // A position past the end yields a null action, and insertAction then appends.
        menu.insertAction(menu.actions().value(position), action);
    };
    auto* volume = new QMenu(LoadStr(IDS_AUDIO_VOLUME), &menu);
    for (int p = 100; p >= 10; p -= 10)
        SetCommandId(volume->addAction(QStringLiteral("%1%").arg(p)), ID_VOLUME_FIRST + UINT(p));
    // Sound off is simply the volume command for 0 percent, so it needs no handler of its own.
    SetCommandId(volume->addAction(LoadStr(IDS_SOUND_OFF)), ID_VOLUME_FIRST);
    UpdatePopupMenu(volume, *this);
    insertAt(2, volume->menuAction());
    auto item = [&menu](UINT id) {
        auto* action = new QAction(CommandShortName(id), &menu);
        SetCommandId(action, id);
        return action;
    };
    if (HasPtz()) {
        insertAt(2, MakeZoomMenu(menu)->menuAction());
        // Zoom has just pushed volume to position 3 and full screen to 4, so this item and the
        // following ones, each one position further on, land between those two.
        insertAt(4, item(ID_AUTOFOCUS));
        auto* dayNight = new QMenu(CommandShortName(ID_DAY_NIGHT), &menu);
        for (UINT id : {ID_DAY, ID_NIGHT, ID_AUTO})
            SetCommandId(dayNight->addAction(CommandShortName(id)), id);
        UpdatePopupMenu(dayNight, *this);
        insertAt(5, dayNight->menuAction());
        insertAt(6, item(ID_MIC));
        insertAt(7, MakePresetMenu(menu, IDS_GOTO_POSITION, ID_GOTO_FIRST)->menuAction());
        insertAt(8, MakePresetMenu(menu, IDS_SAVE_POSITION, ID_STORE_FIRST)->menuAction());
        auto* rotate = new QMenu(LoadStr(IDS_ROTATE), &menu);
        // Qt shows the text after the tab in the menu's shortcut column.
        static const char* const rotations[] = {"Up \tUp", "Down\tDown", "Left\tLeft", "Right\tRight"};
        for (UINT i = 0; i < 4; ++i)
            SetCommandId(rotate->addAction(QString::fromLatin1(rotations[i])), ID_ROTATE_FIRST + i);
        UpdatePopupMenu(rotate, *this);
        insertAt(9, rotate->menuAction());
    } else if (m_source && m_source->GetKind() == CaptureSource::Kind::local) {
        auto* filters = new QMenu(LoadStr(IDS_FILTERS), &menu);
        // The submenu is placed only if the device had something to put in it; otherwise it is
        // deleted at once instead of lingering in the menu's ownership. Position 3 lies between
        // volume and full screen.
        if (AppendFilterMenu(filters, static_cast<LocalCameraSource&>(*m_source).Device(), int(ID_FILTER_FIRST)))
            insertAt(3, filters->menuAction());
        else
            delete filters;
    }
    // Runs after all insertions so that the inserted items get their state too; the key texts
    // follow, for this menu and one level of submenus.
    UpdatePopupMenu(&menu, *this);
    UpdateMenuText(g_CaptureShortcuts, &menu);
    for (QAction* action : menu.actions())
        if (QMenu* sub = action->menu())
            UpdateMenuText(g_CaptureShortcuts, sub);
}

void CWndCapture2::contextMenuEvent(QContextMenuEvent* event)
{
    QPoint p = event->pos();
    // A menu opened from the keyboard has no meaningful mouse position, so it appears near the
    // window's upper left corner.
    if (event->reason() == QContextMenuEvent::Keyboard)
        p = QPoint(3, 3);
    QMenu menu(this);
    BuildContextMenu(menu);
    const QAction* chosen = menu.exec(mapToGlobal(p));
    // Zero stands for a dismissed menu and for an action without a command; neither is carried
    // out.
    if (const UINT id = chosen ? CommandId(chosen) : 0)
        OnCommand(id);
}

// --- mouse, wheel, keys ---

void CWndCapture2::wheelEvent(QWheelEvent* event)
{
    // Accepted even without steering, so that the wheel does not go on to the parent widget.
    event->accept();
    if (m_steering)
        m_steering->Wheel(event->angleDelta().y());
}

void CWndCapture2::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_steering) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus();
    m_dragging = true;
    // Both ends start at the same point, so a click without movement ends as a drag of 0, 0.
    m_dragFrom = m_dragTo = event->position().toPoint();
}

void CWndCapture2::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    m_dragTo = event->position().toPoint();
    // The whole window is repainted, since RenderScene draws the drag from m_dragFrom to m_dragTo.
    update();
}

void CWndCapture2::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_dragTo = event->position().toPoint();
    m_dragging = false;
    // The steering may have been removed since the press, so it is tested again. From (100, 80) to
    // (160, 50) the drag is 60, -30; the window's width goes along for scale.
    if (m_steering)
        m_steering->Drag(m_dragTo.x() - m_dragFrom.x(), m_dragTo.y() - m_dragFrom.y(), width());
    update();
}

void CWndCapture2::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // Needs a picture size, known only after a picture has been painted, and a point inside the
    // picture, so the toolbar strip does not count.
    if (m_steering && !m_pictureSize.isEmpty() && GetPictureArea().contains(p))
        m_steering->DoubleClick(p, GetPictureArea(), m_pictureSize);
    // Qt's default handler calls mousePressEvent, so the second press also takes the focus and
    // begins a drag, which the release ends.
    QWidget::mouseDoubleClickEvent(event);
}

UINT CWndCapture2::CommandOfKey(const QKeyEvent& event) const
{
    return g_CaptureShortcuts.FindCommandForKey(VirtualKeyOf(event), ModifiersOf(event));
}

void CWndCapture2::ForwardKey(QKeyEvent* event)
{
    // Accepting stops Qt from offering the key to the parent widget as well, in addition to the
    // copy posted to the view.
    event->accept();
    PostKeyCopy(m_view, *event);
}

// Without steering the command is 0 for any key, so the whole keyboard goes to the view. A nonzero
// result therefore also tells the callers that m_steering exists.
UINT CWndCapture2::SteeringKeyOf(QKeyEvent* event)
{
    const UINT command = m_steering ? CommandOfKey(*event) : 0;
    if (!IsSteeringKey(command)) {
        ForwardKey(event);
        return 0;
    }
    event->accept();
    return command;
}

void CWndCapture2::keyPressEvent(QKeyEvent* event)
{
    const UINT command = SteeringKeyOf(event);
    if (!command)
        return;
    // A held key repeats: the move or the microphone is already on.
    if (event->isAutoRepeat())
        return;
    // The microphone key works as push-to-talk: on while held and off in keyReleaseEvent, unlike
    // the button, which toggles.
    if (command == ID_MIC)
        SetMic(true);
    else
        m_steering->KeyDown(command);
}

void CWndCapture2::keyReleaseEvent(QKeyEvent* event)
{
    const UINT command = SteeringKeyOf(event);
    // Auto-repeat can deliver releases while the key is still down; acting on them would cut the
    // microphone or stop the camera in mid-move.
    if (!command || event->isAutoRepeat())
        return;
    // The microphone key goes through KeyRelease as well and is handled where no move was stopped.
    // Such a release is also forwarded to the view, while one that stopped a move is only logged.
    switch (m_steering->KeyRelease(command)) {
    case CameraSteering::KeyUp::tiltStopped:
        Log().Printf("1 m_cc.Drive %d %d\n", m_steering->GetPanSpeed(), m_steering->GetTiltSpeed());
        break;
    case CameraSteering::KeyUp::panStopped:
        Log().Printf("2 m_cc.Drive %d %d\n", m_steering->GetPanSpeed(), m_steering->GetTiltSpeed());
        break;
    case CameraSteering::KeyUp::none:
        if (command == ID_MIC)
            SetMic(false);
        ForwardKey(event);
        break;
    }
}

// --- painting and sizing ---

QImage CWndCapture2::Grab()
{
    RenderScene();
    // Cut to the client area, at least 1 by 1, so the result does not depend on the surface's own
    // size.
    return m_dc.GetImage().copy(0, 0, std::max(width(), 1), std::max(height(), 1));
}

// Gathers the window's state into a scene and paints it off screen; paintEvent and Grab both use
// it, so a grabbed picture matches the one on the window.
void CWndCapture2::RenderScene()
{
    const int w = std::max(width(), 1);
    const int h = std::max(height(), 1);
    m_dc.EnsureSize(w, h);
    // Painting holds its own reference to the picture, so the session may
    // take the next one meanwhile.
    const CaptureFrame frame = m_session->GetLastFrame();
    // While there is no picture, or a status text replaces it, the last known size stays, and the
    // sizer and double clicks go on using it.
    if (!frame.bgr.isEmpty() && m_status.isEmpty())
        m_pictureSize = QSize(frame.format.width, frame.format.height);
    CaptureScene scene;
    // The scene only points to the local frame, so it must not be kept beyond this call.
    scene.frame = &frame;
    scene.status = m_status;
    scene.speakerStatus = m_speakerStatus;
    scene.lut = IsNeutralPicture(m_brightness, m_contrast) ? nullptr : &m_lut;
    scene.recording = m_session->IsRecording();
    // Recording and writing are separate: the session can be recording while no segment writer
    // exists at the moment.
    scene.writing = m_session->GetCurrentWriter() != nullptr;
    scene.tick = m_blinkTick ? m_blinkTick() : SteadyTickCount();
    scene.cameraLevel = m_cameraLevel;
    // The label needs both the switch and an open gate, so it shows when the doctor's voice
    // passes, not merely that the microphone is on.
    scene.micLabel = m_micOn && m_micGate.IsOpen();
    scene.micLevel = m_micGate.GetLevel();
    scene.dragging = m_dragging;
    scene.dragFrom = m_dragFrom;
    scene.dragTo = m_dragTo;
    scene.toolbar = m_toolBar;
    scene.highlight = FromQColor(palette().color(QPalette::Light));
    scene.darkShadow = FromQColor(palette().color(QPalette::Shadow));
    scene.buttonFace = FromQColor(palette().color(QPalette::Button));
    scene.font = font();
    PaintCaptureScene(m_dc, w, h, scene, m_scratch);
}

void CWndCapture2::paintEvent(QPaintEvent* event)
{
    RenderScene();
    QPainter painter(this);
    const QRect r = event->rect();
    // The scene is rendered whole, but only the exposed rectangle is copied, from the same
    // coordinates in the surface, which avoids flicker.
    painter.drawImage(r.topLeft(), m_dc.GetImage(), r);
}

void CWndCapture2::resizeEvent(QResizeEvent* event)
{
    // spontaneous() is true when the window system caused the resize and false when the program
    // did. The controls are placed anew afterwards, because their positions depend on the height.
    m_sizer.Resized(event->spontaneous());
    RecalcLayout();
    QWidget::resizeEvent(event);
}
