// Driver selection: "DriverNumber", the USB scan with its keep-or-replace
// rule, the null driver, factories that fail, and the clock that follows.

#include "acquisition/CPhoticProgram.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/UpdateHints.h"
#include "core/settings/Profile.h"
#include "shell/CAppSettings.h"
#include "shell/CDriverHolder.h"
#include "shell/CDriverSelection.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

// Takes the place of the application for the selection under test. Each hint sent to the views is
// appended to hints in order, so a test can tell both which hints came and how many; the other two
// answers are fixed and play no part in the checks.
class HintApp final : public AppServices
{
public:
    CPoint GetElectrodePlace(const QString&) const override { return {}; }
    bool IsMasterMode() const override { return false; }
    void UpdateAllDocViews(QObject*, int hint) override { hints << hint; }
    QList<int> hints;
};

// The selection is wired to fakes alone, with the settings as the one input from outside. Members
// are built in the order written and destroyed in reverse: selection takes holder, app and photic
// in its constructor, so it has to stay below them.
class DriverSelectionTest : public ::testing::Test
{
protected:
    // The selection gets plain pointers to the two fakes. They are members declared above it, so
    // they live longer than it does.
    DriverSelectionTest() { selection.SetDevices(&devices, &factory, nullptr); }
    // FakeDriver::alive is static and thus shared by the tests. Emptying the holder releases the
    // last driver, so the next test counts from zero.
    void TearDown() override { holder.Set(nullptr); }

    // The number goes into the profile, which outlives the fixture. A test therefore sets its own
    // number before it asks for a driver.
    static void SetNumber(int number)
    {
        WriteProfileInt(kProductSection, QStringLiteral("DriverNumber"), number);
    }
    QString Current() const
    {
        // The cast holds because the drivers here come from FakeFactory, whose Make builds nothing
        // but FakeDriver. Another kind of driver in the holder would break it.
        const auto* driver = static_cast<FakeDriver*>(holder.Get());
        return driver ? driver->Name() : QStringLiteral("none");
    }

    FakeHidDevices devices;
    FakeFactory factory;
    HintApp app;
    CPhoticProgram photic;
    CDriverHolder holder;
    CDriverSelection selection{holder, app, photic};
};

} // namespace

TEST_F(DriverSelectionTest, PlugAndUnplugFollowTheKeepOrReplaceRule)
{
    // Each step: what is plugged, the driver afterwards, whether the views
    // heard of a change.
    struct Step {
        const char* what;
        std::function<void()> change;
        QString driver;
        bool hint;
    };
    // The steps build on each other: devices and driver stay as the step before left them. The
    // second step still reports a change because the null driver answers the no-device query with
    // 1 and is made anew at each scan. In the fourth the running Hid4 driver is ready and stays,
    // though the radio receiver comes earlier in the order; only its error state in the fifth lets
    // the radio take over.
    const Step steps[] = {
        {"no device", [] {}, QStringLiteral("Null"), true},
        {"the scan again, nothing new", [] {}, QStringLiteral("Null"), true},
        {"an amplifier replaces the null driver",
         [&] { devices.Plug(UsbDevices::kAmplifier0005, QStringLiteral("/dev/hidraw1")); },
         QStringLiteral("Hid4:/dev/hidraw1"), true},
        {"a second amplifier changes nothing",
         [&] { devices.Plug(UsbDevices::kRadioReceiver, QStringLiteral("/dev/hidraw2")); },
         QStringLiteral("Hid4:/dev/hidraw1"), false},
        {"a device that is not ready is made anew, the first in order",
         [&] { factory.last->SetState(DRV_CONNECTION_ERROR); }, QStringLiteral("Radio:/dev/hidraw2"), true},
        {"unplugged gives the null driver", [&] { devices.UnplugAll(); }, QStringLiteral("Null"), true},
    };
    // SelectUsbDriver acts only while the scan is the chosen number.
    SetNumber(CDriverSelection::kUsbScan);
    for (const Step& step : steps) {
        // Emptied before the change, so that the counts below belong to this step alone.
        app.hints.clear();
        step.change();
        selection.SelectUsbDriver();
        EXPECT_EQ(Current(), step.driver) << step.what;
        EXPECT_EQ(app.hints.count(HINT_DRIVER_CHANGED), step.hint ? 1 : 0) << step.what;
        // The total is checked beside the count of HINT_DRIVER_CHANGED, so a hint of another kind
        // would fail the step too.
        EXPECT_EQ(app.hints.size(), step.hint ? 1 : 0) << step.what;
    }
    // Five drivers were made over the six steps: Null, Null, Hid4, Radio, Null. The one alive is
    // the last, still in the holder.
    EXPECT_EQ(FakeDriver::alive.load(), 1) << "every replaced driver was released";
}

TEST_F(DriverSelectionTest, WithoutDeviceAndNullDriverThereIsNoDriverAndTheSystemClock)
{
    SetNumber(CDriverSelection::kUsbScan);
    // With the null driver switched off, a scan that finds nothing leaves the holder empty instead
    // of filling it with a driver that has no device.
    WriteProfileInt(kProductSection, QStringLiteral("UseNullDevice"), 0);
    selection.CreateDriver();
    EXPECT_EQ(holder.Get(), nullptr);
    EXPECT_FALSE(holder.IsDeviceReady());
    EXPECT_TRUE(app.hints.isEmpty()) << "nothing was there, nothing changed";
    const COleDateTime before = COleDateTime::GetCurrentTime();
    // The system time is taken first, so the holder's answer can only be equal or later if it
    // comes from the system clock.
    EXPECT_GE(DATE(holder.GetTime()), DATE(before));
    // The setting outlives the test, and other tests expect "Null" when nothing is plugged. The
    // checks above are EXPECT and do not return early, so this line is reached even when one
    // fails.
    WriteProfileInt(kProductSection, QStringLiteral("UseNullDevice"), 1);
}

// The fake list is a map sorted by ids, so the order of plugging is lost. The order seen in
// factory.made is the selection's own.
TEST_F(DriverSelectionTest, CandidatesInOrderAndFailuresGoOnToTheNext)
{
    SetNumber(CDriverSelection::kUsbScan);
    devices.Plug(UsbDevices::kAmplifier0004, QStringLiteral("/dev/a4"));
    devices.Plug(UsbDevices::kAmplifier0005, QStringLiteral("/dev/a5"));
    devices.Plug(UsbDevices::kAmplifierModelA, QStringLiteral("/dev/ma"));
    devices.Plug(UsbDevices::kNrf24Receiver, QStringLiteral("/dev/nrf"));
    devices.Plug(UsbDevices::kRadioReceiver, QStringLiteral("/dev/radio"));
    factory.failing = {DriverFactory::UsbDriver::Radio};
    // The two ways to fail differ: Radio returns null, nRF24 throws. Both must lead on to the next
    // candidate, and a single message box is expected for the pair.
    factory.throwing = {DriverFactory::UsbDriver::Nrf24};
    CScriptedPrompts prompts;
    prompts.ExpectMessageBox(QStringLiteral("Driver loading error!"), IDOK);
    selection.SelectUsbDriver();
    EXPECT_TRUE(prompts.AllAnswered());
    // Both amplifiers are plugged as well but do not appear: the search ends at the first driver
    // that could be made.
    EXPECT_EQ(factory.made, (QStringList{"failed Radio:/dev/radio", "threw nRF24:/dev/nrf", "ModelA:/dev/ma"}));
    EXPECT_EQ(Current(), QStringLiteral("ModelA:/dev/ma"));

    // With the two receivers gone and model A failing too: 0x0005 before
    // 0x0004.
    devices.Unplug(UsbDevices::kRadioReceiver);
    devices.Unplug(UsbDevices::kNrf24Receiver);
    // The list is replaced, not extended, so Radio would work again; that is why its receiver had
    // to be unplugged.
    factory.failing = {DriverFactory::UsbDriver::ModelA};
    factory.made.clear();
    // The model A driver in the holder is ready and would be kept. Without a link it loses that
    // right and the candidates are tried again.
    factory.last->SetState(DRV_NO_LINK);
    selection.SelectUsbDriver();
    // Both amplifiers would give a Hid4 driver, so only the path tells that a5 was tried before
    // a4.
    EXPECT_EQ(factory.made, (QStringList{"failed ModelA:/dev/ma", "Hid4:/dev/a5"}));
}

TEST_F(DriverSelectionTest, OnlyAcquisitionDevicesCountAsFound)
{
    SetNumber(CDriverSelection::kUsbScan);
    // The instance is given here because it is checked further down; left out, the fake list would
    // derive one from the path.
    devices.Plug(UsbDevices::kAmplifier0004, QStringLiteral("/dev/amp"), QStringLiteral("/sys/usb1/1-2"));
    selection.SelectUsbDriver();
    ASSERT_EQ(Current(), QStringLiteral("Hid4:/dev/amp"));

    // The stimulator and the button alone are no acquisition device: the
    // amplifier going leaves the null driver, whatever else is plugged.
    devices.Unplug(UsbDevices::kAmplifier0004);
    devices.Plug(UsbDevices::kPhoticStimulator, QStringLiteral("/dev/photic"), QStringLiteral("/sys/usb2/2-1"));
    QStringList buttonPaths;
    selection.SetPatientButtonWatcher([&](const QString& path) { buttonPaths << path; });
    selection.SelectUsbDriver();
    EXPECT_EQ(Current(), QStringLiteral("Null"));
    devices.Plug(UsbDevices::kPatientButton, QStringLiteral("/dev/button"));
    selection.SelectUsbDriver();
    // The watcher hears an empty path while no button is plugged, then the button's path once the
    // scan finds it.
    EXPECT_EQ(buttonPaths, (QStringList{QString(), QStringLiteral("/dev/button")}));
    EXPECT_EQ(selection.GetDevicePath(CDriverSelection::PhoticStimulator), QStringLiteral("/dev/photic"));
    EXPECT_EQ(selection.GetPhoticInstance(), QStringLiteral("/sys/usb2/2-1"));
    EXPECT_EQ(selection.GetDeviceInstance(), QStringLiteral("/sys/usb1/1-2")) << "the last device found keeps it";

    // Device 0x0400 counts as found but has no driver of its own.
    devices.Plug(UsbDevices::kDevice0400, QStringLiteral("/dev/x400"));
    // Cleared so that the list holds only what the scan with device 0x0400 asks the factory for.
    factory.made.clear();
    selection.SelectUsbDriver();
    EXPECT_EQ(factory.made, QStringList{"Null"}) << "the null driver is no device: it gives way, and comes back";
}

TEST_F(DriverSelectionTest, DriverNumberChoosesTheDriverAndReloadsPhoticSettings)
{
    // The number 7 stands for no known choice. It gives no driver at all, not even the null one,
    // and the driver of the case before is gone from the holder.
    const struct {
        int number;
        QString driver;
    } cases[] = {
        {CDriverSelection::kRs232, QStringLiteral("RS-232")},
        {CDriverSelection::kDemo, QStringLiteral("Demo")},
        {CDriverSelection::kUsbScan, QStringLiteral("Null")},
        {7, QStringLiteral("none")},
    };
    for (const auto& c : cases) {
        SetNumber(c.number);
        // A different frequency for each case proves a fresh read each time. For number 7 it is
        // 57, which must arrive although no driver results.
        WriteProfileInt(QStringLiteral("Visual Stimulation"), QStringLiteral("Freq"), 50 + c.number);
        selection.CreateDriver();
        EXPECT_EQ(Current(), c.driver) << c.number;
        EXPECT_EQ(photic.Freq, 50 + c.number) << c.number;
    }
    // Devices do not matter unless the scan is chosen.
    SetNumber(CDriverSelection::kDemo);
    selection.CreateDriver();
    devices.Plug(UsbDevices::kAmplifier0005, QStringLiteral("/dev/amp"));
    // With the list emptied, any attempt by the scan would show, even one whose driver was then
    // dropped.
    factory.made.clear();
    selection.SelectUsbDriver();
    EXPECT_TRUE(factory.made.isEmpty());
    EXPECT_EQ(Current(), QStringLiteral("Demo"));
}

// CreateDriver reads the photic settings whatever comes of it; the scan does so only along with a
// new driver. The frequency written to the profile and the one held in photic drift apart here on
// purpose: 62 against 61.
TEST_F(DriverSelectionTest, TheScanReloadsPhoticSettingsOnlyWhenItMakesADriver)
{
    const QString visual = QStringLiteral("Visual Stimulation");
    SetNumber(CDriverSelection::kUsbScan);
    devices.Plug(UsbDevices::kAmplifier0005, QStringLiteral("/dev/amp"));
    WriteProfileInt(visual, QStringLiteral("Freq"), 61);
    selection.SelectUsbDriver();
    ASSERT_EQ(Current(), QStringLiteral("Hid4:/dev/amp"));
    EXPECT_EQ(photic.Freq, 61);

    // A second amplifier leaves the running driver, and its settings, alone.
    WriteProfileInt(visual, QStringLiteral("Freq"), 62);
    devices.Plug(UsbDevices::kRadioReceiver, QStringLiteral("/dev/radio"));
    selection.SelectUsbDriver();
    EXPECT_EQ(Current(), QStringLiteral("Hid4:/dev/amp"));
    EXPECT_EQ(photic.Freq, 61);

    // Without any driver made there is nothing to read them for.
    devices.UnplugAll();
    // Nothing is plugged and the null driver is off, so the scan removes the amplifier's driver
    // and makes none. The 62 in the profile must stay unread.
    WriteProfileInt(kProductSection, QStringLiteral("UseNullDevice"), 0);
    selection.SelectUsbDriver();
    EXPECT_EQ(Current(), QStringLiteral("none"));
    EXPECT_EQ(photic.Freq, 61);
    // Put back for the tests that expect the null driver.
    WriteProfileInt(kProductSection, QStringLiteral("UseNullDevice"), 1);
}
