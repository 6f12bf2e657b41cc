// The photic settings: the built-in and stored programs, the coupling of
// frequency and energy, typed values held to their bounds, and what is
// saved coming back at the next start.

#include "acquisition/CPhoticProgram.h"
#include "acquisition/PhoticStrings.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"

#include <gtest/gtest.h>

namespace {

// Holds ProgramsTotal, the number of stored programs. The values of each program stand in a
// section of its own, named by Section().
const QString kPrograms = QStringLiteral("PhotoStimulationPrograms");

// Sections count from 1 and the list from 0, so Section(3) goes with Programs()[2].
QString Section(int n)
{
    return QStringLiteral("PhotoStimulationProgram %1").arg(n);
}

// Writes these three keys and no others; the caller stores ProgramsTotal itself. A start of 0
// makes loading pass the section over.
void StoreProgram(int n, const QString& title, int start, int duration)
{
    WriteProfileString(Section(n), QStringLiteral("Title"), title);
    WriteProfileInt(Section(n), QStringLiteral("Start"), start);
    WriteProfileInt(Section(n), QStringLiteral("Duration"), duration);
}

TEST(PhoticProgram, AnEmptyStoreGivesTheThreeBuiltInProgramsAndTheFirstSaveStoresThem)
{
    CPhoticProgram settings;
    settings.LoadSettings();
    ASSERT_EQ(settings.Programs().size(), 3u);
    const QString prefix = LoadStr(IDS_PHOTIC_PROGRAM_TITLE);
    for (int k = 0; k < 3; ++k) {
        const CPhoticProgram& p = settings.Programs()[size_t(k)];
        EXPECT_EQ(p.Title, prefix + QStringLiteral(" %1").arg(k + 1));
        EXPECT_EQ(p.Index, k);
        EXPECT_EQ(p.Duration, 20 * (k + 1)) << "2.0, 4.0 and 6.0 s";
        EXPECT_EQ(std::tuple(p.Start, p.End, p.Step, p.Delay), std::tuple(20, 100, 40, 10));
        EXPECT_TRUE(p.Programs().empty()) << "entries hold no list";
    }
    // The default of -1 can't be a real count, so getting it back shows that the key is missing.
    EXPECT_EQ(GetProfileInt(kPrograms, QStringLiteral("ProgramsTotal"), -1), -1) << "nothing written on loading";
    settings.SaveSettings(false);
    EXPECT_EQ(GetProfileInt(kPrograms, QStringLiteral("ProgramsTotal"), -1), 3);
    EXPECT_EQ(GetProfileInt(Section(3), QStringLiteral("Duration"), -1), 60);
    EXPECT_EQ(GetProfileInt(Section(2), QStringLiteral("ProgIndexMinusOne"), -1), 1);
    EXPECT_EQ(GetProfileString(Section(1), QStringLiteral("Title")), prefix + QStringLiteral(" 1"));

    // The list is read once a run: loading again neither adds nor rereads.
    WriteProfileInt(Section(1), QStringLiteral("Duration"), 99);
    // Rereading would bring the 99 just stored, and adding would make six programs of three.
    settings.LoadSettings();
    ASSERT_EQ(settings.Programs().size(), 3u);
    EXPECT_EQ(settings.Programs()[0].Duration, 20);
}

TEST(PhoticProgram, SectionsStartingAtZeroAreSkippedAndTheCountIsHeldToThree)
{
    struct Case {
        const char* what;
        // Counts the programs wanted, not the sections looked at: with 2 wanted and section 1
        // skipped, loading goes on to section 3 and gives 22 and 33.
        int total;
        int starts[3];
        std::vector<int> durations; // of the programs loaded
    };
    const Case cases[] = {
        {"all stored", 3, {30, 40, 50}, {11, 22, 33}},
        {"the second skipped: the last repeats section 3", 3, {30, 0, 50}, {11, 33, 33}},
        {"the first skipped", 2, {0, 40, 50}, {22, 33}},
        {"more than three sections counted", 7, {30, 40, 50}, {11, 22, 33}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The duration 11 * n tells which section a loaded program came from. All three sections
        // are written for each case, since the save at the end of a case writes to them too.
        for (int n = 1; n <= 3; ++n)
            StoreProgram(n, QStringLiteral("P%1").arg(n), c.starts[n - 1], 11 * n);
        WriteProfileInt(kPrograms, QStringLiteral("ProgramsTotal"), c.total);
        // Each case needs a new object, because one that has loaded its list doesn't read it
        // again.
        CPhoticProgram settings;
        settings.LoadSettings();
        std::vector<int> durations;
        for (size_t k = 0; k < settings.Programs().size(); ++k) {
            durations.push_back(settings.Programs()[k].Duration);
            // The index is the place in the list, not the section: with section 1 skipped, the
            // program of section 2 gets index 0.
            EXPECT_EQ(settings.Programs()[k].Index, int(k));
        }
        EXPECT_EQ(durations, c.durations);
        settings.SaveSettings(false);
        EXPECT_EQ(GetProfileInt(kPrograms, QStringLiteral("ProgramsTotal"), -1), int(c.durations.size()));
    }
}

TEST(PhoticProgram, FrequencyAndEnergyHoldEachOtherToTheTable)
{
    // Rows: 100 mJ up to 32.0 Hz, 150 up to 20.0, 200 up to 15.0, 250 up to 10.0.
    struct Case {
        const char* what;
        // Frequencies are in tenths of a hertz, energies in mJ. ReadTenths cuts off what follows
        // the first decimal, so 12.34 gives 123.
        int freq, energy;
        bool setFrequency;
        int value;
        int wantFreq, wantEnergy;
    };
    const Case cases[] = {
        {"12.34 typed lowers 250 mJ", 50, 250, true, CPhoticProgram::ReadTenths(QStringLiteral("12.34")), 123, 200},
        {"a frequency the energy allows keeps it", 50, 150, true, 200, 200, 150},
        {"0 becomes 0.1 Hz", 50, 150, true, 0, 1, 150},
        {"above the table: 32.0 Hz at 100 mJ", 50, 250, true, 999, 320, 100},
        {"250 mJ lowers 20.0 Hz to 10.0", 200, 100, false, 250, 100, 250},
        {"a tie takes the first row", 50, 250, false, 125, 50, 100},
        {"the nearest row", 50, 100, false, 190, 50, 200},
        {"far above: the last row", 300, 100, false, 10000, 100, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPhoticProgram settings;
        // The fields are set directly, so that the coupling acts only in the one call under test.
        settings.Freq = c.freq;
        settings.Energy = c.energy;
        if (c.setFrequency)
            settings.SetFrequency(c.value);
        else
            settings.SetEnergy(c.value);
        EXPECT_EQ(settings.Freq, c.wantFreq);
        EXPECT_EQ(settings.Energy, c.wantEnergy);
    }
}

TEST(PhoticProgram, TypedProgramValuesAreHeldToTheirBounds)
{
    // The order must match the numbers ReadProgramValue takes, as the enumerator is passed on as a
    // plain int.
    enum { Start, End, Step, Duration, Delay };
    struct Case {
        int which;
        const char* text;
        int want;
    };
    // Text without a number falls to the lower bound 1, and a unit after the number is ignored.
    // 1e300 fits no int and still has to end at the upper bound 320.
    const Case cases[] = {
        {Step, "0", 1},          {Step, "letters", 1},     {Step, "-5", 1},
        {Duration, "50", 500},   {Duration, "70", 600},    {Delay, "0.3", 3},
        {Start, "2.3", 23},      {End, "12.3 Hz", 123},    {End, "33", 320},
        {Start, "1e300", 320},   {Delay, "59.99", 599},    {Start, "", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPhoticProgram::ReadProgramValue(c.which, QString::fromUtf8(c.text)), c.want)
            << c.which << " " << c.text;
}

TEST(PhoticProgram, TheChosenProgramIsFoundByIndexOrElseByItsTitle)
{
    CPhoticProgram settings;
    settings.LoadSettings();
    settings.ChooseProgram(0);
    EXPECT_EQ(settings.Index, 0) << "the stored form stays as it is";
    EXPECT_EQ(settings.Title, settings.Programs()[0].Title);
    EXPECT_EQ(settings.ChosenProgram(), 0);
    settings.ChooseProgram(2);
    EXPECT_EQ(std::tuple(settings.Index, settings.Duration, settings.ChosenProgram()), std::tuple(2, 60, 2));

    struct Case {
        int index;
        const char* title;
        int want;
    };
    // Index 0 stands both for the first program and for none, so there the title decides. A
    // nonzero index within the list needs no title; 7 lies outside it and the empty title finds
    // nothing.
    const Case cases[] = {{0, "", -1}, {0, "no such", -1}, {1, "", 1}, {7, "", -1}};
    for (const Case& c : cases) {
        settings.Index = c.index;
        settings.Title = QString::fromUtf8(c.title);
        EXPECT_EQ(settings.ChosenProgram(), c.want) << c.index << " " << c.title;
    }
    // None: the stored values come back, without a title.
    settings.Duration = 77;
    settings.ChooseProgram(-1);
    EXPECT_EQ(std::tuple(settings.Title, settings.Index, settings.Duration), std::tuple(QString(), 0, 20));
}

TEST(PhoticProgram, SavedValuesAndChoiceComeBackAtTheNextStart)
{
    {
        CPhoticProgram settings;
        settings.LoadSettings();
        settings.Program = 0;
        // 12.3 Hz and 200 mJ fit together in the table, so neither call changes what the other one
        // set.
        settings.SetFrequency(123);
        settings.SetEnergy(200);
        settings.ChooseProgram(0);
        settings.Programs()[1].Delay = 55;
        // Set after ChooseProgram, which copies the program's values into the settings. The choice
        // still comes back although the step now differs from the program's.
        settings.Step = 7;
        settings.SaveSettings(true);
    }
    // The first object is gone by now, so what this one shows can come only from the store.
    CPhoticProgram next;
    next.LoadSettings();
    EXPECT_EQ(std::tuple(next.Program, next.Freq, next.Energy, next.Step), std::tuple(0, 123, 200, 7));
    EXPECT_EQ(next.ChosenProgram(), 0) << "the first program chosen reopens as chosen";
    EXPECT_EQ(next.Programs()[1].Delay, 55);
}

} // namespace
