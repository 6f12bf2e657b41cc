// The rules of video in the view without windows: the follow position and
// its band in the pane, whether a selection meets the video, where a missing
// file was found and the list of video folders.

#include "display/ViewVideo.h"
#include "model/CVideoSegment.h"
#include "model/CVideoSegmentArray.h"
#include "tests/display/DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace displaytest;

namespace {

class FollowBandTest : public ::testing::Test, public PaneFixture
{
};

} // namespace

// The fixture's m_bSyncCursor flag stands in for a player: GetSyncCursorRect gives no band until
// it is set. The rest checks the band's place, its blended colour and how far it can be dragged.
TEST_F(FollowBandTest, TheBandLiesAtTheFollowPositionOnlyWithAPlayerAndNotLive)
{
    AddChunk(5000, 1, 500, [](int, std::int64_t) { return 0.0; });
    Open();
    display.m_bScaleMarker = 0;
    // White grid lines keep the pane plain white under and beside the band. The blend below is
    // computed from white, and columns 395 and 404 are expected to be white.
    services.colors[size_t(ViewColor::Grid1s)] = RGB(255, 255, 255);
    services.colors[size_t(ViewColor::Grid02s)] = RGB(255, 255, 255);
    display.SetPaneSize(800, 300);
    CRect rect;
    EXPECT_FALSE(display.GetSyncCursorRect(rect)) << "no player";
    display.m_bSyncCursor = true;
    ASSERT_TRUE(display.GetSyncCursorRect(rect));
    // Eight columns centred on x = 400, the middle of the 800 pixel pane, over its full height.
    // The right edge, 404, is exclusive.
    EXPECT_EQ(rect, CRect(396, 0, 404, 300));

    Draw(800, 300);
    // "Fragment end" at alpha 128 over the white background, 8 columns:
    // half way from white to the colour.
    const COLORREF end = services.colors[size_t(ViewColor::FragmentEnd)];
    for (int x = 396; x < 404; ++x) {
        // A pixel holds red in bits 16 to 23, while a COLORREF holds it in its lowest byte, so the
        // channels are compared one by one. The tolerance of 1 covers rounding, as 128 is not
        // exactly half of 255.
        const DWORD p = Pixel(x, 5);
        EXPECT_NEAR(int((p >> 16) & 0xFF), (255 + GetRValue(end)) / 2, 1) << x;
        EXPECT_NEAR(int((p >> 8) & 0xFF), (255 + GetGValue(end)) / 2, 1) << x;
        EXPECT_NEAR(int(p & 0xFF), (255 + GetBValue(end)) / 2, 1) << x;
    }
    EXPECT_TRUE(IsWhite(Pixel(395, 5)));
    EXPECT_TRUE(IsWhite(Pixel(404, 5)));

    // Dragged: within 1 % of either edge.
    struct Case {
        int mouseX;
        // One percent of 800 is 8, so positions are held to 8 .. 792: -50 gives 8 and 799 gives
        // 792, while 200 is kept.
        int lineX;
    } cases[] = {{200, 200}, {-50, 8}, {0, 8}, {900, 792}, {799, 792}};
    for (const Case& one : cases) {
        display.SetSyncPos(one.mouseX);
        EXPECT_EQ(display.GetSyncX(), one.lineX) << one.mouseX;
    }
}

TEST(VideoInView, ASelectionMeetsTheVideoUnlessEverySegmentLiesBeforeOrAfterEachRange)
{
    CVideoSegmentArray segments;
    for (const auto& [from, to] : {std::pair{10.0, 20.0}, std::pair{40.0, 50.0}}) {
        auto* s = new CVideoSegment;
        s->m_begin = PaneFixture::At(from);
        s->m_end = PaneFixture::At(to);
        segments.Add(s);
    }
    // The segments cover 10 .. 20 and 40 .. 50 with both ends included. Ranges are tested one by
    // one: 0-5, 25-30 and 51-60 surround the segments without meeting them, though their common
    // span would. One range that meets a segment is enough, as 45-46 shows.
    struct Case {
        std::vector<std::pair<double, double>> ranges;
        bool overlaps;
    } cases[] = {
        {{}, false},
        {{{0, 5}}, false},
        {{{21, 39}}, false},
        {{{55, 60}}, false},
        {{{0, 5}, {25, 30}, {51, 60}}, false},
        {{{5, 10}}, true},   // touches the first's beginning
        {{{20, 25}}, true},  // touches its end
        {{{12, 15}}, true},  // inside
        {{{0, 60}}, true},   // around both
        {{{0, 5}, {45, 46}}, true},
    };
    for (const Case& one : cases) {
        std::vector<CTimeRange> ranges;
        for (const auto& [from, to] : one.ranges)
            ranges.emplace_back(PaneFixture::At(from), PaneFixture::At(to));
        EXPECT_EQ(RangesOverlapVideo(ranges, segments), one.overlaps) << ranges.size();
    }
}

TEST(VideoInView, AMissingFileIsTakenFromTheChosenFolderOnlyWhenItIsThere)
{
    const QString found = vmtest::MakeTempFolder(QStringLiteral("found"));
    const QString other = vmtest::MakeTempFolder(QStringLiteral("other"));
    // Empty files will do, since only their presence matters. The temporary QFile closes at the
    // end of the statement and leaves the file on disk.
    QFile(found + QStringLiteral("/cam.wmv")).open(QIODevice::WriteOnly);
    QFile(other + QStringLiteral("/else.wmv")).open(QIODevice::WriteOnly);
    const QString missing = QStringLiteral("/nowhere/cam.wmv");
    // Only the folder of the chosen path counts: renamed.wmv was never created, and the missing
    // file's own name is looked up beside it.
    EXPECT_EQ(LocateInChosenFolder(missing, found + QStringLiteral("/renamed.wmv")),
              found + QStringLiteral("/cam.wmv"));
    EXPECT_EQ(LocateInChosenFolder(QStringLiteral("D:\\video\\cam.wmv"), found + QStringLiteral("/x.avi")),
              found + QStringLiteral("/cam.wmv"))
        << "a path of another system";
    // The chosen file exists, but its folder holds no cam.wmv, so nothing is returned.
    EXPECT_TRUE(LocateInChosenFolder(missing, other + QStringLiteral("/else.wmv")).isEmpty());
    EXPECT_TRUE(LocateInChosenFolder(missing, QString()).isEmpty()) << "cancelled";

    const QStringList five{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c"), QStringLiteral("/d"),
                           QStringLiteral("/e")};
    // The limit of 5 pushes out the last folder, /e.
    EXPECT_EQ(WithFolderFirst(five, QStringLiteral("/f"), 5),
              (QStringList{QStringLiteral("/f"), QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c"),
                           QStringLiteral("/d")}));
    // The trailing slash is dropped before comparing, so /c moves to the front instead of
    // appearing twice, and no folder is lost.
    EXPECT_EQ(WithFolderFirst(five, QStringLiteral("/c/"), 5),
              (QStringList{QStringLiteral("/c"), QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/d"),
                           QStringLiteral("/e")}))
        << "once";
}
