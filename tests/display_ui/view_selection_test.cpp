// The selection in the EEG view: the frames copied are the frames selected
// (also far into a day-long record at a fast paper speed), one block per
// chunk, drags with and without Shift and Ctrl, Select all as a switch,
// Delete as an undo step that keeps the left edge in place, the clipboard's
// text and picture, and Copy to file by extension with its failures.

#include "core/messages/CCmdUI.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "display/SelectionText.h"
#include "display/ui/CVmView.h"
#include "display/ui/EEGWnd.h"
#include "storage/SaveProgress.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/model/MontageTestSupport.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>

using namespace displaytest;
using namespace storagetest;

namespace {

// Drives the selection of a view built on a real document, through mouse events sent to the pane,
// direct selection calls and commands. A test adds its chunks first and then calls MakeView, which
// adds the montage and lays the view out; after that it compares pixel ranges, text, clipboard or
// files. At the default paper speed the 250 Hz records show 100 pixels per second, so one pixel
// stands for 2.5 frames. The view is the last member and so is destroyed first, while the prompts,
// the application and the document still exist.
class ViewSelectionTest : public ::testing::Test, public PaneFixture
{
protected:
    // The record's own montage, one trace per electrode, is the one shown.
    void MakeView(int channels = 2)
    {
        AddMonopolarMontage(channels);
        view = std::make_unique<CVmView>(&doc);
        view->resize(800, 400);
        view->OnInitialUpdate();
        view->RecalcLayout();
    }
    // A zero signal of \a seconds at 250 Hz and two electrodes: 100 px/s.
    void AddSeconds(double seconds, double rate = 250)
    {
        AddChunk(int(seconds * rate), 2, rate, [](int, std::int64_t) { return 0.0; });
    }
    void Mouse(QEvent::Type type, int x, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        EEGWnd* pane = view->GetEegWnd();
        const QPointF at(x, 50);
        // Qt reports the buttons as they are after the event, so a release has none held although
        // the left button caused it.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, pane->mapToGlobal(at), Qt::LeftButton, buttons, keys);
        QApplication::sendEvent(pane, &event);
    }
    void Drag(int from, int to, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, from, keys);
        Mouse(QEvent::MouseMove, (from + to) / 2, keys);
        Mouse(QEvent::MouseMove, to, keys);
        Mouse(QEvent::MouseButtonRelease, to, keys);
    }
    // Prints each pair as it is stored, without sorting its ends, so a pair dragged to the left
    // shows the larger pixel first.
    QString Pairs() const
    {
        QStringList parts;
        const CSampleRangeList& s = view->GetSelectionRanges();
        for (qsizetype i = 0; i < s.GetSize(); ++i)
            parts << QStringLiteral("[%1,%2)").arg(s.GetAt(i).m_nBegin).arg(s.GetAt(i).m_nEnd);
        return parts.join(u' ');
    }
    void Select(std::int64_t from, std::int64_t to)
    {
        // With true the old pairs are dropped and one new pair begins; with false, as the
        // clipboard test uses it, they stay and one is added.
        view->StartSelection(from, true);
        view->ExtendSelection(to);
    }
    bool Enabled(UINT id)
    {
        CCmdUI ui(id);
        view->OnUpdateCommand(id, ui);
        // A handler that leaves the enabled state unsaid counts as disabled here, so false does
        // not tell the two cases apart.
        return ui.Enabled().value_or(false);
    }
    // Builds the text expected for one chunk's part of the selection: time line, trace names, a
    // line of zeros per frame and an empty line. A tab follows each column, the last one too. Rate
    // and names are fixed, so it fits 250 Hz records with two electrodes.
    static QString Block(const COleDateTime& t, int frames)
    {
        QString text = QStringLiteral("Time %1, Fs = 250.000000\r\nE1\tE2\t\r\n").arg(t.FormatForUser());
        for (int i = 0; i < frames; ++i)
            text += QStringLiteral("0.000000\t0.000000\t\r\n");
        return text + QStringLiteral("\r\n");
    }
    static COleDateTime At(double seconds) { return kStart + COleDateTimeSpan(seconds / 86400.0); }

    FakeApp app;
    montagetest::ScopedMontageLibrary library;
    CScriptedPrompts prompts{vmtest::FailTest};
    std::unique_ptr<CVmView> view;
};

} // namespace

TEST_F(ViewSelectionTest, ADragCopiesTheFramesUnderIt)
{
    AddSeconds(20);
    MakeView();
    Drag(100, 300);
    EXPECT_EQ(Pairs(), QStringLiteral("[100,300)"));
    EXPECT_TRUE(view->HasSelection());
    ARange times;
    view->SelectionToRange(times);
    ASSERT_EQ(times.GetSize(), 1);
    EXPECT_EQ(times.GetBegin(), At(1));
    EXPECT_EQ(doc.m_Selection.GetSize(), 1) << "the document keeps it as times";

    // Frames 250 .. 749: 500 lines after the time of frame 250.
    QString text;
    view->SelectionToText(text);
    EXPECT_EQ(text.toStdString(), Block(At(1), 500).toStdString());
}

TEST_F(ViewSelectionTest, APairOverTwoChunksGivesTwoBlocksAndAnEmptyChunkNoWidth)
{
    AddSeconds(2);
    // The empty chunk lies between the two that have samples and must add neither pixels nor a
    // text block: 200 + 0 + 200 = 400.
    AddChunk(0, 2, 250, [](int, std::int64_t) { return 0.0; }, At(3));
    AddChunk(500, 2, 250, [](int, std::int64_t) { return 0.0; }, At(5));
    MakeView();
    ASSERT_EQ(view->GetTotalWidth(), 400);
    // The chunks with samples meet at pixel 200. Pixels 150 to 200 are the last half second of the
    // first, 125 frames from 1.5 s on; pixels 200 to 250 are 125 frames of the chunk that starts
    // at 5 s, so the second block carries that time.
    Select(150, 250);
    QString text;
    view->SelectionToText(text);
    EXPECT_EQ(text.toStdString(), (Block(At(1.5), 125) + Block(At(5), 125)).toStdString());
}

TEST_F(ViewSelectionTest, ShiftExtendsCtrlAddsAndAPlainDragReplaces)
{
    AddSeconds(20);
    MakeView();
    Drag(100, 200);
    Drag(250, 300, Qt::ControlModifier);
    EXPECT_EQ(Pairs(), QStringLiteral("[100,200) [250,300)"));
    Mouse(QEvent::MouseButtonPress, 400, Qt::ShiftModifier);
    Mouse(QEvent::MouseButtonRelease, 400, Qt::ShiftModifier);
    EXPECT_EQ(Pairs(), QStringLiteral("[100,200) [250,400)"));
    // Dragged leftwards, the pair keeps the press position 500 as its begin. The length is still
    // 50, and code that reads a pair cannot assume that begin is below end.
    Drag(500, 450);
    EXPECT_EQ(Pairs(), QStringLiteral("[500,450)"));
    EXPECT_EQ(view->GetSelectionRanges().GetLength(), 50);

    // A drag that runs past the record ends at its end.
    view->ScrollTo(1500);
    // Pane positions are offset by the scroll: the begin is 1500 + 100 = 1600, and the end, 1500 +
    // 700 = 2200, is cut to the record's 2000 pixels.
    Drag(100, 700);
    EXPECT_EQ(Pairs(), QStringLiteral("[1600,2000)"));
}

TEST_F(ViewSelectionTest, SelectAllTwiceSelectsTheRecordThenClears)
{
    AddSeconds(20);
    MakeView();
    EXPECT_TRUE(Enabled(ID_EDIT_SELECT_ALL));
    EXPECT_FALSE(Enabled(ID_EDIT_COPY));
    view->OnCommand(ID_EDIT_SELECT_ALL);
    EXPECT_EQ(Pairs(), QStringLiteral("[0,2000)"));
    EXPECT_TRUE(Enabled(ID_EDIT_COPY));
    EXPECT_TRUE(Enabled(ID_INVERT_SELECTION));
    view->OnCommand(ID_EDIT_SELECT_ALL);
    EXPECT_FALSE(view->HasSelection());
    EXPECT_TRUE(doc.m_Selection.IsEmpty()) << "a reload must not bring it back";
    // Nothing writes EDF.
    EXPECT_FALSE(Enabled(ID_EXPORT_EDF));
    EXPECT_FALSE(Enabled(ID_REVIEW_PROGRAM));
}

TEST_F(ViewSelectionTest, InvertSelectsTheRestAndKeepsThePosition)
{
    AddSeconds(20);
    MakeView();
    view->ScrollTo(300);
    Select(500, 700);
    view->OnCommand(ID_INVERT_SELECTION);
    EXPECT_EQ(Pairs(), QStringLiteral("[0,500) [700,2000)"));
    EXPECT_EQ(view->GetDisplay().m_nScrollX, 300);
}

TEST_F(ViewSelectionTest, DeleteIsAnUndoStepAndKeepsTheLeftEdge)
{
    AddSeconds(20);
    MakeView();
    view->ScrollTo(500);
    const COleDateTime left = view->GetTimeAt(0);
    Select(900, 1100);
    const size_t points = doc.GetUndoList().size();
    view->OnCommand(ID_DELETE_SELECTION);
    EXPECT_FALSE(view->HasSelection());
    EXPECT_EQ(view->GetTotalWidth(), 1800);
    // The list grows by two entries for one deletion, yet a single OnEditUndo takes a deletion
    // back, as the end of the test shows.
    EXPECT_EQ(doc.GetUndoList().size(), points + 2);
    const std::int64_t x = view->TimeToPixel(left) - view->GetDisplay().m_nScrollX;
    EXPECT_TRUE(x >= 0 && x <= 4) << x;

    // The left edge's time itself deleted: its place stays at the edge.
    Select(400, 700);
    view->OnCommand(ID_EDIT_DELETE);
    EXPECT_EQ(view->GetTotalWidth(), 1500);
    // The left edge was at pixel 500, inside the 400 to 700 just deleted, so no sample of that
    // time is left. The view has to move its scroll position to where the remaining parts meet for
    // this difference to stay small.
    const std::int64_t y = view->TimeToPixel(left) - view->GetDisplay().m_nScrollX;
    EXPECT_TRUE(y >= 0 && y <= 4) << y;

    // Two undos take back both deletions, from 1500 to 2000 pixels. One redo repeats the first,
    // which was 200 pixels wide, hence 1800.
    doc.OnEditUndo();
    doc.OnEditUndo();
    EXPECT_EQ(view->GetTotalWidth(), 2000);
    doc.OnEditRedo();
    EXPECT_EQ(view->GetTotalWidth(), 1800);
}

TEST_F(ViewSelectionTest, CopyPutsTextAndAPictureNarrowerThan2048)
{
    AddSeconds(30);
    MakeView();
    QClipboard* clipboard = QGuiApplication::clipboard();
    Select(100, 300);
    view->OnCommand(ID_EDIT_COPY);
    QString text;
    view->SelectionToText(text);
    EXPECT_EQ(clipboard->text(), text);
    const QImage picture = clipboard->image();
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 200);

    struct Case {
        std::int64_t width;
        bool picture;
    };
    // 2047 pixels is the widest selection that still gets a picture. At 2048 the command puts text
    // alone, and the image of the round before must not remain on the clipboard.
    for (const Case& c : {Case{2047, true}, Case{2048, false}}) {
        Select(0, c.width);
        EXPECT_EQ(view->RenderClipboardPicture().isNull(), !c.picture) << c.width;
        view->OnCommand(ID_EDIT_COPY);
        EXPECT_EQ(clipboard->mimeData()->hasImage(), c.picture) << c.width;
        EXPECT_TRUE(clipboard->text().startsWith(QStringLiteral("Time "))) << c.width;
    }
    // Two pairs: text only.
    Select(0, 100);
    view->StartSelection(200, false);
    view->ExtendSelection(300);
    EXPECT_TRUE(view->RenderClipboardPicture().isNull());
}

TEST_F(ViewSelectionTest, ADayLongRecordAtAFastSpeedCopiesTheFramesAtItsEnd)
{
    // One electrode at 100 Hz for 24 hours, zeros (a sparse file).
    const QString path = folder + QStringLiteral("/day.chunk");
    // That is 8,640,000 frames of two bytes each. The frame count fits an int; the pixel count at
    // the speed set below does not.
    constexpr std::int64_t kFrames = 24 * 3600 * 100;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(kFrames * 2));
    }
    doc.m_Chunks.Add(generated::NewChunk(path, 0, int(kFrames), 1, 100, kStart));
    MakeView(1);
    view->SetPaperSpeed(10000, 0);
    const std::int64_t total = view->GetTotalWidth();
    // Over 86400 seconds this takes more than about 24,855 pixels per second; at a lower speed
    // 32-bit positions would pass unnoticed.
    ASSERT_GT(total, std::int64_t(INT_MAX)) << "past the range of a 32-bit int";
    // The last tenth of a second: ten frames.
    const std::int64_t tenth = std::int64_t(view->GetPixelsPerSecond() / 10);
    Select(total - tenth, total);
    const std::vector<SelectionBlock> blocks =
        SelectionText::Blocks(view->GetDisplay(), view->GetSelectionRanges());
    ASSERT_EQ(blocks.size(), 1u);
    // One frame covers more than 248 pixels here and the selection's edges need not fall on a
    // frame, so the end and the count may each be off by one.
    EXPECT_GE(blocks[0].first + blocks[0].count, kFrames - 1);
    EXPECT_NEAR(double(blocks[0].count), 10.0, 1.0);
    QString text;
    view->SelectionToText(text);
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 2 + int(blocks[0].count) + 1);

    // The whole day is too much for the clipboard: the user is sent to
    // Copy to file, and the clipboard keeps what it held.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    view->ClearSelection();
    view->OnCommand(ID_EDIT_SELECT_ALL);
    prompts.ExpectMessageBox(QStringLiteral("Copy to file"), IDOK);
    view->OnCommand(ID_EDIT_COPY);
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST_F(ViewSelectionTest, CopyToFileGoesByTheExtension)
{
    AddSeconds(20);
    MakeView();
    Select(100, 300);
    QString text;
    view->SelectionToText(text);

    // The dialog proposes "<title>_export" with the record formats first.
    const QString txt = folder + QStringLiteral("/out.txt");
    prompts.ExpectSaveFile(txt);
    view->OnCommand(ID_COPY_TO_FILE);
    ASSERT_TRUE(prompts.AllAnswered());
    const FileDialogRequest& request = prompts.History().back().request;
    EXPECT_TRUE(request.fileName.endsWith(QStringLiteral("_export")));
    EXPECT_EQ(request.defaultSuffix, QStringLiteral("tarvik_eeg"));
    QFile written(txt);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), text.toLatin1()) << "the same text, without a terminator";

    struct Case {
        const char* name;
        const char* message; // empty: written
    };
    const Case cases[] = {
        {"upper.TXT", "Unsupported file extantion"},
        {"other.csv", "Unsupported file extantion"},
        {"some.edf", "EDF format cannot be written"},
        {"missing-folder/out.txt", "could not be written"},
    };
    // The extension is compared with its case, so .TXT is refused just like .csv. EDF is
    // recognised but has its own message, and the last path fails because its folder does not
    // exist. None of these may leave a file behind.
    for (const Case& c : cases) {
        const QString path = folder + u'/' + QString::fromUtf8(c.name);
        prompts.ExpectMessageBox(QString::fromUtf8(c.message), IDOK);
        view->CopySelectionToFile(path);
        EXPECT_TRUE(prompts.AllAnswered()) << c.name;
        EXPECT_FALSE(QFile::exists(path)) << c.name;
    }

    // Trace names go in the code page of files while it holds them, else
    // the whole text is UTF-8 behind a byte-order mark: no name becomes "?".
    const struct {
        QString name;
        // The bytes expected for the name: 0xCB 0xEE 0xE1 spells the Cyrillic one in Windows-1251,
        // while the Greek alpha is not in that code page and turns the whole text to UTF-8.
        QByteArray bytes;
        bool marked;
    } names[] = {
        {QStringLiteral("Лоб"), QByteArray("\xCB\xEE\xE1"), false},
        {QStringLiteral("Fp1 α"), QStringLiteral("Fp1 α").toUtf8(), true},
    };
    for (const auto& n : names) {
        view->GetCurrentMontage()->TraceAt(0)->m_strName = n.name;
        const QString named = folder + QStringLiteral("/named.txt");
        view->CopySelectionToFile(named);
        QFile file(named);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(bytes.startsWith("\xEF\xBB\xBFTime "), n.marked) << n.name.toStdString();
        EXPECT_TRUE(bytes.contains("\r\n" + n.bytes + '\t')) << n.name.toStdString();
        EXPECT_FALSE(bytes.contains('?')) << n.name.toStdString();
    }

    // A record file of the selection: two seconds of the record, with the
    // progress of the copy.
    struct Shown {
        QStringList titles;
        double steps = 0;
    };
    // Shared with the progress object, which the factory gives away to the copy, so the notes can
    // still be read afterwards.
    auto shown = std::make_shared<Shown>();
    class NotedProgress final : public CSaveProgress
    {
    public:
        explicit NotedProgress(std::shared_ptr<Shown> shown) : m_shown(std::move(shown)) {}
        void Start(const QString& title, double) override { m_shown->titles << title; }
        bool Step(double bytes) override
        {
            m_shown->steps += bytes;
            return false;
        }
        void Finish() override {}

    private:
        std::shared_ptr<Shown> m_shown;
    };
    SetSaveProgressFactory([shown] { return std::make_unique<NotedProgress>(shown); });
    // The factory is global, so the guard removes it even when a failed assertion leaves the test
    // early.
    const auto noProgress = qScopeGuard([] { SetSaveProgressFactory({}); });
    const QString record = folder + QStringLiteral("/part.tarvik_eeg");
    view->CopySelectionToFile(record);
    EXPECT_EQ(shown->titles.size(), 1);
    EXPECT_GT(shown->steps, 0);
    CVmDoc reopened;
    reopened.m_bQuiet = 1;
    ASSERT_TRUE(reopened.OnOpenDocument(record));
    ASSERT_EQ(reopened.m_Chunks.GetSize(), 1);
    // The selection is still pixels 100 to 300: two seconds at 250 Hz are 500 samples.
    EXPECT_EQ(reopened.m_Chunks[0]->GetSampleCount(), 500);
}
