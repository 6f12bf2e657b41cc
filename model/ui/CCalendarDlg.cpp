/*
 * Shows the caller's date on a calendar and writes the picked day back through the caller's three
 * pointers, which must stay valid until the dialog has closed.
 */
#include "model/ui/CCalendarDlg.h"

#include "model/ui/ModelDialogStrings.h"

#include <QCalendarWidget>
#include <QVBoxLayout>

CCalendarDlg::CCalendarDlg(short* day, short* month, short* year, QWidget* parent)
    : CModelDialog(IDD, IDS_CALENDAR, parent),
      m_calendar(Named(new QCalendarWidget(this), IDC_CALENDAR)),
      m_day(day),
      m_month(month),
      m_year(year)
{
    // The days a record's date can hold.
    m_calendar->setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
    connect(m_calendar, &QCalendarWidget::activated, this, &CCalendarDlg::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_calendar);
    layout->addLayout(MakeButtonRow());
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CCalendarDlg::OnInitDialog()
{
    const QDate shown(*m_year, *m_month, *m_day);
    // Qt accepts negative years as valid dates, so the year is tested on its own. When the test
    // fails, the calendar stays on the day it selected itself.
    if (*m_year > 0 && shown.isValid())
        m_calendar->setSelectedDate(shown);
    m_calendar->setFocus();
}

void CCalendarDlg::accept()
{
    const QDate chosen = m_calendar->selectedDate();
    *m_day = short(chosen.day());
    *m_month = short(chosen.month());
    *m_year = short(chosen.year());
    CModelDialog::accept();
}
