#pragma once
// Picks a day on a month calendar. OK (or a double click on a day) stores
// the day, month and year into the caller's three values; Cancel, Escape
// and the close box leave them as they were.

#include "model/ui/CModelDialog.h"

class QCalendarWidget;

class CCalendarDlg : public CModelDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 400;
    static constexpr int IDC_CALENDAR = 3309;

    /// Shows the date the three values hold, when they hold one, else
    /// today.
    CCalendarDlg(short* day, short* month, short* year, QWidget* parent = nullptr);

    QCalendarWidget* GetCalendar() const { return m_calendar; }

    void accept() override;

protected:
    void OnInitDialog() override;

private:
    QCalendarWidget* m_calendar;
    short* m_day;
    short* m_month;
    short* m_year;
};
