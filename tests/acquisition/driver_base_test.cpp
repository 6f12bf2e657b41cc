// The driver base: status, sync marks, references, time, texts and the
// factory's error messages.

#include "acquisition/CVmDrv.h"
#include "acquisition/DrvStrings.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/strings/StringTable.h"
#include "core/signal/CStreamStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

// A driver that only exposes the base's members.
class CProbeDrv final : public CVmDrv
{
public:
    // Drives the driver base through a probe that answers the abstract calls with constants and
    // opens protected members to the tests. SetFlags and Mark feed the status and the sync queue
    // directly. Start installs a chain without stages, after which Push delivers frames and the
    // time follows the frames instead of the clock. No worker runs, so the tests decide when
    // frames and clock ticks come. Tests that compare texts switch the language to English first.
    explicit CProbeDrv(DrvClock* clock = nullptr, int* deletions = nullptr)
        : CVmDrv(nullptr, clock), m_deletions(deletions)
    {
    }
    ~CProbeDrv() override
    {
        // Counts through a pointer to the test's variable, which can still be read once the object
        // is gone. Without one nothing is counted.
        if (m_deletions)
            ++*m_deletions;
    }

    int GetOverscaleMask(int*) override { return 0; }
    double GetLowCut() const override { return 0.5; }
    double GetHighCut() const override { return 70.0; }
    void Reconfigure() override {}
    int Stimulate(int, int, int, int) override { return 0; }
    int SetCalibrator(int, const ImpedanceValue**) override { return 0; }
    int Query(DWORD) override { return 0; }

    void SetFlags(int state, bool photic, bool aux, bool calibrator)
    {
        m_State = state;
        m_PhoticOn = photic;
        m_AuxIndicator = aux;
        m_CalibratorOn = calibrator;
    }
    void Mark(double position) { AddSyncMark(position); }
    // Fixes the device rate and the values per frame, then installs an empty chain under the
    // driver's lock. Frames pass such a chain undelayed and at the device rate.
    void Start(double deviceRate, int active)
    {
        std::lock_guard lock(m_Lock);
        m_DeviceRate = deviceRate;
        m_ActiveCount = active;
        InstallChain({});
    }
    // The frame must hold one value for each active channel that Start was given. The lock is
    // taken here because PushFrame is called with it held.
    bool Push(const float* frame)
    {
        std::lock_guard lock(m_Lock);
        return PushFrame(frame);
    }

private:
    int* m_deletions;
};

TEST(DriverBase, StatusComposesStateAndIndicators)
{
    struct Case {
        int state;
        bool photic, aux, calibrator;
        int status;
    };
    // The state fills the low bits, photic adds 0x10, aux 0x20 and the calibrator 0x40, so state
    // 10 with all three gives 0x7A. State 0 hides the indicators.
    const Case cases[] = {
        {0, true, true, true, 0x00},   {5, false, false, false, 0x05},
        {5, true, false, false, 0x15}, {5, true, false, true, 0x55},
        {5, false, true, false, 0x25}, {3, false, false, true, 0x43},
        {10, true, true, true, 0x7A},
    };
    CProbeDrv driver;
    for (const Case& c : cases) {
        // One driver runs through all cases, so a flag left over from the case before would show.
        driver.SetFlags(c.state, c.photic, c.aux, c.calibrator);
        EXPECT_EQ(driver.GetStatus(), c.status) << "state " << c.state;
    }
}

TEST(DriverBase, SyncMarksReadInOrderUpToTheLimitAcrossTheWrap)
{
    CProbeDrv driver;
    double marks[300];
    EXPECT_EQ(driver.ReadSyncMarks(marks, 128), 0);

    // 250 marks in and out twice carries both indexes past 255.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 250; ++i)
            driver.Mark(round * 1000 + i + 0.5);
        // The limit of 100 is below the 250 waiting, so 150 must stay queued for the next read.
        EXPECT_EQ(driver.ReadSyncMarks(marks, 100), 100);
        EXPECT_EQ(marks[0], round * 1000 + 0.5);
        EXPECT_EQ(marks[99], round * 1000 + 99.5);
        EXPECT_EQ(driver.ReadSyncMarks(marks, 300), 150);
        // Index 149 of the second read is mark 249, since the first read took marks 0 to 99.
        EXPECT_EQ(marks[149], round * 1000 + 249.5);
        EXPECT_EQ(driver.ReadSyncMarks(marks, 300), 0);
    }
}

TEST(DriverBase, AFullSyncQueueKeepsItsBacklogAndDropsNewMarks)
{
    // 300 marks without a reader: the first 255 survive, in order.
    CProbeDrv driver;
    for (int i = 0; i < 300; ++i)
        driver.Mark(i);
    double marks[300];
    // The capacity is 255: marks 0 to 254 stay and 255 to 299 are dropped, so a late reader finds
    // the oldest ones.
    ASSERT_EQ(driver.ReadSyncMarks(marks, 300), CVmDrv::kSyncCapacity);
    for (int i = 0; i < CVmDrv::kSyncCapacity; ++i)
        ASSERT_EQ(marks[i], i);
    // Reading emptied the queue, so a new mark is accepted again.
    driver.Mark(7e6);
    EXPECT_EQ(driver.ReadSyncMarks(marks, 300), 1);
    EXPECT_EQ(marks[0], 7e6);
}

TEST(DriverBase, LastReleaseDeletesOnce)
{
    int deletions = 0;
    // On the heap, because the last Release deletes the object.
    auto* driver = new CProbeDrv(nullptr, &deletions);
    // A new driver starts with a count of 0, so its creator has to take the first reference.
    EXPECT_EQ(driver->AddRef(), 1);
    EXPECT_EQ(driver->AddRef(), 2);
    EXPECT_EQ(driver->Release(), 1);
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(driver->Release(), 0);
    EXPECT_EQ(deletions, 1);
}

TEST(DriverBase, CurrentTimeCountsDeviceFramesWhenReady)
{
    ManualDrvClock clock(0, COleDateTime(2024, 3, 1, 10, 0, 0));
    CProbeDrv driver(&clock);
    // Not ready: the clock's time.
    clock.Advance(1500);
    // 1500 ms after 10:00:00 reads 10:00:01, as the format drops the fraction.
    EXPECT_EQ(driver.GetCurrentTime().Format(QStringLiteral("%H:%M:%S")), QStringLiteral("10:00:01"));

    driver.Start(200.0, 2);
    // Taken after Start, so the differences below measure delivered frames and not the 1500 ms
    // before.
    const COleDateTime start = driver.GetCurrentTime();
    const float frame[2] = {1.0f, 2.0f};
    for (int i = 0; i < 300; ++i)
        driver.Push(frame);
    // 300 frames at 200 Hz whatever the clock says.
    clock.Advance(60000);
    EXPECT_NEAR((driver.GetCurrentTime() - start).GetTotalSeconds(), 1.5, 1e-6);
    EXPECT_EQ(driver.GetFrameCount(), 300);
    // The ring counts single values: 300 frames of 2 channels.
    EXPECT_EQ(driver.GetCurrentBuffer()->GetWritePos(), 600);
    // Without a chain delay the newest frame has left it as well.
    EXPECT_NEAR((driver.GetLastFrameTime() - start).GetTotalSeconds(), 1.5, 1e-6);
}

TEST(DriverBase, BaseAnswers)
{
    CScriptedPrompts prompts;
    // The answer has to be scripted before the call that opens the box; LoadConfigFile then
    // returns it.
    prompts.ExpectMessageBox(QStringLiteral("Error"), IDOK);
    CProbeDrv driver;
    EXPECT_EQ(driver.LoadConfigFile(QStringLiteral("/tmp/a.rom")), IDOK);
    EXPECT_TRUE(prompts.AllAnswered());
    // Nothing was started, so there is neither a hookup nor a ring, and the sample rate falls back
    // to 100.
    EXPECT_EQ(driver.GetHookup(), nullptr);
    EXPECT_EQ(driver.GetSampleRate(), 100.0);
    EXPECT_EQ(driver.GetDeviceName(), QStringLiteral("noDevice"));
    EXPECT_EQ(driver.GetDescription(), QString());
    EXPECT_EQ(driver.GetLinkLevel(), -1);
    EXPECT_EQ(driver.DumpDebug(), 0);
    EXPECT_FALSE(driver.TestAndClearChanged());
    EXPECT_EQ(driver.GetCurrentBuffer(), nullptr);
    // The higher the energy, the lower the top frequency: 320 at energy 100, down to 100 at energy
    // 250.
    const PhoticLimits limits = driver.GetPhoticLimits();
    ASSERT_EQ(limits.count, 4);
    EXPECT_EQ(limits.energies[0], 100);
    EXPECT_EQ(limits.maxFrequencies[0], 320);
    EXPECT_EQ(limits.energies[3], 250);
    EXPECT_EQ(limits.maxFrequencies[3], 100);
}

TEST(DriverBase, StateTexts)
{
    SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT);
    const struct {
        int state;
        const char* text;
    } cases[] = {
        {0, "Device in not connected"},     {1, "Loading device configuration..."},
        {2, "Device configuration loaded"}, {3, "Device calibration..."},
        {4, "Device calibration done"},     {5, "Device is ready"},
        {6, "Writing device configuration..."}, {7, "Device connection error"},
        {8, ""},                            {9, "No link to device"},
        {10, "No adc data are coming from fevice"}, {11, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadStr(CVmDrv::StateTextId(c.state)), QString::fromUtf8(c.text)) << c.state;
    // A state without a text has the id 0 and passes. Any other id must also be in the Russian
    // table.
    const std::vector<UINT> russian = StringTableIds(UILanguage::Russian);
    for (int state = 0; state <= 10; ++state) {
        const UINT id = CVmDrv::StateTextId(state);
        EXPECT_TRUE(id == 0 || std::find(russian.begin(), russian.end(), id) != russian.end())
            << "no Russian text for " << id;
    }
}

TEST(DriverBase, FortySecondRing)
{
    // The size is 40 s of values rounded up to a power of two, and at least 4096. For example
    // 99.75 * 25 * 40 = 99750 becomes 131072, while an exact power of two stays as it is.
    EXPECT_EQ(CVmDrv::FortySecondRing(0.0, 0), 4096);
    EXPECT_EQ(CVmDrv::FortySecondRing(99.75, 1), 4096);     // 3990
    EXPECT_EQ(CVmDrv::FortySecondRing(99.75, 25), 131072);  // 99750
    EXPECT_EQ(CVmDrv::FortySecondRing(199.50125, 50), 524288); // 399002.5
    EXPECT_EQ(CVmDrv::FortySecondRing(102.4, 1), 4096);     // exactly 4096
}

TEST(DriverBase, FactoryErrorsBecomeMessages)
{
    SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT);
    CScriptedPrompts prompts;
    // The boxes are expected in the order of the four throws below. A thrown string is shown as it
    // is, an int is taken as the id of a text, and other types get the general message.
    prompts.ExpectMessageBox(QStringLiteral("No amplifier on this port"), IDOK)
        .ExpectMessageBox(QStringLiteral("Device is ready"), IDOK)
        .ExpectMessageBox(QStringLiteral("Driver loading error!"), IDOK)
        .ExpectMessageBox(QStringLiteral("Driver loading error!"), IDOK);
    EXPECT_EQ(CVmDrv::CreateGuarded([]() -> CVmDrv* { throw QStringLiteral("No amplifier on this port"); }),
              nullptr);
    EXPECT_EQ(CVmDrv::CreateGuarded([]() -> CVmDrv* { throw int(IDS_DRV_READY); }), nullptr);
    EXPECT_EQ(CVmDrv::CreateGuarded([]() -> CVmDrv* { throw std::runtime_error("x"); }), nullptr);
    EXPECT_EQ(CVmDrv::CreateGuarded([]() -> CVmDrv* { throw 2.5; }), nullptr);
    EXPECT_TRUE(prompts.AllAnswered());

    int deletions = 0;
    CVmDrv* driver = CVmDrv::CreateGuarded([&] {
        auto* made = new CProbeDrv(nullptr, &deletions);
        made->AddRef();
        return made;
    });
    ASSERT_NE(driver, nullptr);
    // The factory took the one reference itself; CreateGuarded adds none.
    EXPECT_EQ(driver->GetRefCount(), 1);
    driver->Release();
    EXPECT_EQ(deletions, 1);
}

} // namespace

// The time shown follows the clock between two deliveries but stops 1 ms short of the time the
// next one will bring.
TEST(DriverBase, CurrentTimeIsCarriedBetweenDeliveriesNeverPastTheNext)
{
    ManualDrvClock clock(0, COleDateTime(2024, 3, 1, 10, 0, 0));
    CProbeDrv driver(&clock);
    driver.Start(250.0, 1);
    const COleDateTime start = driver.GetCurrentTime();
    const float frame[1] = {0.0f};
    // 25 frames at 250 Hz are 100 ms, all pushed at one tick of the clock.
    const auto deliver = [&] { // 100 ms in one packet
        for (int i = 0; i < 25; ++i)
            driver.Push(frame);
    };
    const auto ms = [&] { return (driver.GetCurrentTime() - start).GetTotalSeconds() * 1000.0; };
    deliver();
    EXPECT_NEAR(ms(), 100.0, 1e-3);
    deliver();
    EXPECT_NEAR(ms(), 200.0, 1e-3);
    // Pictures 40 ms apart get times 40 ms apart...
    clock.Advance(40);
    EXPECT_NEAR(ms(), 240.0, 1e-3);
    clock.Advance(40);
    EXPECT_NEAR(ms(), 280.0, 1e-3);
    // ... short of the next delivery's time while the device is late...
    clock.Advance(40);
    // 120 ms have passed since the delivery at 200 ms, yet 320 would overtake the next one, due at
    // 300. The time therefore halts at 299, however long the device is late.
    EXPECT_NEAR(ms(), 299.0, 1e-3);
    clock.Advance(500);
    EXPECT_NEAR(ms(), 299.0, 1e-3);
    // ... which then carries on from its own time, never back.
    deliver();
    // 75 frames make exactly 300 ms, just ahead of the 299 shown before, so the time does not step
    // back.
    EXPECT_NEAR(ms(), 300.0, 1e-3);
}
