// The player window offscreen on generated segments: its layout, what it
// paints (pixels read back), zoom, pan and drag, the sliders' messages, its
// menus, the frame-time filter and latency commands, keys handed to the
// view, the time typed and its settings.

#include "playback/ui/CWndVideoOut.h"

#include "capture/ui/CVideoLatencyDlg.h"
#include "core/messages/AppMessages.h"
#include "core/messages/CCmdUI.h"
#include "core/messages/CommandIds.h"
#include "core/settings/ProductSection.h"
#include "core/settings/Profile.h"
#include "core/ui/CPictureButton.h"
#include "core/ui/CommandActions.h"
#include "core/ui/SpeedSlider.h"
#include "core/ui/VolumeSlider.h"
#include "display/PaneRects.h"
#include "playback/PlayClock.h"
#include "tests/playback/PlayerTestSupport.h"
#include "tests/support/FakeSoundBackend.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTimeEdit>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace playertest;
using namespace PlayerLayout;

namespace {

// What the player's view receives.
class PlayerHostView final : public CMessageReceiver<QWidget>
{
public:
    // One handler serves the three messages and notes only the message and its wParam, so a test
    // can compare plain pairs.
    PlayerHostView()
    {
        for (UINT message : {WM_COMMAND, WM_VIDEO_ACTIVATE, WM_VIDEO_POSITION}) {
            m_messages.On(message, [this](const AppMessageEvent& e) {
                messages.push_back({e.message(), e.wParam()});
                // The time is read out inside the handler, where the event still exists, and kept
                // by value for the test to compare later.
                if (e.message() == WM_VIDEO_POSITION)
                    position = VideoPositionTime(e);
                return 0;
            });
        }
    }
    // In the order of arrival, so back() is the latest message.
    std::vector<std::pair<UINT, WPARAM>> messages;
    std::vector<std::pair<QEvent::Type, int>> keys;
    // Tests wait for m_dt to leave 0, so this must start out as a default date and be set only by
    // WM_VIDEO_POSITION.
    COleDateTime position;

protected:
    // Press and release are both noted, so one key click gives two entries. The base class is not
    // called, which leaves the event accepted.
    void keyPressEvent(QKeyEvent* e) override { keys.emplace_back(e->type(), e->key()); }
    void keyReleaseEvent(QKeyEvent* e) override { keys.emplace_back(e->type(), e->key()); }
};

// Renders the whole widget afresh on each call. The mask drops the alpha byte, so expected colours
// must be masked in the same way before they are compared.
QRgb Pixel(QWidget& w, int x, int y)
{
    return w.grab().toImage().pixel(x, y) & 0xFFFFFFu;
}

// A COLORREF holds red in its lowest byte and a QRgb holds blue there, so the parts are taken out
// and put together again. RGB(196, 196, 0) is 0x00C4C4 as a COLORREF and gives 0xC4C400 here.
QRgb Rgb(COLORREF c)
{
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFFu;
}

// Owns the sound backend, the clock and the view that the windows only point to. A window kept in
// a test's local variable goes before these members do, so the pointers stay good for its whole
// life.
class PlayerWindowTest : public ::testing::Test
{
protected:
    // The camera number picks the settings section, so two windows made with the same number share
    // their stored settings. Tests that need untouched settings beside those of camera 0 pass 1.
    std::unique_ptr<CWndVideoOut> Make(int camera = 0)
    {
        auto w = std::make_unique<CWndVideoOut>(camera, &sound, &clock);
        w->Create(&view, QStringLiteral("record"));
        return w;
    }
    // A window whose video area is the picture's 160 x 120, showing picture
    // \a k of \a s.
    std::unique_ptr<CWndVideoOut> ShowPicture(const CRefPtr<CVideoSegment>& s, qint64 k)
    {
        auto w = Make();
        // The video area loses one pixel on each side to the frame: 162 - 2 = 160 across and 122 -
        // 2 = 120 down, above the toolbar. Picture and area then match pixel for pixel, and
        // nothing is scaled.
        w->resize(162, 122 + kToolbarHeight);
        w->SetTime(FrameTime(*s, k));
        w->SetVideoSegments(Array({s.get()}));
        // The picture arrives while events are pumped, not within SetVideoSegments. This is an
        // EXPECT because an ASSERT cannot leave a function that returns a value; callers that go
        // on to use the frame check it themselves.
        EXPECT_TRUE(vmtest::PumpEventsUntil([&] { return Number(w->GetCurrentFrame()) == k; }));
        return w;
    }
    // Without a rate the segment is made with a sound rate of 0. Only the test of the track passes
    // one, since it looks for sound in the painted columns.
    static CRefPtr<CVideoSegment> Segment(int soundRate = 0)
    {
        return MakeSegment(QStringLiteral("a.wmv"), 2, soundRate, kStart);
    }

    vmtest::FakeSoundBackend sound;
    ManualPlayClock clock;
    PlayerHostView view;
};

} // namespace

// Checks that the real widgets follow ItemRect and ItemFits, first at a width where all fit, then
// at one where only the speed slider and the play button may stay, and then with the track on and
// the toolbar off.
TEST_F(PlayerWindowTest, ControlsFollowTheLayoutAndANarrowWindowHidesWhatPassesTheTimeField)
{
    auto w = Make();
    w->resize(420, 300);
    QApplication::processEvents();
    EXPECT_EQ(w->GetItemRect(kVideoArea), CRect(1, 1, 419, 273));
    EXPECT_EQ(w->GetSpeedSlider()->geometry(), ToQRect(CRect(26, 274, 156, 300)));
    EXPECT_EQ(w->GetAdjustButton()->geometry(), ToQRect(CRect(312, 275, 336, 299)));
    // isHidden reports whether the control itself was hidden, while isVisible would also depend on
    // the window around it.
    for (QWidget* c : {(QWidget*)w->GetSpeedSlider(), (QWidget*)w->GetVolumeSlider(), (QWidget*)w->GetAudioButton(),
                       (QWidget*)w->GetAdjustButton(), (QWidget*)w->GetPlayButton()})
        EXPECT_FALSE(c->isHidden());

    w->resize(320, 300);
    EXPECT_FALSE(w->GetSpeedSlider()->isHidden());
    EXPECT_TRUE(w->GetVolumeSlider()->isHidden());
    EXPECT_TRUE(w->GetAudioButton()->isHidden());
    EXPECT_TRUE(w->GetAdjustButton()->isHidden());

    // The track takes 60 pixels of the picture and shows its buttons; the
    // toolbar's strip goes and the window grows no more.
    w->OnCommand(CWndVideoOut::ID_AUDIO_TRACK);
    // The bottom edge moves up from 273 to 213, while the height stays at 300: the track is taken
    // out of the picture and not added to the window.
    EXPECT_EQ(w->GetItemRect(kVideoArea), CRect(1, 1, 319, 213));
    EXPECT_EQ(w->height(), 300);
    // The button is looked up by its object name, and its geometry must be that of kGainUp. The
    // ASSERT is needed because the pointer is used right after.
    QWidget* plus = w->findChild<QWidget*>(QStringLiteral("11"));
    ASSERT_TRUE(plus);
    EXPECT_FALSE(plus->isHidden());
    EXPECT_EQ(plus->geometry(), ToQRect(w->GetItemRect(kGainUp)));
    w->OnCommand(CWndVideoOut::ID_TOOLBAR);
    EXPECT_EQ(w->height(), 300 - kToolbarHeight);
    EXPECT_TRUE(w->GetPlayButton()->isHidden());
    EXPECT_TRUE(w->GetSpeedSlider()->isHidden());
    // With the toolbar gone the track reaches down to the one-pixel frame, so its bottom is the
    // new height less 1.
    EXPECT_EQ(w->GetItemRect(kTrack).bottom, w->height() - 1);
}

TEST_F(PlayerWindowTest, WithoutAPictureTheAreaIsBlueWithoutMeterAndThePictureSizeIsPal)
{
    auto w = Make();
    w->resize(300, 250);
    EXPECT_EQ(w->GetVideoSize(), QSize(720, 576));
    // The middle of a meter's first square would be here, at x = 30 + 7 * 0 + 2, so plain blue at
    // this point shows that no meter was painted.
    EXPECT_EQ(Pixel(*w, 32, 32), qRgb(0, 0, 255) & 0xFFFFFFu) << "no meter";
    EXPECT_EQ(Pixel(*w, 150, 100), qRgb(0, 0, 255) & 0xFFFFFFu);
}

TEST_F(PlayerWindowTest, ThePictureShowsItsOwnBytesAtNeutralLevelsAndTheTableOtherwise)
{
    const CRefPtr<CVideoSegment> s = Segment();
    auto w = ShowPicture(s, 7);
    // The reference keeps the frame alive while its bytes are compared with the screen.
    const CRefPtr<CVideoOutFrame> f(w->GetCurrentFrame());
    ASSERT_TRUE(f);
    EXPECT_EQ(w->GetVideoSize(), QSize(160, 120));
    ASSERT_EQ(w->GetItemRect(kVideoArea), CRect(1, 1, 161, 121));
    f->m_nPeak = 0; // no meter over the picture
    auto bytesAt = [&](int x, int y) {
        // The bytes lie three to a pixel, blue first, with the top row first and no padding
        // between rows. Point (100, 117) of a 160-wide picture starts at (117 * 160 + 100) * 3 =
        // 56460. The order is turned round to red, green, blue for qRgb.
        const uchar* p = f->Data() + (y * f->m_width + x) * 3;
        return std::array<int, 3>{p[2], p[1], p[0]};
    };
    // Corners and points near the bottom edge are among these, so a picture that is shifted,
    // scaled or upside down does not match.
    const std::pair<int, int> points[] = {{0, 0}, {159, 0}, {80, 60}, {0, 119}, {100, 117}};
    QImage shot = w->grab().toImage();
    for (const auto& [x, y] : points) {
        const auto rgb = bytesAt(x, y);
        // The video area starts at (1, 1), hence the added 1 on both axes.
        EXPECT_EQ(shot.pixel(1 + x, 1 + y) & 0xFFFFFFu, qRgb(rgb[0], rgb[1], rgb[2]) & 0xFFFFFFu) << x << "," << y;
    }
    w->GetAdjustDlg().m_Brightness = 170;
    w->GetAdjustDlg().m_Contrast = 100;
    // The message is sent and not posted, so the window has dealt with the new levels before the
    // next grab.
    sendAppMessage(w.get(), WM_VIDEO_ADJUSTED);
    const PictureLut lut = MakePictureLut(170, 100);
    shot = w->grab().toImage();
    for (const auto& [x, y] : points) {
        const auto rgb = bytesAt(x, y);
        // Each channel goes through the same table on its own, with the picture's byte as the
        // index.
        EXPECT_EQ(shot.pixel(1 + x, 1 + y) & 0xFFFFFFu,
                  qRgb(lut[size_t(rgb[0])], lut[size_t(rgb[1])], lut[size_t(rgb[2])]) & 0xFFFFFFu)
            << x << "," << y;
    }
}

TEST_F(PlayerWindowTest, TheMeterTakesItsColourFromThePeaksBits)
{
    const CRefPtr<CVideoSegment> s = Segment();
    auto w = ShowPicture(s, 3);
    // The peak is written straight into the frame the window is showing, and each grab paints it
    // again. No sound has to be played to get a given level.
    CVideoOutFrame* f = w->GetCurrentFrame();
    ASSERT_TRUE(f);
    const std::pair<int, COLORREF> cases[] = {{2047, RGB(0, 255, 0)}, {4095, RGB(196, 196, 0)}, {16383, RGB(255, 0, 0)}};
    for (const auto& [peak, colour] : cases) {
        f->m_nPeak = peak;
        const QImage shot = w->grab().toImage();
        // One square is painted for each bit, 7 pixels apart from x = 30. A peak of 2047 has 11
        // bits, so its last square is probed at 30 + 70 + 2 = 102, and the place of a twelfth, at
        // 109, must not have the colour.
        const int bits = BitLength(peak);
        // The last square and the outline's left edge; nothing past the squares.
        EXPECT_EQ(shot.pixel(30 + 7 * (bits - 1) + 2, 32) & 0xFFFFFFu, Rgb(colour)) << peak;
        EXPECT_EQ(shot.pixel(28, 32) & 0xFFFFFFu, Rgb(colour)) << peak;
        EXPECT_NE(shot.pixel(30 + 7 * bits + 2, 32) & 0xFFFFFFu, Rgb(colour)) << peak;
    }
}

// Follows one view through its states: zoomed in about a point, left alone by a wheel turn
// elsewhere, panned to its limits, zoomed out and then dragged as a window. Each part starts from
// the zoom the one before it left.
TEST_F(PlayerWindowTest, TheWheelZoomsAboutThePointerAndADragMovesTheWindowOnlyAtZoomZero)
{
    auto w = Make();
    w->resize(402, 302 + kToolbarHeight); // a 400 x 300 video area
    const CRect area = w->GetItemRect(kVideoArea);
    const QPoint at(area.left + 100, area.top + 200);
    // The picture point under the pointer, in picture pixels.
    auto pointUnder = [&] {
        const View& v = w->GetView();
        // Pointer offsets are scaled from the 400 x 300 area to the 720 x 576 picture and divided
        // by the zoom. At zoom 1.0 the point is (180, 384). At 1.5 the offset covers only (120,
        // 256), so the pan must make up the other (60, 128).
        return QPointF(v.panX * 720 + 100.0 * 720 / 400 / v.Zoom(), v.panY * 576 + 200.0 * 576 / 300 / v.Zoom());
    };
    const QPointF before = pointUnder();
    // An angle of 120 is one notch. The same event is sent twice below, which takes two steps in
    // the zoom table.
    QWheelEvent up(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.get(), &up);
    QApplication::sendEvent(w.get(), &up);
    EXPECT_EQ(w->GetView().zoom, 2);
    EXPECT_NEAR(pointUnder().x(), before.x(), 1e-9);
    EXPECT_NEAR(pointUnder().y(), before.y(), 1e-9);
    // Outside the picture the wheel does nothing.
    const QPoint outside(5, w->height() - 5);
    // Five pixels above the lower edge lies in the toolbar's strip. Had this notch counted, the
    // zoom index would be 3.
    QWheelEvent off(outside, w->mapToGlobal(outside), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.get(), &off);
    EXPECT_EQ(w->GetView().zoom, 2);

    // Zoomed, a drag pans and keeps within [0, 1 - 1/zoom]; the window stays.
    const QPoint pos = w->pos();
    QTest::mousePress(w.get(), Qt::LeftButton, {}, at);
    QTest::mouseMove(w.get(), at + QPoint(-300, 250));
    QTest::mouseRelease(w.get(), Qt::LeftButton, {}, at + QPoint(-300, 250));
    EXPECT_EQ(w->pos(), pos);
    // The two notches left panX at 60 / 720 = 0.083. Dragging 300 pixels left adds 300 / 400 / 1.5
    // = 0.5, which passes the limit of 0.333 and is held there. Dragging 250 down takes 0.556 from
    // a panY of 0.222, which is held at 0.
    EXPECT_DOUBLE_EQ(w->GetView().panX, 1.0 - 1.0 / 1.5);
    EXPECT_DOUBLE_EQ(w->GetView().panY, 0.0);

    // At zoom 0 the same drag moves the window.
    QWheelEvent down(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.get(), &down);
    QApplication::sendEvent(w.get(), &down);
    // Must hold before going on, since the zoom decides whether the drag below pans or moves the
    // window.
    ASSERT_EQ(w->GetView().zoom, 0);
    QTest::mousePress(w.get(), Qt::LeftButton, {}, at);
    QTest::mouseMove(w.get(), at + QPoint(30, 20));
    QTest::mouseRelease(w.get(), Qt::LeftButton, {}, at + QPoint(30, 20));
    EXPECT_EQ(w->pos(), pos + QPoint(30, 20));
}

TEST_F(PlayerWindowTest, SpeedSliderMessagesShuttleChooseAndRelease)
{
    const CRefPtr<CVideoSegment> s = Segment();
    auto w = Make();
    w->SetVideoSegments(Array({s.get()}));
    SpeedSlider* slider = w->GetSpeedSlider();
    VideoPlayer& player = w->GetPlayer();

    // 1: the shuttle plays at its speed, even from pause.
    slider->SetValue(1.5, SpeedSlider::kThumb1);
    sendAppMessage(w.get(), WM_SLIDER_CHANGED, 1);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_TRUE(w->IsShuttle());
    EXPECT_EQ(player.GetSpeed(), 1.5);
    // 2: the chosen speed takes over a running play.
    slider->SetValue(0.5, SpeedSlider::kThumb2);
    sendAppMessage(w.get(), WM_SLIDER_CHANGED, 2);
    EXPECT_EQ(player.GetSpeed(), 0.5);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(slider->GetValue(SpeedSlider::kThumb1), 0.5) << "thumb 1 shows the speed played";
    // 0x101: back to the chosen speed and the user's choice (pause).
    sendAppMessage(w.get(), WM_SLIDER_CHANGED, 0x101);
    EXPECT_FALSE(w->IsShuttle());
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.GetSpeed(), 0.5);
    // Thumb 1 goes back to 0 because nothing plays any more. Thumb 2 still holds the chosen 0.5,
    // which is the player's speed again.
    EXPECT_EQ(slider->GetValue(SpeedSlider::kThumb1), 0.0);
    // A dragged 0 stops; other messages change nothing.
    slider->SetValue(0.0, SpeedSlider::kThumb1);
    sendAppMessage(w.get(), WM_SLIDER_CHANGED, 1);
    EXPECT_FALSE(player.IsPlaying());
    sendAppMessage(w.get(), WM_SLIDER_CHANGED, 0x100);
    // The 0 from the drag is still in force: 0x100 does not bring back the chosen 0.5 as 0x101
    // did.
    EXPECT_EQ(player.GetSpeed(), 0.0);
}

TEST_F(PlayerWindowTest, ReleasingTheVolumeSliderStoresTheVolumeAndEndsAShuttle)
{
    const CRefPtr<CVideoSegment> s = Segment();
    auto w = Make();
    // At this width the volume slider still fits left of the time field, so it is laid out and can
    // take the mouse.
    w->resize(400, 300);
    w->SetVideoSegments(Array({s.get()}));
    w->GetSpeedSlider()->SetValue(2.0, SpeedSlider::kThumb1);
    sendAppMessage(w.get(), WM_SLIDER_CHANGED, 1);
    ASSERT_TRUE(w->GetPlayer().IsPlaying());

    VolumeSlider* v = w->GetVolumeSlider();
    const QPoint thumb = v->GetThumbRect().center();
    QTest::mousePress(v, Qt::LeftButton, {}, thumb);
    // The left end of the track stands for volume 0. Keeping the thumb's height makes this a
    // purely sideways drag.
    QTest::mouseMove(v, QPoint(v->GetTrackRect().left(), thumb.y()));
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(v->GetTrackRect().left(), thumb.y()));
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return !w->GetPlayer().IsPlaying(); }));
    EXPECT_EQ(w->GetVolume(), 0);
    // The default of -1 tells a stored 0 from a value that was never written.
    EXPECT_EQ(GetProfileInt(w->GetSection(), QStringLiteral("AudioVolume"), -1), 0);
    // The shuttle's 2.0 gives way to the chosen speed, which nothing has moved from 1.0.
    EXPECT_EQ(w->GetPlayer().GetSpeed(), 1.0);
    EXPECT_FALSE(w->IsShuttle());
}

TEST_F(PlayerWindowTest, TheMenuHoldsTheSubmenusAndMarksOnlyExactValues)
{
    auto w = Make();
    QMenu menu;
    // Gives the texts of the checked entries in the submenu with this title. An empty list means
    // no mark; that the submenus exist is shown by the comparison of the order below.
    auto marked = [&](const char* title) {
        QStringList texts;
        for (QAction* a : menu.actions())
            if (a->menu() && a->text() == QString::fromUtf8(title))
                for (QAction* item : a->menu()->actions())
                    if (item->isChecked())
                        texts << item->text();
        return texts;
    };
    w->BuildContextMenu(menu);
    QStringList order;
    // What follows a tab in an action's text is cut off, so only the caption is compared.
    for (QAction* a : menu.actions())
        order << (a->isSeparator() ? QStringLiteral("-") : a->text().section(u'\t', 0, 0));
    EXPECT_EQ(order, (QStringList{"Video play / pause", "-", "Playback speed", "Audio volume", "-", "Video size 50%",
                                  "Video size 100%", "Full screen", "-", "Video adjust", "-", "Show or hide toolbar",
                                  "Audio track"}));
    EXPECT_EQ(marked("Playback speed"), QStringList{"1"});
    EXPECT_TRUE(marked("Audio volume").isEmpty()) << "40960 is no tenth of the full volume";

    // Volume commands add the percentage to the first id, so an offset of 0 is "Sound OFF". Speed
    // commands add the index in the speed table, where 3 is 1.0 and 4 is 1.5.
    w->OnCommand(CWndVideoOut::ID_VOLUME_FIRST);
    w->OnCommand(CWndVideoOut::ID_SPEED_FIRST + 4);
    // The same menu is built again. A single mark is expected afterwards, so the entries of the
    // earlier build must have been replaced.
    w->BuildContextMenu(menu);
    EXPECT_EQ(marked("Audio volume"), QStringList{"Sound OFF"});
    EXPECT_EQ(marked("Playback speed"), QStringList{"1.5"});

    w->GetVolumeSlider()->SetPos(VolumeOfPercent(33));
    sendAppMessage(w.get(), WM_VOLUME_CHANGED, 1);
    w->GetPlayer().SetSpeed(1.2);
    w->BuildContextMenu(menu);
    EXPECT_TRUE(marked("Audio volume").isEmpty());
    EXPECT_TRUE(marked("Playback speed").isEmpty());
    w->OnCommand(CWndVideoOut::ID_VOLUME_FIRST + 70);
    EXPECT_EQ(w->GetVolume(), VolumeOfPercent(70));
}

TEST_F(PlayerWindowTest, TheFrameTimeFilterIsStoredAndRetimesTheCache)
{
    // The filter is one switch for all segments, so its state is kept here and put back after the
    // checks; otherwise later tests would run with the state left by this one.
    const bool saved = CVideoSegment::IsFrameTimeFilterOn();
    CVideoSegment::SetFrameTimeFilter(false);
    const CRefPtr<CVideoSegment> s = Segment();
    auto w = ShowPicture(s, 10);
    QMenu menu;
    w->BuildTrackMenu(menu);
    // Entry 0 turns the filter off and entry 1 turns it on. The count is asserted first because
    // the entries are then reached by index.
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_TRUE(menu.actions()[0]->isEnabled());
    EXPECT_TRUE(menu.actions()[0]->isChecked());
    EXPECT_FALSE(menu.actions()[1]->isChecked());

    // A changed latency shows whether the cache was timed again.
    s->m_VideoLatency = 30;
    w->OnCommand(CWndVideoOut::ID_FILTER_ON);
    EXPECT_TRUE(CVideoSegment::IsFrameTimeFilterOn());
    EXPECT_EQ(GetProfileInt(kProductSection, QStringLiteral("bFilterFrameTimes"), -1), 1);
    // Each cached frame must have the time its segment works out now, with the latency of 30. A
    // frame that kept its old time would differ by that latency.
    for (const auto& f : w->GetPlayer().GetCache().frames)
        EXPECT_EQ(f->m_Time, s->SampleTimeToDate(f->m_nSampleTime, f->m_bAudio));
    w->BuildTrackMenu(menu);
    EXPECT_TRUE(menu.actions()[1]->isChecked());
    w->OnCommand(CWndVideoOut::ID_FILTER_OFF);
    EXPECT_EQ(GetProfileInt(kProductSection, QStringLiteral("bFilterFrameTimes"), -1), 0);
    CVideoSegment::SetFrameTimeFilter(saved);

    // Without a picture (or with relative timing) neither is offered.
    auto blank = Make(1);
    blank->BuildTrackMenu(menu);
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
    EXPECT_FALSE(menu.actions()[0]->isChecked());
}

// Two segments three seconds apart, with the time inside the first, show which of them a change
// reaches. The dialog is replaced by a function, so nothing waits for a user.
TEST_F(PlayerWindowTest, TheLatencyDialogSetsTheSegmentUnderTheTimeOrAll)
{
    const CRefPtr<CVideoSegment> a = MakeSegment(QStringLiteral("a.wmv"), 1, 0, kStart, 0);
    const CRefPtr<CVideoSegment> b = MakeSegment(QStringLiteral("b.wmv"), 1, 0, AtMs(kStart, 3000), 1);
    a->m_VideoLatency = 20;
    a->m_AudioLatency = 5;
    auto w = Make();
    w->SetTime(FrameTime(*a, 5));
    w->SetVideoSegments(Array({a.get(), b.get()}));
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return Number(w->GetCurrentFrame()) == 5; }));
    // Copied by value, because the frame's own time changes when the cache is timed again.
    const COleDateTime before = w->GetCurrentFrame()->m_Time;
    // Starting from -1, these show whether the dialog ran at all and which values it was given.
    int presetVideo = -1;
    int presetAudio = -1;
    auto answer = [&](int video, int audio, int all) {
        // The three answers are captured by value, since they are parameters of the outer lambda
        // and are gone when the window calls this. The presets are captured by reference so that
        // the test can read them.
        w->m_runLatencyDlg = [&, video, audio, all](CVideoLatencyDlg& dlg) {
            presetVideo = dlg.m_VideoLatency;
            presetAudio = dlg.m_AudioLatency;
            dlg.m_VideoLatency = video;
            dlg.m_AudioLatency = audio;
            dlg.m_ApplyToAll = all;
            return true;
        };
    };
    answer(120, 40, 0);
    w->OnCommand(CWndVideoOut::ID_LATENCY);
    EXPECT_EQ(presetVideo, 20);
    EXPECT_EQ(presetAudio, 5);
    EXPECT_EQ(a->m_VideoLatency, 120);
    EXPECT_EQ(a->m_AudioLatency, 40);
    EXPECT_EQ(b->m_VideoLatency, 0) << "only the segment under the time";
    // The video latency goes from 20 to 120, so the shown picture moves by 100 ms. Only the
    // distance is checked, not the direction.
    EXPECT_NEAR(std::abs(MsBetween(before, w->GetCurrentFrame()->m_Time)), 100, 0.01) << "the cache was timed again";
    answer(60, 10, 1);
    w->OnCommand(CWndVideoOut::ID_LATENCY);
    EXPECT_EQ(b->m_VideoLatency, 60);
    EXPECT_EQ(b->m_AudioLatency, 10);
    EXPECT_EQ(a->m_VideoLatency, 60);
}

TEST_F(PlayerWindowTest, KeysGoToTheViewAndClosingAsksTheView)
{
    // Camera 1, so that the offset in the command checked below is not 0 and the camera number is
    // seen to count.
    auto w = Make(1);
    QTest::keyClick(w.get(), Qt::Key_Right);
    // The view gets the keys while events are pumped, so the test waits for both halves of the
    // click.
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return view.keys.size() == 2; }));
    EXPECT_EQ(view.keys[0], std::pair(QEvent::KeyPress, int(Qt::Key_Right)));
    EXPECT_EQ(view.keys[1], std::pair(QEvent::KeyRelease, int(Qt::Key_Right)));

    w->close();
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return !view.messages.empty(); }));
    EXPECT_EQ(view.messages.back(), std::pair(WM_COMMAND, WPARAM(ID_PLAYER_FIRST + 1)));
}

TEST_F(PlayerWindowTest, ATypedTimeMovesThePlayerAndReachesTheViewByValue)
{
    const CRefPtr<CVideoSegment> s = Segment();
    auto w = Make();
    w->resize(400, 300);
    w->SetVideoSegments(Array({s.get()}));
    w->SetTime(kStart);
    const QPoint field = ToQRect(w->GetItemRect(kTimeField)).center();
    QTest::mouseDClick(w.get(), Qt::LeftButton, {}, field);
    QTimeEdit* edit = w->GetTimeCtrl();
    ASSERT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->time(), QTime(14, 5, 9));
    edit->setTime(QTime(14, 5, 10));
    const COleDateTime typed = AtMs(kStart, 1000);
    // Dates are fractions of a day in floating point, so times are compared within 0.01 ms and not
    // for equality.
    EXPECT_NEAR(MsBetween(typed, w->GetPlayer().GetRequestedTime()), 0, 0.01);
    // The player goes before the view reads the message.
    w.reset();
    // The window is already gone here, so the message must carry the time itself and not point
    // into the player.
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return view.position.m_dt != 0; }));
    EXPECT_NEAR(MsBetween(typed, view.position), 0, 0.01);
}

TEST_F(PlayerWindowTest, SettingsComeBackAfterAReopenAndLateMessagesAreDropped)
{
    const CRefPtr<CVideoSegment> s = Segment();
    auto w = ShowPicture(s, 4);
    w->resize(300, 260);
    w->move(140, 90);
    w->OnCommand(CWndVideoOut::ID_TOOLBAR);
    w->OnCommand(CWndVideoOut::ID_VOLUME_FIRST + 50);
    w->OnCommand(CWndVideoOut::ID_AUDIO);
    // Taken after the toolbar is switched off, because that changes the window's height.
    const QRect geometry = w->geometry();
    // A picture still on its way to a player that goes is dropped with it.
    postAppMessage(w.get(), WM_VIDEOOUT_SHOWFRAME, 0, 0, CRefPtr<CVideoOutFrame>(w->GetCurrentFrame()));
    // The window goes while the picture's message is still queued; pumping events afterwards must
    // not reach it.
    w.reset();
    QApplication::processEvents();

    // A second window of camera 0 reads back what the first one stored.
    w = Make();
    EXPECT_FALSE(w->IsToolBarOn());
    EXPECT_EQ(w->GetVolume(), VolumeOfPercent(50));
    EXPECT_EQ(w->GetVolumeSlider()->GetPos(), VolumeOfPercent(50));
    EXPECT_FALSE(w->GetPlayer().IsAudioOn());
    EXPECT_EQ(w->geometry(), geometry);
    // Camera 1 keeps its own section.
    EXPECT_EQ(Make(1)->GetSection(), QStringLiteral("VideoOutWnd1"));
    EXPECT_TRUE(Make(1)->IsToolBarOn());
}

TEST_F(PlayerWindowTest, TheTrackShowsPictureTicksSoundAndItsMiddle)
{
    const CRefPtr<CVideoSegment> s = Segment(8000);
    auto w = Make();
    w->resize(402, 302 + kToolbarHeight);
    w->OnCommand(CWndVideoOut::ID_AUDIO_TRACK);
    w->SetTime(AtMs(kStart, 1000));
    w->SetVideoSegments(Array({s.get()}));
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return w->GetCurrentFrame() != nullptr; }));
    // Reading ahead must be finished before the grab, or ticks and sound could still be lacking
    // from the image.
    ASSERT_TRUE(w->GetPlayer().WaitSettled());
    const CRect track = w->GetItemRect(kTrack);
    const QImage shot = w->grab().toImage();
    // Set this variable to a file name to keep the painted window for a look by eye.
    if (qEnvironmentVariableIsSet("VM_PLAYER_SHOT"))
        shot.save(qEnvironmentVariable("VM_PLAYER_SHOT"));
    // The middle is red; right of it (10 ms a column) the pictures' ticks
    // and the sound read ahead.
    EXPECT_EQ(shot.pixel(track.left + track.Width() / 2, track.top + 3) & 0xFFFFFFu, qRgb(255, 0, 0) & 0xFFFFFFu);
    int ticks = 0;
    int sound = 0;
    // Starts one column past the red middle line, so that line is counted neither as a tick nor as
    // sound.
    for (int x = track.left + track.Width() / 2 + 1; x < track.right; ++x) {
        const QRgb top = shot.pixel(x, track.top + 1);
        if (qBlue(top) > 200 && qRed(top) < 200)
            ++ticks;
        const QRgb middle = shot.pixel(x, track.top + track.Height() / 2);
        // Any blue with little red and green counts as sound. White fails the limits on red and
        // green, and black fails the one on blue.
        if (qBlue(middle) > 0 && qRed(middle) < 100 && qGreen(middle) < 100)
            ++sound;
    }
    // These are only lower bounds, so the test does not depend on how far ahead the player has
    // read.
    EXPECT_GE(ticks, 3);
    EXPECT_GT(sound, 10);
}

TEST_F(PlayerWindowTest, VideoSizeCommandsFitTheAreaToThePictureAndCheckWhenItFits)
{
    auto w = Make();
    auto checked = [&](UINT id) {
        // A fresh CCmdUI for each question. The result is 1 or 0 as the window set it, or -1 if it
        // did not set a check.
        CCmdUI ui(id);
        w->OnUpdateCommand(id, ui);
        return ui.Check().value_or(-1);
    };
    // Without a picture the size counts as 720 x 576, so half of it is 360 x 288. The video area
    // takes that size, and the window is larger by its frame and toolbar.
    w->OnCommand(CWndVideoOut::ID_SIZE_50);
    EXPECT_EQ(w->GetItemRect(kVideoArea).Width(), 360);
    EXPECT_EQ(w->GetItemRect(kVideoArea).Height(), 288);
    EXPECT_EQ(checked(CWndVideoOut::ID_SIZE_50), 1);
    EXPECT_EQ(checked(CWndVideoOut::ID_SIZE_100), 0);
    const QPoint at = w->pos();
    w->OnCommand(CWndVideoOut::ID_SIZE_100);
    EXPECT_EQ(w->GetItemRect(kVideoArea), CRect(1, 1, 721, 577));
    EXPECT_EQ(w->pos(), at) << "the top-left stays";
    EXPECT_EQ(checked(CWndVideoOut::ID_SIZE_100), 1);
}
