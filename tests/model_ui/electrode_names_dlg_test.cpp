// The electrode-names dialog offscreen: its edits on the device's grid in
// dialog units, the names it refuses, and the protected LA and RA.

#include "core/messages/CScriptedPrompts.h"
#include "model/ui/CElectrodeNamesDlg.h"
#include "model/ui/DialogUnits.h"
#include "tests/model_ui/ModelDialogsTestSupport.h"

#include <QLineEdit>
#include <QPushButton>

using namespace modeldlgtest;

namespace {

// \a count electrodes E1.. on a grid \a columns wide.
void Fill(CElectrodeNamesDlg& dialog, int columns)
{
    // Names count from 1 and cells from 0: with 7 columns, i = 41 gives E42 in column 6, row 5.
    // The dialog already knows its count from the constructor, so names and cells end up with one
    // entry for each edit.
    for (int i = 0; i < dialog.m_nCount; ++i) {
        dialog.m_names << QStringLiteral("E%1").arg(i + 1);
        dialog.m_cells.push_back(CPoint(i % columns, i / columns));
    }
}

} // namespace

TEST(ElectrodeNamesDlg, EditsAndButtonsStandOnTheGridInDialogUnits)
{
    const DialogUnits fixed(8, 16);
    // A dialog unit is a quarter of the base width across and an eighth of the base height down.
    // With 8 by 16 both factors are 2: 278 becomes 556, 183 becomes 366, and the 50 by 14 button
    // becomes 100 by 28 pixels.
    EXPECT_EQ(fixed.MapDialogRect(CRect(278, 183, 328, 197)), QRect(556, 366, 100, 28));

    CElectrodeNamesDlg dialog(42);
    Fill(dialog, 7);
    ASSERT_TRUE(ShowActive(dialog));
    // From here on the expected places are worked out from the dialog's own font, so the test
    // holds whatever font the machine has.
    const DialogUnits units(dialog.font());
    EXPECT_GT(units.BaseX(), 2);
    EXPECT_GT(units.BaseY(), units.BaseX());
    EXPECT_EQ(dialog.size(), units.MapDialogSize(CSize(400, 204)));
    EXPECT_EQ(dialog.OkButton()->geometry(), units.MapDialogRect(CRect(278, 183, 328, 197)));
    EXPECT_EQ(dialog.CancelButton()->geometry(), units.MapDialogRect(CRect(343, 183, 393, 197)));
    // Edits are numbered from 4001 by index, so index 41 has the control id 4042.
    QLineEdit* last = dialog.Control<QLineEdit>(4042);
    ASSERT_EQ(last, dialog.GetEdit(41));
    EXPECT_EQ(last->geometry(), units.MapDialogRect(CRect(345, 159, 385, 173)));
    EXPECT_EQ(last->text(), QStringLiteral("E42"));
    EXPECT_TRUE(last->isVisible());
}

TEST(ElectrodeNamesDlg, TwoHundredElectrodesLayOut)
{
    // 200 edits in 20 columns make 10 rows, far more than the 42 of the test above, so the dialog
    // has to make room for them.
    CElectrodeNamesDlg dialog(200);
    Fill(dialog, 20);
    ASSERT_TRUE(ShowActive(dialog));
    ASSERT_NE(dialog.GetEdit(199), nullptr);
    // The index just past the last edit gives null rather than another control.
    EXPECT_EQ(dialog.GetEdit(200), nullptr);
    QRegion covered;
    for (int i = 0; i < 200; ++i) {
        const QRect r = dialog.GetEdit(i)->geometry();
        EXPECT_TRUE(dialog.rect().contains(r)) << i;
        // Tested before r is added to the region; the other way round each edit would overlap
        // itself.
        EXPECT_FALSE(covered.intersects(r)) << i;
        covered += r;
    }
    EXPECT_TRUE(dialog.rect().contains(dialog.CancelButton()->geometry()));
}

// One dialog goes through three refusals and then an accepted OK. The texts typed at each step
// stay in the edits, so every step builds on the one before.
TEST(ElectrodeNamesDlg, RefusesEmptyAndRepeatedNamesWithTheFocusOnTheEdit)
{
    CScriptedPrompts prompts(FailTest);
    CElectrodeNamesDlg dialog(3);
    dialog.m_names = QStringList{"Fp1", "Fp2", "Cz"};
    dialog.m_cells = {{0, 0}, {1, 0}, {2, 0}};
    ASSERT_TRUE(ShowActive(dialog));
    EXPECT_EQ(QApplication::focusWidget(), dialog.GetEdit(0)) << "opens on the first electrode";
    dialog.GetEdit(2)->setFocus();
    QTest::keyClick(dialog.GetEdit(2), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.OkButton()) << "OK and Cancel come last";

    TypeAndLeave(dialog.GetEdit(2), QStringLiteral("Fp1"));
    // Scripted before the click, because the message box comes up while the click is being
    // handled.
    prompts.ExpectMessageBox(QStringLiteral("Electrode name dublicates!"), IDOK);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    // Asks the dialog for its focus widget rather than the application, so the answer does not
    // depend on which window is active after the message box.
    EXPECT_EQ(dialog.focusWidget(), dialog.GetEdit(2)) << "the later of the two";

    // Edit 0 no longer says "Fp1", so the name in edit 2 is not repeated any more and the empty
    // name is the one thing left to refuse.
    TypeAndLeave(dialog.GetEdit(0), QString());
    prompts.ExpectMessageBox(QStringLiteral("Electrode name can not be empty!"), IDOK);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.focusWidget(), dialog.GetEdit(0));

    // A name the montage text cannot carry is refused the same way.
    TypeAndLeave(dialog.GetEdit(0), QStringLiteral("F,p1"));
    prompts.ExpectMessageBox(QStringLiteral("comma"), IDOK);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.focusWidget(), dialog.GetEdit(0));
    EXPECT_EQ(dialog.m_names, QStringList({"Fp1", "Fp2", "Cz"})) << "nothing stored while refused";

    TypeAndLeave(dialog.GetEdit(0), QStringLiteral("Fpz"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // "Fp1" has stood in edit 2 since the first attempt and is allowed now that electrode 0 has
    // given it up.
    EXPECT_EQ(dialog.m_names, QStringList({"Fpz", "Fp2", "Fp1"}));
    EXPECT_TRUE(prompts.AllAnswered());
}

TEST(ElectrodeNamesDlg, ProtectedLaAndRaCannotChangeAndCancelKeepsEverything)
{
    // The same typing runs twice: protected and closed with OK, then unprotected and closed with
    // Cancel.
    for (const int protect : {1, 0}) {
        CElectrodeNamesDlg dialog(3);
        dialog.m_bProtectLaRa = protect;
        dialog.m_names = QStringList{"LA", "Fp1", "RA"};
        dialog.m_cells = {{0, 0}, {1, 0}, {0, 1}};
        ASSERT_TRUE(ShowActive(dialog));
        EXPECT_EQ(dialog.GetEdit(0)->isEnabled(), !protect);
        EXPECT_EQ(dialog.GetEdit(2)->isEnabled(), !protect);
        // A disabled edit ignores the keys. In the unprotected round they do change the text,
        // which gives Cancel something to throw away.
        QTest::keyClicks(dialog.GetEdit(0), QStringLiteral("X"));
        TypeAndLeave(dialog.GetEdit(1), QStringLiteral("T3"));
        QTest::keyClicks(dialog.GetEdit(2), QStringLiteral("Y"));
        if (protect) {
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
            EXPECT_EQ(dialog.m_names, QStringList({"LA", "T3", "RA"}));
        } else {
            QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
            EXPECT_EQ(dialog.m_names, QStringList({"LA", "Fp1", "RA"})) << "Cancel";
        }
    }
}
