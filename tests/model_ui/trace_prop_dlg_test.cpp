// The trace properties dialog and the montage name dialog offscreen: typed
// electrode names, the colour list and its previews, refused names, the
// plain edit of a trace through the dialog runner.

#include "core/messages/CScriptedPrompts.h"
#include "model/CVmTrace.h"
#include "model/ui/CMontageNameDlg.h"
#include "model/ui/CScriptedDialogs.h"
#include "model/ui/CTracePropDlg.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/model_ui/ModelDialogsTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>

using namespace modeldlgtest;

namespace {

// Keeps the order of the list, so a comparison checks the sorting as well as the entries.
QStringList Items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// A colour the previews do not use: a pixel that still has it was not painted. The alpha is 0xff
// because QImage::pixel returns opaque values for Format_RGB32, and the comparison covers all four
// bytes.
constexpr QRgb kUnpainted = 0xff010203;

// Item \a color of the list drawn alone, 120 x 24, selected or not.
QImage Preview(CTracePropDlg& dialog, int color, bool selected)
{
    auto* combo = dialog.Control<QComboBox>(CTracePropDlg::IDC_COLOR);
    QImage image(120, 24, QImage::Format_RGB32);
    image.fill(kUnpainted);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    // Takes over the combo box's palette, which the frame colours are compared with later.
    option.initFrom(combo);
    option.rect = image.rect();
    // Replaces the state initFrom has set, so two previews of one colour differ by the selection
    // alone.
    option.state = selected ? QStyle::State_Selected : QStyle::State_None;
    // A color of -1 gives an invalid index, which the delegate has to survive without painting.
    combo->itemDelegate()->paint(&painter, option, combo->model()->index(color, 0));
    return image;
}

} // namespace

TEST(TracePropDlg, ATypedNameComesBackAsTypedAndNoColourIsMinusOne)
{
    CTracePropDlg dialog;
    dialog.m_props.choices = QStringList{"O2", "Fp1", "a1", "Cz", "Avg"};
    dialog.m_props.first = QStringLiteral("X9");
    dialog.m_props.second = QStringLiteral("Cz");
    // The dialog passes the text through with its trailing space; turning it into a number is left
    // to others, as EditTrace's result shows.
    dialog.m_props.sensitivity = QStringLiteral("7 ");
    dialog.m_props.color = -1;
    ASSERT_TRUE(ShowActive(dialog));
    auto* first = dialog.Control<QComboBox>(CTracePropDlg::IDC_FIRST);
    auto* second = dialog.Control<QComboBox>(CTracePropDlg::IDC_SECOND);
    auto* color = dialog.Control<QComboBox>(CTracePropDlg::IDC_COLOR);
    // Sorted without regard to case: by character codes a1 would come last, behind O2, not first.
    EXPECT_EQ(Items(first), QStringList({"a1", "Avg", "Cz", "Fp1", "O2"}));
    EXPECT_EQ(first->currentText(), QStringLiteral("X9"));
    // X9 is not among the choices, so it stands in the box's edit line only and no entry is
    // current.
    EXPECT_EQ(first->currentIndex(), -1);
    EXPECT_EQ(second->currentText(), QStringLiteral("Cz"));
    EXPECT_EQ(Items(color), QStringList({"0", "1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(color->currentIndex(), -1) << "no colour chosen";

    // A name typed into the other box is kept, not added to the list.
    second->lineEdit()->selectAll();
    // Typed over the selected Cz, so the result is T7 and not CzT7. The list still has its five
    // entries afterwards.
    QTest::keyClicks(second->lineEdit(), QStringLiteral("T7"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_props.first, QStringLiteral("X9"));
    EXPECT_EQ(dialog.m_props.second, QStringLiteral("T7"));
    EXPECT_EQ(Items(second).size(), 5);
    // Nobody chose a colour, and OK must not turn that into 0, which is the first colour.
    EXPECT_EQ(dialog.m_props.color, -1);
    EXPECT_EQ(dialog.m_props.sensitivity, QStringLiteral("7 "));
}

TEST(TracePropDlg, ThePreviewsAreDrawnInTheViewsTraceColours)
{
    // Traces darken a light background by their colour's ink, so a channel
    // the colour leaves full stays full wherever the trace runs.
    displaytest::TestViewServices view;
    // Every channel is 0, 128 or 255. Where it is 255 the trace leaves white as it is, where it is
    // 0 it takes the most away. The last colour differs from the first only by its green of 128.
    const COLORREF traces[8] = {RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(0, 0, 255),
                                RGB(255, 255, 0), RGB(0, 255, 255), RGB(255, 0, 255),
                                RGB(0, 0, 0),     RGB(255, 128, 0)};
    // Entry 0 is the background the items are filled with, the white expected at both ends further
    // down.
    view.colors[0] = RGB(255, 255, 255);
    for (int i = 0; i < 8; ++i)
        view.colors[size_t(int(ViewColor::Trace1) + i)] = traces[i];
    CTracePropDlg dialog;
    ASSERT_TRUE(ShowActive(dialog));
    for (int i = 0; i < 8; ++i) {
        const QImage image = Preview(dialog, i, false);
        const QColor colour = ToQColor(traces[i]);
        const int own[3] = {colour.red(), colour.green(), colour.blue()};
        // Counts, for each channel, the pixels that lost at least half of what the colour can take
        // from white: 127 or less for a channel of 0, 191 or less for one of 128.
        int darkened[3] = {0, 0, 0};
        // The outermost pixels are left out in both directions, as the frame there has a colour of
        // its own.
        for (int y = 1; y < image.height() - 1; ++y) {
            for (int x = 1; x < image.width() - 1; ++x) {
                const QRgb p = image.pixel(x, y);
                // An assertion, so an unfilled item fails once and not for each of its 118 x 22
                // inner pixels.
                ASSERT_NE(p, kUnpainted) << "the item is filled, colour " << i;
                const int channels[3] = {qRed(p), qGreen(p), qBlue(p)};
                for (int k = 0; k < 3; ++k) {
                    if (own[k] == 255) {
                        EXPECT_EQ(channels[k], 255) << "colour " << i << " at " << x << "," << y;
                    }
                    // At least half the colour's ink.
                    darkened[k] += channels[k] <= (255 + own[k]) / 2 ? 1 : 0;
                }
            }
        }
        for (int k = 0; k < 3; ++k) {
            if (own[k] != 255) {
                // The curve crosses 96 of the 120 columns, so more than 40 dark pixels need a real
                // line, yet leave room for soft edges.
                EXPECT_GT(darkened[k], 40) << "colour " << i << ", channel " << k;
            }
        }
        // The sine spans the middle 80 % of the item: the ends stay background.
        for (int y = 1; y < image.height() - 1; ++y) {
            // 80 % of 120 leaves 12 columns free on each side, so columns 5 and 115 lie outside
            // the curve and inside the frame.
            EXPECT_EQ(image.pixel(5, y), qRgb(255, 255, 255));
            EXPECT_EQ(image.pixel(image.width() - 5, y), qRgb(255, 255, 255));
        }
    }
    EXPECT_NE(Preview(dialog, 0, false), Preview(dialog, 7, false)) << "red and orange ink alike";
    // A one-pixel frame: the highlight for the selected item, else the window's colour.
    const QPalette palette = dialog.Control<QComboBox>(CTracePropDlg::IDC_COLOR)->palette();
    EXPECT_EQ(Preview(dialog, 2, true).pixel(0, 0), palette.color(QPalette::Highlight).rgb());
    EXPECT_EQ(Preview(dialog, 2, false).pixel(0, 0), palette.color(QPalette::Window).rgb());
    EXPECT_EQ(Preview(dialog, -1, false).pixel(60, 12), kUnpainted) << "nothing for no colour";
}

TEST(TracePropDlg, NamesTheMontageTextCannotCarryAndSensitivityZeroAreRefused)
{
    CScriptedPrompts prompts(FailTest);
    CTracePropDlg dialog;
    dialog.m_props.first = QStringLiteral("Fp1");
    ASSERT_TRUE(ShowActive(dialog));
    auto* name = dialog.Control<QLineEdit>(CTracePropDlg::IDC_NAME);
    auto* sensitivity = dialog.Control<QLineEdit>(CTracePropDlg::IDC_SENSITIVITY);

    QTest::keyClicks(name, QStringLiteral("Front, left"));
    // The refusal names the text at fault. The dialog then stays open with the focus in that edit,
    // ready for the correction.
    prompts.ExpectMessageBox(QStringLiteral("\"Front, left\""), IDOK);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.focusWidget(), name);

    // setText replaces the refused name, where further keys would add to it. With the name good,
    // the check gets as far as the sensitivity.
    name->setText(QStringLiteral("Front"));
    QTest::keyClicks(sensitivity, QStringLiteral("0"));
    prompts.ExpectMessageBox(QStringLiteral("sensitivity"), IDOK);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.focusWidget(), sensitivity);
    // The name was good by now and still is not stored: all fields are checked before the first
    // one is taken.
    EXPECT_TRUE(dialog.m_props.name.isEmpty()) << "nothing stored while refused";

    sensitivity->setText(QStringLiteral("5"));
    QTest::keyClick(sensitivity, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_props.name, QStringLiteral("Front"));
    EXPECT_TRUE(prompts.AllAnswered());
}

TEST(TracePropDlg, EditTraceShowsATraceAndTakesTheEditBack)
{
    CScriptedDialogs dialogs(FailTest);
    // Fields not set below keep their defaults, which shows how an unset filter is displayed and
    // comes back.
    CVmTrace trace;
    trace.m_strFirst = QStringLiteral("Fp1");
    trace.m_strSecond = QStringLiteral("A1");
    trace.m_dSensitivity = 7;
    trace.m_nColor = 2;
    const QStringList choices{"Fp1", "A1", "A2"};

    // Has to be queued before EditTrace, which runs the dialog and returns only when this function
    // has ended it.
    dialogs.Expect(CTracePropDlg::IDD, [](QDialog& d) {
        auto& dialog = static_cast<CTracePropDlg&>(d);
        EXPECT_EQ(dialog.Control<QLineEdit>(CTracePropDlg::IDC_SENSITIVITY)->text(), QStringLiteral("7 "));
        EXPECT_EQ(dialog.Control<QLineEdit>(CTracePropDlg::IDC_LOW_PASS)->text(), QString());
        EXPECT_EQ(dialog.Control<QComboBox>(CTracePropDlg::IDC_COLOR)->currentIndex(), 2);
        QTest::keyClicks(dialog.Control<QLineEdit>(CTracePropDlg::IDC_LOW_PASS), QStringLiteral("35"));
        // The index counts in the sorted list, so 1 is A2; in the order of choices it would be A1,
        // the electrode already set.
        dialog.Control<QComboBox>(CTracePropDlg::IDC_SECOND)->setCurrentIndex(1); // A1, A2, Fp1
        dialog.Control<QComboBox>(CTracePropDlg::IDC_COLOR)->setCurrentIndex(5);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(CTracePropDlg::EditTrace(nullptr, choices, trace));
    EXPECT_EQ(trace.m_strSecond, QStringLiteral("A2"));
    EXPECT_EQ(trace.m_dLowPass, 35);
    EXPECT_EQ(trace.m_dSensitivity, 7);
    // The high-pass edit was left empty and comes back as -1, unset, not as 0.
    EXPECT_EQ(trace.m_dHighPass, -1);
    EXPECT_EQ(trace.m_nColor, 5);

    // Escape after typing: EditTrace returns false and the name must not reach the trace.
    dialogs.Expect(CTracePropDlg::IDD, [](QDialog& d) {
        QTest::keyClicks(static_cast<CTracePropDlg&>(d).Control<QLineEdit>(CTracePropDlg::IDC_NAME),
                         QStringLiteral("gone"));
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_FALSE(CTracePropDlg::EditTrace(nullptr, choices, trace));
    EXPECT_TRUE(trace.m_strName.isEmpty());
    // There is no fixture here to check this, so the test has to do it itself.
    EXPECT_TRUE(dialogs.AllRun());
}

TEST(MontageNameDlg, OkOnlyWhileThereIsText)
{
    CMontageNameDlg dialog;
    // Caption and label are set before the dialog is shown, which puts them into its title and its
    // label control.
    dialog.m_strCaption = QStringLiteral("Pseudoelectrode Avg");
    dialog.m_strLabel = QStringLiteral("Contain electrodes");
    ASSERT_TRUE(ShowActive(dialog));
    auto* text = dialog.Control<QLineEdit>(CMontageNameDlg::IDC_TEXT);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Pseudoelectrode Avg"));
    EXPECT_EQ(dialog.Control<QLabel>(CMontageNameDlg::IDC_LABEL)->text(), QStringLiteral("Contain electrodes"));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    // Return has to respect the disabled button and not accept past it.
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible()) << "no empty answer, also with Return";

    QTest::keyClicks(text, QStringLiteral("Fp1 Fp2"));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    // Emptying the edit disables OK again, so the button follows each change and not just the
    // first key.
    text->selectAll();
    QTest::keyClick(text, Qt::Key_Backspace);
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    QTest::keyClicks(text, QStringLiteral("O1"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_strText, QStringLiteral("O1"));
}
