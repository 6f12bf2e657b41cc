// Measuring in the EEG view: the commands and their checks, the manual
// measurement and the hover measurement through the pane's mouse with
// their hint and marks, the ruler on the wheel and the mouse, dragging the
// scale marker, the slider's tolerance, the hint leaving with the focus,
// and the value column computed over idle passes.

#include "core/messages/AppMessages.h"
#include "core/messages/CCmdUI.h"
#include "core/messages/CommandIds.h"
#include "core/settings/Profile.h"
#include "display/ui/CVmView.h"
#include "display/ui/EEGWnd.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/model/MontageTestSupport.h"
#include "tests/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

using namespace displaytest;
using namespace storagetest;

namespace {

class ViewMeasuringTest : public ::testing::Test, public PaneFixture
{
protected:
    // A 2 Hz sine of 30 µV on E1 and zero on E2, at 250 Hz: 100 px/s.
    void MakeView(double seconds = 20)
    {
        AddChunk(int(seconds * 250), 2, 250, [](int c, std::int64_t k) {
            return c == 0 ? 30.0 * std::sin(2 * std::numbers::pi * 2 * k / 250.0) : 0.0;
        }, {}, 0.01);
        AddMonopolarMontage(2);
        // The filters off: what is measured is what was recorded.
        doc.m_b50HzReject = 0;
        doc.m_dLoPass = 0;
        view = std::make_unique<CVmView>(&doc);
        view->resize(800, 400);
        view->OnInitialUpdate();
        view->RecalcLayout();
        view->show();
        QApplication::setActiveWindow(view.get());
        view->setFocus();
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        EEGWnd* pane = view->GetEegWnd();
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        if (type == QEvent::MouseButtonRelease)
            buttons = Qt::NoButton;
        QMouseEvent event(type, QPointF(at), pane->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(pane, &event);
    }
    void Hover(QPoint at) { Mouse(QEvent::MouseMove, at, Qt::NoButton); }
    bool Checked(UINT id)
    {
        CCmdUI ui(id);
        view->OnUpdateCommand(id, ui);
        return ui.Check().value_or(0) != 0;
    }
    int Centre(int row) const
    {
        const CRect area = view->GetTraceArea();
        return area.top + area.Height() * row / 2 + (area.Height() / 2) / 2;
    }
    CEegDisplay& D() { return view->GetDisplay(); }
    // What takes the keys while the mouse stands still: a modal dialog, as
    // the keys open a save or the settings, another window, or a menu.
    enum Taker { kDialog, kWindow, kMenu };
    std::unique_ptr<QWidget> TakeFocus(Taker taker)
    {
        std::unique_ptr<QWidget> w;
        if (taker == kMenu) {
            auto menu = std::make_unique<QMenu>();
            menu->addAction(QStringLiteral("Item"));
            menu->popup(view->mapToGlobal(QPoint(10, 10)));
            w = std::move(menu);
        } else {
            if (taker == kDialog) {
                auto dialog = std::make_unique<QDialog>(view.get());
                dialog->setModal(true);
                w = std::move(dialog);
            } else {
                w = std::make_unique<QWidget>();
            }
            new QLineEdit(w.get());
            w->show();
            w->activateWindow();
        }
        const QWidget* taken = w.get();
        EXPECT_TRUE(QTest::qWaitFor([taken] {
            return QApplication::activeWindow() == taken || QApplication::activePopupWidget() == taken;
        }));
        return w;
    }
    void GiveFocusBack()
    {
        QApplication::setActiveWindow(view.get());
        view->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return view->hasFocus(); }));
    }
    bool HasMagenta()
    {
        const QImage image = view->GetEegWnd()->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
            {
                const QRgb p = image.pixel(x, y);
                if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) > 200)
                    return true;
            }
        return false;
    }

    FakeApp app;
    montagetest::ScopedMontageLibrary library;
    std::unique_ptr<CVmView> view;
};

} // namespace

TEST_F(ViewMeasuringTest, ManualMeasuringFromPressToDrag)
{
    MakeView();
    view->StartSelection(100, true);
    view->ExtendSelection(200);
    view->OnCommand(ID_VIEW_MEASURE);
    EXPECT_TRUE(Checked(ID_VIEW_MEASURE));
    EXPECT_FALSE(view->HasSelection()) << "measuring starts without a selection";

    // Troughs of the sine at 87.5 px and 137.5 px, its peak at 112.5.
    const double k = (100.0 / 30.0) / view->GetSensitivity();
    const QPoint start(88, Centre(0) - int(std::lround(30 * k)));
    Hover(start);
    EXPECT_EQ(D().m_nMeasureTrace, 0);
    Mouse(QEvent::MouseButtonPress, start);
    EXPECT_EQ(D().m_nMeasureFixedTrace, 0);
    EXPECT_FALSE(view->HasSelection()) << "the press measures, it does not select";
    const QPoint end(112, Centre(0) + int(std::lround(30 * k)));
    Mouse(QEvent::MouseMove, end);
    Mouse(QEvent::MouseButtonRelease, end);
    EXPECT_NEAR(D().m_MeasureEnd.x, 112, 1);
    // The cursor at the end: the amplitude from trough to peak.
    EXPECT_NEAR(services.hint.section(u' ', 0, 0).toDouble(), 60, 1) << services.hint.toStdString();
    EXPECT_TRUE(services.hint.endsWith(QStringLiteral(" uV")));
    EXPECT_TRUE(HasMagenta()) << "the crosses and the line";
    const CRect marks = view->GetMeasureRect();
    EXPECT_LE(marks.left, 88 - 5);
    EXPECT_GE(marks.right, 112 + 5);

    // Back midway along the trace: the height above the line and the
    // frequency of a 48-px period.
    Hover(QPoint(100, Centre(0)));
    EXPECT_TRUE(services.hint.contains(QStringLiteral(" uV, "))) << services.hint.toStdString();

    // M again leaves the mode, the marks and the hint.
    view->OnCommand(ID_VIEW_MEASURE);
    EXPECT_FALSE(Checked(ID_VIEW_MEASURE));
    EXPECT_EQ(D().m_nMeasureFixedTrace, -1);
    EXPECT_TRUE(services.hint.isEmpty());
}

TEST_F(ViewMeasuringTest, HoveringMeasuresTheWaveUnderTheMouse)
{
    MakeView();
    ASSERT_TRUE(view->hasFocus());
    Hover(QPoint(100, Centre(0)));
    EXPECT_EQ(D().m_nMeasureFixedTrace, 0);
    EXPECT_NEAR(D().m_MeasureStart.x, 87.5, 1);
    EXPECT_NEAR(D().m_MeasureEnd.x, 112.5, 1);
    EXPECT_NEAR(services.hint.section(u' ', 0, 0).toDouble(), 60, 1) << services.hint.toStdString();
    EXPECT_TRUE(HasMagenta()) << "the measured stretch";
    // Away from every trace: nothing measured, no hint.
    Hover(QPoint(100, Centre(1) + 80));
    EXPECT_EQ(D().m_nMeasureFixedTrace, -1);
    EXPECT_TRUE(services.hint.isEmpty());
    // Scrolling drops a measurement.
    Hover(QPoint(100, Centre(0)));
    view->ScrollBy(50);
    EXPECT_EQ(D().m_nMeasureFixedTrace, -1);
}

TEST_F(ViewMeasuringTest, TheHintGoesWithTheFocusAndComesBackOnAMove)
{
    MakeView();
    int x = 100;
    for (const Taker taker : {kDialog, kWindow, kMenu}) {
        SCOPED_TRACE(int(taker));
        GiveFocusBack();
        Hover(QPoint(x, Centre(0)));
        ASSERT_FALSE(services.hint.isEmpty());
        std::unique_ptr<QWidget> other = TakeFocus(taker);
        EXPECT_TRUE(services.hint.isEmpty());
        EXPECT_EQ(D().m_nMeasureFixedTrace, -1) << "nor the measured stretch";
        other.reset();
        GiveFocusBack();
        // Where the mouse stood, the hint stays away; a move brings it.
        Hover(QPoint(x, Centre(0)));
        EXPECT_TRUE(services.hint.isEmpty());
        Hover(QPoint(++x, Centre(0)));
        EXPECT_FALSE(services.hint.isEmpty());
    }

    // A manual measurement keeps its marks and its mode; the hint goes.
    view->OnCommand(ID_VIEW_MEASURE);
    Hover(QPoint(88, Centre(0)));
    Mouse(QEvent::MouseButtonPress, QPoint(88, Centre(0)));
    Mouse(QEvent::MouseMove, QPoint(112, Centre(0)));
    Mouse(QEvent::MouseButtonRelease, QPoint(112, Centre(0)));
    ASSERT_FALSE(services.hint.isEmpty());
    std::unique_ptr<QWidget> dialog = TakeFocus(kDialog);
    EXPECT_TRUE(services.hint.isEmpty());
    EXPECT_EQ(D().m_nMeasureFixedTrace, 0);
    EXPECT_TRUE(Checked(ID_VIEW_MEASURE));
    EXPECT_TRUE(HasMagenta()) << "the crosses and the line";
}

TEST_F(ViewMeasuringTest, TheRulerFollowsTheMouseAndTheWheel)
{
    MakeView();
    view->OnCommand(ID_VIEW_RULER);
    EXPECT_TRUE(Checked(ID_VIEW_RULER));
    EXPECT_EQ(D().m_rcRuler.Width(), 100 * 8 / 3 + 1);
    Hover(QPoint(300, 150));
    EXPECT_EQ(D().m_rcRuler.left + D().m_rcRuler.Width() / 2, 300);
    EXPECT_EQ(D().m_nMeasureFixedTrace, -1) << "no hover measurement under the ruler";
    for (int i = 0; i < 10; ++i) {
        QWheelEvent wheel(QPointF(300, 150), view->mapToGlobal(QPointF(300, 150)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &wheel);
    }
    EXPECT_NEAR(D().m_dRulerFreq, 9.75, 0.005);
    // R and M are the view's keys.
    QTest::keyClick(view.get(), Qt::Key_R);
    EXPECT_FALSE(Checked(ID_VIEW_RULER));
    QTest::keyClick(view.get(), Qt::Key_R);
    EXPECT_TRUE(Checked(ID_VIEW_RULER));
    QTest::keyClick(view.get(), Qt::Key_M);
    EXPECT_TRUE(Checked(ID_VIEW_MEASURE));
    QTest::keyClick(view.get(), Qt::Key_M);
    // A press in the pane puts it away.
    Mouse(QEvent::MouseButtonPress, QPoint(300, 150));
    Mouse(QEvent::MouseButtonRelease, QPoint(300, 150));
    EXPECT_FALSE(Checked(ID_VIEW_RULER));
}

TEST_F(ViewMeasuringTest, TheScaleMarkerIsDraggedAndStaysInside)
{
    MakeView();
    const CRect marker = D().GetScaleMarkerRect();
    const int s = 100 / 3;
    const QSize pane = view->GetEegWnd()->size();
    EXPECT_EQ(marker.right, pane.width() - s) << "its default place is the far corner";
    // Drawn there: its upper tick.
    const QImage shown = view->GetEegWnd()->grab().toImage();
    const int tick = int((marker.top + marker.bottom - s) / 2.0);
    EXPECT_LT(qBlue(shown.pixel(marker.left + 1, tick)), 64);
    const QPoint grip(marker.left + 2, marker.top + 2);
    Mouse(QEvent::MouseButtonPress, grip);
    Mouse(QEvent::MouseMove, QPoint(-100, -100));
    Mouse(QEvent::MouseButtonRelease, QPoint(-100, -100));
    EXPECT_FALSE(view->HasSelection()) << "dragging the marker selects nothing";
    const CRect moved = D().GetScaleMarkerRect();
    EXPECT_EQ(moved.left, s);
    EXPECT_EQ(moved.top, s);
    EXPECT_EQ(GetProfileInt(QStringLiteral("Velmora"), QStringLiteral("MaschtabMarkerX"), 0), s);
    EXPECT_EQ(GetProfileInt(QStringLiteral("Velmora"), QStringLiteral("MaschtabMarkerY"), 0), s);
    // Hidden, it is written so and drawn no more.
    EXPECT_TRUE(Checked(ID_VIEW_SCALE_MARKER));
    view->OnCommand(ID_VIEW_SCALE_MARKER);
    EXPECT_FALSE(Checked(ID_VIEW_SCALE_MARKER));
    EXPECT_EQ(GetProfileInt(QStringLiteral("Velmora"), QStringLiteral("MaschtabMarker"), 1), 0);
}

TEST_F(ViewMeasuringTest, TheValueColumnIsComputedOverIdlePasses)
{
    MakeView(3600);
    const int width = view->m_nLabelWidth;
    view->OnCommand(ID_VIEW_PEAK_TO_PEAK);
    EXPECT_TRUE(Checked(ID_VIEW_PEAK_TO_PEAK));
    EXPECT_TRUE(Checked(ID_VIEW_MAX_MIN));
    EXPECT_EQ(view->m_nLabelWidth, 2 * width);
    view->OnCommand(ID_VIEW_MEAN_OFFSETS);
    EXPECT_TRUE(Checked(ID_VIEW_MEAN_OFFSETS));
    EXPECT_EQ(view->m_nLabelWidth, 2 * width) << "still shown";
    view->OnCommand(ID_VIEW_MEAN_OFFSETS);
    EXPECT_EQ(view->m_nLabelWidth, width);
    view->OnCommand(ID_VIEW_MAX_MIN);

    // One second: a few pieces.
    view->StartSelection(100, true);
    view->ExtendSelection(200);
    while (sendAppMessage(view.get(), WM_VIEW_IDLE) != 0) {
    }
    EXPECT_NEAR(view->GetValueText(0).toDouble(), 60, 0.5) << view->GetValueText(0).toStdString();
    EXPECT_EQ(view->GetValueText(1).toStdString(), "0 ");

    // An hour, one piece per pass: the second's values stay until the
    // hour's are done.
    view->m_nValuesSliceMs = 0;
    view->StartSelection(0, true);
    view->ExtendSelection(view->GetTotalWidth());
    int passes = 0;
    while (sendAppMessage(view.get(), WM_VIEW_IDLE) != 0) {
        ++passes;
        ASSERT_NEAR(view->GetValueText(0).toDouble(), 60, 0.5) << passes;
    }
    EXPECT_GT(passes, 800) << "900000 frames in pieces of 1024";
    EXPECT_NEAR(view->GetValueText(0).toDouble(), 60, 0.5);

    // Two ranges: no values.
    view->StartSelection(300, false);
    view->ExtendSelection(400);
    while (sendAppMessage(view.get(), WM_VIEW_IDLE) != 0) {
    }
    EXPECT_TRUE(view->GetValueText(0).isEmpty());
}
