// The impedance check window, offscreen, on a scripted driver: when it
// opens and refuses to, the measurement switched on and off on its own
// driver, the values and the counter, the beep, the places, the kept
// position, the elapsed seconds, the colours at the circles' centres, the
// settings; and on the simulated amplifier, an unplug while it is open.

#include "acquisition/CVmDrv.h"
#include "acquisition/UsbDeviceContext.h"
#include "acquisition/drivers/CDrvHid4.h"
#include "acquisition/ui/CImpedanceDlg.h"
#include "acquisition/ui/CImpedanceSetupDlg.h"
#include "acquisition/ui/HeadElectrodes.h"
#include "core/drawing/CDC.h"
#include "core/messages/CScriptedPrompts.h"
#include "model/AppServices.h"
#include "model/CElectrode.h"
#include "simulators/SimDeviceSet.h"
#include "simulators/SimHid4Amplifier.h"
#include "tests/acquisition_ui/DriverAppServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <map>
#include <memory>

namespace {

// A driver whose hookup, values and changes the test sets.
class ScriptedDriver final : public CVmDrv
{
public:
    // The flag belongs to the test and must outlive the driver. The destructor sets it, so a test
    // can see exactly which call dropped the last reference.
    explicit ScriptedDriver(bool* deleted = nullptr) : CVmDrv(nullptr, nullptr), m_deleted(deleted)
    {
        // Ready from the start, so a test sets a state only when it wants the window to refuse.
        m_State.store(DRV_READY);
    }
    ~ScriptedDriver() override
    {
        if (m_deleted)
            *m_deleted = true;
    }

    // Electrodes by name; an empty connector marks one without an input.
    void SetElectrodes(const QStringList& names, const QStringList& connectors = {})
    {
        // Clearing first makes a second call replace the electrodes instead of adding to them,
        // which the table of refusal cases relies on.
        m_Hookup.RemoveAllElectrodes();
        for (int i = 0; i < names.size(); ++i) {
            auto* e = new CElectrode;
            e->m_strName = names[i];
            // Names beyond the end of the connector list get a made-up input: the first becomes
            // "In0", the second "In1". Only a connector given explicitly as "" leaves an electrode
            // without one.
            e->m_strConnector = i < connectors.size() ? connectors[i] : QStringLiteral("In%1").arg(i);
            m_Hookup.Add(e);
        }
        m_Hookup.ActiveSize = int(names.size());
    }
    // The driver keeps exactly this many values, in one array for its life
    // once it has them.
    void SetValues(const std::vector<double>& values)
    {
        // SetCalibrator hands out the address of this array, and a different count replaces the
        // array. Keep the number of values the same while a window is open, or the pointer it was
        // given goes stale.
        if (m_count != int(values.size()))
            m_values = std::make_unique<ImpedanceValue[]>(values.size());
        m_count = int(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            m_values[i].store(values[i]);
        // Raised after the values are stored, so the next tick takes them as a new measurement. A
        // test that wants values without a measurement sets it back to false.
        changed = true;
    }

    int GetOverscaleMask(int*) override { return 0; }
    // Counts each read and notes whether it happened while the lock test's worker held the lock.
    // The note is never cleared here, so one early read is enough to fail that test.
    CHookup* GetHookup() override
    {
        ++hookupReads;
        if (lockHeld)
            readWhileLockHeld = readWhileLockHeld || lockHeld->load();
        return noHookup ? nullptr : &m_Hookup;
    }
    double GetLowCut() const override { return 0.5; }
    double GetHighCut() const override { return 35; }
    void Reconfigure() override {}
    int Stimulate(int, int, int, int) override { return 0; }
    // Records each switch in order, so {1, 0} means switched on once and then off once. The array
    // is given out only when switching on, and the pointer is null if SetValues was never called.
    int SetCalibrator(int on, const ImpedanceValue** values) override
    {
        calibratorCalls.push_back(on);
        if (on && values)
            *values = m_values.get();
        return 1;
    }
    int GetImpedanceCount() const override { return m_count; }
    // Reading the flag also consumes it: a second tick without new values gets false and must not
    // count a measurement.
    bool TestAndClearChanged() override { return std::exchange(changed, false); }
    int Query(DWORD) override { return 0; }
    void SetState(int state) { m_State.store(state); }

    bool noHookup = false;
    bool changed = false;
    std::vector<int> calibratorCalls;
    std::atomic<int> hookupReads{0};
    // Set while another thread holds the driver's lock.
    const std::atomic<bool>* lockHeld = nullptr;
    std::atomic<bool> readWhileLockHeld{false};

private:
    bool* m_deleted;
    std::unique_ptr<ImpedanceValue[]> m_values;
    int m_count = 0;
};

class ImpedanceWindowTest : public ::testing::Test
{
protected:
    ImpedanceWindowTest()
    {
        main.setGeometry(100, 100, 900, 700);
        main.show();
        driver = CDrvPtr(new ScriptedDriver);
        app.driver = driver.get();
        window = std::make_unique<CImpedanceDlg>(&main);
        window->SetBeeper([this] { ++beeps; });
        window->SetTickSource([this] { return tick; });
        // The window reaches its settings only through these two calls, so a test changes them by
        // assigning the member and sees there what the window stored.
        window->SetSettingsAccess([this] { return settings; }, [this](const ImpedanceSettings& s) { settings = s; });
    }
    ~ImpedanceWindowTest() override
    {
        // The window must go here and not with the other members. They are destroyed in reverse
        // order of declaration, so the tick, the beep counter and the settings, which its
        // callbacks use, would be gone before it.
        window.reset();
        app.driver = nullptr;
    }
    // Always the fixture's own driver, even while the application's pointer is null or names
    // another one.
    ScriptedDriver* Driver() { return static_cast<ScriptedDriver*>(driver.get()); }
    // One tick of the timer with new values.
    void Measure(const std::vector<double>& values)
    {
        Driver()->SetValues(values);
        window->OnTimer();
    }

    acquisitionuitest::DriverApp app;
    QWidget main;
    CDrvPtr driver; // the application's reference
    std::unique_ptr<CImpedanceDlg> window;
    ImpedanceSettings settings;
    int beeps = 0;
    qint64 tick = 1000;
};

// Each case spoils one condition and leaves the others good. All of them use the same window and
// driver, so a refusal must also leave nothing behind for the next case.
TEST_F(ImpedanceWindowTest, RefusesWithoutDeviceOrElectrodes)
{
    struct Case {
        const char* what;
        bool driver, hookup, ready, electrodes;
        const char* message; // empty: none
    } cases[] = {
        {"no driver", false, true, true, true, ""},
        {"no hookup", true, false, true, true, ""},
        {"device not ready", true, true, false, true, "No harware is installed"},
        {"no electrodes", true, true, true, false, "Hookup is undefined"},
    };
    for (const Case& c : cases) {
        CScriptedPrompts prompts;
        // An empty message stands for a silent refusal, so no box is queued for it.
        if (*c.message)
            prompts.ExpectMessageBox(QString::fromLatin1(c.message), IDOK);
        Driver()->SetElectrodes(c.electrodes ? QStringList{"Fp1", "Fp2"} : QStringList{});
        Driver()->noHookup = !c.hookup;
        Driver()->SetState(c.ready ? DRV_READY : DRV_CALIBRATION_PENDING);
        // Only the application's pointer becomes null. The fixture still owns the driver, so its
        // recorded calls can be checked afterwards.
        app.driver = c.driver ? driver.get() : nullptr;
        Driver()->hookupReads = 0;
        EXPECT_EQ(window->Show(), 0) << c.what;
        // The state has to be checked before the hookup is asked for, hence a count of zero and
        // not merely a refusal.
        if (!c.ready) {
            EXPECT_EQ(Driver()->hookupReads, 0) << "the worker may still be building it";
        }
        EXPECT_FALSE(window->IsOpen()) << c.what;
        EXPECT_FALSE(window->isVisible()) << c.what;
        EXPECT_TRUE(Driver()->calibratorCalls.empty()) << c.what;
        EXPECT_TRUE(prompts.AllAnswered()) << c.what;
    }
    app.driver = driver.get();
}

// The window takes the electrodes under the driver's lock: while the
// worker holds it (rebuilding the chain) the window waits.
TEST_F(ImpedanceWindowTest, TakesTheHookupUnderTheDriversLock)
{
    Driver()->SetElectrodes({"Fp1", "Fp2", "O1"});
    std::atomic<bool> held{false};
    Driver()->lockHeld = &held;
    std::mutex m;
    std::condition_variable changed;
    bool holding = false;
    std::thread worker([&] {
        // The callback runs under the driver's lock, so the lock stays taken until the lambda
        // returns.
        driver->ReadOutput([&](const CStreamStage*, const CHookup&, std::uint64_t) {
            held = true;
            {
                std::lock_guard lock(m);
                holding = true;
            }
            changed.notify_all();
            // Gives Show time to run into the lock while it is held. A window that did not wait
            // would read the hookup within these 200 ms and be caught.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // Cleared before the lambda returns, thus before the lock is released, so a window
            // that waits properly cannot see it still set.
            held = false;
        });
    });
    {
        std::unique_lock lock(m);
        // The predicate covers a worker that signalled before this thread began to wait.
        changed.wait(lock, [&] { return holding; });
    }
    Driver()->hookupReads = 0;
    ASSERT_EQ(window->Show(), 1);
    worker.join();
    EXPECT_GT(Driver()->hookupReads, 0);
    EXPECT_FALSE(Driver()->readWhileLockHeld) << "read while the worker held the lock";
    EXPECT_EQ(window->GetPlaces().size(), 3u);
    // The flag is a local of this test while the driver lives on in the fixture, so the pointer
    // must not stay behind.
    Driver()->lockHeld = nullptr;
}

TEST_F(ImpedanceWindowTest, MeasuresWhileOpenWithoutTakingTheFocus)
{
    Driver()->SetElectrodes({"Fp1", "Fp2", "O1"});
    // The count is compared relative to this value: one more while the window is open, the same
    // again after it closes.
    const int before = driver->GetRefCount();
    ASSERT_EQ(window->Show(), 1);
    EXPECT_TRUE(window->IsOpen());
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(QApplication::activeWindow(), window.get());
    EXPECT_EQ(window->windowType(), Qt::Tool) << "keys go on to the main window's shortcuts";
    EXPECT_EQ(driver->GetRefCount(), before + 1) << "the window holds the driver";
    EXPECT_EQ(Driver()->calibratorCalls, std::vector<int>{1});

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->IsOpen());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Driver()->calibratorCalls, (std::vector<int>{1, 0}));
    EXPECT_EQ(driver->GetRefCount(), before);
}

TEST_F(ImpedanceWindowTest, ValuesCountAndBeep)
{
    Driver()->SetElectrodes({"Fp1", "Fp2", "O1"});
    Driver()->SetValues({4.0, 12.0}); // fewer than the electrodes
    // SetValues raised the flag. It is cleared so that the first tick finds values but nothing
    // new.
    Driver()->changed = false;
    ASSERT_EQ(window->Show(), 1);
    EXPECT_FALSE(window->GetValues()) << "nothing before the first measurement";

    window->OnTimer();
    EXPECT_EQ(window->GetMeasurementCount(), 0) << "no new values, no measurement";
    Measure({4.0, 12.0});
    EXPECT_EQ(window->GetMeasurementCount(), 1);
    ASSERT_TRUE(window->GetValues());
    EXPECT_EQ(*window->GetValues(), (std::vector<double>{4.0, 12.0})) << "only what the driver keeps";
    // The tick inside Measure consumed the flag, so this one leaves the count at 1.
    window->OnTimer();
    EXPECT_EQ(window->GetMeasurementCount(), 1);

    // An electrode at "Red" with the beep on: the eighth update beeps.
    settings.sound = 1;
    // The count goes from 1 to 16, so the beeps fall on updates 8 and 16.
    for (int i = 0; i < 15; ++i)
        Measure({20.0, 3.0});
    EXPECT_EQ(window->GetMeasurementCount(), 16);
    EXPECT_EQ(beeps, 2);
    settings.sound = 0;
    // These updates run from 17 to 24. Update 24 would beep if the sound were still on.
    for (int i = 0; i < 8; ++i)
        Measure({1000.0, 3.0});
    EXPECT_EQ(beeps, 2) << "no beep unless \"Sound\"";

    window->Close();
    ASSERT_EQ(window->Show(), 1);
    EXPECT_FALSE(window->GetValues()) << "a new check starts empty";
    // Closing drops the values but not the counter, which goes on from 1 + 15 + 8 = 24.
    EXPECT_EQ(window->GetMeasurementCount(), 24);
}

TEST_F(ImpedanceWindowTest, ElectrodesWithoutAPlaceGoInRowsBelowTheHead)
{
    // Only "Cz" has a place, which leaves the thirteen X electrodes to be laid out in rows.
    app.places = {{"Cz", CPoint(50, 50)}};
    QStringList names{"Cz"};
    for (int i = 0; i < 13; ++i)
        names << QStringLiteral("X%1").arg(i);
    Driver()->SetElectrodes(names);
    ASSERT_EQ(window->Show(), 1);
    const std::vector<CPoint>& places = window->GetPlaces();
    ASSERT_EQ(places.size(), 14u);
    EXPECT_EQ(places[0], CPoint(50, 50));
    // X0 to X10 fill the first row at x = 0, 10, up to 100. X11 would land at 110, so it starts
    // the next row, 8 lower.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(places[size_t(i + 1)], CPoint(10 * i, 110)) << i;
    EXPECT_EQ(places[12], CPoint(0, 118)) << "a new row once x has passed 100";
    EXPECT_EQ(places[13], CPoint(10, 118));
    // The window makes room for them.
    const CRect lowest = HeadElectrodeCircle(window->GetHeadFrame(), CPoint(10, 118));
    EXPECT_LT(lowest.bottom, window->height());
}

TEST_F(ImpedanceWindowTest, KeepsItsPositionOnlyInsideTheMainWindow)
{
    Driver()->SetElectrodes({"Fp1"});
    ASSERT_EQ(window->Show(), 1);
    EXPECT_EQ(window->pos(), main.mapToGlobal(QPoint(0, 0))) << "first at the main window's corner";
    window->move(main.mapToGlobal(QPoint(40, 70)));
    window->Close();
    // The position is saved on closing, relative to the main window's corner and not to the
    // screen.
    EXPECT_EQ(window->GetSavedPosition(), QPoint(40, 70));
    ASSERT_EQ(window->Show(), 1);
    EXPECT_EQ(window->pos(), main.mapToGlobal(QPoint(40, 70)));

    // An x of -300 lies left of the main window, so closing saves the corner instead of this
    // position.
    window->move(main.mapToGlobal(QPoint(-300, 20)));
    window->Close();
    EXPECT_EQ(window->GetSavedPosition(), QPoint(0, 0)) << "outside the main window";
}

TEST_F(ImpedanceWindowTest, ElapsedSeconds)
{
    Driver()->SetElectrodes({"Fp1"});
    // Ticks are milliseconds and the seconds are cut off, not rounded: 5999 gives 5.
    tick = 5999;
    int seconds = -1;
    EXPECT_FALSE(window->GetElapsedSeconds(seconds));
    EXPECT_EQ(seconds, 5) << "never open: since the clock's zero";
    tick = 10000;
    ASSERT_EQ(window->Show(), 1);
    tick = 12999;
    // While open, the time runs from Show and the result is true: 12999 - 10000 = 2999, which
    // gives 2.
    EXPECT_TRUE(window->GetElapsedSeconds(seconds));
    EXPECT_EQ(seconds, 2);
    tick = 20000;
    window->Close();
    tick = 23500;
    // Once closed, the time runs from Close and the result is false: 23500 - 20000 = 3500, which
    // gives 3.
    EXPECT_FALSE(window->GetElapsedSeconds(seconds));
    EXPECT_EQ(seconds, 3);
}

TEST_F(ImpedanceWindowTest, ClosesOnItsOwnDriverWhenTheApplicationsChanges)
{
    bool deleted = false;
    auto* old = new ScriptedDriver(&deleted);
    // Stands for the application's reference. The count is 1 here and 2 once the window is open,
    // so the Release below returns 1.
    old->AddRef();
    old->SetElectrodes({"Fp1", "Fp2"});
    old->SetValues({3.0, 4.0});
    app.driver = old;
    ASSERT_EQ(window->Show(), 1);
    // The application lets its driver go and takes another.
    app.driver = driver.get();
    Driver()->SetElectrodes({"Fp1"});
    EXPECT_EQ(old->Release(), 1) << "the window still holds it";
    EXPECT_FALSE(deleted);

    // This tick finds that the application's driver is no longer the window's own, and closes the
    // window. That drops the last reference and deletes the old driver.
    window->OnTimer();
    EXPECT_TRUE(deleted) << "closing let it go";
    EXPECT_FALSE(window->IsOpen());
    EXPECT_TRUE(Driver()->calibratorCalls.empty()) << "the new driver is not touched";
    // The old driver and its values are gone by now, so another tick and a repaint must not reach
    // for them.
    window->OnTimer();
    window->repaint();
}

TEST_F(ImpedanceWindowTest, CircleCentresShowTheColours)
{
    app.places = {{"A", CPoint(20, 20)}, {"B", CPoint(50, 20)}, {"C", CPoint(80, 20)},
                  {"D", CPoint(20, 60)}, {"E", CPoint(50, 60)}, {"F", CPoint(80, 60)}, {"G", CPoint(50, 85)}};
    Driver()->SetElectrodes({"A", "B", "C", "D", "E", "F", "G"}, {"1", "2", "3", "4", "5", "6", ""});
    // With the default settings 5 is green, 10 already yellow, 20 already red and 1000 black,
    // while both negative values stay white. G has no connector, so its colour ignores its value
    // of 5.
    Driver()->SetValues({5, 10, 20, 1000, -1000, -3, 5});
    Driver()->changed = false;
    ASSERT_EQ(window->Show(), 1);
    const auto centre = [&](const QImage& picture, int i) {
        const CRect c = HeadElectrodeCircle(window->GetHeadFrame(), window->GetPlaces()[size_t(i)]);
        return FromQColor(picture.pixelColor((c.left + c.right) / 2, (c.top + c.bottom) / 2));
    };
    const QImage before = window->grab().toImage();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(centre(before, i), kImpedanceWhite) << "no measurement yet: " << i;
    EXPECT_EQ(centre(before, 6), kImpedanceNoConnector);

    // The flag is still false, so this tick measures nothing. The next one, with the flag raised,
    // brings the colours.
    window->OnTimer();
    Driver()->changed = true;
    window->OnTimer();
    const QImage after = window->grab().toImage();
    const COLORREF expected[] = {kImpedanceGreen, kImpedanceYellow, kImpedanceRed, kImpedanceBlack,
                                 kImpedanceWhite, kImpedanceWhite,  kImpedanceNoConnector};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(centre(after, i), expected[i]) << i;
    // The head's inside is the window's face, not the drawing's key colour.
    const CRect frame = window->GetHeadFrame();
    EXPECT_EQ(FromQColor(after.pixelColor(frame.left + frame.Width() * 35 / 100, frame.top + frame.Height() * 40 / 100)),
              FromQColor(window->palette().color(QPalette::Button)));
}

TEST_F(ImpedanceWindowTest, SettingsButtonStoresWhatWasAccepted)
{
    Driver()->SetElectrodes({"Fp1"});
    ASSERT_EQ(window->Show(), 1);
    ImpedanceSettings typed;
    typed.red = 30;
    typed.sound = 1;
    bool accept = false;
    window->SetSettingsEditor([&](ImpedanceSettings& s) {
        EXPECT_EQ(s, settings) << "the editor starts on the settings in force";
        s = typed;
        return accept;
    });
    window->OnSettings();
    EXPECT_EQ(settings, ImpedanceSettings()) << "cancelled";
    accept = true;
    // The second round goes through the button itself, which also checks that it is connected to
    // OnSettings.
    window->findChild<QPushButton*>(QString::number(CImpedanceDlg::IDC_SETTINGS))->click();
    EXPECT_EQ(settings, typed);

    ImpedanceSettings shown;
    shown.yellow = 11;
    shown.autoCheck = 1;
    shown.autoDuration = 7;
    CImpedanceSetupDlg dialog(shown);
    // Fields whose controls nobody touched must come back exactly as they were passed in.
    EXPECT_EQ(dialog.GetSettings(), shown);
    dialog.findChild<QSpinBox*>(QString::number(CImpedanceSetupDlg::IDC_RED))->setValue(25);
    dialog.findChild<QCheckBox*>(QString::number(CImpedanceSetupDlg::IDC_SOUND))->setChecked(true);
    shown.red = 25;
    shown.sound = 1;
    EXPECT_EQ(dialog.GetSettings(), shown);
}

// The real driver on the simulated amplifier: measurements come, the
// amplifier is pulled, the application takes a new driver, and the window
// closes; nothing of the old driver is read after it went.
TEST(ImpedanceWindowOnAmplifier, UnplugWhileOpen)
{
    acquisitionuitest::DriverApp app;
    SimDeviceSet set;
    ASSERT_TRUE(set.IsValid());
    auto amplifier = std::make_shared<SimHid4Amplifier>();
    QString path = set.Plug(amplifier);
    UsbDeviceContext context(set.Opener());
    context.SetDeviceInstance(set.Instance(path));
    amplifier->Start();
    CVmDrv* driver = CDrvHid4::Create(path, nullptr, &context);
    ASSERT_TRUE(driver);
    app.driver = driver;
    // Waits through qWait so that timers and events keep running; a plain sleep would stop the
    // window's own timer. The condition is tested once more at the end, so success at the last
    // moment still counts.
    const auto waitFor = [](const std::function<bool()>& done, int ms) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms)
            QTest::qWait(20);
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return driver->IsReady(); }, 60000));

    CImpedanceDlg window(nullptr);
    window.SetBeeper({});
    ASSERT_EQ(window.Show(), 1);
    ASSERT_TRUE(waitFor([&] { return window.GetMeasurementCount() >= 2; }, 60000));
    EXPECT_TRUE(amplifier->ImpedanceOn());
    const auto values = window.GetValues();
    ASSERT_TRUE(values);
    EXPECT_EQ(values->size(), size_t(driver->GetHookup()->GetSize()));
    // The simulated amplifier's figure includes the lead offset and the window's value does not,
    // so it is subtracted before comparing, to within 1.
    EXPECT_NEAR((*values)[0], amplifier->Impedance(0) - CHid4Impedance::kLeadOffset, 1.0);

    set.Unplug(path);
    path = set.Plug(amplifier);
    // The context must name the newly plugged instance before the next driver is created on it.
    context.SetDeviceInstance(set.Instance(path));
    CVmDrv* next = CDrvHid4::Create(path, nullptr, &context);
    app.driver = next;
    // Released only after the application points to the new driver, so the application never holds
    // a pointer to a deleted one.
    driver->Release(); // the application's reference; the window's keeps it
    ASSERT_TRUE(waitFor([&] { return !window.IsOpen(); }, 5000));
    // Whatever runs now never reaches the old driver.
    window.repaint();
    // Leaves time for a timer or event that outlived the closing to fire and show itself.
    QTest::qWait(300);
    int seconds = 0;
    EXPECT_FALSE(window.GetElapsedSeconds(seconds));
    // Cleared before the release, so that the application is not left pointing at a driver that
    // may be gone.
    app.driver = nullptr;
    next->Release();
}

} // namespace
