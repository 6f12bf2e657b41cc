// The EEG view as a widget, offscreen: its layout, the label column and
// splitters, what it takes from the document, what it repaints when the
// record grows, and a picture of it.

#include "core/messages/AppMessages.h"
#include "core/messages/UpdateHints.h"
#include "core/settings/Profile.h"
#include "display/ui/CVmView.h"
#include "display/ui/EEGWnd.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/model/MontageTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QTest>

using namespace displaytest;

namespace {

class ViewTest : public ::testing::Test, public PaneFixture
{
protected:
    void SetUp() override
    {
        AddChunk(3000, 4, 500, [](int c, std::int64_t k) { return ((k / 250) % 2 ? 40.0 : -40.0) * (c + 1); });
        AddMonopolarMontage(4);
    }
    // A view of the document, laid out at 800 x 400.
    std::unique_ptr<CVmView> MakeView()
    {
        auto view = std::make_unique<CVmView>(&doc);
        view->resize(800, 400);
        view->OnInitialUpdate();
        view->RecalcLayout();
        return view;
    }

    montagetest::ScopedMontageLibrary library;
};

} // namespace

TEST_F(ViewTest, LabelColumnSplittersAndPane)
{
    auto view = MakeView();
    EXPECT_EQ(view->GetSplitterRect(1), CRect(64, 0, 70, 400));
    EXPECT_EQ(view->GetSplitterRect(2), CRect(800, 0, 800, 400)); // no analysis shown
    EXPECT_EQ(view->GetEegWnd()->geometry(), QRect(70, 0, 730, 400));
    const CRect area = view->GetTraceArea();
    EXPECT_EQ(view->GetTraceRect(0), CRect(0, area.top, 64, area.top + area.Height() / 4));
    EXPECT_EQ(view->GetTraceRect(3).bottom, area.bottom);
    EXPECT_EQ(view->GetTraceRect(-1), CRect(0, area.bottom, 64, 400));
    EXPECT_EQ(view->GetTraceRect(-3), CRect(0, 0, 64, area.top));
    EXPECT_EQ(view->GetTraceRect(-2), CRect(0, 0, 64, 400));
    EXPECT_TRUE(view->GetTraceRect(2, 2).IsRectEmpty()); // no value column
    // Hidden traces left out: three rows.
    view->GetCurrentMontage()->TraceAt(1)->m_nActive = 0;
    view->GetDisplay().m_bHideHidden = 1;
    EXPECT_EQ(view->GetTraceRect(0).bottom, area.top + area.Height() / 3);
    // Without trace labels the pane takes the column.
    view->m_bTraceLabels = 0;
    view->RecalcLayout();
    EXPECT_EQ(view->GetSplitterRect(1), CRect(0, 0, 0, 400));
    EXPECT_TRUE(view->GetTraceRect(-2).IsRectEmpty());
    EXPECT_EQ(view->GetEegWnd()->geometry(), QRect(0, 0, 800, 400));
}

TEST_F(ViewTest, ClicksInTheLabelColumnAndSplitterDrags)
{
    auto view = MakeView();
    const CRect area = view->GetTraceArea();
    // A trace's cell toggles its shown flag.
    const QPoint trace1(20, view->GetTraceRect(1).top + 2);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, trace1);
    EXPECT_EQ(view->GetCurrentMontage()->TraceAt(1)->m_nActive, 0);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, trace1);
    EXPECT_EQ(view->GetCurrentMontage()->TraceAt(1)->m_nActive, 1);
    // The cell under the traces switches hide-hidden, the document's flag
    // stays.
    doc.m_nHidden = 0;
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(20, area.bottom + 2));
    EXPECT_EQ(view->GetDisplay().m_bHideHidden, 1);
    EXPECT_EQ(doc.m_nHidden, 0);
    // Dragging the label splitter puts the analysis split in the middle.
    view->m_dSplit = 0.8;
    QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(66, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(120, 100), QPointF(120, 100), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &move);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(120, 100));
    EXPECT_EQ(view->m_nLabelWidth, 120);
    EXPECT_EQ(view->m_dSplit, 0.5);
    EXPECT_EQ(view->GetEegWnd()->geometry().left(), 126);
}

TEST_F(ViewTest, TheDocumentsSettingsAndStartPoint)
{
    WriteProfileInt(QStringLiteral("ViewDeafult"), QStringLiteral("XScale"), 60);
    WriteProfileInt(QStringLiteral("ViewDeafult"), QStringLiteral("YScale"), 0); // refused
    {
        // An empty record keeps the view's own settings.
        CVmDoc empty;
        CVmView view(&empty);
        view.OnInitialUpdate();
        EXPECT_EQ(view.GetPaperSpeed(), 60);
        EXPECT_EQ(view.GetSensitivity(), 7.0);
        EXPECT_EQ(view.GetDisplay().m_nScrollX, 0);
    }
    doc.m_nSpeed = 15;
    doc.m_dYScale = 20;
    doc.m_dLoPass = 35;
    doc.m_dHiPass = 0.5;
    doc.m_nStartPoint = 800; // 2 s
    auto view = MakeView();
    EXPECT_EQ(view->GetPaperSpeed(), 15);
    EXPECT_EQ(view->GetSensitivity(), 20.0);
    EXPECT_EQ(view->GetLowPass(), 35.0);
    EXPECT_EQ(view->GetHighPass(), 0.5);
    EXPECT_EQ(view->GetDisplay().m_nScrollX, 100); // 50 px/s x 2 s
    EXPECT_EQ(view->GetTotalWidth(), 300);
    // The montages shown are stored with the record: the library's, which
    // the empty record's view made, and the record's own, still current.
    ASSERT_EQ(doc.m_Montages.GetSize(), 2);
    EXPECT_EQ(doc.m_Montages[0]->GetTraceCount(), 16);
    EXPECT_EQ(doc.m_nCurMontage, 1);
    EXPECT_EQ(doc.m_Montages[1]->GetTraceCount(), 4);
}

// A change of the montage library, told by one view: the others take no
// montage of their record for a library one any more.
TEST_F(ViewTest, AChangedMontageLibraryClearsTheOtherViewsLibraryFlags)
{
    auto changing = MakeView();
    auto other = MakeView();
    // The library's "mono", which the first view made, and the record's own.
    ASSERT_EQ(doc.m_Montages.GetSize(), 2);
    CMontage& montage = *doc.m_Montages[1];
    montage.m_bLibrary = 1;
    changing->OnUpdate(changing.get(), HINT_MONTAGE_LIBRARY, nullptr);
    EXPECT_EQ(montage.m_bLibrary, 1) << "not in the view that changed it";
    doc.UpdateAllViews(changing.get(), HINT_MONTAGE_LIBRARY);
    EXPECT_EQ(montage.m_bLibrary, 0);
    ASSERT_NE(other->GetCurrentMontage(), nullptr);
    EXPECT_EQ(other->GetCurrentMontage()->m_bLibrary, 0) << "reloaded from the record";
}

TEST_F(ViewTest, AGrowingRecordRepaintsOnlyItsNewStrip)
{
    auto live = MakeView();
    auto other = MakeView();
    other->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other.get()));
    QApplication::processEvents();
    other->ScrollTo(100);
    QApplication::processEvents();
    EXPECT_EQ(other->m_nTotalWidth, 600);

    PaintSpy spy;
    other->GetEegWnd()->installEventFilter(&spy);
    // The recording chunk grows by a second.
    CChunk* chunk = doc.m_Chunks[0];
    QFile file(chunk->m_strFileName);
    ASSERT_TRUE(file.open(QIODevice::Append));
    generated::WriteFrames(file, 3000, 500, 4, false, [](int, std::int64_t) { return 0.0; });
    file.close();
    chunk->m_nLength += 500;
    doc.UpdateAllViews(nullptr, HINT_NEW_DATA);
    QApplication::processEvents();
    EXPECT_EQ(other->m_nTotalWidth, 700);
    // From the old end (less 4) to the new one, in pane pixels.
    EXPECT_EQ(spy.region.boundingRect().left(), 600 - 100 - 4);
    EXPECT_EQ(spy.region.boundingRect().right() + 1, 700 - 100);
}

TEST_F(ViewTest, APictureOfTheViewShowsLabelsAndTraces)
{
    doc.m_dYScale = 30;
    auto view = MakeView();
    const QImage picture = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(800, 400));
    // The label column in the button face, the pane white with dark traces.
    EXPECT_EQ(picture.pixelColor(3, 3), view->palette().color(QPalette::Button));
    int dark = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 70; x < 800; ++x)
            dark += qGray(picture.pixel(x, y)) < 100;
    EXPECT_GT(dark, 4 * 300); // four traces across the record's 300 px
    // Every trace of the pane lies in its own row: the square wave of trace
    // t swings by 40 (t + 1) µV around its row's centre.
    const CRect area = view->GetTraceArea();
    for (int t = 0; t < 4; ++t) {
        const int top = area.top + area.Height() * t / 4, bottom = area.top + area.Height() * (t + 1) / 4;
        int inRow = 0;
        for (int y = top; y < bottom; ++y)
            inRow += qGray(picture.pixel(70 + 50, y)) < 200;
        EXPECT_GT(inRow, 0) << t;
    }
}

TEST_F(ViewTest, IdleAndCommands)
{
    auto view = MakeView();
    EXPECT_EQ(sendAppMessage(view.get(), WM_VIEW_IDLE), 0);
    // "Mark %s as hidden" on the trace whose label was right-clicked.
    view->m_nMenuTrace = 2;
    CCmdUI ui(253);
    EXPECT_TRUE(view->OnUpdateCommand(253, ui));
    EXPECT_EQ(ui.Text().value_or(QString()), QStringLiteral("Mark E3 as hidden"));
    EXPECT_TRUE(view->OnCommand(253));
    EXPECT_EQ(view->GetCurrentMontage()->TraceAt(2)->m_nActive, 0);
    EXPECT_EQ(view->m_nMenuTrace, -1);
}
