// The sizing the video windows share: the picture's proportions kept while
// the user sizes the window, the strip shown and hidden.

#include "core/settings/ProductSection.h"
#include "core/settings/Profile.h"
#include "core/ui/VideoWindowSizer.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

constexpr int kStrip = 26;

// A window whose picture area lies inside a 1-pixel frame above a strip.
struct Window {
    QWidget widget;
    bool strip = true;
    QSize picture{704, 576};
    VideoWindowSizer sizer{widget, [this] { return Area(widget.size()); }, [this] { return picture; }};
    QRect Area(QSize s) const { return QRect(1, 1, s.width() - 2, s.height() - 2 - (strip ? kStrip : 0)); }
};

} // namespace

TEST(VideoWindowSizer, SizingKeepsThePictureProportions)
{
    const QSize picture(704, 576);
    struct Case {
        QSize old, now, area, want;
    };
    // The height alone changed: the width follows; else the height.
    const Case cases[] = {
        {{356, 316}, {356, 416}, {354, 388}, {2 + 388 * 704 / 576, 416}},
        {{356, 316}, {456, 316}, {454, 288}, {456, 454 * 576 / 704 + 28}},
        {{356, 316}, {456, 400}, {454, 398}, {456, 454 * 576 / 704 + 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoWindowSizer::KeepAspect(c.old, c.now, c.area, picture), c.want) << c.now.width() << "x"
                                                                                     << c.now.height();
    // Nothing to keep without a picture or an area.
    EXPECT_EQ(VideoWindowSizer::KeepAspect({356, 316}, {456, 400}, {454, 398}, QSize()), QSize(456, 400));
    EXPECT_EQ(VideoWindowSizer::KeepAspect({356, 316}, {2, 28}, {0, 0}, picture), QSize(2, 28));
}

TEST(VideoWindowSizer, OnlyAUserSizingIsCorrectedAndOnlyWhileKeepVideoAspectIsOn)
{
    Window w;
    w.sizer.SizeByCode([&] { w.widget.resize(356, 316); });
    // By code: left as it is.
    w.sizer.SizeByCode([&] { w.widget.resize(456, 316); });
    w.sizer.Resized(false);
    EXPECT_EQ(w.widget.size(), QSize(456, 316));
    // By the user: the height follows the width.
    w.widget.resize(556, 316);
    w.sizer.Resized(true);
    EXPECT_EQ(w.widget.size(), QSize(556, 554 * 576 / 704 + 28));

    WriteProfileInt(kProductSection, QStringLiteral("KeepVideoAspect"), 0);
    w.widget.resize(356, 316);
    w.sizer.Resized(true);
    EXPECT_EQ(w.widget.size(), QSize(356, 316));
    WriteProfileInt(kProductSection, QStringLiteral("KeepVideoAspect"), 1);
}

TEST(VideoWindowSizer, TheStripMovesTheBottomAndIsStored)
{
    const QString section = QStringLiteral("SizerTest");
    Window w;
    w.sizer.SizeByCode([&] { w.widget.resize(300, 200); });
    w.strip = false;
    w.sizer.ShowStrip(false, kStrip, section);
    EXPECT_EQ(w.widget.size(), QSize(300, 200 - kStrip));
    EXPECT_EQ(GetProfileInt(section, QStringLiteral("ToolBar"), -1), 0);
    // Sizing to the picture then works on the area without the strip.
    w.sizer.SizeToPicture(2);
    EXPECT_EQ(w.widget.size(), QSize(352 + 2, 288 + 2));
    EXPECT_TRUE(w.sizer.IsPictureSize(2));
    EXPECT_FALSE(w.sizer.IsPictureSize(1));
    w.strip = true;
    w.sizer.ShowStrip(true, kStrip, section);
    EXPECT_EQ(w.widget.size(), QSize(354, 290 + kStrip));
    EXPECT_EQ(GetProfileInt(section, QStringLiteral("ToolBar"), -1), 1);
}
