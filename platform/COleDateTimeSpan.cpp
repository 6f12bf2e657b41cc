/*
 * Holds a span as a fraction of days and splits it into whole parts. The part getters all start
 * from GetTotalMilliseconds, so rounding happens once and the parts agree with each other.
 */
#include "platform/COleDateTimeSpan.h"

#include <cmath>
#include <cstdlib>

COleDateTimeSpan::COleDateTimeSpan(long days, int hours, int minutes, int seconds)
{
    SetDateTimeSpan(days, hours, minutes, seconds);
}

void COleDateTimeSpan::SetDateTimeSpan(long days, int hours, int minutes, int seconds)
{
    // Parts are not limited to their usual range and may be negative: 1 day and 36 hours give 2.5.
    m_span = days + (hours * 3600.0 + minutes * 60.0 + seconds) / 86400.0;
    m_status = valid;
}

long long COleDateTimeSpan::GetTotalMilliseconds() const
{
    return std::llround(m_span * 86400000.0);
}

long COleDateTimeSpan::GetDays() const
{
    return static_cast<long>(GetTotalMilliseconds() / 86400000LL);
}

int COleDateTimeSpan::GetHours() const
{
    // Division and remainder both truncate towards zero, which keeps the sign: -1.5 days gives -1
    // day and -12 hours.
    return static_cast<int>(GetTotalMilliseconds() / 3600000LL % 24);
}

int COleDateTimeSpan::GetMinutes() const
{
    return static_cast<int>(GetTotalMilliseconds() / 60000LL % 60);
}

int COleDateTimeSpan::GetSeconds() const
{
    return static_cast<int>(GetTotalMilliseconds() / 1000LL % 60);
}

int COleDateTimeSpan::GetMilliseconds() const
{
    return static_cast<int>(GetTotalMilliseconds() % 1000);
}

COleDateTimeSpan COleDateTimeSpan::operator+(const COleDateTimeSpan& o) const
{
    COleDateTimeSpan r(m_span + o.m_span);
    if (m_status != valid || o.m_status != valid)
        r.m_status = invalid;
    return r;
}

COleDateTimeSpan COleDateTimeSpan::operator-(const COleDateTimeSpan& o) const
{
    return *this + (-o);
}

COleDateTimeSpan COleDateTimeSpan::operator-() const
{
    COleDateTimeSpan r(-m_span);
    // The constructor sets valid, so the status must be copied; binary minus relies on this.
    r.m_status = m_status;
    return r;
}
