// The view's spectral analysis: the commands that show, hide and copy it,
// its menu, and its recomputation on idle.

#include "display/ui/CVmView.h"

#include "core/messages/CommandIds.h"
#include "display/ui/AnalisWnd.h"

void CVmView::SetAnalysisType(int type)
{
    m_wndAnalysis->SetAnalysisType(type);
    RecalcLayout();
}

void CVmView::RegisterAnalysisCommands()
{
    On(ID_ANALYSIS_SHOW, [this] { SetAnalysisType(m_wndAnalysis->isVisibleTo(this) ? 0 : -1); });
    CCommandMap::OnUpdate(ID_ANALYSIS_SHOW,
                          [this](CCmdUI& ui) { ui.SetCheck(m_wndAnalysis->isVisibleTo(this) ? 1 : 0); });
    On(ID_ANALYSIS_HIDE, [this] { SetAnalysisType(0); });
    const struct {
        UINT id;
        int type;
    } types[] = {{ID_ANALYSIS_SPECTRA, 1}, {ID_ANALYSIS_MAPS, 2}, {ID_ANALYSIS_VALUES, 3}};
    for (const auto& t : types) {
        On(t.id, [this, type = t.type] { SetAnalysisType(type); });
        CCommandMap::OnUpdate(t.id, [this, type = t.type](CCmdUI& ui) {
            ui.SetCheck(m_wndAnalysis->GetAnalysisType() == type ? 1 : 0);
        });
    }
    On(ID_ANALYSIS_COPY, [this] { m_wndAnalysis->CopyText(); });
    CCommandMap::OnUpdate(ID_ANALYSIS_COPY, [this](CCmdUI& ui) {
        ui.Enable(m_wndAnalysis->GetAnalysisType() != 0 && !m_wndAnalysis->GetResult().spectra.empty());
    });
}

void CVmView::OnAnalysisContextMenu(QPoint globalPos)
{
    // The settings page's command is greyed until something handles it.
    ShowContextMenu(m_wndAnalysis, globalPos,
                    {ID_ANALYSIS_SETUP, ID_ANALYSIS_MAPS, ID_ANALYSIS_SPECTRA, ID_ANALYSIS_VALUES,
                     ID_ANALYSIS_COPY, ID_ANALYSIS_HIDE},
                    false);
}

void CVmView::MarkAnalysisDirty()
{
    if (m_wndAnalysis)
        m_wndAnalysis->SetRecalc();
}

void CVmView::UpdateAnalysis()
{
    // At most every 500 ms: live data mark it at every step.
    if (m_wndAnalysis->isVisible() && m_wndAnalysis->IsDue())
        m_wndAnalysis->Compute();
}
