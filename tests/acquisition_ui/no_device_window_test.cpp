// The window a view shows while it waits for its device, offscreen: the
// state texts (the null driver's too), the beeps only when set, the wake-up
// of its view while the device is ready, and Cancel, which leaves it open.

#include "acquisition/CVmDrv.h"
#include "acquisition/ui/CNoDeviceDlg.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/messages/CommandIds.h"
#include "core/settings/CRegistryKey.h"
#include "core/settings/Profile.h"
#include "model/AppServices.h"
#include "tests/acquisition_ui/DriverAppServices.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <vector>

namespace {

// Runs the no-device window offscreen against a driver whose state a test sets and a QObject that
// records the application messages it receives. The window finds the driver through the
// application services the fixture fills in, so a test can change the state, or take the driver
// away, between two ticks. Some checks call OnTimer directly to get exact counts; others show the
// window and let its real timers run. Messages reach the recorder through Qt's event queue, so a
// test that calls OnTimer must flush that queue before it counts.
class StateDriver final : public CVmDrv
{
public:
    StateDriver() : CVmDrv(nullptr, nullptr) {}
    void SetState(int state) { m_State.store(state); }
    // Nonzero makes the driver answer as the null driver, for which the window shows the
    // not-connected text even in the ready state.
    int noDevice = 0;

    int GetOverscaleMask(int*) override { return 0; }
    double GetLowCut() const override { return 0.5; }
    double GetHighCut() const override { return 35; }
    void Reconfigure() override {}
    int Stimulate(int, int, int, int) override { return 0; }
    int SetCalibrator(int, const ImpedanceValue**) override { return 0; }
    int Query(DWORD code) override { return code == DRV_QUERY_NO_DEVICE ? noDevice : 0; }
};

// Keeps the application messages it gets.
class MessageSink final : public QObject
{
public:
    struct Message {
        UINT message;
        WPARAM wParam;
    };
    // The type is checked before the cast because Qt can send other events here too, and those
    // must go on to QObject. Returning true marks the message as handled.
    bool event(QEvent* e) override
    {
        if (e->type() != AppMessageEvent::EventType())
            return QObject::event(e);
        const auto* m = static_cast<AppMessageEvent*>(e);
        messages.push_back({m->message(), m->wParam()});
        return true;
    }
    int Count(UINT message) const
    {
        int n = 0;
        for (const Message& m : messages)
            n += m.message == message ? 1 : 0;
        return n;
    }
    std::vector<Message> messages;
};

class NoDeviceWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.driver = &driver;
        dlg.Create(&view);
        dlg.SetBeeper([this] { ++beeps; });
    }
    // The setting lives in the registry and would outlast the fixture, so it is removed to let the
    // next test start from the default.
    void TearDown() override { CRegistryKey(QStringLiteral("Velmora")).DeleteValue(QStringLiteral("BeepsOnDisconnect")); }

    acquisitionuitest::DriverApp app;
    StateDriver driver;
    MessageSink view;
    CNoDeviceDlg dlg{nullptr};
    int beeps = 0;
};

} // namespace

TEST_F(NoDeviceWindowTest, StateTexts)
{
    struct Case {
        int status;
        const char* text;
    };
    // Statuses 8, 11 and 15 give an empty text. 0x59 is 0101 1001 in binary; its low four bits are
    // 9, so it gets the text of status 9.
    const Case cases[] = {
        {0, "Device in not connected"},
        {1, "Loading device configuration..."},
        {2, "Device configuration loaded"},
        {3, "Device calibration..."},
        {4, "Device calibration done"},
        {5, "Device is ready"},
        {6, "Writing device configuration..."},
        {7, "Device connection error"},
        {8, ""},
        {9, "No link to device"},
        {10, "No adc data are coming from fevice"},
        {11, ""},
        {15, ""},
        {0x59, "No link to device"}, // the bits above the state do not count
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CNoDeviceDlg::StateText(c.status, false), QString::fromUtf8(c.text)) << c.status;
        EXPECT_EQ(CNoDeviceDlg::StateText(c.status, true), QStringLiteral("Device in not connected")) << c.status;
    }
    // Through the timer, from the application's driver.
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("No device found"));
    EXPECT_EQ(dlg.GetStateText(),
              QStringLiteral("Looking for a device. Check if device is connected porperly or press Cancel  button"));
    driver.SetState(DRV_NO_LINK);
    dlg.OnTimer(CNoDeviceDlg::kStateTimer);
    EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("3238"))->text(), QStringLiteral("No link to device"));
    driver.SetState(DRV_RECONFIGURE);
    dlg.OnTimer(CNoDeviceDlg::kStateTimer);
    EXPECT_TRUE(dlg.GetStateText().isEmpty());
    // The null driver says "not connected" even when ready.
    driver.noDevice = 1;
    driver.SetState(DRV_READY);
    dlg.OnTimer(CNoDeviceDlg::kStateTimer);
    EXPECT_EQ(dlg.GetStateText(), QStringLiteral("Device in not connected"));
    // Without a driver the text stays.
    app.driver = nullptr;
    // Were the driver still read, this state would change the text to "No link to device"; the old
    // text shows that the tick left it alone.
    driver.SetState(DRV_NO_LINK);
    dlg.OnTimer(CNoDeviceDlg::kStateTimer);
    EXPECT_EQ(dlg.GetStateText(), QStringLiteral("Device in not connected"));
}

TEST_F(NoDeviceWindowTest, TimersRunWhileShownAndBeepOnlyWhenSet)
{
    // One window goes through both rounds, so the second passes only if it takes up the changed
    // setting when shown again.
    for (int setting : {1, 0}) {
        WriteProfileInt(QStringLiteral("Velmora"), QStringLiteral("BeepsOnDisconnect"), setting);
        dlg.Show(1);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_TRUE(dlg.IsTimerActive(CNoDeviceDlg::kStateTimer));
        EXPECT_EQ(dlg.IsTimerActive(CNoDeviceDlg::kBeepTimer), setting != 0);
        dlg.Show(0);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_FALSE(dlg.IsTimerActive(CNoDeviceDlg::kStateTimer));
        EXPECT_FALSE(dlg.IsTimerActive(CNoDeviceDlg::kBeepTimer));
    }
    // The default beeps, every two seconds.
    CRegistryKey(QStringLiteral("Velmora")).DeleteValue(QStringLiteral("BeepsOnDisconnect"));
    driver.SetState(DRV_NO_DEVICE);
    dlg.Show(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return beeps >= 2; }, 8000));
    dlg.Show(0);
    const int heard = beeps;
    // Longer than one two-second period, so a beep timer still running would be heard at least
    // once.
    QTest::qWait(2200);
    EXPECT_EQ(beeps, heard) << "hidden, silent";
}

TEST_F(NoDeviceWindowTest, WhileTheDeviceIsReadyEveryTickWakesTheView)
{
    driver.SetState(DRV_NO_LINK);
    dlg.OnTimer(CNoDeviceDlg::kStateTimer);
    dlg.OnTimer(CNoDeviceDlg::kBeepTimer);
    // Without this flush the messages would still be queued, and the zero below would hold even if
    // a tick had posted one.
    QCoreApplication::sendPostedEvents(&view);
    EXPECT_EQ(view.Count(WM_DRV_NEWDATA), 0);
    EXPECT_EQ(beeps, 1);

    driver.SetState(DRV_READY);
    dlg.OnTimer(CNoDeviceDlg::kStateTimer);
    dlg.OnTimer(CNoDeviceDlg::kBeepTimer);
    dlg.OnTimer(CNoDeviceDlg::kStateTimer);
    QCoreApplication::sendPostedEvents(&view);
    // Two state ticks and one beep tick make three: both timers wake the view when the device is
    // ready.
    EXPECT_EQ(view.Count(WM_DRV_NEWDATA), 3);
    // Without a driver the state timer wakes nobody.
    app.driver = nullptr;
    dlg.OnTimer(CNoDeviceDlg::kStateTimer);
    QCoreApplication::sendPostedEvents(&view);
    EXPECT_EQ(view.Count(WM_DRV_NEWDATA), 3);

    // And with the real timers, at each tick.
    app.driver = &driver;
    // With beeps off just the state timer runs, so the rise from 3 to at least 5 comes from two or
    // more of its ticks.
    WriteProfileInt(QStringLiteral("Velmora"), QStringLiteral("BeepsOnDisconnect"), 0);
    dlg.Show(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.Count(WM_DRV_NEWDATA) >= 5; }, 5000));
    dlg.Show(0);
}

TEST_F(NoDeviceWindowTest, CancelAsksTheViewToStopAndTheWindowStays)
{
    dlg.Show(1);
    QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("2")), Qt::LeftButton);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    dlg.close();
    QCoreApplication::sendPostedEvents(&view);
    int stops = 0;
    for (const MessageSink::Message& m : view.messages)
        stops += m.message == WM_COMMAND && m.wParam == ID_EEG_STOP ? 1 : 0;
    EXPECT_EQ(stops, 2) << "the button and Escape; a close by the program is no Cancel";
    // The close() above ended the first showing, so the window is shown afresh before Escape is
    // tested on its own.
    dlg.Show(1);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible()) << "the view hides it";
    dlg.Show(0);
}
