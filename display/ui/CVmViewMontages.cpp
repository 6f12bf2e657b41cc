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
    const struct {
        UINT id;
        void (MontageLibrary::*run)();
    } commands[] = {
        {ID_NEXT_MONTAGE, &MontageLibrary::OnNextMontage},
        {ID_PREV_MONTAGE, &MontageLibrary::OnPrevMontage},
        {ID_MONTAGE_RENAME, &MontageLibrary::OnRenameMontage},
        {ID_MONTAGE_EDIT, &MontageLibrary::OnEditMontage},
        {ID_MONTAGE_NEW, &MontageLibrary::OnNewMontage},
        {ID_MONTAGE_DELETE, &MontageLibrary::OnDeleteMontage},
        {ID_MONTAGE_COPY, &MontageLibrary::OnCopyMontage},
        {ID_MONTAGE_SET_DEFAULT, &MontageLibrary::OnSetDefaultMontage},
        {ID_MONTAGE_SAVE, &MontageLibrary::OnSaveMontage},
        {ID_MONTAGE_EXPORT, &MontageLibrary::OnExportMontages},
        {ID_MONTAGE_IMPORT, &MontageLibrary::OnImportMontages},
    };
    for (const auto& command : commands) {
        On(command.id, [&library, run = command.run] { (library.*run)(); });
        CCommandMap::OnUpdate(command.id, [&library](CCmdUI& ui) {
            switch (ui.m_nID) {
            case ID_NEXT_MONTAGE:
                ui.Enable(library.CanGoNext());
                break;
            case ID_PREV_MONTAGE:
                ui.Enable(library.CanGoPrevious());
                break;
            case ID_MONTAGE_EDIT:
                ui.Enable(library.GetCurrentMontage() && MontageLibrary::Dialogs());
                break;
            case ID_MONTAGE_SET_DEFAULT:
                ui.Enable(library.CanSetDefault());
                break;
            case ID_MONTAGE_SAVE:
                ui.Enable(library.CanSave());
                break;
            case ID_MONTAGE_IMPORT:
                ui.Enable(library.CanImport());
                break;
            default:
                ui.Enable(library.GetCurrentMontage() != nullptr);
                break;
            }
        });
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
    m_bAnalysisDirty = true;
    update();
    m_wndEeg->update();
}

void CVmView::OnMontageTraceChanged()
{
    m_bAnalysisDirty = true;
    update();
    m_wndEeg->update();
}

void CVmView::UpdateAllDocViews(UINT hint)
{
    // A library change tells the other views; the rest tells all of them.
    CDocumentView* sender = hint == HINT_MONTAGE_LIBRARY ? this : nullptr;
    if (AppServices* app = GetAppServices())
        app->UpdateAllDocViews(sender ? this : nullptr, int(hint));
    else if (m_pDoc)
        m_pDoc->UpdateAllViews(sender, hint);
}
