// An electrode's impedance as the check shows it: colour and label at and
// around the limits, the beep's pacing, and the settings in the store.

#include "acquisition/ImpedanceLook.h"
#include "acquisition/ImpedanceReadings.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Checks values at the exact edges where the display of an electrode changes. Colour and label
// follow from connector, value and limits in one call, while the beep pacer and the readings carry
// state from call to call. So each pacing case builds its own pacer, and the readings test goes
// through one object from empty to cleared.
TEST(ImpedanceLook, ColourAndLabelByValue)
{
    const ImpedanceSettings limits; // yellow 10, red 20
    struct Case {
        bool connector;
        std::optional<double> value;
        COLORREF fill;
        const char* label;
    } cases[] = {
        {true, 20.0, kImpedanceRed, "20.0"},       // exactly "Red"
        {true, 10.0, kImpedanceYellow, "10.0"},    // exactly "Yellow"
        {true, 19.94, kImpedanceYellow, "19.9"},
        {true, 9.96, kImpedanceGreen, "10.0"},     // green though it rounds to the limit
        {true, 0.0, kImpedanceGreen, "0.0"},
        {true, 999.9, kImpedanceRed, "999.9"},
        {true, 1000.0, kImpedanceBlack, ""},        // open contact
        {true, -1000.0, kImpedanceWhite, ""},       // not measured
        {true, -0.5, kImpedanceWhite, ""},
        {true, std::nullopt, kImpedanceWhite, ""},  // nothing measured yet
        {false, 5.0, kImpedanceNoConnector, ""},
        {false, 1000.0, kImpedanceNoConnector, ""},
    };
    for (const Case& c : cases) {
        const ImpedanceLook look = LookOfImpedance(c.connector, c.value, limits);
        EXPECT_EQ(look.fill, c.fill) << c.connector << " " << c.value.value_or(-1);
        EXPECT_EQ(look.label, QString::fromLatin1(c.label)) << c.value.value_or(-1);
    }
    // The limits passed in decide: with 3 and 4, a value of 3.5 is yellow and 4.0 is already red,
    // though both would be green under the defaults of 10 and 20.
    ImpedanceSettings tight;
    tight.yellow = 3;
    tight.red = 4;
    EXPECT_EQ(LookOfImpedance(true, 3.5, tight).fill, kImpedanceYellow);
    EXPECT_EQ(LookOfImpedance(true, 4.0, tight).fill, kImpedanceRed);

    EXPECT_TRUE(IsImpedanceBad(20.0, limits));
    EXPECT_TRUE(IsImpedanceBad(1000.0, limits)) << "an open contact counts";
    EXPECT_FALSE(IsImpedanceBad(19.99, limits));
    EXPECT_FALSE(IsImpedanceBad(-1000.0, limits));
}

TEST(ImpedanceLook, BeepEveryEighthBadUpdateAndAtOnceAfterAGoodSpell)
{
    // The bad updates start at index 7. The first beeps at once and the next beep comes eight
    // updates later, at 15; another would fall on 23, just past the loop.
    ImpedanceBeepPacer pacer;
    std::vector<int> beeps;
    // Seven good updates, then sixteen bad ones.
    for (int i = 0; i < 23; ++i)
        if (pacer.Update(i >= 7, true))
            beeps.push_back(i);
    EXPECT_EQ(beeps, (std::vector<int>{7, 15}));

    // With no good update before it, the first bad one stays quiet and the beep waits until index
    // 7.
    ImpedanceBeepPacer fresh;
    beeps.clear();
    for (int i = 0; i < 16; ++i)
        if (fresh.Update(true, true))
            beeps.push_back(i);
    EXPECT_EQ(beeps, (std::vector<int>{7, 15})) << "the eighth update of the program's first check";

    ImpedanceBeepPacer silent;
    for (int i = 0; i < 30; ++i)
        EXPECT_FALSE(silent.Update(true, false));
}

TEST(ImpedanceLook, SettingsDefaultAndRoundTrip)
{
    // Has to come before Save below, because it expects the defaults from a store that holds no
    // settings yet.
    EXPECT_EQ(ImpedanceSettings::Load(), ImpedanceSettings());
    ImpedanceSettings s;
    s.yellow = 7;
    s.red = 12;
    s.sound = 1;
    s.autoCheck = 1;
    s.autoInterval = 3;
    s.autoDuration = 9;
    s.Save();
    EXPECT_EQ(ImpedanceSettings::Load(), s);
}

TEST(ImpedanceLook, ReadingsAreCopiesAndCountEveryMeasurement)
{
    ImpedanceReadings readings;
    EXPECT_FALSE(readings.GetLatest());
    EXPECT_EQ(readings.GetMeasurementCount(), 0);
    // Another thread reads while measurements come in: every copy it takes
    // is whole.
    std::thread reader([&] {
        for (int i = 0; i < 2000; ++i) {
            // The reader may run ahead of the first Publish, so an empty result is passed over and
            // only a present one is checked.
            if (const auto values = readings.GetLatest()) {
                ASSERT_EQ(values->size(), 3u);
            }
        }
    });
    for (int i = 0; i < 2000; ++i)
        readings.Publish({1.0 * i, 2.0, 3.0});
    // The thread uses readings by reference, so it has to end before Clear and the final checks.
    reader.join();
    EXPECT_EQ(readings.GetMeasurementCount(), 2000);
    readings.Clear();
    EXPECT_FALSE(readings.GetLatest()) << "a new check starts without values";
    EXPECT_TRUE(readings.GetValues().empty()) << "the server's view of no values";
    EXPECT_EQ(readings.GetMeasurementCount(), 2000) << "the count goes on";
}

} // namespace
