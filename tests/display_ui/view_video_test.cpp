// Video in the view: the record follows a playing player at the follow
// position and paused players follow the record; playback pauses around
// scrolling, once however deep; one player plays at a time; the play key;
// deleting the video of a selection; finding a missing video file.

#include "core/messages/AppMessages.h"
#include "core/messages/CCmdUI.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "display/ViewPlayer.h"
#include "display/ui/CVmView.h"
#include "display/ui/EEGWnd.h"
#include "storage/CVmDoc.h"
#include "playback/CVideoOutFrame.h"
#include "playback/PlayClock.h"
#include "playback/ui/CWndVideoOut.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/model/MontageTestSupport.h"
#include "tests/playback/PlayerTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <optional>

using namespace displaytest;

namespace {

class CountingPlayer final : public ViewPlayer
{
public:
    bool IsPlaying() const override { return playing; }
    void SetPlay(bool play) override
    {
        playing = play;
        ++(play ? starts : stops);
    }
    void OnPlayKey() override { ++playKeys; }
    bool playing = false;
    int starts = 0;
    int stops = 0;
    int playKeys = 0;
};

class ViewVideoTest : public ::testing::Test, public PaneFixture
{
protected:
    // A 20 s record at 500 Hz with 12 s of video from its start of camera 0
    // (and of camera 1), at 100 px/s in an 800-pixel pane; its players
    // play by a clock of the test's.
    std::unique_ptr<CVmView> MakeView(bool secondCamera = false)
    {
        AddChunk(20 * 500, 2, 500, [](int, std::int64_t k) { return double(k % 50); });
        AddMonopolarMontage(2);
        doc.m_Videos.Add(playertest::MakeSegment(QStringLiteral("v.wmv"), 12, 0, kStart).get());
        if (secondCamera) {
            CRefPtr<CVideoSegment> second = playertest::MakeSegment(QStringLiteral("w.wmv"), 12, 0, kStart, 1);
            second->m_camera_number = 1;
            doc.m_Videos.Add(second.get());
        }
        auto view = std::make_unique<CVmView>(&doc);
        view->resize(870, 400);
        view->OnInitialUpdate();
        view->SetPaperSpeed(30, 0);
        view->RecalcLayout();
        view->m_MakePlayer = [this](int camera) { return std::make_unique<CWndVideoOut>(camera, nullptr, &clock); };
        return view;
    }
    static std::int64_t PaneX(CVmView& view, const COleDateTime& t)
    {
        return view.TimeToPixel(t) - view.GetDisplay().m_nScrollX;
    }

    montagetest::ScopedMontageLibrary library;
    CScriptedPrompts prompts{vmtest::FailTest};
    ManualPlayClock clock;
};

} // namespace

TEST_F(ViewVideoTest, ThePlayingPlayerKeepsItsTimeAtTheLineAndPausedOnesFollowTheRecord)
{
    auto view = MakeView();
    ASSERT_EQ(view->GetEegWnd()->width(), 800);
    view->OnCommand(ID_PLAYER_FIRST);
    CWndVideoOut* player = view->GetPlayer(0);
    ASSERT_TRUE(player);
    CRect line;
    ASSERT_TRUE(view->GetSyncCursorRect(line));
    EXPECT_EQ(line, CRect(396, 0, 404, view->GetEegWnd()->height()));
    EXPECT_EQ(PaneX(*view, player->GetTime()), 400);

    player->SetPlay(true);
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return view->GetActivePlayer() == player; }));
    const int updates = services.statusBarUpdates;
    for (int step = 1; step <= 50; ++step) {
        clock.Advance(40);
        view->SyncPlayers();
        ASSERT_NEAR(double(PaneX(*view, player->GetTime())), 400.0, 1.0) << step;
    }
    EXPECT_EQ(view->GetDisplay().m_nScrollX, 200) << "2 s at 100 px/s";
    EXPECT_GT(services.statusBarUpdates, updates) << "the time at the line changed";

    // Paused, the player goes where the record goes.
    player->SetPlay(false);
    view->ScrollBy(333);
    view->SyncPlayers();
    EXPECT_EQ(player->GetTime(), view->GetTimeAt(400));
    EXPECT_EQ(view->GetDisplay().m_nScrollX, 533);
    // Moved, the line keeps within the pane and the player follows it.
    view->GetDisplay().SetSyncPos(2);
    view->SyncPlayers();
    EXPECT_EQ(player->GetTime(), view->GetTimeAt(8));

    // The player's typed time lands at the line.
    postAppMessage(view.get(), WM_VIDEO_POSITION, WPARAM(std::bit_cast<quint64>((kStart + COleDateTimeSpan(9.0 / 86400)).m_dt)));
    QApplication::processEvents();
    EXPECT_EQ(view->TimeToPixel(kStart + COleDateTimeSpan(9.0 / 86400)), view->GetDisplay().m_nScrollX + 8);

    view->OnCommand(ID_PLAYER_FIRST);
    EXPECT_FALSE(view->GetSyncCursorRect(line)) << "no player, no line";
    EXPECT_EQ(view->GetActivePlayer(), nullptr);
}

TEST_F(ViewVideoTest, PlayingFiveSecondsTheLineKeepsThePlayersTimeAtEveryIdleStep)
{
    auto view = MakeView();
    view->m_MakePlayer = nullptr; // the machine's clock
    view->OnCommand(ID_PLAYER_FIRST);
    CWndVideoOut* player = view->GetPlayer(0);
    ASSERT_TRUE(player);
    player->SetPlay(true);
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return view->GetActivePlayer() == player; }));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int steps = 0;
    std::int64_t worst = 0;
    while (std::chrono::steady_clock::now() < until) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        // The player's time runs on while the step runs: the line stands
        // between its times just before and just after, whatever a busy
        // machine holds the step up by.
        const COleDateTime before = player->GetTime();
        sendAppMessage(view.get(), WM_VIEW_IDLE);
        const std::int64_t line = view->GetDisplay().GetSyncX();
        const COleDateTime after = player->GetTime();
        worst = std::max({worst, PaneX(*view, before) - line, line - PaneX(*view, after)});
        ++steps;
    }
    EXPECT_LE(worst, 1) << steps << " idle steps";
    EXPECT_GT(steps, 50);
    EXPECT_NEAR(double(view->GetDisplay().m_nScrollX), 500.0, 50.0) << "5 s at 100 px/s";
    player->SetPlay(false);
}

TEST_F(ViewVideoTest, AWheelScrollPausesAndRestartsOnceAndNestedPausesRestartAtTheOutermost)
{
    auto view = MakeView();
    CountingPlayer player;
    player.playing = true;
    view->SetActivePlayer(&player);
    QWheelEvent wheel(QPointF(200, 100), QPointF(200, 100), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &wheel);
    EXPECT_EQ(view->GetDisplay().m_nScrollX, 240);
    EXPECT_EQ(player.stops, 1);
    EXPECT_EQ(player.starts, 1);
    EXPECT_TRUE(player.playing);

    view->PausePlayback();
    view->PausePlayback();
    view->PausePlayback();
    view->ResumePlayback();
    view->ResumePlayback();
    EXPECT_FALSE(player.playing);
    view->ResumePlayback();
    EXPECT_TRUE(player.playing);
    EXPECT_EQ(player.stops, 2);
    EXPECT_EQ(player.starts, 2);
    view->ResumePlayback();
    EXPECT_EQ(player.starts, 2) << "an unmatched resume starts nothing";
    view->SetActivePlayer(nullptr);
}

TEST_F(ViewVideoTest, ASecondPlayerThatStartsPausesTheFirst)
{
    auto view = MakeView(true);
    view->OnCommand(ID_PLAYER_FIRST);
    view->OnCommand(ID_PLAYER_FIRST + 1);
    CWndVideoOut* first = view->GetPlayer(0);
    CWndVideoOut* second = view->GetPlayer(1);
    ASSERT_TRUE(first && second);
    first->SetPlay(true);
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return view->GetActivePlayer() == first; }));
    second->SetPlay(true);
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return view->GetActivePlayer() == second; }));
    EXPECT_FALSE(first->IsPlaying());
    EXPECT_TRUE(second->IsPlaying());
}

TEST_F(ViewVideoTest, SpaceTappedPlaysAndSpaceHeldWhileDraggingScrolls)
{
    auto view = MakeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->setFocus();
    CountingPlayer player;
    view->SetActivePlayer(&player);

    QTest::keyPress(view.get(), Qt::Key_Space);
    QTest::keyRelease(view.get(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(player.playKeys, 1);

    EEGWnd* pane = view->GetEegWnd();
    QTest::keyPress(view.get(), Qt::Key_Space);
    QTest::mousePress(pane, Qt::LeftButton, {}, QPoint(300, 100));
    QTest::mouseMove(pane, QPoint(200, 100));
    QTest::mouseRelease(pane, Qt::LeftButton, {}, QPoint(200, 100));
    QTest::keyRelease(view.get(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(view->GetDisplay().m_nScrollX, 100);
    EXPECT_EQ(player.playKeys, 1) << "the drag took the key";
    view->SetActivePlayer(nullptr);
}

TEST_F(ViewVideoTest, TheLineIsDraggedWithinThePane)
{
    auto view = MakeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->OnCommand(ID_PLAYER_FIRST);
    // The player takes the keys; they go back to the record, whose wave
    // under the mouse is measured.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->GetPlayer(0)));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->setFocus();
    EEGWnd* pane = view->GetEegWnd();
    // The mouse rests on the line, on a wave: the wave is measured.
    QPoint wave(402, 0);
    for (; wave.y() < pane->height() && services.hint.isEmpty(); wave.ry() += 3)
        QTest::mouseMove(pane, wave);
    ASSERT_GE(view->GetDisplay().m_nMeasureTrace, 0);
    ASSERT_FALSE(services.hint.isEmpty());
    QTest::mousePress(pane, Qt::LeftButton, {}, wave);
    EXPECT_EQ(pane->cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseMove(pane, QPoint(600, 120));
    QTest::mouseRelease(pane, Qt::LeftButton, {}, QPoint(600, 120));
    EXPECT_DOUBLE_EQ(view->GetDisplay().m_dSyncPos, 0.75);
    EXPECT_FALSE(view->HasSelection()) << "the drag selected nothing";
    EXPECT_EQ(view->GetPlayer(0)->GetTime(), view->GetTimeAt(600));
    // The measurement where the drag started went with it.
    EXPECT_LT(view->GetDisplay().m_nMeasureTrace, 0);
    EXPECT_TRUE(view->GetMeasureRect().IsRectEmpty());
    EXPECT_TRUE(services.hint.isEmpty());
}

TEST_F(ViewVideoTest, DeleteVideoOverHalfASegmentKeepsTheOtherHalf)
{
    auto view = MakeView();
    CCmdUI ui(ID_DELETE_VIDEO);
    view->OnUpdateCommand(ID_DELETE_VIDEO, ui);
    EXPECT_EQ(ui.Enabled(), std::optional<bool>(false)) << "no selection";
    // 6 s to the record's end.
    view->StartSelection(600, true);
    view->ExtendSelection(2000);
    EXPECT_TRUE(view->CanMakeVideoClip());
    CCmdUI enabled(ID_DELETE_VIDEO);
    view->OnUpdateCommand(ID_DELETE_VIDEO, enabled);
    EXPECT_EQ(enabled.Enabled(), std::optional<bool>(true));

    prompts.ExpectMessageBox(QStringLiteral("delete video within selected interval"), IDNO);
    view->OnCommand(ID_DELETE_VIDEO);
    ASSERT_EQ(doc.m_Videos.GetSize(), 1);
    EXPECT_NEAR(playertest::MsBetween(kStart, doc.m_Videos[0]->m_end), 12000, 50);

    prompts.ExpectMessageBox(QStringLiteral("delete video within selected interval"), IDYES);
    view->OnCommand(ID_DELETE_VIDEO);
    ASSERT_EQ(doc.m_Videos.GetSize(), 1);
    EXPECT_EQ(doc.m_Videos[0]->m_begin, kStart);
    EXPECT_NEAR(playertest::MsBetween(kStart, doc.m_Videos[0]->m_end), 6000, 50);
}

TEST_F(ViewVideoTest, AMissingFileFoundInAnotherFolderGoesFirstAndNothingElseChangesIt)
{
    auto view = MakeView();
    CVideoSegment* segment = doc.m_Videos[0];
    const QString original = segment->m_avi;
    const QString elsewhere = vmtest::MakeTempFolder(QStringLiteral("moved"));
    const QString wrong = vmtest::MakeTempFolder(QStringLiteral("wrong"));
    ASSERT_TRUE(QFile::copy(original, elsewhere + QStringLiteral("/v.wmv")));
    QFile(wrong + QStringLiteral("/other.wmv")).open(QIODevice::WriteOnly);
    const QString lost = QStringLiteral("/nowhere/v.wmv");
    segment->m_avi = lost;
    const auto missing = [&] {
        postAppMessage(view.get(), WM_VIDEO_MISSING, 0, 0, CRefPtr<CVideoSegment>(segment));
        QApplication::processEvents();
    };

    prompts.ExpectOpenFile(QString()); // cancelled
    missing();
    EXPECT_EQ(segment->m_avi, lost);
    prompts.ExpectOpenFile(wrong + QStringLiteral("/other.wmv"));
    missing();
    EXPECT_EQ(segment->m_avi, lost);
    EXPECT_TRUE(services.videoFolders.isEmpty());

    prompts.ExpectOpenFile(elsewhere + QStringLiteral("/v.wmv"));
    missing();
    EXPECT_EQ(segment->m_avi, elsewhere + QStringLiteral("/v.wmv"));
    EXPECT_EQ(services.videoFolders, QStringList{elsewhere});
    // Found, it asks no more.
    missing();
}

// A record whose video file is gone says so when its player opens: the
// view asks where the file lies, and the player shows the file found.
TEST_F(ViewVideoTest, APlayerOfAMissingFileAsksWhereItLiesAndPlaysWhatIsFound)
{
    auto view = MakeView();
    CVideoSegment* segment = doc.m_Videos[0];
    const QString elsewhere = vmtest::MakeTempFolder(QStringLiteral("moved")) + QStringLiteral("/v.wmv");
    ASSERT_TRUE(QFile::rename(segment->m_avi, elsewhere));
    prompts.ExpectOpenFile(elsewhere);
    view->OnCommand(ID_PLAYER_FIRST);
    CWndVideoOut* player = view->GetPlayer(0);
    ASSERT_TRUE(player);
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return segment->m_avi == elsewhere; }));
    ASSERT_TRUE(player->GetPlayer().WaitSettled());
    EXPECT_TRUE(player->GetPlayer().GetCurrentFrame()) << "the found file plays";
}

namespace {

// A record that vmtool makes as the workstation records (the demo
// amplifier, test pictures numbered from 0 stamped by the application
// clock, through the video writer), its record cache in the test's folder:
// \a options after "record --driver demo".
QString RecordWithTool(const QStringList& options, const QString& simulate = {})
{
    const QString folder = vmtest::MakeTempFolder(QStringLiteral("recorded"));
    const QString record = folder + QStringLiteral("/r.tarvik_eeg");
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!simulate.isEmpty())
        environment.insert(QStringLiteral("VELMORA_SIMULATE"), simulate);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(VMTOOL_PATH), QStringList{QStringLiteral("record"), QStringLiteral("--driver"),
                                                        QStringLiteral("demo"), QStringLiteral("--save"), record,
                                                        QStringLiteral("--cache"), folder + QStringLiteral("/cache")}
                                                + options);
    const bool done = tool.waitForFinished(120000);
    EXPECT_TRUE(done && tool.exitCode() == 0) << tool.readAll().toStdString();
    return record;
}

// The picture of \a segment taken last at or before \a t.
size_t LastFrameAt(const CVideoSegment& segment, const COleDateTime& t)
{
    size_t k = 0;
    while (k + 1 < segment.m_frame_times.size() && playertest::FrameTime(segment, qint64(k + 1)) <= t)
        ++k;
    return k;
}

} // namespace

TEST_F(ViewVideoTest, MovedByKeysThePausedPlayerShowsTheLastFrameTakenAtOrBeforeTheLine)
{
    // Two segments with a pause of 1.5 s between them.
    const QString path = RecordWithTool({QStringLiteral("--seconds"), QStringLiteral("9"), QStringLiteral("--video"),
                                         QStringLiteral("--gap"), QStringLiteral("1500")});
    CVmDoc record;
    record.m_bQuiet = 1;
    ASSERT_TRUE(record.OnOpenDocument(path));
    ASSERT_EQ(record.m_Videos.GetSize(), 2);
    const CVideoSegment& a = *record.m_Videos[0];
    const CVideoSegment& b = *record.m_Videos[1];
    auto view = std::make_unique<CVmView>(&record);
    view->resize(870, 400);
    view->OnInitialUpdate();
    view->SetPaperSpeed(150, 0); // 1 px in 2 ms
    view->RecalcLayout();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->setFocus();
    view->OnCommand(ID_PLAYER_FIRST);
    CWndVideoOut* player = view->GetPlayer(0);
    ASSERT_TRUE(player);
    view->GetDisplay().m_dSyncPos = 0.1;

    // Pages of 1.6 s from the start, then back by halves of a page, turning
    // at either end of the record, so that twenty places fall all over it,
    // and more until fifteen fell in the video and one in the pause: how
    // late the video starts and how long the pause lasts is the machine's
    // doing, a busy one starting its writers late.
    int inPause = 0, shown = 0;
    bool back = true;
    COleDateTime last = view->GetTimeAt(view->GetDisplay().GetSyncX());
    for (int place = 0; place < 20 || shown < 15 || inPause < 1; ++place) {
        ASSERT_LT(place, 60) << shown << " places in the video, " << inPause << " in the pause";
        const int half = 400 + 37 * (place % 3);
        if (place < 6) {
            QTest::keyClick(view.get(), Qt::Key_PageDown);
        } else if (back) {
            QTest::keyClick(view.get(), Qt::Key_PageUp);
            view->ScrollBy(half);
        } else {
            QTest::keyClick(view.get(), Qt::Key_PageDown);
            view->ScrollBy(-half);
        }
        view->SyncPlayers(); // as the idle pass does
        const COleDateTime t = view->GetTimeAt(view->GetDisplay().GetSyncX());
        if (place >= 6 && (back ? t >= last : t <= last))
            back = !back;
        last = t;
        const CVideoSegment* s = t >= a.m_begin && t <= a.m_end ? &a : t >= b.m_begin && t <= b.m_end ? &b : nullptr;
        if (!s) {
            inPause += t > a.m_end && t < b.m_begin;
            // Nothing taken then, nothing shown.
            EXPECT_TRUE(vmtest::PumpEventsUntil([&] { return player->GetCurrentFrame() == nullptr; }, 10000))
                << "place " << place;
            continue;
        }
        const size_t k = LastFrameAt(*s, t);
        // Pictures are numbered on from the first segment's.
        const qint64 number = qint64(k) + (s == &b ? qint64(a.m_frame_times.size()) : 0);
        EXPECT_TRUE(vmtest::PumpEventsUntil([&] {
            const CVideoOutFrame* f = player->GetCurrentFrame();
            return f && f->m_nSampleTime == s->m_frame_times[k] && playertest::Number(f) == number;
        }, 10000)) << "place " << place << " at " << playertest::MsBetween(s->m_begin, t) << " ms into segment "
                   << (s == &b) << ": picture " << playertest::Number(player->GetCurrentFrame()) << ", wanted "
                   << number;
        ++shown;
    }
}

TEST_F(ViewVideoTest, AcrossEachWholeSecondTheLineShowsTheFlashWithinAPictureAfterIt)
{
    // A record of the flash camera taken through the capture window: dark
    // pictures, a white one first at or after each whole second.
    const QString record = RecordWithTool({QStringLiteral("--seconds"), QStringLiteral("5"), QStringLiteral("--camera"),
                                           QStringLiteral("Flash camera")},
                                          QStringLiteral("camera"));
    CVmDoc flash;
    flash.m_bQuiet = 1;
    ASSERT_TRUE(flash.OnOpenDocument(record));
    ASSERT_GE(flash.m_Videos.GetSize(), 1);
    CVmView view(&flash);
    view.resize(870, 400);
    view.OnInitialUpdate();
    view.SetPaperSpeed(300, 0); // 1 px a millisecond
    view.RecalcLayout();
    view.OnCommand(ID_PLAYER_FIRST);
    CWndVideoOut* player = view.GetPlayer(0);
    ASSERT_TRUE(player);
    const CVideoSegment& segment = *flash.m_Videos[0];
    const size_t count = segment.m_frame_times.size();
    ASSERT_GT(count, 2u);

    // Pictures by their place in the segment: when the view shows them, and
    // when the capture stamped them (the same but for the smoothing).
    const COleDateTimeSpan ms(1.0 / 86400000.0);
    const auto shownAt = [&](size_t k) { return playertest::FrameTime(segment, qint64(k)); };
    const auto stampedAt = [&](size_t k) {
        return segment.m_begin + COleDateTimeSpan(double(segment.m_frame_times[k] - segment.m_ref_start)
                                                  / CVideoSegment::kUnitsPerDay);
    };
    // The line put at \a t: the picture at or before it, which the player
    // must show, and how bright that is (0 .. 255).
    struct AtLine {
        size_t k;
        int brightness;
    };
    const auto lineAt = [&](const COleDateTime& t) {
        CEegDisplay& display = view.GetDisplay();
        view.ScrollBy(view.TimeToPixel(t) - display.GetSyncX() - display.m_nScrollX);
        view.SyncPlayers();
        const COleDateTime line = view.GetTimeAt(display.GetSyncX());
        const size_t k = LastFrameAt(segment, line);
        EXPECT_TRUE(vmtest::PumpEventsUntil([&] {
            const CVideoOutFrame* f = player->GetCurrentFrame();
            return f && f->m_nSampleTime == segment.m_frame_times[k];
        }, 10000)) << playertest::MsBetween(segment.m_begin, line) << " ms into the video";
        const CVideoOutFrame* f = player->GetCurrentFrame();
        if (!f)
            return AtLine{k, -1};
        const unsigned char* p = f->Data() + (f->m_height / 2) * f->m_width * 3 + (f->m_width / 2) * 3;
        return AtLine{k, (int(p[0]) + p[1] + p[2]) / 3};
    };
    const double firstSecond = std::ceil((segment.m_begin.m_dt * 86400.0) + 0.2);
    const double lastSecond = std::floor(segment.m_end.m_dt * 86400.0 - 0.2);
    ASSERT_GE(lastSecond - firstSecond, 2) << "whole seconds inside the video";
    std::vector<double> delays; // of the white pictures after their seconds, ms
    for (double s = firstSecond; s <= lastSecond; s += 1) {
        const COleDateTime second(s / 86400.0);
        SCOPED_TRACE(s);
        EXPECT_LT(lineAt(second - COleDateTimeSpan(40.0 / 86400000.0)).brightness, 100) << "40 ms before the second";
        // The camera makes its white picture first after the second, so of
        // those it made before only the last may be stamped after it: the
        // white one is the first or the second picture stamped at or after
        // the second. The line goes onto each picture from the one before
        // to one beyond those (however late a busy machine stamped them,
        // and however close together: one too short for the line's pixel
        // is passed over).
        size_t first = 0;
        while (first < count && stampedAt(first) < second)
            ++first;
        std::optional<size_t> white;
        for (size_t k = first > 0 ? first - 1 : 0; k <= first + 2 && k + 1 < count && !white; ++k) {
            const AtLine on = lineAt(shownAt(k) + COleDateTimeSpan((shownAt(k + 1) - shownAt(k)).GetTotalDays() / 2));
            if (on.k == k && on.brightness > 160)
                white = k;
            else
                EXPECT_LT(on.brightness, 100) << "picture " << on.k;
        }
        ASSERT_TRUE(white) << "a white picture after the second, among pictures " << first << " to " << first + 2;
        const size_t w = *white;
        EXPECT_LE(w, first + 1) << "the white picture within a picture after the second";
        delays.push_back((stampedAt(w) - second).GetTotalDays() * 86400000.0);
        // On either side of its first pixel and on the next picture's.
        for (const COleDateTime& t : {shownAt(w) - ms, shownAt(w) + ms, shownAt(w + 1) + ms}) {
            const AtLine on = lineAt(t);
            if (on.k == w)
                EXPECT_GT(on.brightness, 160) << "the line on the white picture";
            else
                EXPECT_LT(on.brightness, 100) << "the line on picture " << on.k << " beside the white " << w;
        }
    }
    QString text;
    for (double d : delays)
        text += QString::number(d, 'f', 1) + u' ';
    RecordProperty("white_after_second_ms", text.toStdString());
    std::printf("white pictures after their seconds (ms): %s\n", qPrintable(text));
}
