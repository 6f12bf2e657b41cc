// Printing ten pages of a 32-trace record (500 Hz, 30 mm/s, landscape A4
// with 20 mm margins) to a PDF file at 600 dpi, beside drawing the same
// stretch of the record on screen surfaces as the view does (1920 x 1080
// panes at 100 pixels per second), and beside the page routine alone on
// 600 dpi pictures of the pages, which splits the PDF writer's share off.
// Prints the three times and their ratios, by the clock and in processor
// time (which a machine busy with other work changes less). VM_KEEP_PDF
// names a file that keeps the PDF for a look with pdfinfo or pdftoppm.

#include "core/drawing/CDC.h"
#include "core/drawing/CDibDC.h"
#include "core/drawing/SmoothLines.h"
#include "display/CEegDisplay.h"
#include "print/CEegPrintJob.h"
#include "print/CPageSetup.h"
#include "print/ui/CEegPrinting.h"
#include "storage/CVmDoc.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/display/GeneratedRecord.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace {

// Three benchmarks share one generated record and one CEegDisplay: the first prints the record
// through CEegPrinting, the second draws its pages with CEegPrintJob, and the third draws it pane
// by pane. main sets up the application, the line smoothing and the view services before the run,
// and the record is built when a benchmark first asks for it. The reporter collects the times of
// the runs by name and sets them against each other once all have finished.
constexpr int kTraces = 32;
constexpr int kRate = 500;
constexpr int kPages = 10;
constexpr int kDpi = 600;
constexpr int kPaneWidth = 1920;
constexpr int kPaneHeight = 1080;
const COleDateTime kStart(2024, 3, 5, 8, 0, 0);

// A record ten pages long, its last page all but full: EEG-like rhythms on
// every channel.
struct Fixture {
    // Members are destroyed in reverse order, so the display goes before the document it points
    // to, and the folder with the chunk file goes last.
    QTemporaryDir folder;
    CVmDoc doc;
    CEegDisplay display;
    CPageSetup setup;
    std::int64_t frames = 0;

    Fixture()
    {
        display.m_nPaperSpeed = 30;
        const double pageMm = 297 - setup.m_rcMargins[0].left - setup.m_rcMargins[0].right;
        // The factor 0.999 keeps rounding from spilling onto an eleventh page. With 20 mm margins
        // a page holds 257 mm, or 8.567 s at 30 mm/s; ten pages less a thousandth are 85.58 s,
        // which truncates to 42790 frames.
        frames = std::int64_t(0.999 * kPages * pageMm / display.m_nPaperSpeed * kRate);
        const QString path = folder.filePath(QStringLiteral("r.chunk"));
        // The channel number shifts the phase of each sine by a different amount, so the traces
        // differ; their sum stays within 770 either way.
        generated::WriteChunkFile(path, frames, kTraces, false, [](int c, std::int64_t k) {
            const double t = double(k) / kRate;
            return 400 * std::sin(2 * M_PI * 10 * t + c) + 250 * std::sin(2 * M_PI * 3 * t + 0.7 * c)
                   + 120 * std::sin(2 * M_PI * 23 * t + 1.3 * c);
        });
        doc.m_Chunks.Add(generated::NewChunk(path, 0, int(frames), kTraces, kRate, kStart, false, 0, 0.1));
        display.SetDocument(&doc);
        display.RebuildFileCaches();
        display.InitRecordMontages();
        display.m_dSensitivity = 7;
        display.m_dLowPass = 35;
        display.m_dHighPass = 0.5;
        display.SetPaneSize(kPaneWidth, kPaneHeight);
    }
    double PrintedSeconds() const { return double(frames) / kRate; }
};

Fixture& Data()
{
    // Built on the first call, which the benchmarks make ahead of their timed loops, so generating
    // the record is not measured.
    static Fixture fixture;
    return fixture;
}

PrintMetrics PageMetrics()
{
    return PrintMetrics::ForPaper(kDpi, 297, 210);
}

void BM_PrintPdf(benchmark::State& state)
{
    Fixture& f = Data();
    const QString out = qEnvironmentVariableIsSet("VM_KEEP_PDF") ? qEnvironmentVariable("VM_KEEP_PDF")
                                                                  : f.folder.filePath(QStringLiteral("out.pdf"));
    for (auto _ : state) {
        CEegPrinting::Context ctx;
        ctx.view = &f.display;
        ctx.setup = &f.setup;
        CEegPrinting printing(ctx);
        // Answers without a user and picks kPrintWhole, the range BM_PrintPictures also gives its
        // job, so both cover the same pages.
        printing.runDialog = [](QPrinter&, int& kind) {
            kind = kPrintWhole;
            return true;
        };
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        printer.setResolution(kDpi);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        printing.OnPreparePrinting(printer, true);
        // A page count other than ten would make the comparison meaningless. The break is needed
        // because SkipWithError does not itself end a range-based loop already running.
        if (!printing.PrintPages(printer, false) || printing.GetPageCount() != kPages) {
            state.SkipWithError("the record did not print as ten pages");
            break;
        }
    }
    // The library divides a rate by processor time here, since the benchmark does not ask for real
    // time; it can therefore differ from the clock figure in the summary.
    state.counters["pages/s"] = benchmark::Counter(double(kPages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PrintPictures(benchmark::State& state)
{
    Fixture& f = Data();
    const PrintMetrics m = PageMetrics();
    CEegPrintJob job(f.display, f.setup);
    job.Begin(m, kPrintWhole);
    // One picture serves all pages, because a full sheet at 600 dpi is about 7016 x 4961 dots,
    // some 139 MB at four bytes each.
    QImage page(m.horzRes, m.vertRes, QImage::Format_RGB32);
    // An error raised before the loop makes it run no iterations, so no return is needed.
    if (job.GetPageCount() != kPages)
        state.SkipWithError("the record does not fill ten pages");
    for (auto _ : state) {
        // Page numbers start at 1. The painter lives for one page only, so it has ended before the
        // picture is filled again.
        for (int p = 1; p <= job.GetPageCount(); ++p) {
            page.fill(Qt::white);
            QPainter painter(&page);
            CDC dc(&painter);
            job.PrintPage(dc, p);
        }
    }
}

void BM_ScreenPanes(benchmark::State& state)
{
    Fixture& f = Data();
    CDibDC surface;
    surface.CreateSurface(kPaneWidth + 4, kPaneHeight + 2);
    const std::int64_t width = std::int64_t(f.PrintedSeconds() * f.display.GetPixelsPerSecond());
    for (auto _ : state) {
        // At 100 pixels per second 85.58 s are 8558 pixels: four full panes and a last one of 878,
        // clipped so that nothing past the record's end is counted.
        for (std::int64_t x = 0; x < width; x += kPaneWidth) {
            f.display.m_nScrollX = x;
            f.display.DrawTraces(surface, CRect(0, 0, int(std::min<std::int64_t>(kPaneWidth, width - x)), kPaneHeight));
        }
    }
}

class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Adjusted times come in the run's own unit; dividing by its units per second and
            // multiplying by 1000 gives milliseconds whatever unit was registered.
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            m_ms[run.benchmark_name()] = {run.GetAdjustedRealTime() * 1000.0 / unit,
                                          run.GetAdjustedCPUTime() * 1000.0 / unit};
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nten landscape A4 pages of 32 traces at 500 Hz, 30 mm/s (%.1f s of record):\n",
                    Data().PrintedSeconds());
        for (const bool cpu : {false, true}) {
            const double pdf = Ms("BM_PrintPdf", cpu), pictures = Ms("BM_PrintPictures", cpu),
                         screen = Ms("BM_ScreenPanes", cpu);
            std::printf("%s\n"
                        "  PDF at %d dpi %8.1f ms (%.1f pages/s), %.2f x the screen;\n"
                        "  the page routine alone on %d dpi pictures %8.1f ms, %.2f x the screen;\n"
                        "  the same seconds drawn on 1920 x 1080 screen surfaces %8.1f ms\n",
                        cpu ? "processor time:" : "by the clock:", kDpi, pdf, pdf > 0 ? kPages * 1000.0 / pdf : 0.0,
                        screen > 0 ? pdf / screen : 0.0, kDpi, pictures, screen > 0 ? pictures / screen : 0.0,
                        screen);
        }
    }

private:
    double Ms(const std::string& name, bool cpu) const
    {
        // Matches by prefix, since the library may append settings to a name. A benchmark that was
        // filtered out yields 0, which the summary's ratios guard against.
        for (const auto& [key, value] : m_ms)
            if (key.rfind(name, 0) == 0)
                return cpu ? value.second : value.first;
        return 0;
    }
    std::map<std::string, std::pair<double, double>> m_ms; // clock, processor
};

// Finalize looks these names up as strings, so a renamed function must be renamed there too.
BENCHMARK(BM_PrintPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintPictures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenPanes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform while QApplication is constructed, so this must come first; a platform
    // the caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_nSmoothLines = 2;
    displaytest::TestViewServices services;
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
