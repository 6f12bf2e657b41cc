/*
 * Converts between calendar fields and a stored count of days from 1899-12-30, and formats,
 * compares and adds to such dates. The stored form folds below zero, so decoding, arithmetic and
 * ordering first go through ToContinuous, and results are stored through FromContinuous. The
 * getters, Format, FormatForUser and ToQDateTime share GetFields, which checks status and range
 * before it decodes. Failure travels in m_status, and arithmetic passes it on to its result.
 */
#include "platform/COleDateTime.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace {

constexpr long long kMsPerDay = 86400000LL;

// Days since 1899-12-30 of a proleptic Gregorian date, and back.
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // The year is counted from March, which puts the leap day at its end; January and February
    // belong to the year before.
    y -= m <= 2;
    // Shifted for negative years so that the division rounds down and yoe stays within 0..399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days. 719468 moves day 0 from 0000-03-01 to 1970-01-01 and 25569 moves
    // it on to 1899-12-30, so 1970-01-01 gives 25569.
    return era * 146097 + static_cast<long long>(doe) - 719468 + 25569;
}

void civilFromDays(long long z, int& y, int& m, int& d)
{
    z += 719468 - 25569;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days passed so far are taken out first, which keeps the last day of a leap year in its
    // own year: doe 1460 gives (1460 - 1) / 365 = 3, not 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // The counted year began in March, so its January and February fall in the next calendar year.
    y = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (m <= 2));
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1..12, as it indexes the table unchecked.
int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

const char* const kDayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kDayLong[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                "Thursday", "Friday", "Saturday"};
const char* const kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthLong[] = {"January", "February", "March", "April", "May", "June",
                                  "July", "August", "September", "October", "November",
                                  "December"};

} // namespace

// Below zero the stored fraction still counts forwards in the day, so it is mirrored around the
// whole day: -1.25 becomes 2 * -1 + 1.25 = -0.75, a quarter into day -1.
double COleDateTime::ToContinuous(DATE date)
{
    if (date >= 0)
        return date;
    const double whole = std::trunc(date);
    return 2.0 * whole - date;
}

DATE COleDateTime::FromContinuous(double days)
{
    if (days >= 0)
        return days;
    const double whole = std::floor(days);
    const double frac = days - whole;
    return whole - frac;
}

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second)
{
    SetDateTime(year, month, day, hour, minute, second);
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second)
{
    // The month is checked before daysInMonth is called; a month of 13 stops the test before it
    // can index past the table.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1
        || day > daysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 59) {
        m_dt = 0;
        m_status = invalid;
        return 1;
    }
    const double days = static_cast<double>(daysFromCivil(year, unsigned(month), unsigned(day)));
    const double frac = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Day and time are added on the continuous line and folded last: 1899-12-29 06:00 is -1 + 0.25
    // = -0.75, stored as -1.25.
    m_dt = FromContinuous(days + frac);
    m_status = valid;
    return 0;
}

// Decodes the stored value into all fields at once; when it returns false, out is untouched.
bool COleDateTime::GetFields(Fields& out) const
{
    // NaN passes both range comparisons, so it needs the isfinite test before llround.
    if (m_status != valid || !std::isfinite(m_dt) || m_dt < kMinDate || m_dt > kMaxDate)
        return false;
    // Rounding the whole value once, before splitting it, lets a time just short of a full second
    // carry into the minute, hour and day together.
    const long long ms = std::llround(ToContinuous(m_dt) * double(kMsPerDay));
    long long day = ms / kMsPerDay;
    long long msOfDay = ms % kMsPerDay;
    // Division truncates towards zero, so a negative remainder borrows a day: -1.25 gives
    // -64800000 ms, which becomes day -1 and 21600000 ms, 06:00.
    if (msOfDay < 0) {
        msOfDay += kMsPerDay;
        --day;
    }
    civilFromDays(day, out.year, out.month, out.day);
    out.hour = static_cast<int>(msOfDay / 3600000);
    out.minute = static_cast<int>(msOfDay / 60000 % 60);
    out.second = static_cast<int>(msOfDay / 1000 % 60);
    out.millisecond = static_cast<int>(msOfDay % 1000);
    // 1899-12-30 was a Saturday.
    out.dayOfWeek = static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
    // Counted from 1 January of the decoded year: 1 February is 31 days on and gives 32.
    out.dayOfYear = static_cast<int>(day - daysFromCivil(out.year, 1, 1)) + 1;
    return true;
}

// Each getter decodes the whole date again and returns -1 when GetFields refuses it.
#define VM_DT_FIELD(name, field)                                                                  \
    int COleDateTime::name() const                                                                \
    {                                                                                             \
        Fields f;                                                                                 \
        return GetFields(f) ? f.field : -1;                                                       \
    }
VM_DT_FIELD(GetYear, year)
VM_DT_FIELD(GetMonth, month)
VM_DT_FIELD(GetDay, day)
VM_DT_FIELD(GetHour, hour)
VM_DT_FIELD(GetMinute, minute)
VM_DT_FIELD(GetSecond, second)
VM_DT_FIELD(GetMillisecond, millisecond)
VM_DT_FIELD(GetDayOfWeek, dayOfWeek)
VM_DT_FIELD(GetDayOfYear, dayOfYear)
#undef VM_DT_FIELD

COleDateTime COleDateTime::GetCurrentTime()
{
    return FromQDateTime(QDateTime::currentDateTime());
}

// Takes the date and clock time as dt shows them; its time zone or offset is not kept.
COleDateTime COleDateTime::FromQDateTime(const QDateTime& dt)
{
    if (!dt.isValid()) {
        COleDateTime r;
        // A default-constructed date is valid, so the failure has to be marked.
        r.m_status = invalid;
        return r;
    }
    const QDate d = dt.date();
    const QTime t = dt.time();
    const double days = static_cast<double>(daysFromCivil(d.year(), unsigned(d.month()), unsigned(d.day())));
    const double frac = t.msecsSinceStartOfDay() / double(kMsPerDay);
    return COleDateTime(FromContinuous(days + frac));
}

QDateTime COleDateTime::ToQDateTime() const
{
    Fields f;
    if (!GetFields(f))
        return {};
    // Without a zone argument Qt takes these fields as local time.
    return QDateTime(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second, f.millisecond));
}

QString COleDateTime::Format(const QString& format) const
{
    Fields f;
    if (!GetFields(f))
        return {};
    QString out;
    out.reserve(format.size() + 16);
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A lone % at the end of the format is copied as it is.
        if (c != u'%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        QChar conv = format[++i];
        bool pad = true;
        // The # only counts as a flag when a letter follows; "%#" at the end falls to the default
        // case and comes out unchanged.
        if (conv == u'#' && i + 1 < format.size()) {
            pad = false;
            conv = format[++i];
        }
        auto num = [&](int v, int width) {
            out += pad ? QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')) : QString::number(v);
        };
        switch (conv.unicode()) {
        case 'Y': num(f.year, 4); break;
        case 'y': num(f.year % 100, 2); break;
        case 'm': num(f.month, 2); break;
        case 'd': num(f.day, 2); break;
        case 'H': num(f.hour, 2); break;
        // The 12-hour clock has no 0: hours 0 and 12 both give 12, and 13 gives 01.
        case 'I': num(f.hour % 12 == 0 ? 12 : f.hour % 12, 2); break;
        case 'M': num(f.minute, 2); break;
        case 'S': num(f.second, 2); break;
        case 'j': num(f.dayOfYear, 3); break;
        case 'p': out += f.hour < 12 ? QLatin1String("AM") : QLatin1String("PM"); break;
        case 'a': out += QLatin1String(kDayShort[f.dayOfWeek - 1]); break;
        case 'A': out += QLatin1String(kDayLong[f.dayOfWeek - 1]); break;
        case 'b': out += QLatin1String(kMonthShort[f.month - 1]); break;
        case 'B': out += QLatin1String(kMonthLong[f.month - 1]); break;
        case '%': out += u'%'; break;
        // An unknown letter is written back with its %, so it stays visible in the text.
        default:
            out += u'%';
            out += conv;
            break;
        }
    }
    return out;
}

QString COleDateTime::FormatForUser() const
{
    Fields f;
    if (!GetFields(f))
        return {};
    // Only the date follows the system locale; the time has a fixed 24-hour form.
    const QLocale locale = QLocale::system();
    return locale.toString(QDate(f.year, f.month, f.day), QLocale::ShortFormat) + u' '
           + QTime(f.hour, f.minute, f.second).toString(QStringLiteral("hh:mm:ss"));
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& other) const
{
    COleDateTimeSpan span(ToContinuous(m_dt) - ToContinuous(other.m_dt));
    if (m_status != valid || other.m_status != valid)
        span.m_status = COleDateTimeSpan::invalid;
    return span;
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const
{
    // Unfolds, adds and folds again: -1.25 plus one day is -0.75 + 1 = 0.25.
    COleDateTime r(FromContinuous(ToContinuous(m_dt) + span.m_span));
    if (m_status != valid || span.m_status != COleDateTimeSpan::valid)
        r.m_status = invalid;
    return r;
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const
{
    // Negation keeps the span's status, so an invalid span still gives an invalid date.
    return *this + (-span);
}

// Stored values order wrongly within a negative day: -1.75 is 18:00 and later than -1.25, 06:00.
// The status plays no part.
bool COleDateTime::operator<(const COleDateTime& o) const
{
    return ToContinuous(m_dt) < ToContinuous(o.m_dt);
}
