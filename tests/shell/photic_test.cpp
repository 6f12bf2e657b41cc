// Photic stimulation: programs up and down, steady flashing, energy held
// to the stimulator's table, the events and their comments, the sync flash.

#include "acquisition/CPhoticProgram.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/UpdateHints.h"
#include "core/strings/StringTable.h"
#include "model/CVmEvent.h"
#include "shell/CPhoticRun.h"
#include "storage/Recorder.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

// Takes both roles CPhoticRun needs, the application services and the host, and only records what
// it is asked to do. No real timer runs, so a test decides when time passes by calling Fire.
class PhoticApp final : public AppServices, public CPhoticRun::Host
{
public:
    PhoticApp() { SetAppServices(this); }
    // The services pointer is process-wide, so it is cleared before this object goes away. The
    // fake driver is given up through Release, not delete.
    ~PhoticApp() override
    {
        SetAppServices(nullptr);
        if (driver)
            driver->Release();
    }
    CPoint GetElectrodePlace(const QString&) const override { return {}; }
    bool IsMasterMode() const override { return false; }
    void UpdateAllDocViews(QObject*, int hint) override { hints << hint; }
    CVmDrv* GetDriver() const override { return driver; }
    bool IsDeviceReady() const override { return driver && driver->IsReady(); }
    COleDateTime GetTime() const override { return clock.Now(); }
    void ArmPhoticTimer(int ms) override { timers << ms; }
    void RefreshStimulatorCheck() override { ++refreshes; }

    // Runs the armed timer, as the main window would.
    bool Fire(CPhoticRun& run)
    {
        // False means the run armed nothing, which is what ends the while loop in the program
        // test.
        if (timers.isEmpty())
            return false;
        // The entry is taken out before the tick, because the tick may arm the next timer.
        // Whatever is in the list afterwards was armed by that tick or was still waiting.
        timers.removeFirst();
        run.PhoticTick();
        return true;
    }

    ManualDrvClock clock{0, COleDateTime(2024, 5, 6, 7, 8, 9)};
    FakeDriver* driver = nullptr;
    QList<int> hints;
    QList<int> timers;
    int refreshes = 0;
};

class PhoticTest : public ::testing::Test
{
protected:
    PhoticTest()
    {
        app.driver = new FakeDriver(QStringLiteral("Amp"));
        app.driver->photic = 1;
        program.LoadSettings();
        // Energy is in thousandths of a joule: 150 shows up as 0.15J in the event text. It is set
        // after LoadSettings so that the loaded value does not replace it.
        program.Energy = 150;
    }
    // The flash frequencies asked of the stimulator, 0 for each stop.
    std::vector<int> Frequencies() const
    {
        std::vector<int> f;
        // Mode 3 is a flash. A call with another mode counts as a stop and gives 0, so one list
        // shows both the frequencies and their order.
        for (const StimulateCall& c : app.driver->calls)
            f.push_back(c.mode == 3 ? c.frequency : 0);
        return f;
    }
    QStringList Events() const
    {
        QStringList texts;
        const CEventPtrArr& events = recorder.GetEvents();
        // Each event becomes "group value text", with label and comment joined without a
        // separator. An event with neither therefore ends in a blank, as in "3 -1 ".
        for (qsizetype i = 0; i < events.GetSize(); ++i)
            texts << QStringLiteral("%1 %2 %3").arg(events[i]->m_nStateGroup).arg(events[i]->m_nStateValue)
                         .arg(events[i]->m_strLabel + events[i]->m_strComment);
        return texts;
    }

    // The order matters: run holds references to the three members above it, so it must be built
    // last and destroyed first.
    PhoticApp app;
    Recorder recorder;
    CPhoticProgram program;
    CPhoticRun run{app, recorder, program, app};
};

} // namespace

TEST_F(PhoticTest, ProgramsStepUpAndDownAndEndPastTheirEnd)
{
    const struct {
        int start, end;
        std::vector<int> flashes;
    } cases[] = {
        {20, 100, {20, 0, 60, 0, 100, 0}},
        {100, 20, {100, 0, 60, 0, 20, 0}},
    };
    for (const auto& c : cases) {
        app.driver->calls.clear();
        app.timers.clear();
        program.Program = 1;
        program.Start = c.start;
        program.End = c.end;
        // The step is positive in both cases, and the direction comes from Start and End. From 100
        // to 20 it gives 100, 60, 20. Frequencies are in tenths of a hertz.
        program.Step = 40;
        // Duration and Delay are in tenths of a second, so 20 arms a timer of 2000 ms and 10 one
        // of 1000 ms.
        program.Duration = 20;
        program.Delay = 10;
        run.SetPhotic(true);
        // Switching on has already armed the first flash time, 2000. Each Fire then adds the one
        // delay its tick armed, if there is one. The tick that ends the last flash arms none, so
        // mid gives an empty list and the next Fire returns false.
        QList<int> delays = app.timers;
        while (app.Fire(run))
            delays += app.timers.mid(0, 1);
        EXPECT_EQ(Frequencies(), c.flashes) << c.start;
        EXPECT_EQ(delays, (QList<int>{2000, 1000, 2000, 1000, 2000})) << "flash 2.0 s, pause 1.0 s, none after the end";
        EXPECT_FALSE(run.IsPhoticOn());
        EXPECT_FALSE(run.IsFlashing());
    }
    // The hints are not cleared between the cases: three flashes in each of two cases make six
    // starts and six stops.
    EXPECT_EQ(app.hints.count(HINT_PHOTIC_STARTED), 6);
    EXPECT_EQ(app.hints.count(HINT_PHOTIC_STOPPED), 6);
}

TEST_F(PhoticTest, SteadyFlashingUntilSwitchedOffWithItsEvents)
{
    program.Program = 0;
    program.Freq = 100;
    program.Title = QString();
    run.SetPhotic(true);
    EXPECT_TRUE(run.IsPhoticOn());
    EXPECT_TRUE(run.IsFlashing());
    EXPECT_TRUE(app.timers.isEmpty()) << "no flash time: it flashes until switched off";
    run.SetPhotic(true); // already on: nothing
    run.SetPhotic(false);
    EXPECT_FALSE(run.IsPhoticOn());
    // One flash and one stop for three SetPhotic calls, so the repeated switch on did not reach
    // the driver.
    EXPECT_EQ(app.driver->calls, (std::vector<StimulateCall>{{3, 150, 100, 0}, {0, 0, 0, 0}}));
    // Group 3 carries value 1 for the start and -1 for the stop. Only the start has a text, and
    // with an empty title it still ends in the comma and blank.
    EXPECT_EQ(Events(), (QStringList{"3 1 Photic 10.0Hz 0.15J, ", "3 -1 "}));
    EXPECT_EQ(recorder.GetEvents()[1]->m_time.Format(QStringLiteral("%H:%M:%S")), QStringLiteral("07:08:09"))
        << "the stop is stamped with the application clock";
    EXPECT_EQ(app.refreshes, 2);
}

TEST_F(PhoticTest, EnergyHeldToTheStimulatorsTable)
{
    const struct {
        int frequency, energy, flashed;
    } cases[] = {
        {250, 250, 100}, // 25.0 Hz: only the weakest flash
        {50, 250, 250},  // 5.0 Hz: anything
        {150, 250, 200}, // 15.0 Hz: the last row that allows it
        {200, 100, 100}, // lower than the limit stays
        {350, 250, 0},   // above every row
    };
    for (const auto& c : cases) {
        app.driver->calls.clear();
        // StartPhotic is called directly, so frequency and energy come from the case and not from
        // the program's settings.
        run.StartPhotic(c.frequency, c.energy);
        ASSERT_EQ(app.driver->calls.size(), 1u);
        // The energy is lowered to the limit for the frequency and never raised: at 20.0 Hz a
        // request for 100 stays 100. Above the table, at 35.0 Hz, the call is still made, with
        // energy 0.
        EXPECT_EQ(app.driver->calls[0], (StimulateCall{3, c.flashed, c.frequency, 0})) << c.frequency;
    }
}

TEST_F(PhoticTest, EventCommentsWithAndWithoutTitle)
{
    EXPECT_EQ(CPhoticRun::EventComment(100, 150, QString()), QStringLiteral("Photic 10.0Hz 0.15J, "));
    EXPECT_EQ(CPhoticRun::EventComment(125, 100, QStringLiteral("Program 2")),
              QStringLiteral("Photic 12.5Hz 0.10J, Program 2"));
    SetUILanguage(LANG_RUSSIAN, SUBLANG_DEFAULT);
    EXPECT_EQ(CPhoticRun::EventComment(100, 150, QString()), QStringLiteral("Фотостимуляция 10.0Гц 0.15Дж, "));
    // The language is global state, so English is set again for the tests that follow.
    SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT);
}

TEST_F(PhoticTest, SyncFlashOnlyWhilePhoticIsOff)
{
    run.SyncFlash();
    // The sync flash differs from an ordinary one in its last field, 1 where the photic flashes
    // have 0. It uses its own energy of 250, not the program's 150.
    EXPECT_EQ(app.driver->calls, (std::vector<StimulateCall>{{3, 250, 1, 1}}));
    program.Program = 0;
    run.SetPhotic(true);
    // Drops the call that started photic, so that the list shows only what SyncFlash sends.
    app.driver->calls.clear();
    run.SyncFlash();
    EXPECT_TRUE(app.driver->calls.empty()) << "photic runs: only the mark";
    const QStringList events = Events();
    // Both sync flashes leave their mark, including the one that sent nothing to the stimulator.
    EXPECT_EQ(events.count(QStringLiteral("-1 -1 F")), 2);
}

TEST_F(PhoticTest, RefusedStartsAndMissingDevices)
{
    // From here on the fake driver answers 0 to a flash, which the run treats as a refused start.
    app.driver->stimulateResult = 0;
    {
        // Steady flashing has no flash time to try again after: it is off.
        CScriptedPrompts prompts;
        prompts.ExpectMessageBox(QStringLiteral("Unable to start photic stimulation!"), IDOK);
        program.Program = 0;
        run.SetPhotic(true);
        EXPECT_TRUE(prompts.AllAnswered());
        EXPECT_FALSE(run.IsPhoticOn());
        EXPECT_TRUE(app.timers.isEmpty());
    }
    {
        // A program tries again after the flash time.
        CScriptedPrompts prompts;
        // Two boxes are expected, one for the start in SetPhotic and one for the second try in
        // Fire.
        prompts.ExpectMessageBox(QString(), IDOK).ExpectMessageBox(QString(), IDOK);
        app.driver->calls.clear();
        program.Program = 1;
        run.SetPhotic(true);
        EXPECT_TRUE(run.IsPhoticOn());
        EXPECT_EQ(app.timers, QList<int>{program.Duration * 100});
        app.Fire(run);
        EXPECT_TRUE(prompts.AllAnswered());
        // The same frequency is asked for twice: a refused flash does not move the program on to
        // its next step.
        EXPECT_EQ(Frequencies(), (std::vector<int>{20, 20}));
    }
    // A driver without a stimulator turns the flag off and flashes nothing.
    app.driver->photic = 0;
    // Nothing was called on the run since the driver lost its stimulator, so IsPhoticOn itself
    // must look at the driver and not only at its own flag.
    EXPECT_FALSE(run.IsPhoticOn());
    app.driver->calls.clear();
    run.StartPhotic(100, 150);
    EXPECT_TRUE(app.driver->calls.empty());

    // Without a ready device nothing switches on.
    app.driver->photic = 1;
    app.driver->SetState(DRV_NO_LINK);
    run.SetPhotic(true);
    EXPECT_FALSE(run.IsPhoticOn());
    EXPECT_TRUE(app.driver->calls.empty());
}
