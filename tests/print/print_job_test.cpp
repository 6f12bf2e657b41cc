// Pages of a generated record printed into pictures of a printer's page:
// line widths at 600 dpi, the scale to the printer dot at several
// resolutions, the ranges of each kind, black and white on a colour
// printer, margins wider than the paper, and the preview's pens.

#include "core/drawing/CDC.h"
#include "print/CEegPrintJob.h"
#include "print/CPageSetup.h"
#include "tests/display/DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

using namespace displaytest;

namespace {

class PrintJobTest : public ::testing::Test, public PaneFixture
{
protected:
    void SetUp() override
    {
        setup.m_rcMargins[0] = CRect(10, 10, 10, 10);
        setup.m_bBlackAndWhite = 0;
    }
    // A record of \a seconds at 500 Hz, one channel of \a signal, opened.
    void Record(double seconds, const generated::Signal& signal)
    {
        AddChunk(int(seconds * 500), 1, 500, signal);
        Open();
        display.m_dLowPass = 100;
    }
    bool Begin(const PrintMetrics& m, int kind)
    {
        metrics = m;
        job = std::make_unique<CEegPrintJob>(display, setup);
        return job->Begin(m, kind);
    }
    void Render(int pageNumber)
    {
        image = QImage(metrics.horzRes, metrics.vertRes, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        CDC dc(&painter);
        job->PrintPage(dc, pageNumber);
    }
    COLORREF At(int x, int y) const
    {
        const QRgb p = image.pixel(x, y);
        return RGB(qRed(p), qGreen(p), qBlue(p));
    }
    // The lengths of the runs of \a colour along row \a y of the page area.
    std::vector<int> Runs(int y, COLORREF colour) const
    {
        std::vector<int> runs;
        const CRect& page = job->GetPageRect();
        int run = 0;
        // Lines at the page's edges reach into the margins.
        for (int x = page.left - 10; x < page.right + 10; ++x) {
            if (At(x, y) == colour) {
                ++run;
            } else if (run) {
                runs.push_back(run);
                run = 0;
            }
        }
        if (run)
            runs.push_back(run);
        return runs;
    }
    // The first row from the page's top holding \a colour in column x.
    int FirstRow(int x, COLORREF colour) const
    {
        const CRect& page = job->GetPageRect();
        for (int y = page.top; y < page.bottom; ++y)
            if (At(x, y) == colour)
                return y;
        return -1;
    }
    // Rows of the page area holding \a colour in column x.
    int CountRows(int x, COLORREF colour) const
    {
        int n = 0;
        const CRect& page = job->GetPageRect();
        for (int y = page.top; y < page.bottom; ++y)
            n += At(x, y) == colour;
        return n;
    }
    std::int64_t Total() const
    {
        std::int64_t total = 0;
        for (const PrintRange& r : job->GetRanges())
            total += r.end - r.begin;
        return total;
    }
    COLORREF Colour(ViewColor c) const { return services.colors[size_t(c)]; }

    CPageSetup setup;
    PrintMetrics metrics;
    std::unique_ptr<CEegPrintJob> job;
    QImage image;
};

} // namespace

TEST_F(PrintJobTest, LineWidthsAt600Dpi)
{
    Record(10, [](int, std::int64_t) { return 0.0; });
    display.m_bSynchro = 0;
    ASSERT_TRUE(Begin(PrintMetrics::ForPaper(600, 100, 60), kPrintWhole));
    Render(1);
    const CRect page = job->GetPageRect();
    EXPECT_EQ(page, CRect(236, 236, 2362 - 236, 1417 - 236));
    // A flat trace between two 0.2 s lines: "LineWidth" 3 is a quarter
    // millimetre.
    EXPECT_EQ(CountRows(page.left + 70, Colour(ViewColor::Trace1)), 6);
    // Whole seconds 10 pixels wide, fifths 5, all the page high.
    const int y = page.top + 20;
    const std::vector<int> seconds = Runs(y, Colour(ViewColor::Grid1s));
    const std::vector<int> fifths = Runs(y, Colour(ViewColor::Grid02s));
    ASSERT_EQ(seconds.size(), 3u); // 0, 1 and 2 s of 2.67 s
    EXPECT_EQ(seconds, std::vector<int>(3, 10));
    ASSERT_GE(fifths.size(), 10u);
    EXPECT_EQ(fifths, std::vector<int>(fifths.size(), 5));
    EXPECT_EQ(At(page.left + 708, page.bottom - 1), Colour(ViewColor::Grid1s));
}

TEST_F(PrintJobTest, TrueToScaleToThePrinterDot)
{
    // 0 and 70 µV by turns every half second; 7 µV/mm makes 70 µV 10 mm.
    Record(10, [](int, std::int64_t k) { return (k / 250) % 2 ? 70.0 : 0.0; });
    display.m_dSensitivity = 7;
    display.m_bSynchro = 0;
    for (const int dpi : {300, 600, 1200}) {
        SCOPED_TRACE(dpi);
        const double perMm = dpi / 25.4;
        ASSERT_TRUE(Begin(PrintMetrics::ForPaper(dpi, 70, 40), kPrintWhole));
        // 10 s at 30 mm/s: 300 mm.
        EXPECT_NEAR(double(Total()), 300 * perMm, 1.0);
        Render(1);
        const CRect page = job->GetPageRect();
        // One second is 30 mm: the bar of the second second, whose left
        // edge lies half its width before it.
        const int thick = 2 * std::max(1, int(0.25 * perMm));
        std::vector<int> starts;
        for (int x = page.left, before = 1; x < page.right; ++x) {
            const bool bar = At(x, page.top + 5) == Colour(ViewColor::Grid1s);
            if (bar && !before)
                starts.push_back(x);
            before = bar;
        }
        ASSERT_GE(starts.size(), 1u);
        EXPECT_NEAR(starts[0] + thick / 2 - page.left, 30 * perMm, 1.0);
        // 70 µV is 10 mm: the line's top edge in the middle of a 0 µV and
        // of a 70 µV half second.
        const int flat = FirstRow(page.left + int(0.25 * 30 * perMm), Colour(ViewColor::Trace1));
        const int raised = FirstRow(page.left + int(0.75 * 30 * perMm), Colour(ViewColor::Trace1));
        ASSERT_GT(flat, 0);
        EXPECT_NEAR(raised - flat, 10 * perMm, 1.0);
    }
}

TEST_F(PrintJobTest, SelectionExtendedToWholePages)
{
    Record(10, [](int, std::int64_t k) { return 20 * std::sin(k * 0.1); });
    const PrintMetrics m = PrintMetrics::ForPaper(600, 100, 60);
    ASSERT_TRUE(Begin(m, kPrintWhole));
    const std::int64_t width = job->GetPageRect().Width();
    const double factor = job->GetPrinterPixelsPerSecond() / display.GetPixelsPerSecond();
    const int length = int(1.5 * double(width) / factor);
    display.m_Selection.Add(100, 100 + length);
    const int traceRow = job->GetPageRect().top + 100;
    for (const int extend : {1, 0}) {
        SCOPED_TRACE(extend);
        setup.m_bExtandToPage = extend;
        ASSERT_TRUE(Begin(m, kPrintSelection));
        EXPECT_EQ(job->GetPageCount(), 2);
        ASSERT_EQ(job->GetRanges().size(), 1u);
        EXPECT_EQ(job->GetRanges()[0].begin, std::int64_t(100 * factor));
        if (extend)
            EXPECT_EQ(Total(), 2 * width);
        else
            EXPECT_NEAR(double(Total()), 1.5 * double(width), factor + 1);
        Render(2);
        const CRect page = job->GetPageRect();
        int left = 0, right = 0;
        for (int y = page.top; y < traceRow + 400; ++y) {
            left += At(page.left + int(width / 4), y) == Colour(ViewColor::Trace1);
            right += At(page.right - 20, y) == Colour(ViewColor::Trace1);
        }
        EXPECT_GT(left, 0);
        if (extend)
            EXPECT_GT(right, 0) << "the second page runs on past the selection";
        else
            EXPECT_EQ(right, 0) << "the second page is half filled";
    }
}

// 8.7 s on pages of 2.67 s: the last one, 8.0 to 8.7 s, holds no whole
// second and printed no time.
TEST_F(PrintJobTest, EveryPageShowsATimeLabel)
{
    Record(8.7, [](int, std::int64_t) { return 0.0; });
    ASSERT_TRUE(Begin(PrintMetrics::ForPaper(600, 100, 60), kPrintWhole));
    ASSERT_EQ(job->GetPageCount(), 4);
    for (int number = 1; number <= 4; ++number) {
        Render(number);
        const CRect page = job->GetPageRect();
        // The labels stand in the 3 mm below the page, above the footer, in
        // the whole seconds' colour.
        int ink = 0, left = page.right;
        for (int y = page.bottom + 1; y < page.bottom + int(3 * metrics.pxPerMmY); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (At(x, y) == Colour(ViewColor::Grid1s)) {
                    ++ink;
                    left = std::min(left, x);
                }
        EXPECT_GT(ink, 0) << "page " << number;
        // The last page's, of 8 s, starts at its edge.
        if (number == 4) {
            EXPECT_GE(left, page.left);
        }
    }
}

TEST_F(PrintJobTest, CurrentPageStartsAtThePaneLeftEdge)
{
    Record(10, [](int, std::int64_t) { return 0.0; });
    display.m_nScrollX = 250;
    ASSERT_TRUE(Begin(PrintMetrics::ForPaper(600, 100, 60), kPrintCurrentPage));
    EXPECT_EQ(job->GetPageCount(), 1);
    ASSERT_EQ(job->GetRanges().size(), 1u);
    const double factor = job->GetPrinterPixelsPerSecond() / display.GetPixelsPerSecond();
    EXPECT_EQ(job->GetRanges()[0].begin, std::int64_t(250 * factor));
    EXPECT_EQ(job->GetRanges()[0].end - job->GetRanges()[0].begin, job->GetPageRect().Width());
    // The analysis prints itself; nothing here.
    EXPECT_FALSE(Begin(PrintMetrics::ForPaper(600, 100, 60), kPrintAnalysis));
}

TEST_F(PrintJobTest, BlackAndWhiteOnAColourPrinter)
{
    Record(10, [](int, std::int64_t) { return 0.0; });
    services.colors[size_t(ViewColor::Trace1)] = RGB(0, 0, 200);
    services.colors[size_t(ViewColor::Grid02s)] = services.colors[size_t(ViewColor::Background)];
    setup.m_bBlackAndWhite = 1;
    display.m_bSynchro = 0;
    ASSERT_TRUE(Begin(PrintMetrics::ForPaper(600, 100, 60), kPrintWhole));
    Render(1);
    const CRect page = job->GetPageRect();
    const int perSecond = int(job->GetPrinterPixelsPerSecond());
    // Traces black.
    EXPECT_EQ(CountRows(page.left + 70, RGB(0, 0, 0)), 6);
    EXPECT_EQ(CountRows(page.left + 70, RGB(0, 0, 200)), 0);
    // The second's bar patterned: black and paper within it.
    int black = 0, paper = 0;
    for (int y = page.top; y < page.top + 64; ++y)
        for (int x = page.left + perSecond - 4; x < page.left + perSecond + 4; ++x) {
            black += At(x, y) == RGB(0, 0, 0);
            paper += At(x, y) == RGB(255, 255, 255);
        }
    EXPECT_GT(black, 0);
    EXPECT_GT(paper, 0);
    // No fifths: their colour is the background's.
    int marked = 0;
    for (int y = page.top; y < page.top + 200; ++y)
        for (int x = page.left + perSecond / 5 - 4; x < page.left + perSecond / 5 + 4; ++x)
            marked += At(x, y) != RGB(255, 255, 255);
    EXPECT_EQ(marked, 0);
    // With a colour of their own they are patterned too.
    services.colors[size_t(ViewColor::Grid02s)] = RGB(220, 220, 220);
    Render(1);
    for (int y = page.top; y < page.top + 200; ++y)
        for (int x = page.left + perSecond / 5 - 4; x < page.left + perSecond / 5 + 4; ++x)
            marked += At(x, y) == RGB(0, 0, 0);
    EXPECT_GT(marked, 0);
}

TEST_F(PrintJobTest, MarginsWiderThanThePaperPrintNothing)
{
    Record(2, [](int, std::int64_t) { return 0.0; });
    setup.m_rcMargins[0] = CRect(60, 10, 60, 10);
    EXPECT_FALSE(Begin(PrintMetrics::ForPaper(600, 100, 60), kPrintWhole));
    EXPECT_EQ(job->GetPageCount(), 0);
    setup.m_rcMargins[0] = CRect(10, 40, 10, 30);
    EXPECT_FALSE(Begin(PrintMetrics::ForPaper(600, 100, 60), kPrintWhole));
    setup.m_rcMargins[0] = CRect(2000000000, 0, 2000000000, 0);
    EXPECT_FALSE(Begin(PrintMetrics::ForPaper(600, 100, 60), kPrintWhole));
}

TEST_F(PrintJobTest, PreviewDrawsSyncMarksWithAThinTracePen)
{
    CChunk* chunk = AddChunk(5000, 1, 500, [](int, std::int64_t) { return 0.0; });
    chunk->m_syncValues.push_back(500); // 1 s after the start's own mark
    Open();
    services.colors[size_t(ViewColor::Trace1)] = RGB(0, 0, 200);
    PrintMetrics m = PrintMetrics::ForPaper(600, 100, 60);
    m.preview = true;
    ASSERT_TRUE(Begin(m, kPrintWhole));
    Render(1);
    const CRect page = job->GetPageRect();
    const int band = int(7 * m.pxPerMmY);
    const int tickRow = page.bottom - band / 2 - 2;
    const std::vector<int> ticks = Runs(tickRow, RGB(0, 0, 200));
    // The chunk's own mark at its start, and the one a second later.
    EXPECT_EQ(ticks, std::vector<int>(2, 1));
    EXPECT_EQ(At(page.left + int(job->GetPrinterPixelsPerSecond()), tickRow), RGB(0, 0, 200));
    // Everything one pixel wide in the preview.
    EXPECT_EQ(CountRows(page.left + 70, RGB(0, 0, 200)), 2) << "the trace and the sync line";
}
