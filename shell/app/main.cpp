// The workstation: the Qt application object first, then theApp, which
// runs start-up, the event loop and shut-down.

#include "core/ui/CQtPrompts.h"
#include "shell/SeTranslator.h"
#include "shell/SessionBus.h"
#include "shell/ui/CFaultSafeApplication.h"
#include "shell/ui/CVmApp.h"
#include "simulators/SimCameraSystem.h"
#include "simulators/SimDeviceSet.h"
#include "simulators/SimNetCamera.h"
#include "storage/ui/CEegFileDialog.h"
#include "storage/ui/CProgressDlg.h"

int main(int argc, char** argv)
{
    AvoidSessionBusAutolaunch();
    // Its dispatch survives a fault of an event handler.
    CFaultSafeApplication qtApp(argc, argv);
    CQtPrompts prompts;
    // Records are saved with the program's own dialog, and show their
    // progress while they are written.
    prompts.SetSaveOptionsDialog(&CEegFileDialog::Run);
    SetUserPrompts(&prompts);
    CProgressDlg::Install();
    // Simulated devices stand in for the machine's when VELMORA_SIMULATE
    // names any; they outlive the application.
    const std::unique_ptr<SimDeviceSet> simulated = SimDeviceSet::FromEnvironment();
    const std::unique_ptr<SimCameraSystem> cameras = SimCameraSystem::FromEnvironment();
    if (cameras)
        SetCameraSystem(cameras.get());
    int exitCode = 0;
    {
        CVmApp theApp;
        // A simulated network camera stamps its pictures by the application's
        // clock, so it goes before the application does.
        const std::unique_ptr<SimNetCamera> netCamera = SimNetCamera::FromEnvironment();
        // Its own hooks stay; the fault handler joins them.
        CVmApp::Hooks hooks = theApp.GetHooks();
        hooks.installCrashHandler = &InstallSeTranslator;
        theApp.SetHooks(std::move(hooks));
        if (simulated)
            theApp.SetUsbSystem(simulated->System());
        QStringList arguments = CFaultSafeApplication::arguments();
        arguments.removeFirst();
        exitCode = theApp.Run(arguments);
    }
    SetUserPrompts(nullptr);
    SetCameraSystem(nullptr);
    return exitCode;
}
