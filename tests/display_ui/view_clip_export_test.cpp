// The view's clip export command: enabled only when the selection meets
// the record's video, the window opened over the video inside the
// selection (the record's own segments untouched), closed by the command
// again or through the view when its window is closed.

#include "core/messages/CommandIds.h"
#include "display/EegStripSources.h"
#include "playback/ui/CWndVideoClipExport.h"
#include "tests/display_ui/VideoViewFixture.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

using namespace displaytest;

namespace {

class ViewClipExportTest : public VideoViewFixture
{
protected:
    static CCmdUI Update(CVmView& view) { return VideoViewFixture::Update(view, ID_VIDEO_CLIP); }
    static void Select(CVmView& view, double fromS, double toS)
    {
        view.ClearSelection();
        view.StartSelection(view.TimeToPixel(playertest::AtMs(kStart, fromS * 1000)), true);
        view.ExtendSelection(view.TimeToPixel(playertest::AtMs(kStart, toS * 1000)));
    }
};

} // namespace

TEST_F(ViewClipExportTest, EnabledWhenTheSelectionMeetsTheVideo)
{
    auto view = MakeView();
    EXPECT_FALSE(Update(*view).Enabled().value_or(true)) << "no selection";
    Select(*view, 14, 18);
    EXPECT_FALSE(Update(*view).Enabled().value_or(true)) << "after the video's end";
    Select(*view, 10, 18);
    EXPECT_TRUE(Update(*view).Enabled().value_or(false));
    EXPECT_EQ(Update(*view).Check().value_or(-1), 0);
}

TEST_F(ViewClipExportTest, TheWindowShowsTheVideoInsideTheSelectionAndClosesThroughTheView)
{
    auto view = MakeView();
    const LONGLONG recorded = doc.m_Videos[0]->m_ref_length;
    Select(*view, 2, 8);
    view->OnCommand(ID_VIDEO_CLIP);
    CWndVideoClipExport* w = view->GetClipExport();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->m_Segments.GetSize(), 1);
    EXPECT_NEAR(double(w->m_nTotal), 6e7, 4e5) << "6 s of the 12";
    EXPECT_EQ(doc.m_Videos[0]->m_ref_length, recorded) << "the record's segment is not cut";
    EXPECT_TRUE(w->windowTitle().startsWith(doc.GetTitle()));
    EXPECT_TRUE(Update(*view).Enabled().value_or(false));
    EXPECT_EQ(Update(*view).Check().value_or(-1), 1);

    w->close();
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return view->GetClipExport() == nullptr; }));
    EXPECT_EQ(Update(*view).Check().value_or(-1), 0);

    // The command opens it again, and closes it.
    view->OnCommand(ID_VIDEO_CLIP);
    ASSERT_TRUE(view->GetClipExport());
    view->OnCommand(ID_VIDEO_CLIP);
    EXPECT_EQ(view->GetClipExport(), nullptr);
}

TEST_F(ViewClipExportTest, AFramesStripIsTheRecordsEegAtTheFramesTime)
{
    auto view = MakeView();
    Select(*view, 2, 8);
    view->OnCommand(ID_VIDEO_CLIP);
    CWndVideoClipExport* w = view->GetClipExport();
    ASSERT_TRUE(w);
    w->m_bBlur = 0;
    w->m_ovTime.m_bShow = 0;
    w->m_ovVideo.m_rc = CRect(0, 0, 160, 120);
    w->m_ovEeg.m_rc = CRect(0, 300, 800, 600);
    ASSERT_TRUE(w->SetTime(2000 * 10000));
    CDibDC frame;
    w->ComposeFrame(w->m_pPreview.get(), frame);

    CDibDC alone;
    alone.EnsureSize(800, 600);
    alone.FillAlpha(0, 0, 800, 600, RGB(255, 255, 255), 255);
    EegStripSources sources(&doc);
    CEegViewParams params(w->m_Params);
    params.m_ScreenScale = w->m_eeg_mashtab;
    CEegDisplay::DrawEegVideo(alone, w->m_ovEeg.m_rc, w->m_pPreview->m_Time, params, int(800 * w->m_dEegMarker),
                              sources);
    // Between the trace names at the left and the scale bar at the right.
    const QRect strip(100, 300, 600, 300);
    const QImage drawn = frame.GetImage().copy(strip);
    EXPECT_EQ(drawn, alone.GetImage().copy(strip));
    int dark = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            dark += qGray(drawn.pixel(x, y)) < 128;
    EXPECT_GT(dark, 100) << "traces drawn";
}

// With two cameras a clip follows one: the camera of the player on show,
// else the first; never camera 1's stretch and then camera 2's with the
// EEG again.
TEST_F(ViewClipExportTest, AClipFollowsTheCameraOnShowElseTheFirst)
{
    auto view = MakeView();
    CRefPtr<CVideoSegment> second = playertest::MakeSegment(QStringLiteral("w.wmv"), 12, 0, kStart, 1);
    second->m_camera_number = 1;
    doc.m_Videos.Add(second.get());
    Select(*view, 2, 8);
    const auto cameras = [&] {
        std::vector<int> found;
        for (qsizetype i = 0; i < view->GetClipExport()->m_Segments.GetSize(); ++i)
            found.push_back(view->GetClipExport()->m_Segments[i]->m_camera_number);
        return found;
    };
    view->OnCommand(ID_VIDEO_CLIP);
    ASSERT_TRUE(view->GetClipExport());
    EXPECT_EQ(cameras(), std::vector<int>{0});
    EXPECT_NEAR(double(view->GetClipExport()->m_nTotal), 6e7, 4e5) << "the selection's 6 s once";
    view->OnCommand(ID_VIDEO_CLIP);

    view->OnCommand(ID_PLAYER_FIRST + 1);
    ASSERT_TRUE(view->GetPlayer(1));
    view->OnCommand(ID_VIDEO_CLIP);
    ASSERT_TRUE(view->GetClipExport());
    EXPECT_EQ(cameras(), std::vector<int>{1});
    EXPECT_NEAR(double(view->GetClipExport()->m_nTotal), 6e7, 4e5);
    view->OnCommand(ID_VIDEO_CLIP);
    view->OnCommand(ID_PLAYER_FIRST + 1);
}
