/*
 * Edits a copy of a record's patient data and hands it back only on OK. Edit fills the dialog's
 * members, OnInitDialog shows them, and from then on m_summary holds the current state: text edits
 * are written to it when they lose the focus, the sex and handedness buttons when clicked. Copy
 * and OK first collect all edits, since the focused one may not have been written yet. Paste and
 * the calendar go the other way, changing the summary first and then showing it again.
 */
#include "model/ui/CPatientSummaryDlg.h"

#include "core/messages/UserPrompts.h"
#include "core/strings/StringTable.h"
#include "core/ui/Clipboard.h"
#include "model/AppServices.h"
#include "model/PatientSummaryText.h"
#include "model/ui/CCalendarDlg.h"
#include "model/ui/ModelDialogStrings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

CPatientSummaryDlg::CPatientSummaryDlg(QWidget* parent)
    : CModelDialog(IDD, IDS_PATIENT_SUMMARY, parent),
      m_family(Named(new QLineEdit(this), IDC_FAMILY)),
      m_first(Named(new QLineEdit(this), IDC_FIRST)),
      m_second(Named(new QLineEdit(this), IDC_SECOND)),
      m_day(Named(new QLineEdit(this), IDC_DAY)),
      m_month(Named(new QLineEdit(this), IDC_MONTH)),
      m_year(Named(new QLineEdit(this), IDC_YEAR)),
      m_male(Named(new QRadioButton(LoadStr(IDS_PATIENT_MALE), this), IDC_MALE)),
      m_female(Named(new QRadioButton(LoadStr(IDS_PATIENT_FEMALE), this), IDC_FEMALE)),
      m_sex(new QButtonGroup(this)),
      m_leftHanded(Named(new QCheckBox(LoadStr(IDS_PATIENT_LEFTHANDED), this), IDC_LEFTHANDED)),
      m_id(Named(new QLineEdit(this), IDC_ID)),
      m_text(Named(new QPlainTextEdit(this), IDC_SUMMARY)),
      m_recordTime(Named(new QLineEdit(this), IDC_RECORD_TIME))
{
    auto* copy = Named(new QPushButton(LoadStr(IDS_PATIENT_COPY), this), IDC_COPY);
    auto* paste = Named(new QPushButton(LoadStr(IDS_PATIENT_PASTE), this), IDC_PASTE);
    auto* calendar = Named(new QPushButton(LoadStr(IDS_PATIENT_CALENDAR_BUTTON), this), IDC_CALENDAR);
    // Present as in the form, and without an action.
    auto* generate = Named(new QPushButton(LoadStr(IDS_PATIENT_GENERATE), this), IDC_GENERATE);
    // Otherwise Return pressed in the dialog could set off one of these buttons instead of OK.
    for (QPushButton* button : {copy, paste, calendar, generate})
        button->setAutoDefault(false);
    connect(copy, &QPushButton::clicked, this, &CPatientSummaryDlg::OnCopy);
    connect(paste, &QPushButton::clicked, this, &CPatientSummaryDlg::OnPaste);
    connect(calendar, &QPushButton::clicked, this, &CPatientSummaryDlg::OnCalendar);

    // The button ids are the very values kept in m_nSex, 0 for male and 1 for female, so the click
    // handler stores the id as it is.
    m_sex->addButton(m_male, 0);
    m_sex->addButton(m_female, 1);
    connect(m_sex, &QButtonGroup::idClicked, this, [this](int sex) { m_summary.m_nSex = sex; });
    // Like idClicked above, clicked comes from the user and not from setChecked, so showing a
    // summary does not write back into it.
    connect(m_leftHanded, &QCheckBox::clicked, this,
            [this](bool ticked) { m_summary.m_nLeftHanded = ticked ? 1 : 0; });
    for (QObject* edit : Edits())
        edit->installEventFilter(this);
    for (QLineEdit* part : {m_day, m_month, m_year})
        part->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    // Tab moves on to the next control instead of putting a tab character into the text.
    m_text->setTabChangesFocus(true);

    auto* names = new QGridLayout;
    const std::pair<UINT, QLineEdit*> nameRows[] = {
        {IDS_PATIENT_FAMILY, m_family}, {IDS_PATIENT_FIRST, m_first}, {IDS_PATIENT_SECOND, m_second}};
    int row = 0;
    for (const auto& [text, edit] : nameRows) {
        auto* label = new QLabel(LoadStr(text), this);
        label->setBuddy(edit);
        names->addWidget(label, row, 0);
        names->addWidget(edit, row, 1, 1, 2);
        ++row;
    }
    auto* idLabel = new QLabel(LoadStr(IDS_PATIENT_ID), this);
    idLabel->setBuddy(m_id);
    names->addWidget(idLabel, row, 0);
    names->addWidget(m_id, row, 1);
    names->addWidget(generate, row, 2);

    auto* birthday = new QGroupBox(LoadStr(IDS_PATIENT_BIRTHDAY), this);
    auto* birthdayRow = new QHBoxLayout(birthday);
    const std::pair<UINT, QLineEdit*> parts[] = {
        {IDS_PATIENT_DAY, m_day}, {IDS_PATIENT_MONTH, m_month}, {IDS_PATIENT_YEAR, m_year}};
    for (const auto& [text, edit] : parts) {
        auto* label = new QLabel(LoadStr(text), birthday);
        label->setBuddy(edit);
        birthdayRow->addWidget(label);
        birthdayRow->addWidget(edit);
    }
    birthdayRow->addWidget(calendar);
    birthdayRow->addStretch();

    auto* person = new QHBoxLayout;
    person->addWidget(m_male);
    person->addWidget(m_female);
    person->addSpacing(24);
    person->addWidget(m_leftHanded);
    person->addStretch();

    auto* summaryLabel = new QLabel(LoadStr(IDS_PATIENT_SUMMARY_TEXT), this);
    summaryLabel->setBuddy(m_text);
    auto* timeRow = new QHBoxLayout;
    auto* timeLabel = new QLabel(LoadStr(IDS_PATIENT_RECORD_TIME), this);
    timeLabel->setBuddy(m_recordTime);
    timeRow->addWidget(timeLabel);
    timeRow->addWidget(m_recordTime, 1);

    QHBoxLayout* buttons = MakeButtonRow();
    buttons->insertWidget(0, copy);
    buttons->insertWidget(1, paste);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(names);
    layout->addWidget(birthday);
    layout->addLayout(person);
    layout->addWidget(summaryLabel);
    layout->addWidget(m_text, 1);
    layout->addLayout(timeRow);
    layout->addLayout(buttons);
    resize(480, 440);
    // The controls are created in another order than they are laid out, so the way Tab takes is
    // given in full.
    SetTabOrder({m_family, m_first, m_second, m_id, generate, m_day, m_month, m_year, calendar,
                 m_male, m_female, m_leftHanded, m_text, m_recordTime, copy, paste});
}

// On Cancel both arguments stay as they were. A null recordTime means that there is no start time:
// its edit is then empty and read-only, and nothing is written back.
bool CPatientSummaryDlg::Edit(QWidget* parent, CFileSummary& summary, QString* recordTime)
{
    CPatientSummaryDlg dialog(parent);
    dialog.m_summary = summary;
    dialog.m_bHasRecordTime = recordTime != nullptr;
    if (recordTime)
        dialog.m_strRecordTime = *recordTime;
    if (dialog.DoModal() != IDOK)
        return false;
    summary = dialog.m_summary;
    if (recordTime)
        *recordTime = dialog.m_strRecordTime;
    return true;
}

void CPatientSummaryDlg::OnInitDialog()
{
    const AppServices* app = GetAppServices();
    // Writable only when there is a start time, the services exist and the master mode is on.
    m_recordTime->setReadOnly(!m_bHasRecordTime || !app || !app->IsMasterMode());
    m_recordTime->setText(m_bHasRecordTime ? m_strRecordTime : QString());
    ShowSummary();
}

void CPatientSummaryDlg::ShowSummary()
{
    m_family->setText(m_summary.m_strFamily);
    m_first->setText(m_summary.m_strFirst);
    m_second->setText(m_summary.m_strSecond);
    ShowBirthday();
    // Neither button is checked while the sex is not known.
    m_sex->setExclusive(false);
    // An exclusive group does not let its checked button be cleared, so after a known sex an
    // unknown one could not be shown. With exclusivity lifted, any value but 0 and 1 leaves both
    // buttons clear.
    m_male->setChecked(m_summary.m_nSex == 0);
    m_female->setChecked(m_summary.m_nSex == 1);
    m_sex->setExclusive(true);
    m_leftHanded->setChecked(m_summary.m_nLeftHanded != 0);
    m_id->setText(m_summary.m_strID);
    m_text->setPlainText(m_summary.m_strSummary);
    // Read back from the edit, not copied from the summary, because the edit changes the line
    // ends. TakeBack compares with this text to tell whether the user typed anything.
    m_shownSummary = m_text->toPlainText();
}

void CPatientSummaryDlg::ShowBirthday()
{
    m_day->setText(m_summary.GetDayText());
    m_month->setText(m_summary.GetMonthText());
    m_year->setText(m_summary.GetYearText());
}

// The event is only watched and still goes on to the edit. It also comes when another window takes
// the focus, so an edit may be taken back several times.
bool CPatientSummaryDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut)
        TakeBack(watched);
    return CModelDialog::eventFilter(watched, event);
}

// Finds the field by the edit's address; an object that is none of the eight is ignored.
void CPatientSummaryDlg::TakeBack(QObject* edit)
{
    CFileSummary& s = m_summary;
    if (edit == m_family) {
        s.m_strFamily = m_family->text();
    } else if (edit == m_first) {
        s.m_strFirst = m_first->text();
    } else if (edit == m_second) {
        s.m_strSecond = m_second->text();
    } else if (edit == m_id) {
        s.m_strID = m_id->text();
    } else if (edit == m_text) {
        // The edit shows every line end as LF: a summary only looked at
        // keeps its own. Typed lines end in CR LF, as the record's texts do.
        const QString typed = m_text->toPlainText();
        // A stored "a", CR LF, "b" is shown with LF alone. Left as it is, it equals m_shownSummary
        // and the stored text is not touched; changed to "a", LF, "c", it is stored with CR LF
        // again.
        if (typed != m_shownSummary) {
            m_shownSummary = typed;
            s.m_strSummary = QString(typed).replace(u'\n', QStringLiteral("\r\n"));
        }
    } else if (edit == m_day) {
        // A part that is no day, month or year is not set, and shown so.
        s.m_nDay = DayFromText(m_day->text());
        // Shown again from the summary, so that edit and stored value agree. setText moves no
        // focus and so causes no second call.
        m_day->setText(s.GetDayText());
    } else if (edit == m_month) {
        s.m_nMonth = MonthFromText(m_month->text());
        m_month->setText(s.GetMonthText());
    } else if (edit == m_year) {
        s.m_nYear = YearFromText(m_year->text());
        m_year->setText(s.GetYearText());
    }
}

// Serves both the event filter and TakeBackAll; an edit added here needs its branch in TakeBack
// too. The record time is left out because it is not part of the summary: OnCopy and accept read
// it themselves.
std::array<QObject*, 8> CPatientSummaryDlg::Edits() const
{
    return {m_family, m_first, m_second, m_day, m_month, m_year, m_id, m_text};
}

void CPatientSummaryDlg::TakeBackAll()
{
    for (QObject* edit : Edits())
        TakeBack(edit);
}

void CPatientSummaryDlg::OnCopy()
{
    // What is typed counts, also in the edit that still has the focus.
    TakeBackAll();
    m_strRecordTime = m_recordTime->text();
    // The text is made from the summary alone, without the record time.
    CopyTextToClipboard(FormatSummaryText(m_summary));
}

void CPatientSummaryDlg::OnPaste()
{
    // The text is parsed straight into the copy under edit, and the edits are filled anew only
    // when that succeeds. Cancel still drops what was pasted.
    if (ParseSummaryText(GetClipboardText(), m_summary))
        ShowSummary();
}

void CPatientSummaryDlg::OnCalendar()
{
    // The calendar writes through pointers into these locals, so neither Cancel nor a refused date
    // reaches the summary.
    short day = m_summary.m_nDay, month = m_summary.m_nMonth, year = m_summary.m_nYear;
    CCalendarDlg calendar(&day, &month, &year, this);
    if (calendar.DoModal() != IDOK)
        return;
    // The order here is year, month, day, while the calendar takes day, month, year. All are
    // shorts, so the compiler would not notice a swap.
    if (!IsBirthdayAllowed(year, month, day, AppGetTime())) {
        AfxMessageBox(IDS_BIRTHDAY_AFTER_TODAY, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_summary.m_nDay = day;
    m_summary.m_nMonth = month;
    m_summary.m_nYear = year;
    // Only the birthday is shown again; the other edits may hold text not yet taken back.
    ShowBirthday();
}

void CPatientSummaryDlg::accept()
{
    // Return can close the dialog while an edit still has the focus, and that edit would otherwise
    // lose what was typed. This must come before the base class ends the dialog, after which Edit
    // reads the summary.
    TakeBackAll();
    if (m_bHasRecordTime)
        m_strRecordTime = m_recordTime->text();
    CModelDialog::accept();
}
