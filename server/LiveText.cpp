/*
 * Turns numbers into plain ASCII text with std::to_chars and hand-made digits, so no locale takes
 * part. WriteFixed1 writes ordinary samples straight into the caller's buffer and passes NaN,
 * infinities and very large values on to AppendFixed1.
 */
#include "server/LiveText.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace livetext {

void AppendFixed1(QByteArray& out, double value)
{
    if (std::isnan(value)) {
        out += std::signbit(value) ? "-nan" : "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    // A double's whole digits and one decimal fit in 320 characters.
    char buffer[330];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    out.append(buffer, result.ptr - buffer);
}

char* WriteFixed1(char* out, float value)
{
    const double scaled = std::nearbyint(double(value) * 10.0); // ties to even, as printf
    // The negated test also catches NaN, which fails every comparison. Below 1e18 the tenths fit
    // in 64 bits.
    if (!(std::fabs(scaled) < 1e18)) {
        QByteArray text;
        AppendFixed1(text, double(value));
        std::memcpy(out, text.constData(), size_t(text.size()));
        return out + text.size();
    }
    // The sign comes from the value, not from the rounded tenths: -0.04 still prints "-0.0".
    if (std::signbit(value))
        *out++ = '-';
    std::uint64_t tenths = std::uint64_t(std::fabs(scaled));
    const char fraction = char('0' + tenths % 10);
    tenths /= 10;
    char digits[20];
    int n = 0;
    // Digits come out last first: 12.34 gives 123 tenths, fraction 3, then 2 and 1, written as
    // "12.3".
    do {
        digits[n++] = char('0' + tenths % 10);
        tenths /= 10;
    } while (tenths);
    while (n)
        *out++ = digits[--n];
    *out++ = '.';
    *out++ = fraction;
    return out;
}

void AppendInt(QByteArray& out, std::int64_t value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

} // namespace livetext
