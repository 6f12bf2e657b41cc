// Values typed into the view toolbar's combos of the main window, in an
// open record: taken when the combo is left by Tab, by Enter or by a click
// on the traces, in either language, and shown in the status bar.

#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "display/DisplayStrings.h"
#include "display/ui/EEGWnd.h"
#include "shell/ui/CDateStatusBar.h"
#include "tests/shell_ui/FrameTestSupport.h"
#include "tests/shell_ui/RecordFixtures.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace frametest;

namespace {

// How a case moves the focus off the combo after typing: two ways are keys sent to the focused
// widget, the third is a mouse click on another window.
enum class LeaveCombo { Tab, Enter, ClickTraces };

constexpr UINT kUnitMm = 2474; // "mm"

// Declared ahead of the language loop, so it runs after the last frame is gone, and also when an
// ASSERT returns from the test early. Without it, a failure in the "-ru" pass would leave Russian
// set for later tests in the same process.
struct EnglishAfterwards {
    ~EnglishAfterwards() { SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT); }
};

} // namespace

TEST(ViewCombosEndToEnd, ATypedValueTakesWhereverTheComboIsLeftFor)
{
    const QString folder = vmtest::MakeTempFolder(QStringLiteral("combos"));
    const QString record = folder + QStringLiteral("/two-seconds.tarvik_eeg");
    ASSERT_TRUE(recordfixture::SaveRecord(record));
    const EnglishAfterwards restore;

    struct Case {
        UINT id;
        const char* typed;
        LeaveCombo leave;
        int speed; // what the view holds after it
        double sensitivity;
    };
    // The rows build on each other: each gives both values, and the one not typed must keep what
    // earlier rows left. From 30 and 7, typing 60 gives 60 and 7, then " 15 uV" gives 60 and 15. A
    // refused row repeats the values of the row before it, so moving a row means working out the
    // rest again.
    const Case cases[] = {
        {ID_COMBO_SPEED, "60", LeaveCombo::Tab, 60, 7},
        {ID_COMBO_SENSITIVITY, " 15 uV", LeaveCombo::Enter, 60, 15},
        {ID_COMBO_SPEED, "12", LeaveCombo::ClickTraces, 12, 15}, // not the listed 120 it starts
        {ID_COMBO_SENSITIVITY, "7.5", LeaveCombo::ClickTraces, 12, 7.5},
        {ID_COMBO_SPEED, "abc", LeaveCombo::Tab, 12, 7.5},      // no number: refused
        {ID_COMBO_SENSITIVITY, "0", LeaveCombo::Enter, 12, 7.5}, // refused
    };
    for (const char* language : {"-en", "-ru"}) {
        CScriptedPrompts prompts{vmtest::FailTest};
        FrameApp app;
        ASSERT_TRUE(app.InitInstance({QString::fromLatin1(language)}));
        CMainFrame* frame = app.GetMainFrame();
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        ASSERT_TRUE(app.OpenDocumentFile(record));
        auto* view = qobject_cast<CVmView*>(frame->GetActiveChild()->GetActiveView());
        ASSERT_NE(view, nullptr);
        // A known start for each language. The first row expects sensitivity 7, which no row
        // types, and 30 differs from the 60 it enters, so an ignored entry shows up.
        view->SetPaperSpeed(30, 0);
        view->SetSensitivity(7);
        QLabel* status = frame->GetStatusBar()->GetPane(ID_INDICATOR_SCALES);
        // The status bar and the combo once the program is idle again.
        const auto shows = [&](const Case& c) {
            // For 60 and 7.5 this gives "60", its unit, ", 7.5", its unit and ", ". It is compared
            // with startsWith because the pane may go on after the two scales.
            const QString scales = QString::number(c.speed) + LoadStr(kUnitMm) + QStringLiteral(", ")
                                   + QString::number(c.sensitivity) + LoadStr(IDS_UNIT_UV) + QStringLiteral(", ");
            const QString combo = c.id == ID_COMBO_SPEED ? FormatValueUnit(c.speed, LoadStr(kUnitMm))
                                                         : FormatValueUnit(c.sensitivity, LoadStr(IDS_UNIT_UV));
            return RunLoop(5000, [&] {
                return status->text().startsWith(scales) && frame->GetToolbarCombo(c.id)->currentText() == combo;
            });
        };

        for (const Case& c : cases) {
            const std::string what = std::string(language) + " \"" + c.typed + '"';
            QComboBox* combo = frame->GetToolbarCombo(c.id);
            ASSERT_TRUE(RunLoop(5000, [&] { return combo->isEnabled() && combo->isVisible(); })) << what;
            combo->setFocus(Qt::MouseFocusReason);
            // The keys below go to whichever widget has the focus, so typing has to wait until
            // that is this combo.
            ASSERT_TRUE(RunLoop(5000, [&] { return combo->hasFocus(); })) << what;
            // The typed text must replace the value already shown; unselected, the two would run
            // together.
            combo->lineEdit()->selectAll();
            QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(c.typed));
            switch (c.leave) {
            case LeaveCombo::Tab:
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                break;
            case LeaveCombo::Enter:
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                break;
            case LeaveCombo::ClickTraces:
                QTest::mouseClick(view->GetEegWnd(), Qt::LeftButton, {}, QPoint(100, 50));
                break;
            }
            // Enter has to give up the focus just as Tab and the click do. After a refused entry
            // the combo must also return to the held value: "abc" ends with 12 and its unit on
            // show.
            EXPECT_FALSE(combo->hasFocus()) << what;
            EXPECT_EQ(view->GetPaperSpeed(), c.speed) << what;
            EXPECT_DOUBLE_EQ(view->GetSensitivity(), c.sensitivity) << what;
            EXPECT_TRUE(shows(c)) << what << ": " << status->text().toStdString() << " | "
                                  << combo->currentText().toStdString();
        }
        EXPECT_TRUE(prompts.AllAnswered());
        app.ExitInstance();
    }
}
