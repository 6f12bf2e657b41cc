// The page drawing of a stretch of record at 3 px/mm, as the clipboard
// picture uses it: the rows share the height above the sync band (all of
// it without sync marks), a chunk boundary gets its end line, the scale
// bar is 10 mm of the same scale, and time labels never meet.

#include "display/EegPagePainter.h"
#include "tests/display/DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

using namespace displaytest;

namespace {

class PagePainterTest : public ::testing::Test, public PaneFixture
{
protected:
    // Two chunks of one second, zeros on both electrodes.
    void SetUp() override
    {
        AddChunk(250, 2, 250, [](int, std::int64_t) { return 0.0; });
        AddChunk(250, 2, 250, [](int, std::int64_t) { return 0.0; });
        Open();
    }
    QImage Draw(EegPagePainter& page, std::int64_t from, std::int64_t to)
    {
        QImage image(kLeft + int(to - from) + 1, kTop + kHeight + 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        page.Draw(painter, QRect(kLeft, kTop, int(to - from), kHeight), {{from, to}});
        return image;
    }
    EegPageStyle Style() const
    {
        EegPageStyle style = ClipboardPageStyle(display.GetPixelsPerSecond());
        style.nameFont = services.GetViewFont(ViewFont::Traces);
        style.timeFont = services.GetViewFont(ViewFont::Small);
        return style;
    }
    // The first row in column \a x whose pixel has colour \a c; -1 none.
    static int RowOf(const QImage& image, int x, QRgb c)
    {
        for (int y = 0; y < image.height(); ++y)
            if ((image.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF))
                return y;
        return -1;
    }
    static constexpr int kLeft = 40, kTop = 20, kHeight = 200;
};

} // namespace

TEST_F(PagePainterTest, RowsShareTheHeightAboveTheSyncBandOrAllOfIt)
{
    // Trace E2 is drawn in trace colour 1; its row is the second of two.
    const QRgb blue = qRgb(0, 0, 200);
    for (int synchro : {1, 0}) {
        display.m_bSynchro = synchro;
        EegPagePainter page(display, Style());
        const QImage image = Draw(page, 10, 60);
        const int area = kHeight - (synchro ? 21 : 0);
        EXPECT_EQ(RowOf(image, kLeft + 25, blue), kTop + area / 2 + (area / 2) / 2) << synchro;
    }
}

TEST_F(PagePainterTest, AChunkBoundaryDrawsItsEndLine)
{
    EegPagePainter page(display, Style());
    const QImage image = Draw(page, 50, 150);
    ASSERT_EQ(page.m_ChunkEnds, std::vector<int>{kLeft + 50});
    EXPECT_EQ(image.pixel(kLeft + 50, kTop + 30) & 0xFFFFFF, qRgb(0, 160, 0) & 0xFFFFFF) << "\"Fragment end\"";
    // Within one chunk there is none.
    EegPagePainter inside(display, Style());
    Draw(inside, 10, 90);
    EXPECT_TRUE(inside.m_ChunkEnds.empty());
}

TEST_F(PagePainterTest, TheScaleBarMeasuresTenMillimetres)
{
    // Only the bar is black.
    services.colors[size_t(ViewColor::Trace1)] = RGB(90, 90, 90);
    for (int scale : {90, 100, 120}) {
        services.screenScale = scale;
        EegPagePainter page(display, Style());
        const QImage image = Draw(page, 0, 190);
        EXPECT_EQ(page.m_ScaleBar.height(), 30) << scale;
        int black = 0;
        for (int y = 0; y < image.height(); ++y)
            black += (image.pixel(page.m_ScaleBar.left(), y) & 0xFFFFFF) == 0 ? 1 : 0;
        EXPECT_EQ(black, 30) << scale;
    }
}

namespace {

// One electrode at 50 Hz, two pixels a frame at 100 px/s: a spike and a
// sync mark on frame 20.
// From 2 to 120 mm/s no two time labels of a page meet: below 15 mm/s
// the labels of every second ran together.
TEST(PageTimeLabels, NeverMeetAtAnySpeed)
{
    struct Record : PaneFixture {
    } record;
    record.AddChunk(10000, 1, 50, [](int, std::int64_t) { return 0.0; });
    record.Open();
    record.display.m_bSynchro = 0;
    const QFont font = record.services.GetViewFont(ViewFont::Small);
    const QFontMetrics metrics(font);
    const int label = metrics.horizontalAdvance(QStringLiteral("12:34:56")) + 2;
    for (const int speed : {2, 5, 10, 15, 30, 60, 120}) {
        SCOPED_TRACE(speed);
        record.display.m_nPaperSpeed = speed;
        EegPageStyle style = ClipboardPageStyle(record.display.GetPixelsPerSecond());
        style.timeFont = font;
        EegPagePainter page(record.display, style);
        const QRect area(0, 0, 600, 100);
        QImage image(area.width(), area.height() + 2 * metrics.height(), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            page.Draw(painter, area, {{0, 600}});
        }
        const auto runs = InkRuns(image, QRect(0, area.bottom() + 1, 600, metrics.height()),
                                  metrics.horizontalAdvance(QStringLiteral("12:34:56:A")) / 4);
        ASSERT_FALSE(runs.empty());
        for (const auto& [from, to] : runs)
            EXPECT_LE(to - from + 1, label) << "labels meet at " << from << ".." << to;
    }
}

class PageSyncTest : public ::testing::Test, public PaneFixture
{
protected:
    void SetUp() override
    {
        CChunk* chunk = AddChunk(100, 1, 50, [](int, std::int64_t k) { return k == 20 ? 150.0 : 0.0; });
        chunk->m_syncValues.push_back(20);
        Open();
    }
};

} // namespace

TEST_F(PageSyncTest, ASyncMarkStandsWhereItsFrameIsDrawn)
{
    constexpr int kLeft = 40, kTop = 20, kHeight = 200;
    EegPagePainter page(display, ClipboardPageStyle(display.GetPixelsPerSecond()));
    const QRgb trace = qRgb(GetRValue(services.colors[size_t(ViewColor::Trace1)]),
                            GetGValue(services.colors[size_t(ViewColor::Trace1)]),
                            GetBValue(services.colors[size_t(ViewColor::Trace1)]));
    // Parts that begin on a frame and between two.
    for (const std::int64_t from : {0, 1}) {
        QImage image(kLeft + 100, kTop + kHeight + 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        page.Draw(painter, QRect(kLeft, kTop, 98, kHeight), {{from, from + 98}});
        painter.end();
        // The spike's tip (positive values point down), the tick in the
        // sync band.
        int peakX = -1, peakY = -1;
        for (int x = kLeft; x < kLeft + 98; ++x)
            for (int y = kTop + kHeight - 22; y > peakY; --y)
                if ((image.pixel(x, y) & 0xFFFFFF) == (trace & 0xFFFFFF)) {
                    peakX = x;
                    peakY = y;
                }
        // Past the chunk's own mark at its start.
        std::vector<int> ticks;
        const int tickRow = kTop + kHeight - 21 / 2 - 3;
        for (int x = kLeft + 2; x < kLeft + 98; ++x)
            if ((image.pixel(x, tickRow) & 0xFFFFFF) == (trace & 0xFFFFFF))
                ticks.push_back(x);
        EXPECT_EQ(peakX, kLeft + 40 - int(from)) << from;
        EXPECT_EQ(ticks, std::vector<int>{peakX}) << from;
    }
}
