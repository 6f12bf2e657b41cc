// The capture window's logic apart from its widgets: steering a network
// camera (zoom steps, drags, double clicks, keys, day/night, the turned
// picture), the doctor's microphone gate, the layout of the picture and
// the toolbar, and the recording label's blink.

#include "capture/CameraSteering.h"
#include "capture/CaptureLayout.h"
#include "capture/MicGate.h"
#include "tests/capture/FakePtzControl.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using capturetest::FakePtzControl;

// Checks the rules of the capture window that need no widgets. The steering tests drive a
// CameraSteering built on a FakePtzControl and compare the fake's log of calls, in order, with the
// expected texts, so a call too many fails just as a missing one does. The microphone tests push
// numbered blocks through a MicGate and read the numbers back to learn which blocks came out and
// on which push. The layout and blink tests call plain functions with fixed sizes and ticks.
TEST(CameraSteering, ZoomSteps)
{
    struct Case
    {
        int zoom;
        // An empty optional means there is no step that way; ZoomIn and ZoomOut then send no
        // command, as the empty call list below requires.
        std::optional<int> in;
        std::optional<int> out;
    };
    const Case cases[] = {
        {9000, 10000, 8000},       // index 21
        {10000, std::nullopt, 9000}, // the last step
        {10, 100, std::nullopt},     // the first step
        {150, 200, 10},              // a tie between 100 and 200 takes 100
        {4400, 5000, 4000},          // nearest 4500
        {20000, std::nullopt, 9000}, // beyond the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        EXPECT_EQ(CameraSteering::ZoomInFrom(c.zoom), c.in);
        EXPECT_EQ(CameraSteering::ZoomOutFrom(c.zoom), c.out);
    }
    EXPECT_EQ(CameraSteering::NearestZoomStep(150), 1);
    EXPECT_EQ(CameraSteering::NearestZoomStep(4400), 16);

    FakePtzControl control;
    CameraSteering steering(control);
    control.zoom = 10000;
    steering.ZoomIn();
    control.zoom = 10;
    steering.ZoomOut();
    EXPECT_TRUE(control.calls.isEmpty());
    control.zoom = 1000;
    steering.Wheel(120); // away from the user: in
    // The fake keeps its zoom at 1000 after the first SetZoom, so this step starts from 1000 again
    // and gives 900. Had the zoom followed to 1100, the step down would give 1000.
    steering.Wheel(-120);
    steering.ZoomToStep(22);
    // Index 22 is the last step, 10000, so 23 must send nothing.
    steering.ZoomToStep(23);
    EXPECT_EQ(control.Log(), capturetest::Joined({"SetZoom 1100", "SetZoom 900", "SetZoom 10000"}));
}

TEST(CameraSteering, DragAndDoubleClickFollowTheTurnedPicture)
{
    FakePtzControl control;
    CameraSteering steering(control);
    control.zoom = 1000;
    // 52500 / 2050 degrees over 400 pixels: 100 pixels are 6.40 degrees.
    EXPECT_NEAR(CameraSteering::DegreesPerPixel(1000, 400) * 100, 6.4024, 1e-4);
    // The camera moves against a sideways drag: 100 pixels to the right give -6.40 degrees.
    // Vertically the sign stays, 50 pixels giving 3.20.
    steering.Drag(100, 0, 400);
    steering.Drag(0, 50, 400);
    // A drag of no distance leaves no entry in the log.
    steering.Drag(0, 0, 400);
    // The click is taken relative to the picture's corner and scaled to the frame: (101 - 1, 51 -
    // 1) is (100, 50), and 800 / 400 = 600 / 300 = 2 makes it (200, 100).
    steering.DoubleClick(QPoint(101, 51), QRect(1, 1, 400, 300), QSize(800, 600));
    // Turning flips both signs of a drag and mirrors the click in the frame: 800 - 200 = 600 and
    // 600 - 100 = 500.
    steering.SetRotated(true);
    steering.Drag(100, 0, 400);
    steering.Drag(0, 50, 400);
    steering.DoubleClick(QPoint(101, 51), QRect(1, 1, 400, 300), QSize(800, 600));
    EXPECT_EQ(control.Log(), capturetest::Joined({"MoveRelative -6.40 0.00", "MoveRelative 0.00 3.20", "Center 200 100",
                                          "MoveRelative 6.40 0.00", "MoveRelative 0.00 -3.20", "Center 600 500"}));
}

TEST(CameraSteering, HeldArrowKeysSendOneMoveAndReleaseStops)
{
    FakePtzControl control;
    CameraSteering steering(control);
    // Key repeat arrives as further KeyDown calls. Each is reported as handled, but only a changed
    // direction sends a Move, so three calls leave one entry.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(steering.KeyDown(CameraSteering::ID_UP));
    EXPECT_TRUE(steering.KeyDown(CameraSteering::ID_RIGHT));
    EXPECT_FALSE(steering.KeyDown(274));
    // Pan and tilt are held separately: letting go of up while right is still down must send "Move
    // 10 0", not a full stop. The second release of right finds nothing held and sends nothing.
    EXPECT_EQ(steering.KeyRelease(CameraSteering::ID_UP), CameraSteering::KeyUp::tiltStopped);
    EXPECT_EQ(steering.KeyRelease(CameraSteering::ID_RIGHT), CameraSteering::KeyUp::panStopped);
    EXPECT_EQ(steering.KeyRelease(CameraSteering::ID_RIGHT), CameraSteering::KeyUp::none);
    EXPECT_EQ(control.Log(), capturetest::Joined({"Move 0 -10", "Move 10 -10", "Move 10 0", "Move 0 0"}));

    control.calls.clear();
    steering.SetRotated(true);
    steering.KeyDown(CameraSteering::ID_UP);
    steering.KeyDown(CameraSteering::ID_LEFT);
    EXPECT_EQ(control.Log(), capturetest::Joined({"Move 0 10", "Move 10 10"}));
}

// Each mode sets the filter first and the output second. Only mode 1 clears the output; 0 and 2
// both set it.
TEST(CameraSteering, DayNightSwitchesTheOutputPort)
{
    FakePtzControl control;
    CameraSteering steering(control);
    steering.SetDayNight(0);
    steering.SetDayNight(1);
    steering.SetDayNight(2);
    EXPECT_EQ(control.Log(), capturetest::Joined({"SetIrCutFilter 0", "SetOutput 1", "SetIrCutFilter 1", "SetOutput 0",
                                          "SetIrCutFilter 2", "SetOutput 1"}));
}

// A block of 16-bit samples whose first sample is \a peak and which
// carries its number in the second.
QByteArray Block(int number, int peak)
{
    QByteArray block(480, '\0');
    qToLittleEndian<qint16>(qint16(peak), block.data());
    // The number is itself a sample, so it has to stay below the quiet peak of 100 or it would
    // decide the block's loudness. RunGate's numbers end at 39.
    qToLittleEndian<qint16>(qint16(number), block.data() + 2);
    return block;
}

// Needs a block of at least four bytes, so RunGate tests for an empty one first.
int NumberOf(const QByteArray& block)
{
    return qFromLittleEndian<qint16>(block.constData() + 2);
}

// The numbers of the blocks let through, push by push (-1: none).
std::vector<int> RunGate(MicGate& gate, int blocks, const std::vector<int>& loud)
{
    std::vector<int> out;
    for (int i = 0; i < blocks; ++i) {
        const bool isLoud = std::find(loud.begin(), loud.end(), i) != loud.end();
        const QByteArray sent = gate.Push(Block(i, isLoud ? 20000 : 100));
        out.push_back(sent.isEmpty() ? -1 : NumberOf(sent));
    }
    return out;
}

TEST(MicGate, LetsTenBlocksThroughTwoBehindALoudOne)
{
    struct Case
    {
        const char* name;
        std::vector<int> loud;
        std::vector<int> sent; // the blocks let through, in order
        int firstPush;         // the push that let the first through
    };
    // A loud block i lets through blocks i - 2 to i + 7, cut off at block 0: 3 gives 1 to 10, and
    // 0 gives 0 to 7. Overlapping ranges merge, so 5 and 8 give 3 to 15.
    const Case cases[] = {
        {"fourth block", {3}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 3},
        {"later block", {10}, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, 10},
        {"first block", {0}, {0, 1, 2, 3, 4, 5, 6, 7}, 0},
        {"second block", {1}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 1},
        {"two close together", {5, 8}, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 5},
        // Loud again as the gate closed: the lead-in sends nothing twice.
        {"again after closing", {0, 8}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The gate remembers earlier blocks, so each case needs a fresh one.
        MicGate gate;
        const std::vector<int> out = RunGate(gate, 40, c.loud);
        std::vector<int> sent;
        for (int n : out)
            if (n >= 0)
                sent.push_back(n);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(std::find_if(out.begin(), out.end(), [](int n) { return n >= 0; }) - out.begin(), c.firstPush);
        EXPECT_FALSE(gate.IsOpen());
    }
    MicGate gate;
    gate.Push(Block(0, 20000));
    EXPECT_TRUE(gate.IsOpen());
    // 20000 takes 15 binary digits, as 255 below takes 8.
    EXPECT_EQ(gate.GetLevel(), 15);
    // At the threshold itself the gate stays shut.
    MicGate quiet(8);
    EXPECT_TRUE(quiet.Push(Block(0, 255)).isEmpty());
    EXPECT_FALSE(quiet.IsOpen());
}

TEST(CaptureLayout, ControlsFitTheWidthAndFollowTheCameraKind)
{
    using namespace CaptureLayout;
    // A border of one pixel surrounds the picture, and the strip takes 26 more from the height:
    // 300 - 26 - 2 = 272.
    EXPECT_EQ(PictureArea(400, 300, true), QRect(1, 1, 398, 272));
    EXPECT_EQ(PictureArea(400, 300, false), QRect(1, 1, 398, 298));
    EXPECT_EQ(Strip(400, 300), QRect(0, 274, 400, 26));
    struct Case
    {
        int control;
        int left;
    };
    // The preset buttons lie 26 pixels apart: 271 + 7 * 26 = 453.
    const Case cases[] = {{kVolume, 1}, {kAudio, 131},  {kMic, 157},     {kAdjust, 188},
                          {kAutofocus, 214}, {kNight, 240}, {kPreset1, 271}, {kPreset1 + 7, 453}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        EXPECT_EQ(ControlRect(c.control, 300, true).left(), c.left);
        EXPECT_EQ(ControlRect(c.control, 300, true).top(), 274);
    }
    EXPECT_TRUE(ControlRect(kAutofocus, 300, false).isEmpty());
    EXPECT_TRUE(ControlRect(kPreset1, 300, false).isEmpty());
    EXPECT_EQ(ControlRect(kAdjust, 300, false).left(), 188);
    // 214 pixels hold the slider, "A", "mic" and "B" and no more.
    std::vector<int> shown;
    // kAdjust starts at 188 and ends at 214, exactly the width, so it still fits; kAutofocus would
    // start there.
    for (int c = 0; c < kControls; ++c)
        if (IsControlShown(c, 214, 300, true, true))
            shown.push_back(c);
    EXPECT_EQ(shown, (std::vector<int>{kVolume, kAudio, kMic, kAdjust}));
    for (int c = 0; c < kControls; ++c) {
        EXPECT_FALSE(IsControlShown(c, 1000, 300, false, true));
        // This relies on the order of the constants: the controls from kAutofocus on are those
        // that depend on the camera kind.
        EXPECT_EQ(IsControlShown(c, 1000, 300, true, false), c < kAutofocus);
    }
}

// The alpha falls from 256 to 0 in half a second and rises again in the other half. At 1125 the
// second cycle is 125 ms old: 256 - 125 * 512 / 1000 = 192.
TEST(CaptureLayout, RecordingLabelBlinksOncePerSecond)
{
    const std::pair<qint64, int> cases[] = {{0, 256}, {250, 128}, {500, 0}, {750, 128}, {1000, 256}, {1125, 192}};
    for (const auto& [tick, alpha] : cases)
        EXPECT_EQ(CaptureLayout::RecBlinkAlpha(tick), alpha) << tick;
}

} // namespace
