/*
 * Runs the montage editor on a copy and copies it back only on OK or save as variant, so any other
 * answer leaves the caller's montage alone.
 */
#include "model/ui/CMontageDialogs.h"

#include "core/messages/UserPrompts.h"
#include "model/ui/CMontageDlg.h"
#include "model/ui/CTracePropDlg.h"

int CMontageDialogs::EditMontage(CMontage& montage, const QStringList& electrodes)
{
    CMontageDlg dialog(Owner());
    dialog.GetMontage().Copy(montage);
    dialog.SetElectrodeNames(electrodes);
    const int answer = dialog.DoModal();
    if (answer == IDOK || answer == kSaveVariant)
        montage.Copy(dialog.GetMontage());
    return answer;
}

bool CMontageDialogs::EditTrace(TraceProperties& fields)
{
    return CTracePropDlg::EditFields(Owner(), fields);
}
