// The patient data dialog offscreen: each edit taken back when left, the
// birthday's parts checked there, Copy and Paste through the clipboard,
// the calendar, and the record time editable only in the service mode.

#include "core/messages/CScriptedPrompts.h"
#include "core/ui/Clipboard.h"
#include "model/PatientSummaryText.h"
#include "model/ui/CCalendarDlg.h"
#include "model/ui/CPatientSummaryDlg.h"
#include "model/ui/CScriptedDialogs.h"
#include "tests/model_ui/ModelDialogsTestSupport.h"
#include "tests/records/RecordsTestSupport.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace modeldlgtest;

namespace {

using Dlg = CPatientSummaryDlg;
using recordstest::SampleSummary;

// Looked up by ID on each call, so a test needs no pointer of its own to an edit it uses again and
// again.
QLineEdit* Edit(Dlg& dialog, int id)
{
    return dialog.Control<QLineEdit>(id);
}

// The lookup goes by QAbstractButton, the base of push buttons, radio buttons and check boxes, so
// one helper clicks all three kinds.
void Click(Dlg& dialog, int id)
{
    QTest::mouseClick(dialog.Control<QAbstractButton>(id), Qt::LeftButton);
}

// The clipboard as the test found it comes back after it.
class PatientDlgTest : public ::testing::Test
{
protected:
    void SetUp() override { m_clipboard = GetClipboardText(); }
    void TearDown() override
    {
        // Restored before the checks. Google Test calls TearDown after a failed ASSERT in the body
        // too, so the text comes back even when a test breaks off halfway.
        CopyTextToClipboard(m_clipboard);
        EXPECT_TRUE(prompts.AllAnswered());
        EXPECT_TRUE(dialogs.AllRun());
    }
    TestServices services;
    // A test queues the answer before the click that raises the box. AllAnswered in TearDown then
    // shows a queued box that never came.
    CScriptedPrompts prompts{FailTest};
    // Expect takes a dialog's ID and the function that works it and ends it by OK or Escape. It
    // has to be queued before the dialog opens, as the opening call returns only after the dialog
    // has ended.
    CScriptedDialogs dialogs{FailTest};

private:
    QString m_clipboard;
};

} // namespace

TEST_F(PatientDlgTest, EachEditIsTakenBackWhenLeftAndBadBirthdayPartsAreRefused)
{
    // The field is a pointer to member, so one loop checks day, month and year alike.
    struct Case {
        int id;
        const char* typed;
        const char* shown; // what the edit shows after it was left
        short CFileSummary::*field;
        short value;
    };
    // The rows run in order on one dialog, each on what the row before left. A refused part
    // empties its edit and is stored as -1, the unset value. Each part is checked alone: day 31 is
    // taken while the month is still the sample's 11, though November has 30 days.
    const Case cases[] = {
        {Dlg::IDC_DAY, "0", "", &CFileSummary::m_nDay, -1},
        {Dlg::IDC_DAY, "32", "", &CFileSummary::m_nDay, -1},
        {Dlg::IDC_DAY, "7", "7", &CFileSummary::m_nDay, 7},
        {Dlg::IDC_DAY, "31.", "31", &CFileSummary::m_nDay, 31},
        {Dlg::IDC_MONTH, "13", "", &CFileSummary::m_nMonth, -1},
        {Dlg::IDC_MONTH, "12", "12", &CFileSummary::m_nMonth, 12},
        {Dlg::IDC_YEAR, "0", "", &CFileSummary::m_nYear, -1},
        {Dlg::IDC_YEAR, "abc", "", &CFileSummary::m_nYear, -1},
        {Dlg::IDC_YEAR, "1950", "1950", &CFileSummary::m_nYear, 1950},
    };
    Dlg dialog;
    dialog.m_summary = SampleSummary();
    // An assertion, because without an active window no edit has the focus, and nothing below that
    // depends on leaving an edit would mean anything.
    ASSERT_TRUE(ShowActive(dialog));
    EXPECT_EQ(QApplication::focusWidget(), Edit(dialog, Dlg::IDC_FAMILY)) << "opens on its first field";
    for (const Case& c : cases) {
        // The typed text has to replace the old one: "31." comes after a row that left "7" and
        // must give 31, not 731.
        TypeAndLeave(Edit(dialog, c.id), QString::fromLatin1(c.typed));
        EXPECT_EQ(Edit(dialog, c.id)->text(), QString::fromLatin1(c.shown)) << c.id << " " << c.typed;
        EXPECT_EQ(dialog.m_summary.*c.field, c.value) << c.id << " " << c.typed;
    }

    // Names, ID and summary are taken when left, before OK.
    TypeAndLeave(Edit(dialog, Dlg::IDC_FAMILY), QStringLiteral("Petrova"));
    EXPECT_EQ(dialog.m_summary.m_strFamily, QStringLiteral("Petrova"));
    auto* text = dialog.Control<QPlainTextEdit>(Dlg::IDC_SUMMARY);
    text->setFocus();
    // Ctrl+End puts the cursor behind the sample's last line, so Return and Calm add a fourth line
    // instead of breaking an old one.
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, QStringLiteral("Calm"));
    // Tab has to leave the edit here. Taken as a character it would show up in the expected text
    // below.
    QTest::keyClick(text, Qt::Key_Tab);
    // The edit itself separates lines by \n alone, so the dialog has to turn each one into \r\n.
    // The last line gets no ending.
    EXPECT_EQ(dialog.m_summary.m_strSummary,
              QStringLiteral("Line one\r\nFirstName:not a key\r\nID:neither\r\nCalm"))
        << "typed lines end as the stored ones";
    // Both clicks change something, since the sample is female and left-handed: the first sets the
    // sex to 0, the second clears a checked box. The values are there before OK.
    Click(dialog, Dlg::IDC_MALE);
    Click(dialog, Dlg::IDC_LEFTHANDED);
    EXPECT_EQ(dialog.m_summary.m_nSex, 0);
    EXPECT_EQ(dialog.m_summary.m_nLeftHanded, 0);
    Click(dialog, Dlg::IDC_GENERATE);
    EXPECT_TRUE(dialog.isVisible()) << "Generate does nothing";

    // What is typed in the edit that still has the focus counts at OK.
    Edit(dialog, Dlg::IDC_ID)->setFocus();
    // The keys go behind the sample's A-17, which gives A-17-2. Return closes the dialog while the
    // edit still has the focus, so storing only when an edit is left would lose them.
    QTest::keyClicks(Edit(dialog, Dlg::IDC_ID), QStringLiteral("-2"));
    QTest::keyClick(Edit(dialog, Dlg::IDC_ID), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_summary.m_strID, QStringLiteral("A-17-2"));
}

TEST_F(PatientDlgTest, CopyGivesTheSummaryTextAndPasteGivesEveryFieldBack)
{
    Dlg source;
    source.m_summary = SampleSummary();
    ASSERT_TRUE(ShowActive(source));
    EXPECT_TRUE(source.Control<QRadioButton>(Dlg::IDC_FEMALE)->isChecked());
    EXPECT_TRUE(source.Control<QCheckBox>(Dlg::IDC_LEFTHANDED)->isChecked());
    Click(source, Dlg::IDC_COPY);
    // The summary stands last and runs to the end of the text. Its own lines FirstName:not a key
    // and ID:neither therefore must not be read as keys by Paste. The keys count letter for
    // letter, Summery included.
    EXPECT_EQ(GetClipboardText(),
              QStringLiteral("Patient info\r\nFirstName:Anna\r\nSecondName:Иванова\r\nMidName:Petrovna\r\n"
                             "BirthYear:1987\r\nBirthMonth:11\r\nBirthDay:23\r\nFemale:1\r\n"
                             "Lefthanded:1\r\nID:A-17\r\nSummery:Line one\r\nFirstName:not a key\r\nID:neither"));

    // Starts with an empty summary, so whatever it shows after Paste came from the clipboard.
    Dlg target;
    ASSERT_TRUE(ShowActive(target));
    Click(target, Dlg::IDC_PASTE);
    EXPECT_FALSE(target.m_summary.IsDifferent(SampleSummary()));
    EXPECT_EQ(Edit(target, Dlg::IDC_FAMILY)->text(), QStringLiteral("Иванова"));
    EXPECT_EQ(Edit(target, Dlg::IDC_DAY)->text(), QStringLiteral("23"));
    EXPECT_EQ(target.Control<QPlainTextEdit>(Dlg::IDC_SUMMARY)->toPlainText(),
              QStringLiteral("Line one\nFirstName:not a key\nID:neither"));
    EXPECT_TRUE(target.Control<QRadioButton>(Dlg::IDC_FEMALE)->isChecked());

    // Unset parts come back unset, not as 0.
    CopyTextToClipboard(FormatSummaryText(CFileSummary()));
    // Pasted over a filled dialog: an unset part has to clear the old value, so the year goes from
    // 1987 to an empty edit.
    Click(target, Dlg::IDC_PASTE);
    EXPECT_FALSE(target.m_summary.IsDifferent(CFileSummary()));
    EXPECT_EQ(Edit(target, Dlg::IDC_YEAR)->text(), QString());
    // Female was checked until now. Qt does not uncheck the chosen button of an exclusive group by
    // setChecked(false) alone, so this pair shows that the choice is really cleared.
    EXPECT_FALSE(target.Control<QRadioButton>(Dlg::IDC_MALE)->isChecked());
    EXPECT_FALSE(target.Control<QRadioButton>(Dlg::IDC_FEMALE)->isChecked());

    // A clipboard holding some other text is no summary.
    CopyTextToClipboard(FormatSummaryText(SampleSummary()));
    // Fills the dialog first, so a refused paste that emptied it would be noticed.
    Click(target, Dlg::IDC_PASTE);
    CopyTextToClipboard(QStringLiteral("a note\r\nof other things"));
    Click(target, Dlg::IDC_PASTE);
    EXPECT_FALSE(target.m_summary.IsDifferent(SampleSummary()));
}

TEST_F(PatientDlgTest, TheCalendarTakesTodayButNoLaterDay)
{
    const QDate today = AppGetTime().ToQDateTime().date();
    Dlg dialog;
    dialog.m_summary = SampleSummary();
    ASSERT_TRUE(ShowActive(dialog));
    // The day is captured by value, because the returned function runs only when the calendar
    // opens, after choose has returned.
    const auto choose = [](QDate day) {
        return [day](QDialog& d) {
            auto& calendar = static_cast<CCalendarDlg&>(d);
            EXPECT_EQ(calendar.GetCalendar()->selectedDate(), QDate(1987, 11, 23))
                << "the calendar opens on the birthday";
            calendar.GetCalendar()->setSelectedDate(day);
            QTest::mouseClick(calendar.OkButton(), Qt::LeftButton);
        };
    };

    // Two days ahead is later than today even if midnight passes during the test; with one day
    // that would not hold.
    dialogs.Expect(CCalendarDlg::IDD, choose(today.addDays(2)));
    prompts.ExpectMessageBox(QStringLiteral("later than today"), IDOK);
    Click(dialog, Dlg::IDC_CALENDAR);
    EXPECT_FALSE(dialog.m_summary.IsDifferent(SampleSummary())) << "the day after tomorrow is refused";

    dialogs.Expect(CCalendarDlg::IDD, [](QDialog& d) {
        static_cast<CCalendarDlg&>(d).GetCalendar()->setSelectedDate(QDate(2001, 2, 3));
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    Click(dialog, Dlg::IDC_CALENDAR);
    EXPECT_FALSE(dialog.m_summary.IsDifferent(SampleSummary())) << "Escape changes nothing";

    // Today is the last day accepted. That the calendar opens on the birthday again also shows the
    // two runs before left it alone.
    dialogs.Expect(CCalendarDlg::IDD, choose(today));
    Click(dialog, Dlg::IDC_CALENDAR);
    EXPECT_EQ(dialog.m_summary.m_nDay, today.day());
    EXPECT_EQ(dialog.m_summary.m_nMonth, today.month());
    EXPECT_EQ(dialog.m_summary.m_nYear, today.year());
    EXPECT_EQ(Edit(dialog, Dlg::IDC_YEAR)->text(), QString::number(today.year()));
}

TEST_F(PatientDlgTest, TheRecordTimeIsWritableOnlyInTheServiceMode)
{
    const QString start = QStringLiteral("05/03/2024 10:00:00");
    for (const bool master : {false, true}) {
        services.masterMode = master;
        QString time = start;
        CFileSummary summary;
        // End, Backspace and 5 turn the last digit of 10:00:00 into 10:00:05. In a read-only edit
        // the same keys do nothing, and OK still makes Edit return true with the time unchanged.
        dialogs.Expect(Dlg::IDD, [master](QDialog& d) {
            QLineEdit* edit = Edit(static_cast<Dlg&>(d), Dlg::IDC_RECORD_TIME);
            EXPECT_EQ(edit->text(), QStringLiteral("05/03/2024 10:00:00"));
            EXPECT_EQ(edit->isReadOnly(), !master);
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_End);
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, QStringLiteral("5"));
            QTest::mouseClick(static_cast<Dlg&>(d).OkButton(), Qt::LeftButton);
        });
        ASSERT_TRUE(Dlg::Edit(nullptr, summary, &time));
        EXPECT_EQ(time, master ? QStringLiteral("05/03/2024 10:00:05") : start);
    }

    // A record without a start shows none.
    services.masterMode = true;
    CFileSummary summary;
    // A null time makes the edit read-only even in the service mode, as there is nothing to write
    // back to.
    dialogs.Expect(Dlg::IDD, [](QDialog& d) {
        QLineEdit* edit = Edit(static_cast<Dlg&>(d), Dlg::IDC_RECORD_TIME);
        EXPECT_TRUE(edit->text().isEmpty());
        EXPECT_TRUE(edit->isReadOnly());
        // Leaving the edit stores the name in the dialog's own summary at once, so the caller's
        // summary stays clean only if Edit hands it back on OK alone.
        TypeAndLeave(Edit(static_cast<Dlg&>(d), Dlg::IDC_FIRST), QStringLiteral("Ola"));
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_FALSE(Dlg::Edit(nullptr, summary, nullptr));
    EXPECT_FALSE(summary.IsDifferent(CFileSummary())) << "Cancel changes nothing";
}
