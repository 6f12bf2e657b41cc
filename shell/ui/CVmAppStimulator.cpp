// The application's stimulator settings window: one at a time, opened on
// a page by the device commands and refreshed when a stimulator starts or
// stops.

#include "shell/ui/CVmApp.h"

#include "acquisition/ui/CStimulDlg.h"
#include "core/keys/ShortcutTables.h"
#include "shell/ui/CMainFrame.h"

void CVmApp::RegisterStimulatorWindow()
{
    m_devices.isStimulatorOpen = [this] { return m_pStimulDlg && m_pStimulDlg->isVisible(); };
    m_devices.openStimulator = [this](int page) { OpenStimulator(page); };
    m_devices.showStimulatorPage = [this](int page) {
        if (m_pStimulDlg)
            m_pStimulDlg->SetActivePage(page);
    };
    m_devices.closeStimulator = [this] {
        if (m_pStimulDlg)
            m_pStimulDlg->close();
    };
    m_devices.refreshStimulatorCheck = [this] {
        if (m_pStimulDlg)
            m_pStimulDlg->UpdateEnableCheck();
    };
}

void CVmApp::OpenStimulator(int page)
{
    // A window closed a moment ago is on its way out: a new one opens.
    if (m_pStimulDlg && m_pStimulDlg->isVisible()) {
        m_pStimulDlg->SetActivePage(page);
        return;
    }
    CStimulDlg::Services services;
    services.photic = &m_PhoticProgram;
    services.sound = &m_SoundStim;
    services.hasPhotic = [this] {
        CVmDrv* driver = GetDriver();
        return driver && driver->Query(DRV_QUERY_PHOTIC) != 0;
    };
    services.isPhoticOn = [this] { return IsPhoticOn(); };
    services.togglePhotic = [this] { OnPhotic(); };
    services.toggleSound = [this] { SetSound(!m_SoundStim.IsPlaying()); };
    // The keys of the EEG view and of the main window work in it, F3 and
    // F4 among them.
    services.keys = {&g_hViewAccel};
    if (m_pMainWnd)
        services.keys.push_back(&m_pMainWnd->GetAccelTable());
    services.route = [this]() -> CCmdTarget* { return m_pMainWnd ? &m_pMainWnd->GetRouter() : nullptr; };
    m_pStimulDlg = new CStimulDlg(page, std::move(services), m_pMainWnd.get());
}

CStimulDlg* CVmApp::GetStimulDlg() const
{
    return m_pStimulDlg;
}
