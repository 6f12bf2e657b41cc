// The view's player commands: a camera without video gets a message, a
// player opens at the time in the middle of the pane with the record's
// caption and marks the record, closing its window deletes it through the
// view, and a reload reopens what was open.

#include "core/messages/CommandIds.h"
#include "core/messages/UpdateHints.h"
#include "display/ui/CVmView.h"
#include "display/ui/EEGWnd.h"
#include "playback/ui/CWndVideoOut.h"
#include "tests/display_ui/VideoViewFixture.h"
#include "tests/playback/PlayerTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>

using namespace displaytest;

namespace {

using ViewPlayersTest = VideoViewFixture;

} // namespace

TEST_F(ViewPlayersTest, ACameraWithoutVideoGetsTheMessageAndAPlayerOpensAtTheMiddleOfThePane)
{
    auto view = MakeView();
    prompts.ExpectMessageBox(QStringLiteral("File has no video for this camera"), IDOK);
    view->OnCommand(ID_PLAYER_FIRST + 1);
    EXPECT_EQ(view->GetPlayer(1), nullptr);
    EXPECT_EQ(doc.m_nCameraMask, 0);

    view->OnCommand(ID_PLAYER_FIRST);
    CWndVideoOut* player = view->GetPlayer(0);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->windowTitle(), doc.GetCaption());
    EXPECT_EQ(player->GetPlayer().GetRequestedTime(), view->GetTimeAt(view->GetEegWnd()->width() / 2));
    EXPECT_EQ(doc.m_nCameraMask, 1);
    EXPECT_EQ(Check(*view, ID_PLAYER_FIRST), 1);
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return player->GetCurrentFrame() != nullptr; })) << "the picture at that time";

    // Its window's close goes through the view, which deletes it.
    player->close();
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return view->GetPlayer(0) == nullptr; }));
    EXPECT_EQ(doc.m_nCameraMask, 0);
    EXPECT_EQ(Check(*view, ID_PLAYER_FIRST), 0);
}

TEST_F(ViewPlayersTest, AReloadReopensThePlayersThatWereOpenAndKeepsOpenOnes)
{
    auto view = MakeView();
    doc.m_nCameraMask = 1;
    view->OnUpdate(nullptr, HINT_RELOAD, nullptr);
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return view->GetPlayer(0) != nullptr; }));
    CWndVideoOut* player = view->GetPlayer(0);
    // A second reload leaves the open player as it is.
    view->OnUpdate(nullptr, HINT_RELOAD, nullptr);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(view->GetPlayer(0), player);
}
