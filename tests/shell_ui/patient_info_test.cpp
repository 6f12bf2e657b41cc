// The patient data command of the real main window on an open record: the
// dialog, scripted as a user fills it, renames the record's window, gives
// the patient's age, marks the record modified, and Undo takes it back.

#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "core/ui/CommandActions.h"
#include "display/ui/CVmView.h"
#include "model/ui/CScriptedDialogs.h"
#include "model/ui/CPatientSummaryDlg.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CMainFrame.h"
#include "storage/CVmDoc.h"
#include "tests/shell_ui/FrameTestSupport.h"
#include "tests/shell_ui/RecordFixtures.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace frametest;

namespace {

// Chooses command \a id from the record window's menus, as the user does.
bool ChooseFromMenu(CMainFrame& frame, UINT id)
{
    // Looks only at the actions directly in each menu, not in submenus; the first one with the id
    // decides the result.
    for (QMenu* menu : frame.GetMenus(CMainFrame::IDR_RECORD)) {
        for (QAction* action : menu->actions()) {
            if (CommandId(action) != id)
                continue;
            // Triggering an action does not open its menu, so the signal is sent by hand to let
            // its handlers bring the actions up to date before the enabled state is read.
            Q_EMIT menu->aboutToShow();
            // Triggering a disabled action does nothing in Qt, so this is reported as false
            // instead of passing unnoticed.
            if (!action->isEnabled())
                return false;
            action->trigger();
            return true;
        }
    }
    // No menu holds the command: the same answer as for a disabled one, so the caller's
    // ASSERT_TRUE covers both.
    return false;
}

// Finds the field by its object name, the control id in decimal, and enters the text key by key.
// The closing Tab moves the focus on, so the field finishes its edit as it would under a user's
// hands. If the field is missing, the ASSERT leaves only this helper and the calling handler goes
// on.
void Type(QDialog& dialog, int id, const QString& text)
{
    auto* edit = dialog.findChild<QLineEdit*>(QString::number(id));
    ASSERT_TRUE(edit);
    edit->setFocus();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

} // namespace

// Scripts the dialog twice, accepted and then cancelled, with an undo between them. The undo
// empties the family name again, and that empty name is what the cancelled dialog must leave.
TEST(PatientInfo, TheCommandRenamesTheRecordAndIsUndone)
{
    const QString path = vmtest::MakeTempFolder() + QStringLiteral("/patient.tarvik_eeg");
    ASSERT_TRUE(recordfixture::SaveRecord(path)); // recorded 5 March 2024
    CScriptedPrompts prompts(vmtest::FailTest);
    CScriptedDialogs dialogs(vmtest::FailTest);
    FrameApp app;
    ASSERT_TRUE(app.InitInstance({}));
    // Leaves the record opened next as the only window, so that index 0 below is surely its own.
    qDeleteAll(app.GetMdiArea()->subWindowList());
    app.OpenDocumentFile(path);
    ASSERT_EQ(app.GetMdiArea()->subWindowList().size(), 1);
    QMdiSubWindow* window = app.GetMdiArea()->subWindowList()[0];
    auto* view = qobject_cast<CVmView*>(static_cast<CChildFrame*>(window)->GetActiveView());
    ASSERT_TRUE(view);
    CVmDoc* doc = view->GetDocument();
    // The baseline for the later check: the modified mark must come from the dialog, not from
    // opening the record.
    EXPECT_FALSE(doc->IsModified());

    dialogs.Expect(CPatientSummaryDlg::IDD, [](QDialog& d) {
        EXPECT_TRUE(d.parentWidget()) << "over the main window";
        Type(d, CPatientSummaryDlg::IDC_FAMILY, QStringLiteral("Petrova"));
        Type(d, CPatientSummaryDlg::IDC_FIRST, QStringLiteral("Olga"));
        Type(d, CPatientSummaryDlg::IDC_DAY, QStringLiteral("10"));
        Type(d, CPatientSummaryDlg::IDC_MONTH, QStringLiteral("6"));
        Type(d, CPatientSummaryDlg::IDC_YEAR, QStringLiteral("1990"));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    ASSERT_TRUE(ChooseFromMenu(*app.GetMainFrame(), ID_PATIENT_INFO));
    EXPECT_TRUE(dialogs.AllRun());
    EXPECT_EQ(doc->m_FileSummary.m_strFamily, QStringLiteral("Petrova"));
    EXPECT_EQ(doc->m_FileSummary.m_nYear, 1990);
    EXPECT_TRUE(doc->IsModified());
    const QString renamed = window->windowTitle();
    EXPECT_TRUE(renamed.contains(QStringLiteral("Petrova Olga"))) << renamed.toStdString();
    const QString age = doc->GetPatientAgeText();
    // Only the unit is checked here, not the number; the whole text then serves to check the
    // title.
    EXPECT_TRUE(age.endsWith(QStringLiteral(" years"))) << age.toStdString();
    // Fixes the order at the end of the title: family name, first name, age, with single spaces
    // between. The leading space requires something separate before the name.
    EXPECT_TRUE(renamed.endsWith(QStringLiteral(" Petrova Olga ") + age)) << renamed.toStdString();

    ASSERT_TRUE(ChooseFromMenu(*app.GetMainFrame(), ID_EDIT_UNDO));
    EXPECT_TRUE(doc->m_FileSummary.m_strFamily.isEmpty());
    // -1 is the year before the dialog was accepted, so undo must restore that and not 0.
    EXPECT_EQ(doc->m_FileSummary.m_nYear, -1);
    EXPECT_FALSE(window->windowTitle().contains(QStringLiteral("Petrova")))
        << window->windowTitle().toStdString();
    // The age text is the one taken before the undo, so this shows that the title was rebuilt
    // without it.
    EXPECT_FALSE(window->windowTitle().contains(age)) << window->windowTitle().toStdString();

    // Cancel leaves the record alone.
    dialogs.Expect(CPatientSummaryDlg::IDD, [](QDialog& d) {
        Type(d, CPatientSummaryDlg::IDC_FAMILY, QStringLiteral("Sidorova"));
        // Escape rejects a QDialog, after a name has already been typed and its field left.
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    ASSERT_TRUE(ChooseFromMenu(*app.GetMainFrame(), ID_PATIENT_INFO));
    EXPECT_TRUE(doc->m_FileSummary.m_strFamily.isEmpty());

    // Clears the mark so that the exit has no unsaved changes to ask about; the prompts script
    // expects no question.
    doc->SetModifiedFlag(false);
    EXPECT_TRUE(prompts.AllAnswered());
    app.ExitInstance();
}
