// Printing a view's record through the print protocol on a PDF printer:
// the range kind chosen in the dialog, the orientation of its page layout,
// the analysis printing its own page, refusals, the pages' compression, the
// preview, the system's dialog without page numbers, the dialog's own tab,
// and vmtool print read back by an independent PDF reader.

#include "core/drawing/CDC.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/settings/CRegistryKey.h"
#include "core/settings/Profile.h"
#include "print/CPageSetup.h"
#include "print/PrintRangeChoice.h"
#include "print/ui/CEegPrintDlg.h"
#include "print/ui/CEegPrinting.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>

#include <zlib.h>

#include <vector>

using namespace displaytest;

namespace {

// Drives printing from the range choice to the finished PDF, and checks the result in the file,
// the page counts and the settings. Context ties a CEegPrinting to the fixture's view, page setup
// and counters. Most tests put a function in place of the print dialog to play the user, then let
// OnFilePrint run the pages into the file that ToPdf names. Others answer the real dialogs from a
// timer, use the dialog's tab alone, or run vmtool as a separate program. The range kind kept in
// the settings is shared by all of these, so it is cleared before it matters.
class PrintingTest : public ::testing::Test, public PaneFixture
{
protected:
    void SetUp() override
    {
        // A range kind kept by an earlier test would otherwise decide what the dialog starts with.
        CRegistryKey(QString()).DeleteTree(QStringLiteral("PrintDlg_Window"));
        // 5000 samples at 500 Hz make 10 s, the length the page counts below are worked out from.
        AddChunk(5000, 4, 500, [](int c, std::int64_t k) { return 30 * std::sin(k * 0.05 + c); });
        Open();
        setup.m_rcMargins[0] = CRect(10, 10, 10, 10);
    }
    // The context holds pointers to the fixture's members and a callback that captures the
    // fixture, so it must not outlive the test. Through the setup pointer, an orientation changed
    // while printing shows up in the test's own setup.
    CEegPrinting::Context Context()
    {
        CEegPrinting::Context ctx;
        ctx.view = &display;
        ctx.setup = &setup;
        // Stands in for the analysis drawing its page: it draws nothing, but counts the calls and
        // notes the resolution it was given.
        ctx.printAnalysis = [this](CDC&, const PrintMetrics& m) {
            ++analysisPages;
            analysisDpi = m.logPixelsY;
        };
        return ctx;
    }
    // The printer's own margins are zero, so the 10 mm of the page setup alone reduce the paper:
    // 297 mm of landscape A4 leave 277 mm.
    void ToPdf(QPrinter& printer)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(300);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }
    // The pages of a PDF file as its page objects count them.
    static int PdfPages(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray bytes = file.readAll();
        // The character after "/Page" is part of each pattern, because "/Type /Pages", the node of
        // the page tree, must not be counted as a page.
        return int(bytes.count("/Type /Page\n") + bytes.count("/Type /Page ") + bytes.count("/Type /Page/"));
    }

    CPageSetup setup;
    int analysisPages = 0;
    int analysisDpi = 0;
    QString pdf = folder + QStringLiteral("/out.pdf");
};

} // namespace

TEST_F(PrintingTest, TheAnalysisKindReadsAndStoresItsOwnLayoutsOrientation)
{
    setup.m_bLandscape[0] = 1;
    setup.m_bLandscape[2] = 0; // spectra print upright
    StoreRangeKind(kPrintAnalysis); // chosen the last time
    CEegPrinting::Context ctx = Context();
    ctx.analysisShown = true;
    // Type 1 prints with layout 2, as LayoutOfRangeKind maps it, which is why the test sets and
    // checks m_bLandscape[2].
    ctx.analysisType = 1;
    CEegPrinting printing(ctx);
    // Starts as the opposite of what is expected, so portrait can only come from the printer
    // handed to the dialog.
    QPageLayout::Orientation shown = QPageLayout::Landscape;
    // The dialog gets the printer already turned to the layout of the kind on offer, and the kind
    // by reference so that it can change it. Returning true accepts.
    printing.runDialog = [&](QPrinter& printer, int& kind) {
        EXPECT_EQ(kind, kPrintAnalysis);
        shown = printer.pageLayout().orientation();
        printer.setPageOrientation(QPageLayout::Landscape); // the user turns the paper
        return true;
    };
    QPrinter printer(QPrinter::HighResolution);
    ToPdf(printer);
    ASSERT_TRUE(printing.OnFilePrint(printer, true));
    EXPECT_EQ(shown, QPageLayout::Portrait);
    // The accepted orientation goes back into the analysis's own layout; layout 0 stays as it was.
    EXPECT_EQ(setup.m_bLandscape[2], 1);
    EXPECT_EQ(setup.m_bLandscape[0], 1);
    EXPECT_EQ(analysisPages, 1);
    EXPECT_EQ(analysisDpi, 300);
    EXPECT_EQ(PdfPages(pdf), 1);
}

TEST_F(PrintingTest, AKeptKindThatIsNotOfferedGivesWayToTheDefault)
{
    // Written past StoreRangeKind, straight into the settings. The context below shows no
    // analysis, so this kind cannot be offered.
    WriteProfileInt(QStringLiteral("PrintDlg_Window"), QStringLiteral("Range"), kPrintAnalysis);
    CEegPrinting printing(Context());
    int offered = -1;
    printing.runDialog = [&](QPrinter&, int& kind) {
        offered = kind;
        // The kind set here is the one printed, although the dialog opened with the current page.
        kind = kPrintWhole;
        return true;
    };
    QPrinter printer(QPrinter::HighResolution);
    ToPdf(printer);
    ASSERT_TRUE(printing.OnFilePrint(printer, true));
    EXPECT_EQ(offered, kPrintCurrentPage);
    // 10 s at 30 mm/s on 277 mm of landscape A4: two pages.
    EXPECT_EQ(printing.GetPageCount(), 2);
    EXPECT_EQ(PdfPages(pdf), 2);
    EXPECT_EQ(analysisPages, 0);

    // A cancelled dialog prints nothing.
    QFile::remove(pdf);
    // The file of the first printing was removed just before, so a file found afterwards would
    // come from the cancelled one.
    printing.runDialog = [](QPrinter&, int&) { return false; };
    EXPECT_FALSE(printing.OnFilePrint(printer, true));
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(PrintingTest, MarginsWiderThanThePaperAreRefusedWithAMessage)
{
    // 400 mm of side margins exceed even the long side of A4, so the orientation does not matter.
    setup.m_rcMargins[0] = CRect(200, 10, 200, 10);
    CScriptedPrompts prompts;
    // The answer has to be lined up before printing starts, as the message is raised inside
    // OnFilePrint.
    prompts.ExpectMessageBox(QStringLiteral("margins"), IDOK);
    CEegPrinting printing(Context());
    QPrinter printer(QPrinter::HighResolution);
    ToPdf(printer);
    EXPECT_FALSE(printing.OnFilePrint(printer, false));
    EXPECT_EQ(printing.GetPageCount(), 0);
}

// More pages than a printout has: the user is told, and prints the first
// 32767 or none.
TEST_F(PrintingTest, MorePagesThanAPrintoutHasAreToldBeforePrinting)
{
    // 10 s at 1000 m/s on 277 mm of landscape A4: some 36,000 pages.
    display.m_nPaperSpeed = 1000000;
    QPrinter printer(QPrinter::HighResolution);
    ToPdf(printer);
    // The metrics are taken from the printer directly and OnFilePrint is not involved, so the test
    // turns the paper itself.
    printer.setPageOrientation(QPageLayout::Landscape);
    const PrintMetrics metrics =
        PrintMetrics::FromPageLayout(printer.pageLayout(), printer.resolution(), true, false);
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(QStringLiteral("at most 32767 pages"), IDCANCEL);
    CEegPrinting printing(Context());
    // Cancelling refuses the whole printout and leaves no pages behind.
    EXPECT_FALSE(printing.OnBeginPrinting(metrics));
    EXPECT_EQ(printing.GetPageCount(), 0);
    prompts.ExpectMessageBox(QStringLiteral("at most 32767 pages"), IDOK);
    ASSERT_TRUE(printing.OnBeginPrinting(metrics));
    EXPECT_EQ(printing.GetPageCount(), 32767);
    // The same object begins again with the same metrics. No further answer is scripted, so the
    // earlier OK has to hold.
    ASSERT_TRUE(printing.OnBeginPrinting(metrics)) << "asked once";
    EXPECT_TRUE(prompts.AllAnswered());
    const QString told = prompts.History().front().text;
    // The fourth word of the message is the number of pages the printout would need, which must be
    // the full count and not the limit.
    EXPECT_GT(told.section(u' ', 3, 3).toInt(), 32767) << told.toStdString();
    printing.OnEndPrinting();
}

namespace {

// The level bytes of a PDF file's deflated streams, and whether each of
// them inflates to its end.
struct PdfStreams {
    std::vector<int> levels;
    // Stays true when no stream was found or the file did not open, so callers check that levels
    // is not empty as well.
    bool whole = true;
};

PdfStreams ReadPdfStreams(const QString& path)
{
    QFile file(path);
    PdfStreams found;
    if (!file.open(QIODevice::ReadOnly))
        return found;
    const QByteArray bytes = file.readAll();
    static const QRegularExpression start(QStringLiteral("stream\\r?\\n"));
    // Latin-1 turns each byte into one character, so a match position is also a byte offset. The
    // pattern matches the end of "endstream" too; what follows there does not start with 0x78 and
    // is passed over.
    for (auto it = start.globalMatch(QString::fromLatin1(bytes)); it.hasNext();) {
        const qsizetype at = it.next().capturedEnd();
        // 0x78 is the usual first byte of a zlib stream. The size check keeps the second header
        // byte, read next, inside the file.
        if (at + 2 > bytes.size() || static_cast<unsigned char>(bytes[at]) != 0x78)
            continue;
        // The second header byte carries the level: 0x01 for the fastest, 0x9C for zlib's default.
        found.levels.push_back(static_cast<unsigned char>(bytes[at + 1]));
        // The braces zero the structure, which inflateInit needs to choose its own allocator and
        // to see no input yet.
        z_stream z{};
        inflateInit(&z);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData() + at));
        // The input runs to the end of the file, as the stream's length is not parsed; inflate
        // stops by itself at the stream's end.
        z.avail_in = uInt(bytes.size() - at);
        std::vector<Bytef> out(1 << 16);
        int status = Z_OK;
        // The output is thrown away and its buffer used again. The loop ends with Z_STREAM_END for
        // a complete stream, or with an error code for damaged or cut off data.
        while (status == Z_OK) {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            status = inflate(&z, Z_NO_FLUSH);
        }
        inflateEnd(&z);
        // One incomplete stream makes the whole file count as incomplete, whatever comes after it.
        found.whole = found.whole && status == Z_STREAM_END;
    }
    return found;
}

} // namespace

TEST_F(PrintingTest, PagesAreDeflatedAtTheFastestLevelAndReadBackWhole)
{
    CEegPrinting printing(Context());
    printing.runDialog = [](QPrinter&, int& kind) {
        kind = kPrintWhole;
        return true;
    };
    QPrinter printer(QPrinter::HighResolution);
    ToPdf(printer);
    ASSERT_TRUE(printing.OnFilePrint(printer, true));
    const PdfStreams printed = ReadPdfStreams(pdf);
    // Guards the checks below, which would pass on a file without any deflated stream.
    ASSERT_GE(printed.levels.size(), 3u) << "two pages and a font";
    EXPECT_TRUE(printed.whole);
    for (const int level : printed.levels)
        EXPECT_EQ(level, 0x01);

    // The same writer painted outside the page loop keeps zlib's default.
    QPrinter other(QPrinter::HighResolution);
    ToPdf(other);
    {
        // The inner block ends the painter, and with it the document, before the file is read. It
        // replaces the pages printed above, as both printers write to the same path.
        QPainter painter(&other);
        painter.drawLine(0, 0, 1000, 1000);
        painter.drawText(100, 100, QStringLiteral("E1"));
    }
    const PdfStreams plain = ReadPdfStreams(pdf);
    ASSERT_FALSE(plain.levels.empty());
    for (const int level : plain.levels)
        EXPECT_EQ(level, 0x9C);
}

TEST_F(PrintingTest, PreviewRunsThePageLoopOffscreen)
{
    CEegPrinting printing(Context());
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(150);
    int previewPages = -1;
    QTimer poll;
    poll.setInterval(20);
    int tries = 0;
    // The preview is modal and holds up the test until it is closed, so a timer started beforehand
    // has to look for it and close it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        auto* widget = dialog ? dialog->findChild<QPrintPreviewWidget*>() : nullptr;
        // A page count above zero means that the preview has run the page loop; only then is the
        // number taken and the dialog closed.
        if (widget && widget->pageCount() > 0) {
            previewPages = widget->pageCount();
            dialog->reject();
        } else if (++tries > 500 && dialog) {
            // Gives up after 500 ticks of 20 ms, about 10 s. previewPages is then still -1 and the
            // test fails instead of hanging.
            dialog->reject();
        }
    });
    poll.start();
    printing.OnFilePrintPreview(printer);
    poll.stop();
    // The current page, as nothing is selected.
    EXPECT_EQ(previewPages, 1);
    EXPECT_EQ(printing.GetRangeKind(), kPrintCurrentPage);
}

// The system's dialog takes no page numbers: the range kind says what is
// printed, and numbers offered there would be lost on the way.
TEST_F(PrintingTest, TheSystemDialogOffersNoPageNumbers)
{
    // runDialog is left unset, so OnFilePrint brings up the real QPrintDialog.
    CEegPrinting printing(Context());
    QPrinter printer(QPrinter::HighResolution);
    ToPdf(printer);
    QStringList offered;
    bool shown = false;
    QTimer poll;
    poll.setInterval(20);
    // Collects the enabled radio buttons of each tab as "tab:button", without the "&" that marks a
    // shortcut key, which could split the words searched for below.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        shown = true;
        // The choices of each of its pages, as the page shows them.
        if (const auto* tabs = dialog->findChild<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i)
                for (const QRadioButton* button : tabs->widget(i)->findChildren<QRadioButton*>())
                    if (button->isVisibleTo(tabs->widget(i)) && button->isEnabled())
                        offered << tabs->tabText(i).remove(u'&') + u':' + button->text().remove(u'&');
        // Rejecting ends the modal loop, and OnFilePrint returns false without printing.
        dialog->reject();
    });
    poll.start();
    EXPECT_FALSE(printing.OnFilePrint(printer, true));
    poll.stop();
    ASSERT_TRUE(shown);
    // The filter minds upper and lower case, so "Pages" does not match the "Current page" choice
    // that has to remain.
    EXPECT_TRUE(offered.filter(QStringLiteral("Pages")).isEmpty()) << qPrintable(offered.join(u','));
    EXPECT_FALSE(offered.filter(QStringLiteral("Current page")).isEmpty()) << "the range kinds stay";
}

TEST(PrintDialogTab, OffersTheKindsAndKeepsTheChoice)
{
    CRegistryKey(QString()).DeleteTree(QStringLiteral("PrintDlg_Window"));
    // Opened without a selection but with an analysis; the enabled buttons below follow these two
    // flags.
    CEegPrintDlg tab(kPrintWhole, false, true);
    std::vector<int> told;
    tab.onKindChanged = [&](int kind) { told.push_back(kind); };
    EXPECT_TRUE(tab.GetButton(kPrintWhole)->isChecked());
    EXPECT_FALSE(tab.GetButton(kPrintSelection)->isEnabled());
    EXPECT_TRUE(tab.GetButton(kPrintCurrentPage)->isEnabled());
    EXPECT_TRUE(tab.GetButton(kPrintAnalysis)->isEnabled());
    EXPECT_EQ(tab.GetButton(kPrintAnalysis)->objectName(), QStringLiteral("control1104"));
    // A click takes effect at once: the kind changes, is stored and is reported, with no OK
    // needed.
    tab.GetButton(kPrintAnalysis)->click();
    EXPECT_EQ(tab.GetRangeKind(), kPrintAnalysis);
    EXPECT_EQ(GetProfileInt(QStringLiteral("PrintDlg_Window"), QStringLiteral("Range"), -1), kPrintAnalysis);
    // One click brings exactly one report, although a second radio button loses its check at the
    // same time.
    EXPECT_EQ(told, std::vector<int>{kPrintAnalysis});

    // The selection is printed but never kept.
    CEegPrintDlg withSelection(kPrintSelection, true, false);
    EXPECT_FALSE(withSelection.GetButton(kPrintAnalysis)->isEnabled());
    withSelection.GetButton(kPrintCurrentPage)->click();
    // After this click the tab prints the selection, while the settings still hold the current
    // page from the click before.
    withSelection.GetButton(kPrintSelection)->click();
    EXPECT_EQ(withSelection.GetRangeKind(), kPrintSelection);
    EXPECT_EQ(GetProfileInt(QStringLiteral("PrintDlg_Window"), QStringLiteral("Range"), -1), kPrintCurrentPage);
}

TEST(VmtoolPrint, ARecordToPdfReadBackByAnIndependentReader)
{
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    // A missing pdfinfo fails the test instead of skipping it, since nothing else here reads the
    // PDF independently.
    ASSERT_FALSE(pdfinfo.isEmpty()) << "scripts/setup installs poppler-utils";
    const QString folder = vmtest::MakeTempFolder(QStringLiteral("vmprint"));
    // 32 channels, 20 s at 250 Hz.
    const QString record = SaveGeneratedRecord(folder, 5000, 32, 250,
                                               [](int c, std::int64_t k) { return 40.0 * std::sin(k * 0.07 + c); });
    ASSERT_FALSE(record.isEmpty());
    // Joins both output streams, so that a failed check can show the program's error text, and
    // returns the exit code.
    const auto run = [](const QString& program, const QStringList& args, QString* output) {
        const vmtest::ProgramRun done = vmtest::RunProgram(program, args);
        *output = done.out + done.err;
        return done.exitCode;
    };
    const QString out = folder + QStringLiteral("/r.pdf");
    QString output;
    // 20 s at 30 mm/s is 600 mm: three pages of 257 mm (landscape A4 less
    // 20 mm margins).
    ASSERT_EQ(run(QStringLiteral(VMTOOL_PATH), {QStringLiteral("print"), record, QStringLiteral("--pdf"), out}, &output),
              0)
        << output.toStdString();
    // 600 mm over 257 mm is 2.33, so a third page is begun.
    EXPECT_TRUE(output.contains(QStringLiteral("3 pages, whole record, 297x210 mm at 600 dpi"))) << output.toStdString();
    ASSERT_EQ(run(pdfinfo, {out}, &output), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("842 x 595 pts (A4)"))) << output.toStdString();

    // At 15 mm/s the whole record would be 300 mm and need two pages, so the single page found
    // below shows that the range was followed.
    ASSERT_EQ(run(QStringLiteral(VMTOOL_PATH),
                  {QStringLiteral("print"), record, QStringLiteral("--pdf"), out, QStringLiteral("--range"),
                   QStringLiteral("page"), QStringLiteral("--speed"), QStringLiteral("15")},
                  &output),
              0)
        << output.toStdString();
    ASSERT_EQ(run(pdfinfo, {out}, &output), 0);
    EXPECT_TRUE(output.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << output.toStdString();

    // Refusals.
    EXPECT_EQ(run(QStringLiteral(VMTOOL_PATH), {QStringLiteral("print"), record}, &output), 2);
    EXPECT_EQ(run(QStringLiteral(VMTOOL_PATH),
                  {QStringLiteral("print"), record, QStringLiteral("--pdf"), out, QStringLiteral("--range"),
                   QStringLiteral("half")},
                  &output),
              2);
    EXPECT_EQ(run(QStringLiteral(VMTOOL_PATH),
                  {QStringLiteral("print"), folder + QStringLiteral("/none.tarvik_eeg"), QStringLiteral("--pdf"), out},
                  &output),
              1);
}
