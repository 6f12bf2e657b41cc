// The workstation on a simulated machine: the patient button is found by the
// USB scan, watched through the real device I/O, and its presses become
// events of the record; a button that leaves and comes back is dropped and
// watched again, whether udev tells of it or the device folder is watched.

#include "acquisition/drivers/CDrvDemo.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "core/settings/Profile.h"
#include "display/ui/CVmView.h"
#include "platform/CHotplugWatcher.h"
#include "shell/CAppSettings.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CMainFrame.h"
#include "simulators/SimDeviceSet.h"
#include "simulators/SimPatientButton.h"
#include "storage/CVmDoc.h"
#include "tests/shell_ui/FrameTestSupport.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>

using namespace frametest;

namespace {

// The demo amplifier stands in where no device is found, so that a
// machine with only the button can record.
class DemoStandIn final : public DriverFactory
{
public:
    CVmDrv* CreateNull(DriverHost* host) override { return CDrvDemo::Create(host); }
};

int PatientButtonEvents(const CEventPtrArr& events)
{
    int count = 0;
    for (qsizetype i = 0; i < events.GetSize(); ++i)
        count += events[i]->m_strLabel == QStringLiteral("Patient button") ? 1 : 0;
    return count;
}

// Presses once the watcher has the button open.
bool PressWhenOpen(SimPatientButton& button)
{
    return Spin(5000, [&] { return button.ConnectionCount() > 0; }) && button.Press() == 1;
}

} // namespace

TEST(PatientButton, APressBecomesAnEventOfTheRecordBeingRecorded)
{
    const ScopedProfileInt scan(kProductSection, QStringLiteral("DriverNumber"), 139);
    const ScopedProfileInt newRecord(QStringLiteral("Main"), QStringLiteral("DoReopenDocs"), 0);
    SimDeviceSet set;
    auto button = std::make_shared<SimPatientButton>();
    const QString path = set.Plug(button);
    CScriptedPrompts prompts([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
    CVmApp app;
    app.SetUsbSystem(set.System());
    app.SetDriverFactory(std::make_unique<DemoStandIn>());
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_TRUE(app.IsDeviceReady());
    EXPECT_EQ(app.GetPatientButton().GetPath(), path);
    EXPECT_EQ(app.GetHostControllers().size(), 1);

    QMdiSubWindow* window = app.GetMdiArea()->subWindowList().value(0);
    ASSERT_TRUE(window);
    app.GetMdiArea()->setActiveSubWindow(window);
    auto* view = qobject_cast<CVmView*>(qobject_cast<CChildFrame*>(window)->GetActiveView());
    ASSERT_TRUE(view);
    CCommandRouter& commands = app.GetMainFrame()->GetRouter();
    commands.OnCommand(ID_EEG_MONITOR);
    commands.OnCommand(ID_EEG_RECORD);
    ASSERT_TRUE(Spin(5000, [&] { return view->IsRecording(); }));

    ASSERT_TRUE(PressWhenOpen(*button));
    EXPECT_TRUE(Spin(5000, [&] { return PatientButtonEvents(app.m_Recorder.GetEvents()) == 1; }));
    commands.OnCommand(ID_EEG_STOP);
    EXPECT_EQ(PatientButtonEvents(view->GetDocument()->m_Events), 1) << "the record keeps it";
    app.ExitInstance();
}

// A host controller that comes later (a dock, a card) is listed at the
// next change of devices: the one a device plugged into it brings.
TEST(PatientButton, AControllerThatComesLaterIsListedAtTheNextChange)
{
    const ScopedProfileInt scan(kProductSection, QStringLiteral("DriverNumber"), 139);
    SimDeviceSet set;
    FrameApp app;
    app.SetUsbSystem(set.System());
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_EQ(app.GetHostControllers().size(), 1);
    const int bus = set.AddController();
    const QString path = set.Plug(std::make_shared<SimPatientButton>(), bus);
    EXPECT_TRUE(Spin(5000, [&] { return app.GetPatientButton().GetPath() == path; }));
    EXPECT_EQ(app.GetHostControllers().size(), 2);
    app.ExitInstance();
}

TEST(PatientButton, DroppedWhenUnpluggedAndWatchedAgainWhenBack)
{
    const ScopedProfileInt scan(kProductSection, QStringLiteral("DriverNumber"), 139);
    for (bool udev : {true, false}) {
        SimDeviceSet set;
        set.SetUdevRunning(udev);
        auto button = std::make_shared<SimPatientButton>();
        QString path = set.Plug(button);
        FrameApp app;
        app.SetUsbSystem(set.System());
        ASSERT_TRUE(app.InitInstance({}));
        EXPECT_EQ(app.GetMainFrame()->GetHotplugWatcher()->Describe().contains(QStringLiteral("udev")), udev);
        const CDeviceWatcher& watcher = app.GetPatientButton();
        EXPECT_TRUE(watcher.IsRunning());
        // Without an amplifier every scan makes the stand-in again, and
        // tells the views once.
        app.hints.clear();

        set.Unplug(path);
        EXPECT_TRUE(Spin(5000, [&] { return watcher.GetPath().isEmpty(); })) << "udev " << udev;
        Spin(CHotplugWatcher::kQuietMs * 2);
        EXPECT_FALSE(watcher.IsRunning());
        EXPECT_EQ(app.hints.size(), 1) << "one scan for the unplug, udev " << udev;

        path = set.Plug(button);
        EXPECT_TRUE(Spin(5000, [&] { return watcher.GetPath() == path; })) << "udev " << udev;
        Spin(CHotplugWatcher::kQuietMs * 2);
        EXPECT_EQ(app.hints.size(), 2) << "one scan for the plug, udev " << udev;

        // A scan for another device leaves the watch as it is.
        const int opens = button->ConnectsMade();
        set.Plug(std::make_shared<SimHidDevice>(0x049A, 0x0600, QStringLiteral("Photic stimulator")));
        EXPECT_TRUE(Spin(5000, [&] { return app.hints.size() == 3; })) << "udev " << udev;
        // The scan looks whether the node opens, as it does at every scan;
        // the watch is not opened again.
        EXPECT_EQ(button->ConnectsMade(), opens + 1) << "not opened again, udev " << udev;
        EXPECT_TRUE(Spin(5000, [&] { return button->ConnectionCount() == 1; })) << "udev " << udev;
        const qsizetype events = app.m_Recorder.GetEvents().GetSize();
        ASSERT_TRUE(PressWhenOpen(*button));
        EXPECT_TRUE(Spin(5000, [&] { return app.m_Recorder.GetEvents().GetSize() > events; }))
            << "the press reached the main window, udev " << udev;
        app.ExitInstance();
    }
}
