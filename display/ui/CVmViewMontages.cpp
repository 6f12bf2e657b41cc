// The view's montage list: its commands, their states, the montage list
// window's rows, and what the list asks of the view.

#include "display/ui/CVmView.h"

#include "core/messages/CommandIds.h"
#include "core/messages/UpdateHints.h"
#include "display/ViewServices.h"
#include "display/ui/EEGWnd.h"
#include "model/AppServices.h"
#include "model/MontageListModel.h"
#include "storage/CVmDoc.h"

void CVmView::RegisterMontageCommands()
{
    MontageLibrary& library = GetMontageLibrary();
    // Each command with what enables it.
    const struct {
        UINT id;
        void (MontageLibrary::*run)();
        bool (MontageLibrary::*can)() const;
    } commands[] = {
        {ID_NEXT_MONTAGE, &MontageLibrary::OnNextMontage, &MontageLibrary::CanGoNext},
        {ID_PREV_MONTAGE, &MontageLibrary::OnPrevMontage, &MontageLibrary::CanGoPrevious},
        {ID_MONTAGE_RENAME, &MontageLibrary::OnRenameMontage, &MontageLibrary::HasCurrentMontage},
        {ID_MONTAGE_EDIT, &MontageLibrary::OnEditMontage, &MontageLibrary::CanEdit},
        {ID_MONTAGE_NEW, &MontageLibrary::OnNewMontage, &MontageLibrary::HasCurrentMontage},
        {ID_MONTAGE_DELETE, &MontageLibrary::OnDeleteMontage, &MontageLibrary::HasCurrentMontage},
        {ID_MONTAGE_COPY, &MontageLibrary::OnCopyMontage, &MontageLibrary::HasCurrentMontage},
        {ID_MONTAGE_SET_DEFAULT, &MontageLibrary::OnSetDefaultMontage, &MontageLibrary::CanSetDefault},
        {ID_MONTAGE_SAVE, &MontageLibrary::OnSaveMontage, &MontageLibrary::CanSave},
        {ID_MONTAGE_EXPORT, &MontageLibrary::OnExportMontages, &MontageLibrary::HasCurrentMontage},
        {ID_MONTAGE_IMPORT, &MontageLibrary::OnImportMontages, &MontageLibrary::CanImport},
    };
    for (const auto& command : commands) {
        On(command.id, [&library, run = command.run] { (library.*run)(); });
        CCommandMap::OnUpdate(command.id,
                              [&library, can = command.can](CCmdUI& ui) { ui.Enable((library.*can)()); });
    }
    // The montage list window asks on its update pass: its rows follow the
    // list, except while the view scrolls smoothly.
    CCommandMap::OnUpdate(ID_MONTAGE_LIST, [this](CCmdUI& ui) {
        ui.Enable();
        const ViewServices* services = GetViewServices();
        if (!services || !services->IsScrolling())
            m_pMontageList->Refresh();
    });
}

MontageRecord CVmView::GetMontageRecord()
{
    if (!m_pDoc)
        return {};
    return {&m_pDoc->m_Montages, &m_pDoc->m_nCurMontage, m_pDoc->GetTitle()};
}

void CVmView::OnCurrentMontageChanged()
{
    ClearMeasurement();
    m_bUpdateMontageCombo = true;
    MarkAnalysisDirty();
    update();
    m_wndEeg->update();
}

void CVmView::OnMontageTraceChanged()
{
    MarkAnalysisDirty();
    update();
    m_wndEeg->update();
}

void CVmView::UpdateAllDocViews(UINT hint)
{
    // A library change tells the other views; the rest tells all of them.
    const bool othersOnly = hint == HINT_MONTAGE_LIBRARY;
    if (AppServices* app = GetAppServices())
        app->UpdateAllDocViews(othersOnly ? this : nullptr, int(hint));
    else if (m_pDoc)
        m_pDoc->UpdateAllViews(othersOnly ? this : nullptr, hint);
}
