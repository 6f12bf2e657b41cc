// The settings sheet of the application, with the pages built so far and
// what each asks of the application.

#include "shell/ui/CVmApp.h"

#include "core/settings/Profile.h"
#include "core/ui/CLogFilesListWnd.h"
#include "platform/SerialPortList.h"
#include "platform/sound/SoundDevice.h"
#include "print/ui/PrinterSetupQt.h"
#include "print/ui/QtPrinterCatalog.h"
#include "shell/ui/CCustDlg.h"
#include "shell/ui/CCustFft.h"
#include "shell/ui/CCustHardware.h"
#include "shell/ui/CCustKeysPage.h"
#include "shell/ui/CCustPrinter.h"
#include "shell/ui/CCustSave.h"
#include "shell/ui/CCustTables.h"
#include "shell/ui/CCustVideoRec.h"
#include "shell/ui/CCustView.h"
#include "shell/ui/CDlgCustomKeys.h"
#include "shell/ui/CMainFrame.h"

namespace {

// How long the Run toggle's start may wait for the server.
constexpr int kHttpIdleTimeoutMs = 10000;

} // namespace

// The pages reach the application through Services bundles of callbacks and pointers; view, save
// and fft also get it as their settings. The callbacks capture this, and pageSetup and reopenDocs
// point at members, so the sheet must not outlive the application.
std::unique_ptr<CCustDlg> CVmApp::CreateSettingsSheet(int startPage, QWidget* parent)
{
    CCustPrinter::Services print;
    print.pageSetup = &m_PageSetup;
    print.printerName = [this] { return m_PrinterSetup.GetPrinterName(); };
    print.printerSetup = [this](int& orientation, QWidget* owner) {
        // One catalog serves all three calls. CopyDevMode runs on both sides of the dialog with
        // opposite flags and the caller's own orientation variable, so the order of the calls has
        // to stay.
        const QtPrinterCatalog catalog;
        m_PrinterSetup.CopyDevMode(orientation, true, catalog);
        RunPrintSetup(m_PrinterSetup, catalog, owner);
        m_PrinterSetup.CopyDevMode(orientation, false, catalog);
    };

    CCustView::Services view;
    view.settings = this;
    view.setMainFont = [this](const LogFont& font, int points) { SetMainFont(font, points); };
    view.setScreenScale = [this](int scale) { SetScreenScale(scale); };
    view.updateAllViews = [this](int hint) { UpdateAllDocViews(nullptr, hint); };

    CCustHardware::Services hardware;
    hardware.isRecording = [this] { return m_Recorder.IsRecording() != 0; };
    hardware.hasDriver = [this] { return GetDriver() != nullptr; };
    hardware.createDriver = [this] { CreateDriver(); };
    hardware.isMasterMode = [this] { return IsMasterMode(); };
    hardware.toggleServiceMode = [this](bool super) {
        // flag refers to the member itself, so the new state holds at once and is also written to
        // the profile. Zero becomes 1 and any other value becomes 0; super chooses between the two
        // members and their keys, so one call never changes both.
        int& flag = super ? m_bSuperMasterMode : m_bMasterMode;
        flag = flag ? 0 : 1;
        WriteProfileInt(kProductSection, super ? QStringLiteral("SuperMasterMode") : QStringLiteral("MasterMode"),
                        flag);
    };
    hardware.mainFrame = [this]() -> QObject* { return GetMainFrame(); };
    hardware.isServerRunning = [this] { return m_WebServer.IsRunning(); };
    hardware.startServer = [this](int port) {
        // Without a start hook the result is 0, the same as a failed start. RegisterServers
        // installs a hook that returns 1 or 0 and shows the error itself, so false here needs no
        // second message.
        m_nWebServerResult = m_hooks.startHttpServer ? m_hooks.startHttpServer(port, kHttpIdleTimeoutMs) : 0;
        return m_nWebServerResult != 0;
    };
    hardware.stopServer = [this] {
        if (m_hooks.stopHttpServer)
            m_hooks.stopHttpServer();
        // Cleared even when no stop hook is installed, so the result of the last start does not
        // outlast a stop request.
        m_nWebServerResult = 0;
    };
    hardware.serialPorts = [this] { return ListSerialPorts(m_usb.m_strSysfsRoot); };
    hardware.audioDevices = [this] {
        QStringList names;
        for (const SoundDeviceInfo& device : m_SoundStim.GetBackend().Devices(SoundDirection::Playback))
            names.append(device.description.isEmpty() ? device.name : device.description);
        return names;
    };
    hardware.showLogs = [this] { ShowLogFilesList(GetMainWnd()); };
    hardware.configure = [this] { OnServiceConfig(); };

    CCustSave::Services save;
    save.settings = this;
    save.reopenDocs = &m_bReopenDocs;
    save.recCachePath = [this] { return GetRecCachePath(); };
    save.changeRecCachePath = [this](const QString& folder) { ChangeRecCachePath(folder); };

    CCustTables::Services tables;
    tables.reloadScaleTables = [this] {
        // The tables are loaded before the combos are refilled, so the refill finds the new
        // values; without a main window only the tables change.
        LoadScaleTables();
        if (CMainFrame* frame = GetMainFrame())
            frame->RefillScaleCombos();
    };

    CCustFft::Services fft;
    fft.settings = this;
    fft.setSpectrumParams = [this](int gridType, int epochPow, int window, int normPow, int absMaps) {
        SetSpectrumParams(gridType, epochPow, window, normPow, absMaps);
    };
    fft.updateAllViews = [this](int hint) { UpdateAllDocViews(nullptr, hint); };

    CCustVideoRec::Services video;
    video.updateAllViews = [this](int hint) { UpdateAllDocViews(nullptr, hint); };

    // startPage is passed on beside this list, so check its callers before changing the order. The
    // bundles are moved into the pages and must not be used after this.
    std::vector<CPropertyPage*> pages{
        new CCustPrinter(std::move(print)),
        new CCustView(std::move(view)),
        new CCustSave(std::move(save)),
        new CCustHardware(std::move(hardware)),
        new CCustKeysPage(new CDlgCustomKeys()),
        new CCustVideoRec(std::move(video)),
        new CCustTables(std::move(tables)),
        new CCustFft(std::move(fft)),
    };
    return std::make_unique<CCustDlg>(startPage, std::move(pages), parent);
}

void CVmApp::OnSettings(int startPage)
{
    // exec blocks until the sheet closes, and the unique_ptr then deletes it at the end of the
    // call rather than leaving it to the parent window.
    const std::unique_ptr<CCustDlg> sheet = CreateSettingsSheet(startPage, GetMainWnd());
    sheet->exec();
}
