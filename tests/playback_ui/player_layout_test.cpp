// The player window's geometry apart from its widgets: the items, zoom and
// pan, the sound track's bounds, the meter and the menus' marks.

#include "core/drawing/LevelMeter.h"
#include "playback/PlayerLayout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PlayerLayout;

TEST(PlayerLayout, ItemsWithTheToolbarAndTheTrackShownAndHidden)
{
    // A client area of 400 x 300.
    struct Case {
        bool toolbar;
        bool track;
        int item;
        CRect rect;
    };
    const Case cases[] = {
        {true, false, kVideoArea, CRect(1, 1, 399, 273)},
        {false, false, kVideoArea, CRect(1, 1, 399, 299)},
        {true, true, kVideoArea, CRect(1, 1, 399, 213)},
        {false, true, kVideoArea, CRect(1, 1, 399, 239)},
        {true, false, kToolbar, CRect(0, 275, 400, 300)},
        {true, false, kPlayButton, CRect(1, 275, 25, 299)},
        {true, false, kSpeedSlider, CRect(26, 274, 156, 300)},
        {true, false, kVolumeSlider, CRect(156, 274, 286, 300)},
        {true, false, kSoundButton, CRect(287, 275, 311, 299)},
        {true, false, kAdjustButton, CRect(312, 275, 336, 299)},
        {true, false, kTimeField, CRect(321, 275, 399, 299)},
        // The track lies between the picture and the toolbar, or reaches
        // the bottom without the toolbar; hidden it is empty.
        {true, true, kTrack, CRect(40, 213, 399, 275)},
        {false, true, kTrack, CRect(40, 239, 399, 299)},
        {true, false, kTrack, CRect(40, 273, 399, 273)},
        {true, true, kTrackButtons, CRect(0, 213, 40, 275)},
        {true, true, kSpanDown, CRect(0, 213, 40, 233)},
        {true, true, kGainUp, CRect(0, 233, 20, 253)},
        {true, true, kGainDown, CRect(20, 233, 40, 253)},
        {true, true, kSpanUp, CRect(0, 253, 40, 275)},
        {true, true, 8, CRect()},
    };
    for (const Case& c : cases) {
        const CRect r = ItemRect(c.item, 400, 300, c.toolbar, c.track);
        EXPECT_EQ(r, c.rect) << "item " << c.item << " toolbar " << c.toolbar << " track " << c.track << ": "
                             << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST(PlayerLayout, ANarrowWindowKeepsOnlyWhatEndsLeftOfTheTimeText)
{
    // At 420 every control ends left of the time field (left 341); at 400
    // (left 321) the brightness button (right 336) does not; at 320 (left
    // 241) neither do the sound button and the volume slider, while the
    // speed slider (right 156) stays.
    for (int item : {kSpeedSlider, kVolumeSlider, kSoundButton, kAdjustButton})
        EXPECT_TRUE(ItemFits(item, 420, 300)) << item;
    EXPECT_FALSE(ItemFits(kAdjustButton, 400, 300));
    EXPECT_TRUE(ItemFits(kSoundButton, 400, 300));
    EXPECT_TRUE(ItemFits(kSpeedSlider, 320, 300));
    for (int item : {kVolumeSlider, kSoundButton, kAdjustButton})
        EXPECT_FALSE(ItemFits(item, 320, 300)) << item;
}

TEST(PlayerLayout, TheWheelKeepsThePicturePointUnderThePointerUntilThePanLimits)
{
    const int w = 720;
    const int h = 576;
    View view;
    // The picture point under pointer fraction (fx, fy) of the area.
    auto pointUnder = [&](double fx, double fy) {
        return std::pair(view.panX * w + fx * w / view.Zoom(), view.panY * h + fy * h / view.Zoom());
    };
    const double fx = 0.3;
    const double fy = 0.6;
    auto [x0, y0] = pointUnder(fx, fy);
    for (int step = 0; step < 5; ++step) {
        const auto [px, py] = std::pair(fx * w, fy * h);
        WheelZoom(view, 120, px, py, w, h);
        const auto [x1, y1] = pointUnder(fx, fy);
        EXPECT_NEAR(x1, x0, 1e-9) << step;
        EXPECT_NEAR(y1, y0, 1e-9) << step;
    }
    EXPECT_EQ(view.zoom, 5);
    WheelZoom(view, 120, 0, 0, w, h);
    EXPECT_EQ(view.zoom, 5) << "no step beyond the table";

    // At the corner the pan reaches its limit; a step out about the other
    // corner would leave it beyond the new limit, so it is held there and
    // the point under the pointer moves.
    view = View();
    for (int step = 0; step < 5; ++step) {
        WheelZoom(view, 120, w, h, w, h);
        EXPECT_NEAR(view.panX, 1.0 - 1.0 / view.Zoom(), 1e-12);
        EXPECT_NEAR(view.panY, 1.0 - 1.0 / view.Zoom(), 1e-12);
    }
    WheelZoom(view, -120, 0, 0, w, h);
    EXPECT_DOUBLE_EQ(view.panX, 1.0 - 1.0 / 2.5);
    EXPECT_DOUBLE_EQ(view.panY, 1.0 - 1.0 / 2.5);
    // Out again to 1.0: the whole picture, no pan left.
    for (int step = 0; step < 6; ++step)
        WheelZoom(view, -120, 10, 10, w, h);
    EXPECT_EQ(view.zoom, 0);
    EXPECT_EQ(view.panX, 0.0);
    EXPECT_EQ(view.panY, 0.0);
}

TEST(PlayerLayout, ADragPansWithinItsLimitsAndTheShownPartFollows)
{
    View view;
    view.zoom = 3; // 2.0
    DragPan(view, 0.25, 0.25, -100, -50, 400, 300);
    EXPECT_DOUBLE_EQ(view.panX, 0.25 + 100.0 / 400 / 2);
    EXPECT_DOUBLE_EQ(view.panY, 0.25 + 50.0 / 300 / 2);
    DragPan(view, 0.25, 0.25, 10000, -10000, 400, 300);
    EXPECT_EQ(view.panX, 0.0);
    EXPECT_EQ(view.panY, 0.5);
    // Top-down: the top edge is trunc(height x pan).
    EXPECT_EQ(SourceRect(view, 1280, 720), CRect(0, 360, 640, 720));
    view.zoom = 1; // 1.25
    view.panX = 0.1;
    view.panY = 0.15;
    EXPECT_EQ(SourceRect(view, 720, 576), CRect(72, 86, 72 + 576, 86 + 460));
}

TEST(PlayerLayout, TrackGainAndSpanStayWhereColumnsAreDrawable)
{
    int gain = kDefaultTrackGain;
    for (int i = 0; i < 40; ++i)
        gain = RaiseGain(gain);
    EXPECT_EQ(gain, 15);
    for (int i = 0; i < 40; ++i)
        gain = LowerGain(gain);
    EXPECT_EQ(gain, 0);
    quint64 span = kDefaultTrackSpan;
    for (int i = 0; i < 64; ++i)
        span = HalveSpan(span);
    EXPECT_EQ(span, 1000u);
    for (int i = 0; i < 64; ++i)
        span = DoubleSpan(span);
    EXPECT_EQ(span, 100000000u);
    // 10 ms at 100,000 units (10 ms) a column is one column right of the
    // middle of a 200-column track.
    const COleDateTime c(2024, 1, 1, 10, 0, 0);
    EXPECT_NEAR(TimeToTrackX(c + COleDateTimeSpan(0.010 / 86400), c, 100000, 200), 101.0, 1e-3);
}

TEST(PlayerLayout, TheMeterColourFollowsTheBitsOfThePeak)
{
    const std::pair<int, COLORREF> cases[] = {
        {2047, RGB(0, 255, 0)},    // 11 bits
        {2048, RGB(196, 196, 0)},  // 12
        {8191, RGB(196, 196, 0)},  // 13
        {8192, RGB(255, 0, 0)},    // 14
        {32768, RGB(255, 0, 0)},
    };
    for (const auto& [peak, colour] : cases)
        EXPECT_EQ(LevelMeterColour(BitLength(peak)), colour) << peak;
    EXPECT_EQ(BitLength(0), 0);
    EXPECT_EQ(BitLength(2047), 11);
}

TEST(PlayerLayout, MenusMarkOnlyExactSpeedsAndWholeTenthsOfVolume)
{
    EXPECT_EQ(SpeedItem(1.0), 3);
    EXPECT_EQ(SpeedItem(0.25), 0);
    EXPECT_EQ(SpeedItem(1.2), -1);
    EXPECT_EQ(SpeedItem(0.0), -1);
    EXPECT_EQ(VolumePercent(0), 0);
    EXPECT_EQ(VolumePercent(65535), 100);
    EXPECT_EQ(VolumePercent(VolumeOfPercent(30)), 30);
    EXPECT_EQ(VolumePercent(VolumeOfPercent(33)), -1);
    EXPECT_EQ(VolumePercent(40960), -1) << "the default volume is no tenth";
}
