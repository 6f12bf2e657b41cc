// The view's players: opening one at the time in the middle of the pane,
// closing it, and keeping in the record which were open.

#include "display/ui/CVmView.h"

#include "core/messages/CommandIds.h"
#include "core/messages/UserPrompts.h"
#include "display/DisplayStrings.h"
#include "display/ui/EEGWnd.h"
#include "playback/ui/CWndVideoOut.h"
#include "storage/CVmDoc.h"

void CVmView::RegisterPlayerCommands()
{
    for (int camera = 0; camera < int(m_pPlayer.size()); ++camera) {
        On(ID_PLAYER_FIRST + UINT(camera), [this, camera] { TogglePlayer(camera); });
        CCommandMap::OnUpdate(ID_PLAYER_FIRST + UINT(camera), [this, camera](CCmdUI& ui) {
            ui.SetCheck(m_pPlayer[size_t(camera)] ? 1 : 0);
        });
    }
}

CWndVideoOut* CVmView::GetPlayer(int camera) const
{
    return camera >= 0 && camera < int(m_pPlayer.size()) ? m_pPlayer[size_t(camera)].get() : nullptr;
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
    if (player) {
        if (m_pActivePlayer == player.get())
            m_pActivePlayer = nullptr;
        player.reset();
        m_pDoc->m_nCameraMask &= ~(1 << camera);
        return;
    }
    player = std::make_unique<CWndVideoOut>(camera);
    player->Create(this, m_pDoc->GetCaption(), this);
    player->SetVideoSegments(m_pDoc->m_Videos);
    m_wndEeg->update();
    player->SetTime(GetTimeAt(m_wndEeg->width() / 2));
    m_pDoc->m_nCameraMask |= 1 << camera;
}

void CVmView::DestroyPlayers()
{
    for (auto& player : m_pPlayer) {
        if (m_pActivePlayer == player.get())
            m_pActivePlayer = nullptr;
        player.reset();
    }
}
