/*
 * Shows one camera in a tool window and connects its source, sound and recording session.
 * StartSource() tears down the old source and builds a local or a network one; a network camera is
 * probed first and goes on in OnProbed(). Messages then drive the work: frames and sound blocks go
 * to the session, device events and timers keep the status, and a local camera that reports
 * trouble is started again. The session holds plain pointers to the source and its sound, so they
 * are taken from it before either is destroyed.
 */
#include "capture/ui/CWndCapture2.h"

#include "capture/CaptureDevices.h"
#include "capture/LocalCameraSource.h"
#include "capture/NetworkCameraSource.h"
#include "capture/MicLevel.h"
#include "capture/ui/CCameraLoginDlg.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessages.h"
#include "core/messages/CommandIds.h"
#include "core/ui/VolumeSlider.h"
#include "core/settings/Profile.h"
#include "core/strings/ResFormat.h"
#include "core/ui/WindowPlacement.h"
#include "display/ViewServices.h"
#include "model/AppServices.h"
#include "platform/TickCount.h"
#include "platform/sound/WaveFormat.h"
#include "platform/sound/WaveIn.h"
#include "platform/sound/WaveOut.h"
#include "storage/Recorder.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

#include <utility>

namespace {

constexpr int kStatusMs = 50;
// Also the pause between attempts to restart a local camera that has failed.
constexpr int kSourceMs = 1000;
// The recording label's blink and the buttons' idle update.
constexpr int kBlinkMs = 100;
// At 8000 Hz, mono, 16 bits this is 240 samples or 30 ms; small blocks keep the delay to the
// camera's loudspeaker short.
constexpr DWORD kMicBlockBytes = 480;
// Device events that end a camera's pictures.
constexpr long kErrorAbort = 0x03;

// The names bring their own line break, which ends the log line begun in OnGraphNotify(). An
// unknown code gives null, and the caller then prints no name.
const char* GraphEventName(long code)
{
    static const std::pair<long, const char*> names[] = {
        {0x01, "EC_COMPLETE\n"}, {0x02, "EC_USERABORT\n"}, {0x03, "EC_ERRORABORT\n"}, {0x05, "EC_REPAINT\n"},
        {0x06, "EC_STREAM_ERROR_STOPPED\n"}, {0x07, "EC_STREAM_ERROR_STILLPLAYING\n"},
        {0x08, "EC_ERROR_STILLPLAYING\n"}, {0x09, "EC_PALETTE_CHANGED\n"}, {0x0A, "EC_VIDEO_SIZE_CHANGED\n"},
        {0x0B, "EC_QUALITY_CHANGE\n"}, {0x0C, "EC_SHUTTING_DOWN\n"}, {0x0D, "EC_CLOCK_CHANGED\n"},
        {0x0E, "EC_PAUSED\n"}, {0x10, "EC_OPENING_FILE\n"}, {0x11, "EC_BUFFERING_DATA\n"},
        {0x12, "EC_FULLSCREEN_LOST\n"}, {0x13, "EC_ACTIVATE \n"}, {0x14, "EC_NEED_RESTART\n"},
        {0x15, "EC_WINDOW_DESTROYED\n"}, {0x16, "EC_DISPLAY_CHANGED\n"}, {0x17, "EC_STARVATION\n"},
        {0x18, "EC_OLE_EVENT\n"}, {0x19, "EC_NOTIFY_WINDOW\n"}, {0x1A, "EC_STREAM_CONTROL_STOPPED\n"},
        {0x1B, "EC_STREAM_CONTROL_STARTED\n"}, {0x1C, "EC_END_OF_SEGMENT\n"}, {0x1D, "EC_SEGMENT_STARTED\n"},
        {0x1F, "EC_DEVICE_LOST\n"}, {0x24, "EC_STEP_COMPLETE\n"}, {0x50, "EC_GRAPH_CHANGED\n"},
    };
    for (const auto& [number, name] : names)
        if (number == code)
            return name;
    return nullptr;
}

} // namespace

const QString CWndCapture2::kDisconnected = QStringLiteral("Camera was disconnected");

CLogFile& CWndCapture2::Log()
{
    // One log serves all capture windows. It is opened on first use, and the static below exists
    // to run SetEcho() exactly once.
    static CLogFile log("WndCapture2.log");
    // A line per file and failure would clutter the tools' output.
    static const bool quiet = (log.SetEcho(false), true);
    (void)quiet;
    return log;
}

CWndCapture2::CWndCapture2(int camera, CameraSystem* system)
    : m_camera(camera), m_system(system), m_settings(CaptureSettings::Load(camera)),
      m_lut(MakePictureLut(kNeutralPictureLevel, kNeutralPictureLevel))
{
    CaptureSessionHost& host = *this;
    m_session = std::make_unique<CaptureSession>(camera, m_settings, host, Log());
    m_messages.On(WM_CAMERA_FRAME, [this](const AppMessageEvent&) {
        OnFrames();
        return 0;
    });
    // Camera sound and the doctor's microphone both report with this message; the sender in wParam
    // tells them apart.
    m_messages.On(WM_AUDIO_BLOCK, [this](const AppMessageEvent& e) {
        OnSoundBlock(e.wParam());
        return 0;
    });
    // The monitor and the microphone were opened in the old format, so SetupSound() closes and
    // reopens them.
    m_messages.On(WM_AUDIO_FORMAT, [this](const AppMessageEvent&) {
        m_session->SoundFormatChanged();
        SetupSound();
        return 0;
    });
    m_messages.On(WM_GRAPH_NOTIFY, [this](const AppMessageEvent&) {
        OnGraphNotify();
        return 0;
    });
    m_messages.On(WM_CAMERA_IO, [](const AppMessageEvent&) {
        Log().Printf("Axis EVENT\n");
        return 0;
    });
    m_messages.On(WM_CAMERA_DENIED, [this](const AppMessageEvent& e) {
        OnCameraDenied(e.wParam());
        return 0;
    });
    m_messages.On(WM_VOLUME_CHANGED, [this](const AppMessageEvent&) {
        OnVolumeChanged();
        return 0;
    });
    m_messages.On(WM_SLIDER_CHANGED, [](const AppMessageEvent&) { return 0; });
    m_messages.On(WM_VIDEO_ADJUSTED, [this](const AppMessageEvent&) {
        OnVideoAdjusted();
        return 0;
    });
    m_micGate.SetThreshold(GetProfileInt(m_settings.section, QStringLiteral("DoctorMicLevel"), MicGate::kDefaultThreshold));
    m_toolBar = GetProfileInt(m_settings.section, QStringLiteral("ToolBar"), 1) != 0;
    RegisterCommands();
}

CWndCapture2::~CWndCapture2()
{
    // The session ends its file and joins its writers while the window is
    // whole; the sources stop after it.
    m_session.reset();
    m_micIn.reset();
    m_monitor.reset();
    m_soundCard.reset();
    // m_network is a second, non-owning pointer to the object in m_source, so it is cleared before
    // that object goes.
    m_network = nullptr;
    m_source.reset();
    // Create() sets the flag after it has restored the placement and turned power saving off; a
    // window never created has neither to undo.
    if (m_created) {
        SaveWindowPlacement(this, m_settings.section);
        if (ViewServices* services = GetViewServices())
            services->AllowPowerSaving(true);
    }
}

bool CWndCapture2::Create(QObject* view, QWidget* parent)
{
    m_view = view;
    if (parent)
        setParent(parent, Qt::Tool);
    else
        setWindowFlags(Qt::Tool);
    // Promises Qt that painting covers the whole window, so the background is not erased first and
    // the picture does not flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(false);
    CreateControls();
    m_adjustDlg.Create(this);
    const QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 1024, 768);
    // Used when no placement is stored: on a work area of 1920 x 1080 at the origin the window
    // starts at 320, 540.
    const QRect defaultRect(area.left() + area.width() / 6, area.height() * 3 / 6, 320, 240);
    m_sizer.SizeByCode([&] { RestoreWindowPlacement(this, m_settings.section, false, &defaultRect); });
    setWindowTitle(m_settings.videoDeviceName);
    StartSource();
    m_statusTimer = startTimer(kStatusMs);
    m_sourceTimer = startTimer(kSourceMs);
    m_blinkTimer = startTimer(kBlinkMs);
    // Keeps the display from being switched off while the camera window exists; the destructor
    // allows it again.
    if (ViewServices* services = GetViewServices())
        services->AllowPowerSaving(false);
    m_created = true;
    RecalcLayout();
    UpdateButtons();
    return true;
}

bool CWndCapture2::IsRecording() const
{
    return m_session->IsRecording();
}

void CWndCapture2::SetRecord(bool on)
{
    m_session->SetRecord(on);
    update();
}

void CWndCapture2::SetAutofocus(bool on)
{
    if (m_source)
        m_source->SetAutofocus(on);
}

void CWndCapture2::StopRecord()
{
    m_session->StopRecord();
}

// Used for the first start, for retries and after a new login, so it must work with or without an
// old source. Users of the source go first, then the source itself. An opened sound card in
// m_soundCard is kept, and SetupSound() takes it up again.
void CWndCapture2::StartSource()
{
    // The file being written ends; the next begins once the new source
    // delivers. Its writer holds its own pictures, so the old source may go.
    m_session->SetSoundSource(nullptr);
    m_session->SetSource(nullptr);
    m_micIn.reset();
    m_monitor.reset();
    // The steering was built on the old source's control and must not outlive it; an override does
    // not depend on the source and stays.
    if (!m_ptzOverride)
        m_steering.reset();
    m_network = nullptr;
    m_source.reset();
    m_status.clear();
    const QString& name = m_settings.videoDeviceName;
    // The camera delivers the sound itself when both device names are equal. Otherwise the local
    // source gets a sample rate of 0, and SetupSound() looks for a separate sound card.
    const bool ownSound = !m_settings.audioDeviceName.isEmpty() && m_settings.audioDeviceName == name;
    if (CaptureSettings::IsNetworkCamera(name)) {
        StartNetworkCamera(ownSound);
        return;
    }
    auto source = std::make_unique<LocalCameraSource>(this, name, m_camera, ownSound ? DWORD(m_settings.audioFS) : 0,
                                                      m_settings.audioStereo != 0, m_settings.section, m_system);
    source->Start();
    // A camera that fails to start leaves a text here, and the source timer tries again while it
    // is not empty.
    m_status = source->GetStatusText();
    m_source = std::move(source);
    m_session->SetSource(m_source.get());
    // Must follow the assignment of m_source, which SetupSound() asks for its sound input.
    SetupSound();
    RecalcLayout();
    UpdateAccelerators();
    update();
}

void CWndCapture2::StartNetworkCamera(bool ownSound)
{
    auto source = std::make_unique<NetworkCameraSource>(this, m_settings, ownSound);
    m_network = source.get();
    m_source = std::move(source);
    m_session->SetSource(m_source.get());
    m_status = QStringLiteral("Opening server %1 ...").arg(m_settings.videoDeviceName);
    // The kind is asked on a thread: a camera that does not answer must
    // not hold the window. The answer comes back here, for this source only.
    NetworkCameraSource* network = m_network;
    // The answer is queued to the window's own thread, as OnProbed() touches widgets and members.
    // The captured pointer serves to recognise the source the answer belongs to.
    network->Probe(m_settings.userName, m_settings.password, [this, network](int status) {
        QMetaObject::invokeMethod(
            this, [this, network, status] { OnProbed(network, status); }, Qt::QueuedConnection);
    });
    update();
}

void CWndCapture2::OnProbed(NetworkCameraSource* source, int status)
{
    // The pointer may belong to a source already destroyed, so it is compared and not followed
    // until it proves to be the current one.
    if (source != m_network)
        return; // a source started since
    Log().Printf("Probe %s: %d\n", qPrintable(m_settings.videoDeviceName), status);
    // HTTP 401 means the camera wants a login. Each refused login asks again; Cancel falls
    // through, and the source starts with the last argument false because the status is not 200.
    if (status == 401 && AskLogin()) {
        // Asked again with the typed login; it is stored once the camera takes it.
        source->Probe(m_settings.userName, m_settings.password, [this, source](int answer) {
            QMetaObject::invokeMethod(
                this, [this, source, answer] { OnProbed(source, answer); }, Qt::QueuedConnection);
        });
        return;
    }
    source->StartWith(m_settings.userName, m_settings.password, status == 200);
    if (!m_ptzOverride) {
        m_steering = std::make_unique<CameraSteering>(source->Control());
        m_steering->SetRotated(m_settings.imageRotation == QStringLiteral("180"));
    }
    SetupSound();
    RecalcLayout();
    UpdateAccelerators();
    update();
}

// Returns true when the user confirmed a login, which is then in m_settings but not yet stored;
// Cancel leaves the settings as they were.
bool CWndCapture2::AskLogin()
{
    // exec() runs its own event loop, so another refusal can arrive while the dialog is open; the
    // flag prevents a second dialog on top of it.
    if (m_askingLogin)
        return false;
    m_askingLogin = true;
    CCameraLoginDlg dialog(this);
    dialog.m_UserName = m_settings.userName;
    dialog.m_Password = m_settings.password;
    const bool ok = dialog.exec() == QDialog::Accepted;
    m_askingLogin = false;
    if (ok) {
        m_settings.userName = dialog.m_UserName;
        m_settings.password = dialog.m_Password;
    }
    return ok;
}

void CWndCapture2::OnCameraDenied(WPARAM sender)
{
    Log().Printf("Axis Status Denied %llx\n", (unsigned long long)sender);
    // A refusal still queued from an earlier camera has another address in wParam and is ignored,
    // as is one that comes while the login dialog is open.
    if (m_network && sender == WPARAM(&m_network->Camera()) && !m_askingLogin) {
        if (AskLogin()) {
            // Stored before the restart, so the typed login is kept for later sessions too.
            m_settings.StoreLogin();
            StartSource();
        } else if (m_view) {
            // On Cancel the view gets this camera's toggle command, the same one closeEvent()
            // sends, so that the view removes the window.
            postAppMessage(m_view, WM_COMMAND, WPARAM(ID_VIDEO_CAPTURE + m_camera), 0);
        }
    }
    update();
}

// Picks the sound input in a fixed order: the source's own, a sound card already open, then the
// card named in the settings. Monitor and microphone close first because both take their format
// from the chosen input, and they reopen once it is known.
void CWndCapture2::SetupSound()
{
    m_micIn.reset();
    m_monitor.reset();
    WaveIn* sound = m_source ? m_source->GetSoundSource() : nullptr;
    if (!sound && m_soundCard)
        sound = m_soundCard.get();
    if (!sound && !m_settings.audioDeviceName.isEmpty() && m_settings.audioDeviceName != m_settings.videoDeviceName) {
        QStringList names;
        EnumDeviceNames(DeviceCategory::AudioInput, names, m_system);
        // A card that is not present now is skipped without opening anything, and the window runs
        // without sound.
        if (names.contains(m_settings.audioDeviceName)) {
            const WAVEFORMATEX format =
                MakePcmFormat(DWORD(m_settings.audioFS), m_settings.audioStereo ? 2 : 1, 16);
            auto card = std::make_unique<WaveIn>();
            // The block is a tenth of the sample rate in bytes: 800 at 8000 Hz, which is 50 ms in
            // mono and 25 ms in stereo.
            if (card->Open(&format, this, DWORD(m_settings.audioFS / 10), m_settings.audioDeviceName))
                m_soundCard = std::move(card);
            else
                Log().Printf("No sound from %s\n", qPrintable(m_settings.audioDeviceName));
        }
        sound = m_soundCard.get();
    }
    // The input may be null here; OpenMonitor() and OpenMic() then return at once.
    m_session->SetSoundSource(sound);
    if (m_settings.listen)
        OpenMonitor();
    if (m_micOn)
        OpenMic();
}

// Does nothing without a sound input or when already open. The output takes the input's format
// because OnSoundBlock() feeds it the blocks unchanged, and it is kept only if it opens.
void CWndCapture2::OpenMonitor()
{
    WaveIn* sound = m_session->GetSoundSource();
    if (!sound || m_monitor)
        return;
    const WAVEFORMATEX format = sound->GetFormat();
    auto monitor = std::make_unique<WaveOut>(m_soundBackend);
    if (monitor->Open(&format, 1.0)) {
        monitor->SetVolume(DWORD(m_settings.audioVolume));
        m_monitor = std::move(monitor);
    }
}

void CWndCapture2::OpenMic()
{
    // Only a network camera has a loudspeaker to feed; the microphone runs
    // only while its switch is on.
    WaveIn* sound = m_session->GetSoundSource();
    if (!sound || m_micIn || !m_network)
        return;
    const WAVEFORMATEX format = sound->GetFormat();
    auto mic = std::make_unique<WaveIn>(m_soundBackend);
    if (mic->Open(&format, this, kMicBlockBytes))
        m_micIn = std::move(mic);
    else
        Log().Printf("No doctor's microphone\n");
}

void CWndCapture2::OnFrames()
{
    m_session->OnFrames();
    update();
    CheckSyncFlash();
}

// Polled with each batch of frames. The timer is rebuilt only when the period differs, since
// restarting it every time would put off the flash for ever. The period is in seconds: 5 gives a
// 5000 ms timer, and 0 or no application stops it.
void CWndCapture2::CheckSyncFlash()
{
    const AppServices* app = GetAppServices();
    const int period = app ? app->GetSyncFlashPeriod() : 0;
    if (period == m_syncFlash)
        return;
    m_syncFlash = period;
    if (m_flashTimer)
        killTimer(m_flashTimer);
    m_flashTimer = period > 0 ? startTimer(period * 1000) : 0;
}

// Compares the sender with the inputs open now, so a late message from a closed one is dropped.
// Each message empties the queue, as several blocks may be waiting; a later message for a block
// already taken finds nothing.
void CWndCapture2::OnSoundBlock(WPARAM sender)
{
    COleDateTime date;
    if (m_micIn && sender == WPARAM(m_micIn.get())) {
        // Blocks are taken out even while the switch is off, so old speech does not pile up and
        // get sent later.
        for (QByteArray block = m_micIn->Get(date); !block.isEmpty(); block = m_micIn->Get(date))
            if (m_micOn)
                OnMicBlock(block);
        return;
    }
    WaveIn* sound = m_session->GetSoundSource();
    if (!sound || sender != WPARAM(sound))
        return;
    for (QByteArray block = sound->Get(date); !block.isEmpty(); block = sound->Get(date)) {
        m_cameraLevel = PeakBitLength(block);
        m_session->OnSoundBlock(block, date);
        if (m_monitor && m_settings.listen)
            m_monitor->Feed(block.constData(), DWORD(block.size()));
    }
}

void CWndCapture2::OnGraphNotify()
{
    if (!m_source)
        return;
    // Code 0 means that no event is left; one message may stand for several events.
    for (long code = m_source->TakeDeviceEvent(); code != 0; code = m_source->TakeDeviceEvent()) {
        Log().Printf("1 - Graph Notify %d\twp %d\tlp %d\t", int(Tick()), int(code), 0);
        if (const char* name = GraphEventName(code))
            Log().Printf("%s", name);
        if (code == kErrorAbort || code == VideoCamera::kDeviceLost) {
            // The next second's timer starts the source again.
            m_status = kDisconnected;
            // The session hears of the loss at once instead of at the next status tick, and the
            // last picture is dropped so that it does not pass for a live one.
            m_session->ForgetPicture();
            m_session->OnStatusTimer(m_status);
            update();
        }
    }
}

void CWndCapture2::UpdateStatus()
{
    // The disconnected text stays until StartSource() clears it. Asking the source again could
    // replace it with an empty status, and the source timer would then see no reason to restart.
    if (m_source && m_status != kDisconnected)
        m_status = m_source->GetStatusText();
    m_session->OnStatusTimer(m_status);
    // The loudspeaker's trouble is told beside the picture: it neither
    // hides it nor ends the file.
    const QString speaker = m_network ? m_network->SoundOut().GetStatus() : QString();
    const QString shown = speaker.isEmpty() ? QString() : FormatResString(IDS_NO_SOUND_TO_CAMERA, speaker);
    // This runs 20 times a second, so the picture is repainted only when the text changes.
    if (shown != m_speakerStatus) {
        m_speakerStatus = shown;
        update(GetPictureArea());
    }
}

void CWndCapture2::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_statusTimer) {
        UpdateStatus();
        // The slider follows the output's volume unless it is being dragged.
        if (m_monitor && m_volumeSlider && !m_volumeSlider->IsDragging()
            && m_volumeSlider->GetPos() != int(m_monitor->GetVolume()))
            m_volumeSlider->SetPos(int(m_monitor->GetVolume()));
    } else if (event->timerId() == m_sourceTimer) {
        // Only a local camera is restarted here, about once a second while its status holds a
        // text. A network camera shows its status without a restart from this timer.
        if (m_source && m_source->GetKind() == CaptureSource::Kind::local && !m_status.isEmpty()) {
            Log().Printf("Restart %s: %s\n", qPrintable(m_settings.videoDeviceName), qPrintable(m_status));
            StartSource();
        }
        m_session->OnSplitTimer();
    } else if (event->timerId() == m_blinkTimer) {
        UpdateButtons();
        if (m_session->IsRecording())
            update(GetPictureArea());
    } else if (event->timerId() == m_flashTimer) {
        if (AppServices* app = GetAppServices())
            app->SyncFlash();
    } else {
        QWidget::timerEvent(event);
    }
}

void CWndCapture2::closeEvent(QCloseEvent* event)
{
    // The view destroys the window: its command toggles it. The close
    // itself is let through, so that the application's quit is not held up.
    event->accept();
    if (m_view)
        postAppMessage(m_view, WM_COMMAND, WPARAM(ID_VIDEO_CAPTURE + m_camera), 0);
}

COleDateTime CWndCapture2::Now() const
{
    return AppGetTime();
}

// Milliseconds since the first call, on one base shared by all capture windows: with a base of
// 1000, a count of 1250 gives 250. The steady count does not jump when the system clock is set.
qint64 CWndCapture2::Tick() const
{
    static const qint64 base = SteadyTickCount();
    // Wraps after 49 days like the tick; differences stay right.
    return qint64(std::uint32_t(SteadyTickCount() - std::uint32_t(base)));
}

QString CWndCapture2::GetRecCachePath() const
{
    const AppServices* app = GetAppServices();
    return app ? app->GetRecCachePath() : QString();
}

// The recorder, if there is one, gets the segment before the view hears of it. The message carries
// a reference, so the segment lives until the view has handled it.
void CWndCapture2::SegmentStarted(CVideoSegment* segment)
{
    if (const AppServices* app = GetAppServices(); app && app->GetRecorder())
        app->GetRecorder()->WriteVideoSegment(segment);
    postAppMessage(m_view, WM_VIDEOREC_START, WPARAM(segment), 0, CRefPtr<CVideoSegment>(segment));
}

void CWndCapture2::SegmentStopped(CVideoSegment* segment)
{
    // Written a second time, now in its state at the end of the recording.
    if (const AppServices* app = GetAppServices(); app && app->GetRecorder())
        app->GetRecorder()->WriteVideoSegment(segment);
    // The message holds the segment, so the view may use it whoever else
    // let it go.
    postAppMessage(m_view, WM_VIDEOREC_STOP, WPARAM(segment), 0, CRefPtr<CVideoSegment>(segment));
}

// Queued, so it may be called from another thread: CollectFinished() runs later on the window's
// thread and never inside the caller.
void CWndCapture2::WakeUp()
{
    QMetaObject::invokeMethod(
        this, [this] { m_session->CollectFinished(); }, Qt::QueuedConnection);
}
