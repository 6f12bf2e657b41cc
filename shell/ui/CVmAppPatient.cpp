// The application's patient data service: the dialog over the main window.

#include "shell/ui/CVmApp.h"

#include "model/ui/CPatientSummaryDlg.h"

bool CVmApp::EditPatientInfo(CFileSummary& summary, QString* startTime)
{
    return CPatientSummaryDlg::Edit(GetMainWnd(), summary, startTime);
}
