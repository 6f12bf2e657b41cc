/*
 * Turns numbers, times and spans into text, reads and writes lists of whole numbers, and adds
 * small helpers for table steps and rectangles. Printf-style work ends in FormatStringV, which
 * holds the calling thread in the "C" locale while vsnprintf runs. FormatSignificant and the time
 * functions choose a format from the value or the precision and pass it to FormatString. Apart
 * from the one locale object, nothing is kept between calls.
 */
#include "core/text/TextFormat.h"

#include <QByteArray>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale.h>

namespace {

// The "C" locale, made once and switched to per call on the calling thread
// only, so no other thread's formatting is disturbed.
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

// uselocale returns the thread's previous locale, which the destructor puts back. Copying is
// disabled because a copy would restore it a second time.
class ScopedCLocale
{
public:
    ScopedCLocale() : m_old(uselocale(CLocale())) {}
    ~ScopedCLocale() { uselocale(m_old); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t m_old;
};

// Carries no VM_PRINTF_FORMAT, so formats that arrive in a variable are not held to the compiler's
// check of literals.
QString FormatRuntime(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    QString s = FormatStringV(format, args);
    va_end(args);
    return s;
}

} // namespace

QString FormatStringV(const char* format, va_list args)
{
    ScopedCLocale c;
    char small[256];
    va_list copy;
    // vsnprintf uses up the va_list it is given, so the first try runs on a copy and args stays
    // intact for the second pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return {};
    // n leaves out the terminating zero: 255 bytes still fit into small, 256 need the larger
    // buffer.
    if (size_t(n) < sizeof small)
        return QString::fromUtf8(small, n);
    QByteArray big(n + 1, Qt::Uninitialized);
    std::vsnprintf(big.data(), size_t(n) + 1, format, args);
    big.truncate(n);
    return QString::fromUtf8(big);
}

QString FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    QString s = FormatStringV(format, args);
    va_end(args);
    return s;
}

QString StrFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    QString s = FormatStringV(format, args);
    va_end(args);
    return s;
}

QString IntToString(int value, const char* format)
{
    return FormatRuntime(format ? format : "%d", value);
}

QString DoubleToString(double value, const char* format)
{
    return FormatRuntime(format ? format : "%0.3f", value);
}

QString Int64ToString(LONGLONG value)
{
    return FormatString("%lld", static_cast<long long>(value));
}

QString FormatSignificant(double x, int digits)
{
    if (std::isnan(x))
        return QStringLiteral("nan");
    if (std::isinf(x))
        return x < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");

    // Digits of the integer part, counted on its exact decimal text so that
    // values beyond any integer type are counted right.
    const double whole = std::floor(std::fabs(x));
    const int n = whole < 1.0 ? 0 : int(FormatString("%.0f", whole).size());
    if (n >= digits)
        return FormatString("%.0f", std::trunc(x));

    // With three digits, 12.5 has n = 2 and gets one decimal. 0.05678 has n = 0 and gets three,
    // "0.057", so zeros right after the point use up digits too.
    QString s = FormatString("%.*f", digits - n, x);
    // At least one decimal was printed, so the chopping stops at the point and zeros of the
    // integer part survive: "100.0" ends as "100".
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    // A small negative value rounded away leaves no sign to show.
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

QString FormatValueUnit(double x, const QString& unit)
{
    return FormatSignificant(x, 3) + QLatin1Char(' ') + unit;
}

QString FormatTimeHMS(const COleDateTime& time, int precision)
{
    constexpr long long msPerDay = 86400000LL;
    const double value = time.m_dt;
    // The time of day is the fraction's magnitude, also for dates before 1900.
    const double fraction = std::fabs(value - std::trunc(value));
    // The remainder matters just before midnight, where rounding can reach 86400000 ms; it gives
    // 0:00:00 instead of 24:00:00.
    const long long ms = std::llround(fraction * double(msPerDay)) % msPerDay;
    const long long whole = ms / 1000;
    const int h = int(whole / 3600), m = int(whole % 3600 / 60), s = int(whole % 60);
    const int milli = int(ms % 1000);
    switch (precision) {
    case 1:
        return FormatString("%d:%02d:%02d.%01d", h, m, s, milli / 100);
    case 2:
        return FormatString("%d:%02d:%02d.%02d", h, m, s, milli / 10);
    case 3:
        return FormatString("%d:%02d:%02d.%03d", h, m, s, milli);
    default:
        return FormatString("%d:%02d:%02d", h, m, s);
    }
}

QString FormatSpan(const COleDateTimeSpan& span)
{
    if (span.m_span < 0) {
        // The magnitude is formatted first and the sign added after. A padding blank gives way to
        // it, so " 5:07" becomes "-5:07", while "12:07" grows to "-12:07".
        QString text = FormatSpan(-span);
        if (text.startsWith(QLatin1Char(' ')))
            text[0] = QLatin1Char('-');
        else
            text.prepend(QLatin1Char('-'));
        return text;
    }
    const long days = span.GetDays();
    const int hours = span.GetHours(), minutes = span.GetMinutes(), seconds = span.GetSeconds();
    if (days != 0)
        return FormatString("%ldd%02d:%02d:%02d", days, hours, minutes, seconds);
    if (hours != 0)
        return FormatString("%2d:%02d:%02d", hours, minutes, seconds);
    if (minutes != 0)
        return FormatString("%2d:%02d", minutes, seconds);
    // Smaller values get more decimals: 12.34 s gives "12.3", 5 s gives "5.00" and 0.25 s gives
    // "0.250".
    const double total = span.GetTotalSeconds();
    if (total >= 10.0)
        return FormatString("%.1f", total);
    if (total >= 1.0)
        return FormatString("%.2f", total);
    return FormatString("%.3f", total);
}

double SnapToStep(double x, bool upward, const double* table, int count)
{
    // Both comparisons are strict, so a value already on a step moves on: in the table 1, 2, 5 the
    // value 2 goes up to 5 or down to 1.
    if (upward) {
        for (int i = 0; i < count; ++i)
            if (table[i] > x)
                return table[i];
    } else {
        for (int i = count - 1; i >= 0; --i)
            if (table[i] < x)
                return table[i];
    }
    return x;
}

int ParseNumberList(const QString& text, std::vector<UINT>& out)
{
    out.clear();
    constexpr quint64 maxValue = std::numeric_limits<UINT>::max();
    bool inRun = false;
    quint64 value = 0;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            // Clamping after each digit keeps the next value * 10 + 9 far inside 64 bits, however
            // long the run is.
            value = std::min(value * 10 + quint64(c.unicode() - '0'), maxValue);
            inRun = true;
        } else if (inRun) {
            out.push_back(UINT(value));
            value = 0;
            inRun = false;
        }
    }
    // A run that reaches the end of the text has no following character to close it.
    if (inRun)
        out.push_back(UINT(value));
    return int(out.size());
}

int FormatNumberList(const std::vector<UINT>& values, QString& out)
{
    out.clear();
    // Unsigned, so that every value reads back as written.
    for (UINT v : values)
        out += FormatString(" %u", v);
    return int(values.size());
}

void ExtendRect(CRect& rect, int x, int y)
{
    // Edges move only when the point lies beyond them: 0, 0, 0, 0 extended by (5, 7) becomes 0, 0,
    // 5, 7.
    rect.left = std::min(rect.left, x);
    rect.top = std::min(rect.top, y);
    rect.right = std::max(rect.right, x);
    rect.bottom = std::max(rect.bottom, y);
}
