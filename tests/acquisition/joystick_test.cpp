// The game controller reader on a simulated joystick node: one message per
// press however long it is held, none for a release, and nothing read
// before a window is given.

#include "acquisition/DriverHost.h"
#include "acquisition/JoyEventStream.h"
#include "acquisition/JoyStick.h"
#include "core/messages/AppMessages.h"
#include "simulators/SimJoystick.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using vmtest::WaitUntil;

std::vector<WPARAM> Buttons(const RecordingDriverHost& host)
{
    std::vector<WPARAM> buttons;
    for (const RecordingDriverHost::Message& m : host.Messages())
        if (m.message == WM_JOYSTICK_BUTTON)
            buttons.push_back(m.wParam);
    return buttons;
}

TEST(JoyEventStream, ButtonsGoDownOnceAndOtherRecordsChangeNothing)
{
    JoyEventStream stream;
    std::vector<int> pressed;
    const auto feed = [&](const std::vector<std::uint8_t>& bytes) {
        stream.Feed(bytes.data(), bytes.size(), [&](int button) { pressed.push_back(button); });
    };
    feed(SimJoystick::Record(0x01, 2, 1, true)); // held when the node opened
    feed(SimJoystick::Record(0x01, 2, 1));       // still held
    feed(SimJoystick::Record(0x02, 2, 32767));   // an axis of the same number
    feed(SimJoystick::Record(0x01, 200, 1));     // beyond the 128 buttons
    EXPECT_EQ(pressed, std::vector<int>{2});
    feed(SimJoystick::Record(0x01, 2, 0));
    EXPECT_FALSE(stream.IsHeld(2));

    // A record cut anywhere waits for its rest.
    std::vector<std::uint8_t> two = SimJoystick::Record(0x01, 5, 1);
    const std::vector<std::uint8_t> second = SimJoystick::Record(0x01, 127, -1);
    two.insert(two.end(), second.begin(), second.end());
    feed({two.begin(), two.begin() + 3});
    feed({two.begin() + 3, two.begin() + 11});
    EXPECT_EQ(pressed, (std::vector<int>{2, 5}));
    feed({two.begin() + 11, two.end()});
    EXPECT_EQ(pressed, (std::vector<int>{2, 5, 127}));
    stream.Reset();
    EXPECT_FALSE(stream.IsHeld(5));
}

TEST(JoyStick, WaitsForInitThenPostsOneMessagePerPressAndBeeps)
{
    SimJoystick device;
    std::atomic<int> opens{0};
    std::atomic<int> beeps{0};
    RecordingDriverHost host;
    {
        JoyStick reader([&] { return ++opens == 1 ? device.Open() : -1; },
                        [&](int hz, int ms) {
                            EXPECT_EQ(std::pair(hz, ms), std::pair(500, 100));
                            ++beeps;
                        });
        device.Button(3, true);
        ASSERT_TRUE(WaitUntil([&] { return reader.IsWaiting(); }));
        EXPECT_EQ(opens, 0) << "no device is looked for before Init";

        reader.Init(&host);
        ASSERT_TRUE(host.WaitFor(WM_JOYSTICK_BUTTON));
        // Held, released, an axis moved: nothing; then another button. The
        // reader takes the records in order, so the second press comes last.
        device.Button(3, true);
        device.Button(3, false);
        device.Axis(0, 1000);
        device.Button(9, true);
        ASSERT_TRUE(host.WaitFor(WM_JOYSTICK_BUTTON, 2));
        EXPECT_EQ(Buttons(host), (std::vector<WPARAM>{3, 9}));
        EXPECT_EQ(beeps, 2);

        // The controller goes: the reader looks once more and waits.
        device.Unplug();
        ASSERT_TRUE(WaitUntil([&] { return opens == 2 && reader.IsWaiting(); }));
    }
    EXPECT_EQ(host.Count(WM_JOYSTICK_BUTTON), 2) << "the end posts nothing";
}

TEST(JoyStick, EndsWhileWaitingForInit)
{
    std::atomic<int> opens{0};
    {
        JoyStick reader([&] {
            ++opens;
            return -1;
        });
        ASSERT_TRUE(WaitUntil([&] { return reader.IsWaiting(); }));
    }
    EXPECT_EQ(opens, 0);
}

} // namespace
