// The view's capture windows: opening and closing them, telling them when
// the EEG records, and taking the video segments they write into the
// record.

#include "display/ui/CVmView.h"

#include "acquisition/CVmDrv.h"
#include "capture/ui/CWndCapture2.h"
#include "core/messages/AppMessages.h"
#include "core/messages/CommandIds.h"
#include "model/AppServices.h"
#include "playback/ui/CWndVideoOut.h"
#include "storage/CVmDoc.h"

namespace {

// Suspension flags of the capture windows.
constexpr DWORD kCaptureOpen = 2;
// Each camera has its own group of four bits, so the flags of all windows travel in one DWORD:
// camera 1 uses 2 << 4 = 0x20 for open and 4 << 4 = 0x40 for recorded.
constexpr DWORD kCaptureRecorded = 4;

// The driver offers no capture windows (its flags' bit 0).
bool CaptureRefused()
{
    // Without services or a driver nothing is refused, so the commands stay enabled.
    const AppServices* app = GetAppServices();
    CVmDrv* driver = app ? app->GetDriver() : nullptr;
    return driver && (driver->Query(DRV_QUERY_FLAGS) & 1) != 0;
}

} // namespace

void CVmView::RegisterCaptureCommands()
{
    for (int camera = 0; camera < int(m_pCapture.size()); ++camera) {
        On(ID_VIDEO_CAPTURE + UINT(camera), [this, camera] { ToggleCaptureWindow(camera); });
        CCommandMap::OnUpdate(ID_VIDEO_CAPTURE + UINT(camera), [this, camera](CCmdUI& ui) {
            ui.SetCheck(m_pCapture[size_t(camera)] ? 1 : 0);
            ui.Enable(!CaptureRefused());
        });
    }
    // The segment comes as the message's payload and goes straight to the document; with no
    // document the message is ignored.
    m_messages.On(WM_VIDEOREC_START, [this](const AppMessageEvent& e) {
        if (m_pDoc)
            m_pDoc->OnVideoRecStart(e.payload<CVideoSegment>());
        return 0;
    });
    m_messages.On(WM_VIDEOREC_STOP, [this](const AppMessageEvent&) {
        if (m_pDoc) {
            m_pDoc->OnVideoRecStop();
            // The players see the segment's end.
            for (const auto& player : m_pPlayer)
                if (player)
                    player->SetVideoSegments(m_pDoc->m_Videos);
        }
        return 0;
    });
}

void CVmView::ToggleCaptureWindow(int camera)
{
    // A reference to the slot, so that resetting or filling it changes the view's own entry. A
    // filled slot means an open window.
    std::unique_ptr<CWndCapture2>& window = m_pCapture[size_t(camera)];
    if (window) {
        window.reset();
        return;
    }
    window = std::make_unique<CWndCapture2>(camera);
    window->Create(this, this);
    window->show();
    // A window opened in the middle of a recording has to join it, since SetCaptureRecording
    // reaches just the windows that exist when it is called.
    window->SetRecord(IsRecording());
}

// The result is meant for ReopenCaptureWindows, which restores the same windows from it.
DWORD CVmView::CloseCaptureWindows()
{
    DWORD flags = 0;
    for (int camera = 0; camera < int(m_pCapture.size()); ++camera) {
        std::unique_ptr<CWndCapture2>& window = m_pCapture[size_t(camera)];
        if (!window)
            continue;
        flags |= kCaptureOpen << (camera * 4);
        // The recording state has to be read before the reset below destroys the window.
        if (window->IsRecording())
            flags |= kCaptureRecorded << (camera * 4);
        window.reset();
    }
    return flags;
}

void CVmView::ReopenCaptureWindows(DWORD flags)
{
    for (int camera = 0; camera < int(m_pCapture.size()); ++camera) {
        // An open window is skipped because the toggle below would close it.
        if (!(flags & (kCaptureOpen << (camera * 4))) || m_pCapture[size_t(camera)])
            continue;
        ToggleCaptureWindow(camera);
        // The toggle has already set the window to the view's current recording state; the flag
        // can turn recording on but does not turn it off.
        if (flags & (kCaptureRecorded << (camera * 4)))
            m_pCapture[size_t(camera)]->SetRecord(true);
    }
}

void CVmView::SetCaptureRecording(bool on)
{
    for (const auto& window : m_pCapture)
        if (window)
            window->SetRecord(on);
}

void CVmView::SetCaptureAutofocus(bool on)
{
    for (const auto& window : m_pCapture)
        if (window)
            window->SetAutofocus(on);
}

void CVmView::DestroyCaptureWindows()
{
    for (auto& window : m_pCapture)
        window.reset();
}
