// Video in the view: the players of the record's cameras, opened at the
// follow position and kept in step with the record there; playback paused
// around scrolling; the play key; deleting the video of the selection; and
// finding a video file that is not where the record says.

#include "display/ui/CVmView.h"

#include "core/FileUtils.h"
#include "core/messages/AppMessages.h"
#include "core/messages/CommandIds.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/StringTable.h"
#include "display/DisplayStrings.h"
#include "display/PaneRects.h"
#include "display/ViewServices.h"
#include "display/ViewVideo.h"
#include "display/ui/EEGWnd.h"
#include "model/AppServices.h"
#include "model/CVideoSegment.h"
#include "playback/ui/CWndVideoOut.h"
#include "storage/CVmDoc.h"
#include "storage/SelectionCut.h"

#include <QFileInfo>
#include <QMouseEvent>

#include <algorithm>

namespace {

// The time at the follow position when the status bar last heard of it,
// for every view.
COleDateTime g_LastFollowTime;

const QString kVideoFilter = QStringLiteral("Video Files (*.wmv;*.avi)|*.wmv; *.avi|All Files (*.*)|*.*||");

} // namespace

void CVmView::RegisterPlayerCommands()
{
    for (int camera = 0; camera < int(m_pPlayer.size()); ++camera) {
        On(ID_PLAYER_FIRST + UINT(camera), [this, camera] { TogglePlayer(camera); });
        CCommandMap::OnUpdate(ID_PLAYER_FIRST + UINT(camera), [this, camera](CCmdUI& ui) {
            ui.SetCheck(m_pPlayer[size_t(camera)] ? 1 : 0);
        });
    }
    On(ID_DELETE_VIDEO, [this] { OnDeleteVideo(); });
    CCommandMap::OnUpdate(ID_DELETE_VIDEO, [this](CCmdUI& ui) {
        ui.Enable(m_pDoc && HasSelection() && m_pDoc->HasVideo() && !m_Display.IsLive());
    });
    RegisterVideoMessages();
}

void CVmView::RegisterVideoMessages()
{
    m_messages.On(WM_VIDEO_ACTIVATE, [this](const AppMessageEvent& e) {
        // The engine tells which player began to play.
        for (const auto& player : m_pPlayer) {
            if (!player || reinterpret_cast<WPARAM>(&player->GetPlayer()) != e.wParam())
                continue;
            if (m_pActivePlayer && m_pActivePlayer != player.get() && m_pActivePlayer->IsPlaying())
                m_pActivePlayer->SetPlay(false);
            m_pActivePlayer = player.get();
        }
        return 0;
    });
    m_messages.On(WM_VIDEO_POSITION, [this](const AppMessageEvent& e) {
        const COleDateTime t = VideoPositionTime(e);
        if (t.GetStatus() == COleDateTime::valid && !m_Display.IsLive())
            ScrollBy(TimeToPixel(t) - m_Display.GetSyncX() - m_Display.m_nScrollX);
        return 0;
    });
    m_messages.On(WM_VIDEO_MISSING, [this](const AppMessageEvent& e) {
        LocateMissingVideo(e.payload<CVideoSegment>());
        return 0;
    });
}

CWndVideoOut* CVmView::GetPlayer(int camera) const
{
    return camera >= 0 && camera < int(m_pPlayer.size()) ? m_pPlayer[size_t(camera)].get() : nullptr;
}

CWndVideoOut* CVmView::ActivePlayerWindow() const
{
    for (const auto& player : m_pPlayer)
        if (player && player.get() == m_pActivePlayer)
            return player.get();
    return nullptr;
}

ViewPlayer* CVmView::PlayKeyTarget() const
{
    if (m_pActivePlayer)
        return m_pActivePlayer;
    for (const auto& player : m_pPlayer)
        if (player)
            return player.get();
    return nullptr;
}

void CVmView::InvalidateSyncCursor()
{
    CRect rect;
    if (m_wndEeg && m_Display.GetSyncCursorRect(rect))
        m_wndEeg->update(ToQRect(rect));
}

void CVmView::TogglePlayer(int camera)
{
    if (!m_pDoc)
        return;
    std::unique_ptr<CWndVideoOut>& player = m_pPlayer[size_t(camera)];
    if (!m_pDoc->HasVideoFromCamera(camera)) {
        AfxMessageBox(IDS_NO_VIDEO_FOR_CAMERA, MB_OK | MB_ICONWARNING);
        return;
    }
    InvalidateSyncCursor();
    if (player) {
        if (m_pActivePlayer == player.get())
            m_pActivePlayer = nullptr;
        player.reset();
        m_pDoc->m_nCameraMask &= ~(1 << camera);
    } else {
        player = m_MakePlayer ? m_MakePlayer(camera) : std::make_unique<CWndVideoOut>(camera);
        player->Create(this, m_pDoc->GetCaption(), this);
        player->SetVideoSegments(m_pDoc->m_Videos);
        m_wndEeg->update();
        m_pDoc->m_nCameraMask |= 1 << camera;
    }
    m_Display.m_bSyncCursor = std::any_of(m_pPlayer.begin(), m_pPlayer.end(), [](const auto& p) { return p != nullptr; });
    if (player)
        player->SetTime(GetTimeAt(m_Display.GetSyncX()));
    InvalidateSyncCursor();
}

void CVmView::DestroyPlayers()
{
    for (auto& player : m_pPlayer) {
        if (m_pActivePlayer == player.get())
            m_pActivePlayer = nullptr;
        player.reset();
    }
    m_Display.m_bSyncCursor = false;
}

// --- keeping the record and the players in step ---

void CVmView::PausePlayback()
{
    if (m_nPlaybackHold > 0) {
        ++m_nPlaybackHold;
    } else if (m_pActivePlayer && m_pActivePlayer->IsPlaying()) {
        m_nPlaybackHold = 1;
        m_pActivePlayer->SetPlay(false);
    }
}

void CVmView::ResumePlayback()
{
    if (m_nPlaybackHold > 0 && --m_nPlaybackHold == 0 && m_pActivePlayer)
        m_pActivePlayer->SetPlay(true);
}

void CVmView::SyncPlayers()
{
    if (!m_wndEeg || m_Display.IsLive())
        return;
    const int f = m_Display.GetSyncX();
    // The record follows the playing player...
    if (CWndVideoOut* active = ActivePlayerWindow(); active && active->IsPlaying())
        ScrollBy(TimeToPixel(active->GetTime()) - (f + m_Display.m_nScrollX));
    // ...and every paused player the record.
    const COleDateTime t = GetTimeAt(f);
    for (const auto& player : m_pPlayer)
        if (player && !player->IsPlaying() && player->GetTime() != t)
            player->SetTime(t);
    if (t != g_LastFollowTime) {
        g_LastFollowTime = t;
        if (ViewServices* services = GetViewServices())
            services->UpdateStatusBar();
    }
}

bool CVmView::OnPaneSyncMouse(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    CRect rect;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (event->button() != Qt::LeftButton || !m_Display.GetSyncCursorRect(rect)
            || !rect.PtInRect(CPoint(at.x(), at.y())))
            return false;
        m_bSyncDrag = true;
        m_wndEeg->setCursor(Qt::SizeHorCursor);
        // The wave measured under the mouse stays behind where the drag
        // starts; nothing measures again while the button is down.
        DropHoverMeasurement();
        return true;
    case QEvent::MouseMove:
        if (!m_bSyncDrag) {
            // The sizing cursor tells where the line can be taken.
            if (!(event->buttons() & Qt::LeftButton) && m_Display.GetSyncCursorRect(rect)
                && rect.PtInRect(CPoint(at.x(), at.y()))) {
                m_wndEeg->setCursor(Qt::SizeHorCursor);
                return false;
            }
            if (m_wndEeg->cursor().shape() == Qt::SizeHorCursor)
                m_wndEeg->setCursor(Qt::ArrowCursor);
            return false;
        }
        InvalidateSyncCursor();
        m_Display.SetSyncPos(at.x());
        InvalidateSyncCursor();
        m_wndEeg->setCursor(Qt::SizeHorCursor);
        SyncPlayers();
        return true;
    case QEvent::MouseButtonRelease:
        if (!m_bSyncDrag || event->button() != Qt::LeftButton)
            return false;
        m_bSyncDrag = false;
        return true;
    default:
        return false;
    }
}

// --- the clip export's enabling, deleting video ---

bool CVmView::CanMakeVideoClip() const
{
    if (!m_pDoc || m_Display.IsLive() || !HasSelection())
        return false;
    ARange selection;
    SelectionToRange(selection);
    return RangesOverlapVideo(RangesOf(selection), m_pDoc->m_Videos);
}

void CVmView::OnDeleteVideo()
{
    if (!m_pDoc || !HasSelection() || m_Display.IsLive())
        return;
    if (AfxMessageBox(IDS_DELETE_VIDEO_CONFIRM, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    ARange keep;
    SelectionToRange(keep);
    m_pDoc->InvertSelection(keep);
    m_pDoc->CropVideoToRanges(keep);
    // The players show what is left.
    for (const auto& player : m_pPlayer)
        if (player)
            player->SetVideoSegments(m_pDoc->m_Videos);
    m_wndEeg->update();
}

// --- a video file that is not where the record says ---

void CVmView::LocateMissingVideo(CVideoSegment* segment)
{
    if (!segment || segment->m_avi.isEmpty() || QFileInfo(segment->m_avi).isFile())
        return;
    FileDialogRequest request;
    request.fileName = segment->m_avi.mid(LastSeparator(segment->m_avi) + 1);
    request.filter = FileDialogFilter(kVideoFilter);
    const QString chosen = UserPrompts().OpenFileName(this, request);
    // Only a folder that holds the file changes the path: a wrong choice
    // keeps the one the record had.
    const QString found = LocateInChosenFolder(segment->m_avi, chosen);
    if (found.isEmpty())
        return;
    // The players' readers open the file: none runs while its path changes.
    for (const auto& player : m_pPlayer)
        if (player)
            player->StopReading();
    segment->m_avi = found;
    segment->m_file_found = 1;
    if (ViewServices* services = GetViewServices())
        services->AddVideoFolder(QFileInfo(found).absolutePath());
    for (const auto& player : m_pPlayer)
        if (player && m_pDoc)
            player->SetVideoSegments(m_pDoc->m_Videos);
    m_wndEeg->update();
}
