#pragma once
// A moment as days since 1899-12-30 00:00 (the stored date form), with a
// validity status. For negative values the fraction is the time of day
// counted forwards (-1.25 is 1899-12-29 06:00).

#include "platform/COleDateTimeSpan.h"
#include "platform/WinTypes.h"

#include <QString>

class QDateTime;

class COleDateTime
{
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    static constexpr double kMinDate = -657434.0;  // 0100-01-01
    static constexpr double kMaxDate = 2958465.99999999; // 9999-12-31 23:59:59.999

    COleDateTime() = default;
    COleDateTime(DATE date) : m_dt(date) {}
    COleDateTime(int year, int month, int day, int hour, int minute, int second);

    static COleDateTime GetCurrentTime();
    static COleDateTime FromQDateTime(const QDateTime& dt);
    QDateTime ToQDateTime() const;

    // 0 on success; otherwise the status becomes invalid and 1 is returned.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);
    int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }
    int SetTime(int hour, int minute, int second) { return SetDateTime(1899, 12, 30, hour, minute, second); }

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    bool IsValid() const { return m_status == valid; }

    // Calendar fields rounded to the nearest millisecond; -1 when not valid.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetMillisecond() const;
    int GetDayOfWeek() const; // 1 = Sunday
    int GetDayOfYear() const; // 1 = 1 January

    // strftime-like: %Y %y %m %d %H %I %M %S %p %j %a %A %b %B %% and
    // %#d etc. without leading zeros. Numbers and names do not follow the
    // user's locale. Empty when not valid.
    QString Format(const QString& format) const;
    // The user's short date and "hh:mm:ss", for display only.
    QString FormatForUser() const;

    operator DATE() const { return m_dt; }

    // On the continuous time line (negative dates handled).
    COleDateTimeSpan operator-(const COleDateTime& other) const;
    COleDateTime operator+(const COleDateTimeSpan& span) const;
    COleDateTime operator-(const COleDateTimeSpan& span) const;
    COleDateTime& operator+=(const COleDateTimeSpan& span) { return *this = *this + span; }
    COleDateTime& operator-=(const COleDateTimeSpan& span) { return *this = *this - span; }

    bool operator==(const COleDateTime& o) const { return m_status == o.m_status && m_dt == o.m_dt; }
    bool operator!=(const COleDateTime& o) const { return !(*this == o); }
    bool operator<(const COleDateTime& o) const;
    bool operator>(const COleDateTime& o) const { return o < *this; }
    bool operator<=(const COleDateTime& o) const { return !(o < *this); }
    bool operator>=(const COleDateTime& o) const { return !(*this < o); }

    // Days on a line without the negative-date fold, and back.
    static double ToContinuous(DATE date);
    static DATE FromContinuous(double days);

    DATE m_dt = 0.0;
    DateTimeStatus m_status = valid;

private:
    struct Fields {
        int year, month, day, hour, minute, second, millisecond, dayOfWeek, dayOfYear;
    };
    bool GetFields(Fields& out) const;
};
