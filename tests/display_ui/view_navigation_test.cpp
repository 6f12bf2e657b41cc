// Moving along a record in the EEG view, offscreen: the clamped scroll
// position and its guard, the keys, the wheel, the time picker, the status
// panes, and the scroll bar with its event marks, its repeat and its
// release.

#include "core/drawing/SmoothLines.h"
#include "core/keys/CHeldKeys.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/messages/CCmdUI.h"
#include "core/messages/CommandIds.h"
#include "core/text/TextFormat.h"
#include "display/Navigation.h"
#include "display/ViewPlayer.h"
#include "display/ui/CMyScrollBar.h"
#include "display/ui/CVmView.h"
#include "display/ui/EEGWnd.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/model/MontageTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

using namespace displaytest;

namespace {

// Each test builds its own view with MakeView and holds it as a local, so the view goes before the
// fixture's record and montage library, which it points to. The helpers below work on the view
// they are given, not on a member.
class ViewNavigationTest : public ::testing::Test, public PaneFixture
{
protected:
    // A record of \a seconds at 500 Hz (5000 px at 30 mm/s for 50 s) in a
    // view whose pane is 800 px wide.
    std::unique_ptr<CVmView> MakeView(int seconds = 50, double rate = 500, COleDateTime start = {})
    {
        // The samples rise from 0 to 49 and start again. At 500 Hz that pattern repeats every 0.1
        // s, which is every 10 px at 100 px/s. Chunk and montage go into the record before the
        // view is made from it.
        AddChunk(int(seconds * rate), 2, rate, [](int, std::int64_t k) { return double(k % 50); }, start);
        AddMonopolarMontage(2);
        auto view = std::make_unique<CVmView>(&doc);
        // The pane's 800 px are what the view's 870 leave beside the label column. The first test
        // asserts this width, and page steps and centring rest on it.
        view->resize(870, 400);
        view->OnInitialUpdate();
        // The paper speed is set after the initial update so that nothing loaded there decides the
        // scale. At 30 mm/s a second takes 100 px, which is the factor behind the pixel numbers in
        // these tests.
        view->SetPaperSpeed(30, 0);
        view->RecalcLayout();
        return view;
    }
    // A click is a press and a release, so no key is still held when this returns. A test that
    // needs a held key uses keyPress itself.
    static void Key(CVmView& view, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(&view, key, modifiers);
    }
    // Reads a status pane the way the frame would, by letting the view's update handler fill in a
    // CCmdUI. A pane the handler gives no text reads as an empty string.
    static QString Pane(CVmView& view, UINT id)
    {
        CCmdUI ui(id);
        view.OnUpdateCommand(id, ui);
        return ui.Text().value_or(QString());
    }

    montagetest::ScopedMontageLibrary library;
};

// Resizes lead back into the view while it scrolls.
class ScrollOnResize : public QObject
{
public:
    // Keeps a reference to the view, so the view has to outlive the filter. Qt drops a filter from
    // the widgets it watches when the filter object is destroyed.
    explicit ScrollOnResize(CVmView& view) : m_view(view) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The count goes up before the nested scroll, so a test can tell that the scroll was
        // really tried even when it moved nothing.
        if (event->type() == QEvent::Resize) {
            ++resizes;
            m_view.ScrollBy(50);
        }
        // Returning false passes the resize on to the pane, which still has to lay itself out.
        return false;
    }
    int resizes = 0;

private:
    CVmView& m_view;
};

// Keeps only a flag, so a test can set the playing state directly and see afterwards whether the
// view paused or resumed it.
class FakePlayer final : public ViewPlayer
{
public:
    bool IsPlaying() const override { return playing; }
    void SetPlay(bool play) override { playing = play; }
    void OnPlayKey() override { ++playKeys; }
    bool playing = false;
    int playKeys = 0;
};

} // namespace

TEST_F(ViewNavigationTest, ScrollPositionStaysInTheRecord)
{
    auto view = MakeView();
    ASSERT_EQ(view->GetEegWnd()->width(), 800);
    ASSERT_EQ(view->GetTotalWidth(), 5000);
    Key(*view, Qt::Key_End, Qt::ControlModifier);
    // Ctrl+End puts the record's end at the pane's right edge: 5000 - 800 = 4200. ScrollBy may go
    // further, up to the full 5000, so the two limits differ.
    EXPECT_EQ(view->GetDisplay().m_nScrollX, 4200);
    view->ScrollBy(10000);
    EXPECT_EQ(view->GetDisplay().m_nScrollX, 5000) << "the end may reach the left edge";
    Key(*view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view->GetDisplay().m_nScrollX, 0);
    view->ScrollBy(-10);
    EXPECT_EQ(view->GetDisplay().m_nScrollX, 0);
    // PageDown and PageUp turn a pane; the record keeps its left-edge time
    // in 400ths of a second.
    Key(*view, Qt::Key_PageDown);
    Key(*view, Qt::Key_PageDown);
    EXPECT_EQ(view->GetDisplay().m_nScrollX, 1600);
    // Two pages of 800 px are 1600 px, or 16 s at 100 px/s, which the record keeps as 16 * 400 =
    // 6400.
    EXPECT_EQ(doc.m_nStartPoint, 16 * 400);
    Key(*view, Qt::Key_PageUp);
    EXPECT_EQ(view->GetDisplay().m_nScrollX, 800);
}

// What the pane shows after a scroll, as the window system has it, is what
// a full repaint shows: the scale marker and the ruler stand where they
// stand, with no copy carried along by the moved pixels.
TEST_F(ViewNavigationTest, AScrollLeavesNoCopyOfWhatStandsStill)
{
    // Unsmoothed traces fall on neighbouring pixels where only a part of
    // the pane is drawn again: the pixels are compared as smoothed.
    const int smooth = g_nSmoothLines.exchange(kDefaultSmoothLines);
    // The smoothing setting is global to the process. The guard puts it back even when an ASSERT
    // leaves the test early, so later tests draw as before.
    const auto restoreSmooth = qScopeGuard([smooth] { g_nSmoothLines = smooth; });
    auto view = MakeView();
    view->GetDisplay().m_bScaleMarker = 1;
    view->GetDisplay().m_ptScaleMarker = CPoint(300, 150);
    view->GetDisplay().SetRuler(true);
    view->GetDisplay().MoveRuler(CPoint(500, 250));
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QWidget* pane = view->GetEegWnd();
    // Takes the pixels from the screen and not with QWidget::grab(), which would render the pane
    // afresh and so hide anything a scroll left behind. Pending events are handled first so that
    // the scroll's own painting is done.
    const auto shown = [&] {
        QApplication::processEvents();
        const QPoint at = pane->mapTo(view->window(), QPoint(0, 0));
        return view->window()->screen()->grabWindow(view->window()->winId(), at.x(), at.y(), pane->width(),
                                                     pane->height()).toImage();
    };
    // The result is dropped; the call lets the first painting finish before anything scrolls.
    shown();
    // The steps go both ways and lead to 123, 46 and 447, so none of them is cut short by the
    // record's ends.
    for (const std::int64_t dx : {123, -77, 401}) {
        view->ScrollBy(dx);
        const QImage scrolled = shown();
        // repaint() draws the whole pane at once, which gives the reference picture for the same
        // position.
        pane->repaint();
        EXPECT_EQ(scrolled, shown()) << "after a scroll by " << dx;
    }
}

TEST_F(ViewNavigationTest, AScrollStartedFromInsideAScrollIsIgnored)
{
    // The bar's coming re-lays the pane out inside the scroll: the scroll
    // that the resize starts does nothing.
    auto small = MakeView(5);
    // Qt holds back the resize events of a hidden widget until it is shown, so the view must be
    // visible for the bar's coming to resize the pane inside the scroll.
    small->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(small.get()));
    // 5 s are 500 px and fit into the pane, so the bar starts hidden. Scrolling away from 0 is
    // what brings it.
    ASSERT_EQ(small->GetTotalWidth(), 500);
    ASSERT_FALSE(small->GetScrollBar()->isVisibleTo(small.get()));
    ScrollOnResize reentry(*small);
    // Installed only after the view is on screen, so the resizes of the first layout neither count
    // nor scroll.
    small->GetEegWnd()->installEventFilter(&reentry);
    small->ScrollBy(100);
    // Without at least one resize the nested scroll would not have been tried, and the position
    // below would prove nothing. The final 100 is the outer scroll alone; a nested one that took
    // effect would have added its 50.
    EXPECT_GE(reentry.resizes, 1);
    EXPECT_TRUE(small->GetScrollBar()->isVisibleTo(small.get()));
    EXPECT_EQ(small->GetDisplay().m_nScrollX, 100);
}

TEST_F(ViewNavigationTest, ScaleKeysStepThroughTheLists)
{
    auto view = MakeView();
    // Each row sets its own starting value, so the rows do not depend on their order. The second
    // row starts at 120 and expects 120: a step beyond the list's last entry keeps the value.
    // Sensitivity 7 goes to 10 with Down and to 5 with Up, so Up gives the smaller number and the
    // taller trace.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<void()> set;
        std::function<double()> get;
        double expected;
    } cases[] = {
        {Qt::Key_Right, Qt::ControlModifier, [&] { view->SetPaperSpeed(30, 0); }, [&] { return view->GetPaperSpeed(); }, 60},
        {Qt::Key_Right, Qt::ControlModifier, [&] { view->SetPaperSpeed(120, 0); }, [&] { return view->GetPaperSpeed(); }, 120},
        {Qt::Key_Left, Qt::ControlModifier, [&] { view->SetPaperSpeed(60, 0); }, [&] { return view->GetPaperSpeed(); }, 30},
        {Qt::Key_Down, {}, [&] { view->SetSensitivity(7); }, [&] { return view->GetSensitivity(); }, 10},
        {Qt::Key_Up, {}, [&] { view->SetSensitivity(7); }, [&] { return view->GetSensitivity(); }, 5},
        {Qt::Key_Up, Qt::ShiftModifier, [&] { view->SetHighPass(0.5); }, [&] { return view->GetHighPass(); }, 1},
        {Qt::Key_Down, Qt::ControlModifier, [&] { view->SetLowPass(35); }, [&] { return view->GetLowPass(); }, 30},
    };
    for (const auto& c : cases) {
        c.set();
        Key(*view, c.key, c.modifiers);
        // The key sequence in the message names the row that failed, since the loop runs them all
        // from one line.
        EXPECT_EQ(c.get(), c.expected) << QTest::toString(QKeySequence(int(c.key) | int(c.modifiers)));
    }
    EXPECT_EQ(view->GetDisplay().m_nScrollX, 0) << "the scale keys move nothing";
}

TEST_F(ViewNavigationTest, WheelAndArrowsDriveTheSmoothScrolling)
{
    auto view = MakeView();
    const auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(200, 100), QPointF(200, 100), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &event);
        // The event is sent directly to the view, so its accepted flag shows whether the view took
        // the wheel or left it for a parent.
        EXPECT_TRUE(event.isAccepted());
    };
    // 240 is two wheel notches of 120. Turned away from the user they aim 400 px back, towards the
    // record's start.
    wheel(240);
    EXPECT_EQ(view->m_Animation.m_nAnimTarget, -400);
    // A quarter of a notch starts no animation and leaves none running, although the turn before
    // had set a target.
    wheel(30);
    EXPECT_FALSE(view->m_Animation.IsActive());

    // Right starts forwards at 100 and its release ends the hold; on a
    // stepped clock the steps move the record.
    double now = 0;
    // The animation takes its time from this variable, so the distance covered does not depend on
    // how fast the test runs.
    view->m_Animation.SetClock([&now] { return now; });
    // Advances the clock by 10 ms for each animation message and stops early once the animation
    // has ended, so the count is an upper limit.
    const auto step = [&](int steps) {
        for (int i = 0; i < steps && view->m_Animation.IsActive(); ++i) {
            now += 10;
            sendAppMessage(view.get(), WM_VIEW_ANIMATE);
        }
    };
    // Pressed without release, so the hold can be stepped: ten steps keep the key down for 100 ms.
    QTest::keyPress(view.get(), Qt::Key_Right);
    EXPECT_EQ(view->m_Animation.m_nAnimTarget, 100);
    step(10);
    QTest::keyRelease(view.get(), Qt::Key_Right);
    EXPECT_EQ(view->m_Animation.m_nAnimHold, 0) << "released";
    step(100);
    EXPECT_FALSE(view->m_Animation.IsActive());
    // About 0.2 x (100 ms held - 100 ms lag + 100 ms coasting).
    EXPECT_GT(view->GetDisplay().m_nScrollX, 5);
    // The estimate above comes to 0.2 * 100 = 20 px; the bounds leave room for the rounding of
    // single steps.
    EXPECT_LT(view->GetDisplay().m_nScrollX, 40);
    // Without "SmoothDrive" the arrow jumps by the screen scale.
    services.smoothDrive = false;
    // Starting from 1000 leaves space on the left, so the jump of 100 px is not cut off at 0.
    view->ScrollTo(1000);
    const std::int64_t before = view->GetDisplay().m_nScrollX;
    Key(*view, Qt::Key_Left);
    EXPECT_EQ(view->GetDisplay().m_nScrollX, before - 100);
    EXPECT_FALSE(view->m_Animation.IsActive());
}

TEST_F(ViewNavigationTest, DraggingWithTheMouseScrollKeyHeldMovesTheRecord)
{
    auto view = MakeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->ScrollTo(1000);
    EEGWnd* pane = view->GetEegWnd();
    CHeldKeys& keys = CHeldKeys::Instance();
    // The held keys are one shared instance. Clearing them on every way out keeps a space bar from
    // staying down for later tests.
    const auto clear = qScopeGuard([&keys] { keys.Clear(); });
    keys.Press(VK_SPACE);
    QTest::mouseMove(pane, QPoint(400, 100));
    EXPECT_TRUE(view->IsMouseScrollMode());
    EXPECT_EQ(pane->cursor().shape(), Qt::BitmapCursor) << "the mouse-scroll cursor";
    QTest::mousePress(pane, Qt::LeftButton, {}, QPoint(400, 100));
    // Built by hand to carry the state of a drag: no button changes with the move, but the left
    // one is listed as down.
    QMouseEvent move(QEvent::MouseMove, QPointF(250, 120), pane->mapToGlobal(QPointF(250, 120)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane, &move);
    // The pointer went from 400 to 250, so 150 px are added to 1000. The 20 px downwards do not
    // count.
    EXPECT_EQ(view->GetDisplay().m_nScrollX, 1150) << "dragged left: later in the record";
    QTest::mouseRelease(pane, Qt::LeftButton, {}, QPoint(250, 120));
    keys.Release(VK_SPACE);
    QTest::mouseMove(pane, QPoint(260, 120));
    EXPECT_FALSE(view->IsMouseScrollMode());
    EXPECT_EQ(pane->cursor().shape(), Qt::ArrowCursor);
    // A selection turns the mode off.
    keys.Press(VK_SPACE);
    view->GetDisplay().m_Selection.Add(10, 20);
    // The space key is held again at this point, so the mode is off because of the selection and
    // not for want of the key.
    EXPECT_FALSE(view->IsMouseScrollMode());
}

TEST_F(ViewNavigationTest, TimePickerLandsOnTheNearestDay)
{
    // Two hours at 10 Hz from 23:50: 720,000 px.
    auto view = MakeView(7200, 10, COleDateTime(2024, 3, 5, 23, 50, 0));
    EXPECT_EQ(view->OnTimePickerFocus(), COleDateTime(2024, 3, 5, 23, 50, 0));
    // The picker gives a time without a date. 0:30 on 5 March lies over 23 hours before the start,
    // 0:30 on 6 March 40 minutes after it, so the later day is taken: 40 * 60 * 100 = 240,000 px.
    view->OnTimePickerChange(0, 30, 0);
    EXPECT_EQ(view->GetDisplay().m_nScrollX, 40 * 60 * 100);
    EXPECT_EQ(view->OnTimePickerFocus(), COleDateTime(2024, 3, 6, 0, 30, 0));
}

TEST_F(ViewNavigationTest, StatusPanes)
{
    auto view = MakeView();
    view->ScrollTo(1234);
    // 1234 px are 12.34 s. A COleDateTimeSpan counts in days, hence the division by 86400.
    EXPECT_EQ(Pane(*view, ID_INDICATOR_LENGTH), FormatSpan(COleDateTimeSpan(12.34 / 86400)));
    view->GetDisplay().m_Selection.Add(100, 350);
    // With a selection the same pane shows its length in brackets instead of the position: 350 -
    // 100 = 250 px, or 2.5 s.
    EXPECT_EQ(Pane(*view, ID_INDICATOR_LENGTH), u'[' + FormatSpan(COleDateTimeSpan(2.5 / 86400)) + u']');
    view->GetDisplay().m_Selection.RemoveAll();
    view->SetSensitivity(7);
    view->SetHighPass(0.5);
    view->SetLowPass(35);
    EXPECT_EQ(Pane(*view, ID_INDICATOR_SCALES), QStringLiteral("30mm, 7uV, [0.5-35]Hz"));
    EXPECT_EQ(Pane(*view, ID_INDICATOR_DATE), FormatTimeHMS(view->GetTimeAt(0), 1));
}

TEST_F(ViewNavigationTest, TheDatePaneShowsTheTimeUnderThePointerWhileItIsOverThePane)
{
    auto view = MakeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    EEGWnd* pane = view->GetEegWnd();
    QTest::mouseMove(pane, QPoint(300, 100));
    // Whether the pointer is over the pane is known only after the enter event has been handled,
    // so the test waits for it before asking for the text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->underMouse(); }));
    const QString under = FormatTimeHMS(view->GetTimeAt(300), 1);
    // 300 px are 3 s. If both times gave the same text, the check after this could not tell
    // pointer from left edge.
    ASSERT_NE(under, FormatTimeHMS(view->GetTimeAt(0), 1));
    EXPECT_EQ(Pane(*view, ID_INDICATOR_DATE), under);
    // Off the pane, on the trace labels: the pane's left edge.
    QTest::mouseMove(view.get(), QPoint(2, 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->underMouse(); }));
    EXPECT_EQ(Pane(*view, ID_INDICATOR_DATE), FormatTimeHMS(view->GetTimeAt(0), 1));
}

TEST_F(ViewNavigationTest, EventMarksFollowTheRecordAndAClickOnOneCentresIt)
{
    auto view = MakeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    for (double seconds : {10.0, 25.0, 50.0}) {
        auto* e = new CVmEvent;
        // Offsets from the record's start, in days. The last event falls exactly on the record's
        // end.
        e->m_time = kStart + COleDateTimeSpan(seconds / 86400);
        e->m_strLabel = QStringLiteral("at %1").arg(seconds);
        doc.m_Events.InsertSorted(e);
    }
    view->UpdateEventMarks();
    CMyScrollBar* bar = view->GetScrollBar();
    ASSERT_EQ(bar->GetMarks().size(), 3u);
    // A mark's position is its event's share of the record: 10 s of 50 s is a fifth, and a fifth
    // of 32000 is 6400.
    EXPECT_EQ(bar->GetMarks()[0].position, 6400);
    EXPECT_EQ(bar->GetMarks()[2].position, Navigation::kBarRange) << "the record's end";
    EXPECT_EQ(bar->GetMarkX(2), bar->GetPartRect(ScrollBarGeometry::Track).right);

    // Hovering the middle mark shows its text; a click centres its event.
    bar->SetTicking(false);
    // Three pixels beside the mark is still within its reach of four.
    const QPoint at(bar->GetMarkX(1) + 3, bar->height() / 2);
    QTest::mouseMove(bar, at);
    bar->OnTimer();
    EXPECT_EQ(bar->GetHotMark(), 1);
    // Lets the view handle what the bar has queued for it before the hint is read.
    QApplication::processEvents();
    EXPECT_EQ(services.hint, QStringLiteral("at 25"));
    QTest::mousePress(bar, Qt::LeftButton, {}, at);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
    QApplication::processEvents();
    // Off the mark its hint goes.
    services.hint = QStringLiteral("at 25");
    QTest::mouseMove(bar, at + QPoint(20, 0));
    bar->OnTimer();
    EXPECT_EQ(bar->GetHotMark(), -1);
    // The text was put back by hand above, so an empty hint here can only come from leaving the
    // mark.
    EXPECT_TRUE(services.hint.isEmpty());
    const std::int64_t eventX = 2500;
    const std::int64_t left = view->GetDisplay().m_nScrollX;
    // The event lies at 25 s * 100 = 2500 px, and the exact middle of the pane would put it 400 px
    // from the left edge.
    EXPECT_GT(eventX - left, 300);
    EXPECT_LT(eventX - left, 400) << "about the middle of the pane, less half its label";
}

TEST_F(ViewNavigationTest, TheBarPausesAPlayingPlayerAndItsReleaseResumesIt)
{
    auto view = MakeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    FakePlayer player;
    player.playing = true;
    view->SetActivePlayer(&player);
    CMyScrollBar* bar = view->GetScrollBar();
    // With its own ticking off, the bar moves on only when the test calls OnTimer, so one call is
    // exactly one step.
    bar->SetTicking(false);
    const QPoint rightArrow(bar->width() - 3, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, rightArrow);
    bar->OnTimer();
    QApplication::processEvents();
    EXPECT_EQ(view->GetDisplay().m_nScrollX, 10);
    EXPECT_FALSE(player.playing);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, rightArrow);
    QApplication::processEvents();
    EXPECT_TRUE(player.playing) << "the release's end of scrolling resumes it";
    // The hold taken when the scrolling began has been given back; a rest here would keep later
    // playback paused.
    EXPECT_EQ(view->m_nPlaybackHold, 0);

    // Dragging the thumb: the record follows and the hint shows the
    // left edge's time.
    const CRect thumb = bar->GetPartRect(ScrollBarGeometry::Thumb);
    const QPoint grip(thumb.left + 2, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QTest::mouseMove(bar, grip + QPoint(100, 0));
    bar->OnTimer();
    const std::int64_t dragged = view->GetDisplay().m_nScrollX;
    // The record's 5000 px are spread over a bar in an 870 px view, so each bar pixel stands for
    // more than five of them, and 100 for more than 500.
    EXPECT_GT(dragged, 500);
    EXPECT_EQ(services.hint, view->GetTimeAt(0).Format(QStringLiteral("%H:%M:%S\n%d.%m")));
    EXPECT_FALSE(player.playing);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grip + QPoint(100, 0));
    QApplication::processEvents();
    EXPECT_TRUE(player.playing);
    EXPECT_TRUE(services.hint.isEmpty()) << "the hint goes with the button";
    // The view keeps the plain pointer, and the player, declared after the view, is destroyed
    // first. Taking it back keeps the view from reaching a dead object.
    view->SetActivePlayer(nullptr);
}

// --- the scroll bar alone ---

namespace {

// The bar's owner: notes what the bar tells it.
class BarOwner : public QWidget
{
public:
    // Application messages end here. For WM_HSCROLL the low 16 bits of wParam are the scroll code
    // and are noted; the owner never moves the bar in answer, so the thumb stays until a test sets
    // it.
    bool event(QEvent* e) override
    {
        if (e->type() == AppMessageEvent::EventType()) {
            const auto* m = static_cast<AppMessageEvent*>(e);
            if (m->message() == WM_HSCROLL)
                codes.push_back(int(m->wParam() & 0xFFFF));
            return true;
        }
        return QWidget::event(e);
    }
    // Handles queued messages first, then empties the list, so each call returns only what came
    // since the last one.
    std::vector<int> TakeCodes()
    {
        QApplication::processEvents();
        return std::exchange(codes, {});
    }
    std::vector<int> codes;
};

class ScrollBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner.resize(500, 40);
        bar = new CMyScrollBar(&owner);
        bar->SetTicking(false);
        bar->setGeometry(0, 0, 500, 20);
        bar->show();
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
        // Range 0 to 32000, a page of 3200 and position 12800: the thumb covers a tenth of the
        // track and starts at 40 percent, leaving page areas on both sides.
        bar->SetScrollInfo({0, 32000, 3200, 12800});
        arrow = bar->GetArrowWidth();
    }
    int Middle() const { return bar->height() / 2; }

    TestViewServices services;
    // The bar is a child of the owner and is deleted with it. The services stand before the owner,
    // so they are still there while both are destroyed.
    BarOwner owner;
    CMyScrollBar* bar = nullptr;
    int arrow = 0;
};

} // namespace

TEST_F(ScrollBarTest, HotMarksWithinFourPixelsTakeTheClickFromThePage)
{
    bar->SetMarks({{3200, nullptr}});
    const int x = bar->GetMarkX(0);
    // The mark must lie in the page area left of the thumb, or the click on it would have no
    // paging to take precedence over.
    ASSERT_LT(x, bar->GetPartRect(ScrollBarGeometry::Thumb).left);
    QTest::mouseMove(bar, QPoint(x + 5, Middle()));
    bar->OnTimer();
    EXPECT_EQ(bar->GetHotMark(), -1);
    EXPECT_NE(bar->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(bar, QPoint(x - 4, Middle()));
    bar->OnTimer();
    EXPECT_EQ(bar->GetHotMark(), 0);
    EXPECT_EQ(bar->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(owner.TakeCodes(), std::vector<int>{CMyScrollBar::kMarkHovered});

    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(x - 4, Middle()));
    bar->OnTimer();
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x - 4, Middle()));
    // One click code and the end of scrolling, with no page code between them.
    EXPECT_EQ(owner.TakeCodes(), (std::vector<int>{CMyScrollBar::kMarkClicked, CMyScrollBar::SB_ENDSCROLL}));

    // Away from the mark the same place pages.
    QTest::mouseMove(bar, QPoint(x + 20, Middle()));
    bar->OnTimer();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(x + 20, Middle()));
    bar->OnTimer();
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x + 20, Middle()));
    EXPECT_EQ(owner.TakeCodes(), (std::vector<int>{CMyScrollBar::SB_PAGELEFT, CMyScrollBar::SB_ENDSCROLL}));
}

TEST_F(ScrollBarTest, AHeldArrowRepeatsAfterEightSilentTicks)
{
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(2, Middle()));
    std::vector<int> perTick;
    for (int tick = 0; tick < 12; ++tick) {
        bar->OnTimer();
        perTick.push_back(int(owner.TakeCodes().size()));
    }
    // The first tick after the press sends at once, the next eight send nothing, and from the
    // tenth on each tick sends one.
    EXPECT_EQ(perTick, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(2, Middle()));
    EXPECT_EQ(owner.TakeCodes(), std::vector<int>{CMyScrollBar::SB_ENDSCROLL});
    bar->OnTimer();
    EXPECT_TRUE(owner.TakeCodes().empty()) << "nothing held any more";

    // A held page area stops once the thumb has come under the mouse.
    const CRect thumb = bar->GetPartRect(ScrollBarGeometry::Thumb);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(thumb.right + 10, Middle()));
    bar->OnTimer();
    EXPECT_EQ(owner.TakeCodes(), std::vector<int>{CMyScrollBar::SB_PAGERIGHT});
    // 28800 + 3200 = 32000 puts the thumb at the far end, beyond the held point, which is then no
    // longer in the right page area. Ten more ticks outlast the eight silent ones, so a repeat
    // would show.
    bar->SetScrollInfo({0, 32000, 3200, 28800});
    for (int tick = 0; tick < 10; ++tick)
        bar->OnTimer();
    EXPECT_TRUE(owner.TakeCodes().empty());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(thumb.right + 10, Middle()));
}

TEST_F(ScrollBarTest, APictureShowsTheMarksInTheEventColourAndTheThumb)
{
    bar->SetMarks({{1600, nullptr}, {32000, nullptr}});
    const QImage picture = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor event = ToQColor(services.GetViewColor(ViewColor::Event));
    const CRect track = bar->GetPartRect(ScrollBarGeometry::Track);
    EXPECT_EQ(picture.pixelColor(bar->GetMarkX(0), Middle()), event);
    // The end's mark has its x at the track's right edge, one pixel past the last one inside, so
    // it has to be drawn one pixel further left to be seen.
    EXPECT_EQ(picture.pixelColor(track.right - 1, Middle()), event) << "the end's mark stays on the track";
    // The drawn mark is narrower than its reach for the mouse: three pixels away is still hot but
    // no longer coloured.
    EXPECT_NE(picture.pixelColor(bar->GetMarkX(0) + 3, Middle()), event);
    // A tiny page still has a thumb to grab.
    bar->SetScrollInfo({0, 32000, 1, 0});
    // One unit of 32000 would be far less than a pixel on this 500 px bar, so the thumb stops
    // shrinking at half an arrow's width.
    EXPECT_EQ(bar->GetPartRect(ScrollBarGeometry::Thumb).Width(), arrow / 2);
}
