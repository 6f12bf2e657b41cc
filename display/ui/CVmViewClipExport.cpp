// The view's clip export window: opened over the selection's video, closed
// by the same command (the window sends it when it is closed).

#include "display/ui/CVmView.h"

#include "core/messages/CommandIds.h"
#include "display/EegStripSources.h"
#include "display/ViewVideo.h"
#include "playback/ClipExportJob.h"
#include "playback/ui/CWndVideoOut.h"
#include "playback/ui/CWndVideoClipExport.h"
#include "storage/CVmDoc.h"
#include "storage/SelectionCut.h"

void CVmView::RegisterClipExportCommands()
{
    On(ID_VIDEO_CLIP, [this] { ToggleClipExport(); });
    CCommandMap::OnUpdate(ID_VIDEO_CLIP, [this](CCmdUI& ui) {
        if (m_pClipExport) {
            ui.Enable(true);
            ui.SetCheck(1);
            return;
        }
        ui.SetCheck(0);
        ui.Enable(CanMakeVideoClip());
    });
}

void CVmView::ToggleClipExport()
{
    if (m_pClipExport) {
        m_pClipExport.reset();
        return;
    }
    if (!m_pDoc)
        return;
    ARange selection;
    SelectionToRange(selection);
    CVideoSegmentArray segments;
    for (qsizetype i = 0; i < m_pDoc->m_Videos.GetSize(); ++i)
        segments.Add(m_pDoc->m_Videos[i]);
    CVmDoc::CutVideoSegments(segments, RangesOf(selection));
    // One camera's pictures, never two cameras' stretches one after the other.
    const CWndVideoOut* shown = ActivePlayerWindow();
    for (const auto& player : m_pPlayer)
        if (!shown && player)
            shown = player.get();
    KeepClipCamera(segments, shown ? shown->GetCamera() : -1);
    m_pClipExport = std::make_unique<CWndVideoClipExport>();
    m_pClipExport->m_expandHeader = [this](const QString& text) { return ExpandHeaderText(text); };
    // The strip reads caches of its own, so that it never disturbs the
    // view's while it paints.
    auto sources = std::make_shared<EegStripSources>(m_pDoc);
    const auto painterOver = [](std::shared_ptr<EegStripSources> own) {
        return [own](CDibDC& surface, const CRect& rect, COleDateTime time, const CEegViewParams& params,
                     int cursorX) { CEegDisplay::DrawEegVideo(surface, rect, time, params, cursorX, *own); };
    };
    m_pClipExport->m_drawEeg = painterOver(sources);
    // The export draws on its own thread, over caches of its own again.
    CVmDoc* doc = m_pDoc;
    m_pClipExport->m_makeEegPainter = [doc, painterOver]() -> CWndVideoClipExport::EegStripPainter {
        return painterOver(std::make_shared<EegStripSources>(doc));
    };
    m_pClipExport->m_strRecordPath = m_pDoc->GetPathName();
    m_pClipExport->m_EventMarks = ClipEventMarks(m_pDoc->m_Events);
    m_pClipExport->m_IntervalMarks = ClipIntervalMarks(m_pDoc->m_Intervals);
    m_pClipExport->Create(this, segments, *GetViewParams(), m_pDoc->GetTitle(), this);
}
