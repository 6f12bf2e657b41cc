/*
 * Formats crash report text into a caller's buffer, using only the stack and integer arithmetic.
 * Both functions write through a small bounded writer that silently drops what does not fit and
 * keeps the last byte for the closing zero.
 */
#include "shell/CrashLog.h"

#include <cstring>

namespace crashlog {

namespace {

struct Out {
    char* at;
    char* end; // the last byte, kept for the zero

    void Put(char c)
    {
        if (at < end)
            *at++ = c;
    }
    void Put(const char* s)
    {
        while (s && *s)
            Put(*s++);
    }
    // Digits are produced lowest first and then written in reverse. For 42 in base 16 with eight
    // digits, "A2" is padded to "A2000000" and comes out as "0000002A". Zero still yields one
    // digit.
    void Unsigned(unsigned long long value, unsigned base, int minDigits, bool upper)
    {
        char digits[32];
        int n = 0;
        const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        do {
            digits[n++] = set[value % base];
            value /= base;
        } while (value != 0 && n < 32);
        while (n < minDigits && n < 32)
            digits[n++] = '0';
        while (n > 0)
            Put(digits[--n]);
    }
};

} // namespace

std::size_t SafeFormat(char* out, std::size_t capacity, const char* format, const Arg* args, int count)
{
    // Without room for the closing zero nothing may be written, and capacity - 1 would wrap
    // around.
    if (capacity == 0)
        return 0;
    Out o{out, out + capacity - 1};
    int next = 0;
    // When the arguments run out this gives null, and the conversion prints no value.
    const auto arg = [&]() -> const Arg* { return next < count ? &args[next++] : nullptr; };
    for (const char* f = format; *f; ++f) {
        if (*f != '%') {
            o.Put(*f);
            continue;
        }
        ++f;
        if (*f == '%') {
            o.Put('%');
            continue;
        }
        int minDigits = 0;
        if (std::strncmp(f, "8.8", 3) == 0) {
            minDigits = 8;
            f += 3;
        }
        while (*f == 'l')
            ++f;
        const Arg* a = arg();
        switch (*f) {
        case 's':
            o.Put(a && a->kind == Arg::Text ? (a->text ? a->text : "(null)") : "");
            break;
        case 'd':
            if (a) {
                long long v = a->kind == Arg::Int ? a->number : static_cast<long long>(a->unsignedNumber);
                if (v < 0) {
                    o.Put('-');
                    // Negating as unsigned also works for the smallest long long, whose positive
                    // counterpart does not fit the signed type.
                    o.Unsigned(0ULL - static_cast<unsigned long long>(v), 10, 0, false);
                } else {
                    o.Unsigned(static_cast<unsigned long long>(v), 10, 0, false);
                }
            }
            break;
        case 'X':
            if (a)
                o.Unsigned(a->kind == Arg::Int ? static_cast<unsigned long long>(a->number) : a->unsignedNumber,
                           16, minDigits, true);
            break;
        case 'p':
            o.Put("0x");
            if (a)
                o.Unsigned(a->unsignedNumber, 16, 1, false);
            break;
        case '\0':
            // The format ended inside a conversion; stepping back lets the loop's increment land
            // on the zero instead of beyond it.
            --f;
            break;
        default:
            break;
        }
    }
    *o.at = '\0';
    return std::size_t(o.at - out);
}

void SafeFormatTime(char* out, std::int64_t unixMs, long utcOffsetSeconds)
{
    std::int64_t seconds = unixMs / 1000 + utcOffsetSeconds;
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division truncates toward zero, so times before 1970 need correcting: -1 second becomes day
    // -1 with 86399 seconds, 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days since 1970-01-01 to the civil date (proleptic Gregorian).
    days += 719468;
    // Years are counted from March, which puts the leap day last. Day 0 of 1970 gives era 4, yoe
    // 369, doy 306 and mp 10, hence 1 January 1970.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    const int fields[] = {day, month, int(rest / 3600), int(rest / 60 % 60), int(rest % 60)};
    Out o{out, out + 19};
    o.Unsigned(fields[0], 10, 2, false);
    o.Put('.');
    o.Unsigned(fields[1], 10, 2, false);
    o.Put('.');
    o.Unsigned(static_cast<unsigned long long>(year), 10, 4, false);
    o.Put(' ');
    o.Unsigned(fields[2], 10, 2, false);
    o.Put(':');
    o.Unsigned(fields[3], 10, 2, false);
    o.Put(':');
    o.Unsigned(fields[4], 10, 2, false);
    *o.at = '\0';
}

} // namespace crashlog
