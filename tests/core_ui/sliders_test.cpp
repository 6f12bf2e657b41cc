// The speed and volume sliders and their tip, driven by the mouse.

#include "core/drawing/ButtonFaces.h"
#include "core/drawing/CDC.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/ui/CTipWnd.h"
#include "core/ui/SpeedSlider.h"
#include "core/ui/VolumeSlider.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <utility>
#include <vector>

namespace {

using Message = std::pair<UINT, WPARAM>;

// The sliders' parent: keeps every slider message posted to it.
class SliderParent : public CMessageReceiver<QWidget>
{
public:
    SliderParent()
    {
        resize(400, 100);
        for (UINT message : {WM_SLIDER_CHANGED, WM_VOLUME_CHANGED}) {
            // The message is captured by value, because the loop variable is gone by the time the
            // handler runs.
            m_messages.On(message, [this, message](const AppMessageEvent& event) {
                received.emplace_back(message, event.wParam());
                return 0;
            });
        }
    }
    // What was posted until now.
    std::vector<Message> Take()
    {
        // The messages are posted, not sent, so they are delivered here first. The handlers then
        // fill the list, which is handed out and left empty, so that the next call returns only
        // newer messages.
        QCoreApplication::sendPostedEvents(this);
        return std::exchange(received, {});
    }

    std::vector<Message> received;
};

Message Slider(WPARAM wParam)
{
    // The low byte of wParam is the part, 1 or 2 for a thumb and 0 for none; 0x100 is added when
    // the button is released. Thus 2 is a change of thumb 2 and 0x102 its release.
    return {WM_SLIDER_CHANGED, wParam};
}

class SpeedSliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        slider.Create(QRect(10, 10, 300, 30), &parent, 1001);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    // The point of the track above stop i, at the height of \a part.
    QPoint StopPoint(int i, int y) const
    {
        // Stop positions count from the track's left end. For the 300 pixel slider the track
        // starts at 15 and is 270 wide, so stop 4 lies at 15 + 4 * 270 / 7 = 169.
        return QPoint(slider.GetPartRect(SpeedSlider::kTrack).left() + SpeedSlider::StopPositions()[size_t(i)], y);
    }
    // A point of \a part's thumb that the other thumb does not cover
    // (thumb 1 overlaps the top of thumb 2).
    QPoint PressPoint(int part) const
    {
        const QRect thumb = slider.GetPartRect(part);
        // Thumb 1 covers rows 1 to 20 and thumb 2 rows 15 to 26. The centre of thumb 2 is row 20,
        // still under thumb 1 when both are at one stop, so row 25 is used.
        return part == SpeedSlider::kThumb2 ? QPoint(thumb.center().x(), thumb.bottom() - 1) : thumb.center();
    }
    // Presses \a part, moves through \a stops and releases at the last.
    void Drag(int part, const std::vector<int>& stops)
    {
        QPoint at = PressPoint(part);
        QTest::mousePress(&slider, Qt::LeftButton, {}, at);
        for (int stop : stops) {
            // Only x follows the stop; y stays at the height of the press. The last point is kept
            // for the release.
            at = StopPoint(stop, at.y());
            QTest::mouseMove(&slider, at);
        }
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, at);
    }

    // Declared before the slider, so that the slider is destroyed first. A parent widget deletes
    // the children it still has, which must not happen to a member.
    SliderParent parent;
    SpeedSlider slider;
};

TEST_F(SpeedSliderTest, TheThumbsSnapToTheStopsAndThumb2NeverStopsAtZero)
{
    EXPECT_EQ(slider.GetValue(1), 1.0);
    EXPECT_EQ(slider.GetValue(2), 1.0);
    QSignalSpy spy(&slider, &SpeedSlider::Notified);

    Drag(SpeedSlider::kThumb2, {0});
    // Stop 0 has the value 0, which thumb 2 does not take, so it ends on stop 1, 0.25. Thumb 1
    // does go to 0 below.
    EXPECT_EQ(slider.GetValue(2), 0.25);
    // The jump from stop 4 is a single move and posts a single change, however many stops lie
    // between.
    EXPECT_EQ(parent.Take(), (std::vector<Message>{Slider(2), Slider(0x102)}));

    Drag(SpeedSlider::kThumb1, {0});
    EXPECT_EQ(slider.GetValue(1), 0.0);
    EXPECT_EQ(parent.Take(), (std::vector<Message>{Slider(1), Slider(0x101)}));
    // Two drags with one change and one release each make four signals.
    EXPECT_EQ(spy.count(), 4);
    EXPECT_EQ(slider.GetPressedPart(), 0);

    // Dragged beyond either end, a thumb stays on the last stop.
    const QRect thumb = slider.GetPartRect(SpeedSlider::kThumb1);
    // The thumb now stands at stop 0, so this drag runs over the whole scale to the last stop,
    // 2.0.
    QTest::mousePress(&slider, Qt::LeftButton, {}, thumb.center());
    QTest::mouseMove(&slider, QPoint(slider.width() + 200, thumb.center().y()));
    EXPECT_EQ(slider.GetValue(1), 2.0);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(slider.width() + 200, thumb.center().y()));
}

TEST_F(SpeedSliderTest, ADragAcrossThreeStopsPostsThreeChangesThenTheRelease)
{
    // From 1.0 (stop 4) over 0.75, 0.5 and 0.25.
    const QRect thumb = slider.GetPartRect(SpeedSlider::kThumb1);
    QTest::mousePress(&slider, Qt::LeftButton, {}, thumb.center());
    EXPECT_EQ(slider.GetPressedPart(), SpeedSlider::kThumb1);
    for (int stop : {3, 2, 1}) {
        QTest::mouseMove(&slider, StopPoint(stop, thumb.center().y()));
        // The tip shows the value centred over the thumb, its bottom at the slider's top.
        ASSERT_TRUE(slider.GetTip()->isVisible());
        EXPECT_EQ(slider.GetTip()->GetLines(), QStringList{QString::number(SpeedSlider::kStopValues[size_t(stop)])});
        // QRect::bottom() is the last row inside the tip, so one is added to get the row where the
        // slider begins.
        EXPECT_EQ(slider.GetTip()->geometry().bottom() + 1, slider.mapToGlobal(QPoint(0, 0)).y());
    }
    // A move within the same stop changes nothing.
    QTest::mouseMove(&slider, StopPoint(1, thumb.center().y()) + QPoint(1, 0));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, StopPoint(1, thumb.center().y()));
    EXPECT_FALSE(slider.GetTip()->isVisible());
    EXPECT_EQ(slider.GetValue(1), 0.25);
    EXPECT_EQ(parent.Take(), (std::vector<Message>{Slider(1), Slider(1), Slider(1), Slider(0x101)}));
}

TEST_F(SpeedSliderTest, AClickOnTheTrackPostsOnlyTheRelease)
{
    QSignalSpy spy(&slider, &SpeedSlider::Notified);
    const QPoint onTrack = StopPoint(1, slider.GetPartRect(SpeedSlider::kTrack).center().y());
    // Thumb 1 reaches over the full height of the track, so only the horizontal distance keeps the
    // click off it: stop 1 is at x = 53, while the thumb at stop 4 starts at 156. The two checks
    // guard this premise.
    ASSERT_FALSE(slider.GetPartRect(SpeedSlider::kThumb1).contains(onTrack));
    ASSERT_FALSE(slider.GetPartRect(SpeedSlider::kThumb2).contains(onTrack));
    QTest::mouseClick(&slider, Qt::LeftButton, {}, onTrack);
    // No thumb was pressed, so the part is 0 and only the release bit is left.
    EXPECT_EQ(parent.Take(), (std::vector<Message>{Slider(0x100)}));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), int(WM_SLIDER_CHANGED));
    EXPECT_EQ(spy.at(0).at(1).toInt(), 0x100);
    EXPECT_EQ(slider.GetValue(1), 1.0);
}

TEST_F(SpeedSliderTest, PartsAndValuesOffTheStops)
{
    const QRect track = slider.GetPartRect(SpeedSlider::kTrack);
    // Half the width of thumb 1 plus two pixels, 15 in all. A thumb centred on the track's left
    // end therefore still begins inside the slider, at 15 - 13 = 2.
    const int inset = 27 / 2 + 2;
    EXPECT_EQ(track, QRect(QPoint(inset, 7), QPoint(300 - inset - 1, 16)));
    // The track is divided by 7 although the last stop is number 6, so that stop lies at 231 of
    // 270 pixels, short of the right end.
    EXPECT_EQ(SpeedSlider::StopPositions()[6], 6 * track.width() / 7);

    const QRect thumb1 = slider.GetPartRect(SpeedSlider::kThumb1);
    EXPECT_EQ(thumb1.size(), QSize(27, 20));
    EXPECT_EQ(thumb1.top(), 1);
    // A thumb is centred on its stop: 15 + 154 - 13 = 156.
    EXPECT_EQ(thumb1.left(), track.left() + SpeedSlider::StopPositions()[4] - 27 / 2);
    const QRect thumb2 = slider.GetPartRect(SpeedSlider::kThumb2);
    EXPECT_EQ(thumb2.size(), QSize(11, 12));
    EXPECT_EQ(thumb2.top(), 15);
    // A part number that does not exist gives an empty rectangle.
    EXPECT_TRUE(slider.GetPartRect(3).isEmpty());

    // 0.6 is no stop: the thumb sits at the track's left end.
    slider.SetValue(0.6, SpeedSlider::kThumb1);
    // The value is kept as it was set; only the place of the thumb falls back.
    EXPECT_EQ(slider.GetValue(1), 0.6);
    EXPECT_EQ(slider.GetPartRect(SpeedSlider::kThumb1).left(), track.left() - 27 / 2);
    slider.SetValue(1.5, SpeedSlider::kThumb2);
    EXPECT_EQ(slider.GetPartRect(SpeedSlider::kThumb2).left(), track.left() + SpeedSlider::StopPositions()[5] - 11 / 2);
    slider.SetValue(1.5, 3);
    // Setting a part that does not exist has no effect, and reading it gives 0.
    EXPECT_EQ(slider.GetValue(3), 0.0);
    EXPECT_TRUE(parent.Take().empty()) << "values set by the program are not reported";
}

TEST_F(SpeedSliderTest, ResizingOneSliderMovesTheStopsOfAnother)
{
    SpeedSlider other;
    other.Create(QRect(10, 50, 300, 30), &parent, 1002);
    const int before = other.GetPartRect(SpeedSlider::kThumb2).left();
    // The stop positions are static and shared, so the slider resized last decides them for all.
    // Its track is now 130 wide and stop 4 moves from 154 to 74, which takes the other slider's
    // thumb from 164 to 84 although that slider kept its size.
    slider.resize(160, 30);
    const int trackWidth = slider.GetPartRect(SpeedSlider::kTrack).width();
    EXPECT_EQ(SpeedSlider::StopPositions()[4], 4 * trackWidth / 7);
    EXPECT_EQ(other.GetPartRect(SpeedSlider::kThumb2).left(),
              other.GetPartRect(SpeedSlider::kTrack).left() + 4 * trackWidth / 7 - 11 / 2);
    EXPECT_LT(other.GetPartRect(SpeedSlider::kThumb2).left(), before);
}

TEST_F(SpeedSliderTest, ThumbsAreDrawnInTheButtonFaceAndLighterWhilePressed)
{
    QPalette palette = slider.palette();
    // Both roles get one colour, so the expected pixels are the same whichever of them fills the
    // background.
    palette.setColor(QPalette::Button, QColor(90, 120, 150));
    palette.setColor(QPalette::Window, QColor(90, 120, 150));
    slider.setPalette(palette);
    // A point of the thumb's grey face, away from its edges and groove.
    const QRect thumb = slider.GetPartRect(SpeedSlider::kThumb1);
    const QPoint face = thumb.topLeft() + QPoint(6, 9);
    EXPECT_EQ(slider.grab().toImage().pixelColor(face), QColor(90, 120, 150));
    // The cut corner lets the background through: the face too, as the slider fills with it.
    EXPECT_EQ(slider.grab().toImage().pixelColor(thumb.topLeft()), QColor(90, 120, 150));
    // The button is held down during the grab, because the lighter face shows only while the thumb
    // is pressed.
    QTest::mousePress(&slider, Qt::LeftButton, {}, thumb.center());
    EXPECT_EQ(slider.grab().toImage().pixelColor(face), ToQColor(MixColours(RGB(255, 255, 255), RGB(90, 120, 150))));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, thumb.center());
}

TEST(VolumeSlider, DraggedPastItsRightEndItStopsAtTheMaximumAndShowsThePercentage)
{
    SliderParent parent;
    VolumeSlider slider;
    // 65535 stands for 100 percent, so this maximum is 200 percent and 65535 lies in the middle of
    // the track.
    constexpr int kMaximum = 2 * 65535;
    slider.Create(QRect(10, 10, 200, 28), &parent, 1003, kMaximum);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // A new slider starts at 1, not at 0.
    EXPECT_EQ(slider.GetPos(), 1);
    slider.SetPos(65535);
    const QRect track = slider.GetTrackRect();
    EXPECT_EQ(track, QRect(QPoint(10, 5), QPoint(200 - 11, 21)));
    // The track runs from 10 to 189 and is 180 wide. The middle is at 10 + 90, and half of the 10
    // pixel thumb is taken off, so it starts at 95.
    EXPECT_EQ(slider.GetThumbRect(), QRect(track.left() + track.width() / 2 - 5, 2, 10, 23));

    QTest::mousePress(&slider, Qt::LeftButton, {}, slider.GetThumbRect().center());
    EXPECT_TRUE(slider.IsDragging());
    QTest::mouseMove(&slider, QPoint(track.left() + track.width() / 4, 10));
    // A quarter of the track is 45 pixels, and 131070 / 4 is cut to 32767.
    EXPECT_EQ(slider.GetPos(), kMaximum / 4);
    // 32767 of 0xFFFF: the percentage is cut, not rounded.
    EXPECT_EQ(slider.GetTip()->GetLines(), QStringList{QStringLiteral("49")});
    QTest::mouseMove(&slider, QPoint(slider.width() + 300, 10));
    EXPECT_EQ(slider.GetPos(), kMaximum);
    ASSERT_TRUE(slider.GetTip()->isVisible());
    EXPECT_EQ(slider.GetTip()->GetLines(), QStringList{QStringLiteral("200")});
    // Still at the maximum: no further change.
    QTest::mouseMove(&slider, QPoint(slider.width() + 400, 10));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(slider.width() + 400, 10));
    EXPECT_FALSE(slider.GetTip()->isVisible());
    // One change for the quarter and one for the maximum. Changes come as WM_VOLUME_CHANGED, but
    // the release comes as WM_SLIDER_CHANGED with 0x101, as from the speed slider.
    EXPECT_EQ(parent.Take(), (std::vector<Message>{{WM_VOLUME_CHANGED, 1}, {WM_VOLUME_CHANGED, 1}, Slider(0x101)}));

    // Below the left end: 0. A press beside the thumb moves nothing.
    QTest::mousePress(&slider, Qt::LeftButton, {}, slider.GetThumbRect().center());
    QTest::mouseMove(&slider, QPoint(-50, 10));
    EXPECT_EQ(slider.GetPos(), 0);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(-50, 10));
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(track.right() - 2, 10));
    EXPECT_EQ(slider.GetPos(), 0);
    // The click beside the thumb adds only its release, with part 0.
    EXPECT_EQ(parent.Take(), (std::vector<Message>{{WM_VOLUME_CHANGED, 1}, Slider(0x101), Slider(0x100)}));
}

TEST(TipWnd, SizedFromTheStatusFontAndPlacedByItsFlags)
{
    QWidget owner;
    owner.show();
    CTipWnd tip;
    tip.Create(&owner);
    EXPECT_FALSE(tip.isVisible());
    // Until it is first shown, the tip is hidden and has a provisional size.
    EXPECT_EQ(tip.geometry(), QRect(0, 0, 10, 10));

    const QFontMetrics metrics(QApplication::font("QStatusBar"));
    const QString text = QStringLiteral("1.5\nspeed");
    // The width is that of the longest line plus 4 pixels on each side; the height is two lines
    // plus 3 pixels above and below.
    const QSize size(std::max(metrics.horizontalAdvance(QStringLiteral("1.5")),
                              metrics.horizontalAdvance(QStringLiteral("speed"))) +
                         2 * (1 + 3),
                     2 * metrics.height() + 2 * (1 + 2));
    const QPoint at(400, 300);
    // Each flag ties one edge to the point. Without a flag for an axis the tip is centred on that
    // axis, so 0 centres it on both.
    const struct {
        int flags;
        QPoint topLeft;
    } cases[] = {
        {CTipWnd::kBottomAtY, QPoint(at.x() - size.width() / 2, at.y() - size.height())},
        {CTipWnd::kLeftAtX | CTipWnd::kBottomAtY, QPoint(at.x(), at.y() - size.height())},
        {CTipWnd::kRightAtX | CTipWnd::kBottomAtY, QPoint(at.x() - size.width(), at.y() - size.height())},
        {CTipWnd::kTopAtY, QPoint(at.x() - size.width() / 2, at.y())},
        {0, QPoint(at.x() - size.width() / 2, at.y() - size.height() / 2)},
    };
    // The same tip is shown again without being hidden, so each call must also move a tip that is
    // already visible.
    for (const auto& c : cases) {
        tip.Show(at.x(), at.y(), text, c.flags);
        EXPECT_EQ(tip.GetLines(), (QStringList{"1.5", "speed"}));
        EXPECT_EQ(tip.geometry(), QRect(c.topLeft, size)) << "flags " << c.flags;
        EXPECT_EQ(tip.mapToGlobal(QPoint(0, 0)), c.topLeft) << "in screen coordinates";
        EXPECT_TRUE(tip.isVisible());
        // The tip must not take the activation from the window being worked in.
        EXPECT_FALSE(tip.isActiveWindow());
    }
    tip.Hide();
    EXPECT_FALSE(tip.isVisible());
}

} // namespace
