/*
 * Finds where a request ends, takes its request line apart and builds the header of the answer.
 * HttpRequestLength must report a whole request before ParseHttpRequest is given those bytes;
 * ParseCountAfter then reads a number out of the resulting path. The functions keep no state
 * between calls, so connection threads can use them at the same time.
 */
#include "server/HttpRequest.h"

#include "server/LiveText.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

const char kServerToken[] = "QuilletWebServer/0.1b";

} // namespace

std::int64_t HttpRequestLength(const QByteArray& text)
{
    const qsizetype end = text.indexOf("\r\n\r\n");
    return end < 0 ? 0 : end + 4;
}

HttpRequest ParseHttpRequest(const QByteArray& request)
{
    HttpRequest r;
    qsizetype lineEnd = request.indexOf("\r\n");
    if (lineEnd < 0)
        lineEnd = request.size();
    const QByteArray line = request.left(lineEnd);
    const qsizetype first = line.indexOf(' ');
    if (first < 0)
        return r;
    r.method = line.left(first);
    // Other methods need no second blank and stay valid with an empty path, so the caller can
    // still refuse them by status.
    if (r.method == "GET") {
        const qsizetype second = line.indexOf(' ', first + 1);
        if (second < 0)
            return r;
        // In "GET /adc HTTP/1.0" the blanks are at 3 and 8, which gives the four bytes from 4,
        // "/adc".
        r.path = line.mid(first + 1, second - first - 1);
        if (r.path == "/")
            r.path.clear(); // the default page, which is empty
    }
    // The leading line feed ties the match to the start of a line; lower-casing makes it
    // independent of case.
    r.keepAlive = request.toLower().contains("\nconnection: keep-alive");
    r.valid = true;
    return r;
}

int ParseCountAfter(const QByteArray& path, const QByteArray& prefix)
{
    if (!path.startsWith(prefix))
        return 0;
    qsizetype i = prefix.size();
    while (i < path.size() && (path[i] == ' ' || (path[i] >= '\t' && path[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < path.size() && (path[i] == '+' || path[i] == '-'))
        negative = path[i++] == '-';
    long long value = 0;
    for (; i < path.size() && path[i] >= '0' && path[i] <= '9'; ++i) {
        value = value * 10 + (path[i] - '0');
        // Checked after each digit, so the long long cannot overflow. "-99999999999" becomes
        // 2147483648 here and INT_MIN after the negation.
        if (value > INT_MAX) {
            value = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
            break;
        }
    }
    return int(negative ? -value : value);
}

QByteArray HttpDate(const QDateTime& utc)
{
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = utc.date();
    const QTime t = utc.time();
    char text[64];
    // An invalid date has weekday and month 0; clamping keeps the table indexes in range.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[std::clamp(d.dayOfWeek(), 1, 7) - 1], d.day(),
                  months[std::clamp(d.month(), 1, 12) - 1], d.year(), t.hour(), t.minute(), t.second());
    return QByteArray(text);
}

QByteArray HttpHeader(const char* status, std::int64_t contentLength, bool keepAlive,
                      const QByteArray& contentType, const QDateTime& utc)
{
    QByteArray h;
    h.reserve(256);
    h += "HTTP/1.0 ";
    h += status;
    h += "\r\nDate: ";
    h += HttpDate(utc);
    h += "\r\nServer: ";
    h += kServerToken;
    h += "\r\nAccept-Ranges: bytes\r\nContent-Length: ";
    livetext::AppendInt(h, contentLength);
    h += "\r\nConnection: ";
    h += keepAlive ? "Keep-Alive" : "close";
    h += "\r\nContent-Type: ";
    h += contentType;
    // The blank line ends the header, so a body can be appended directly.
    h += "\r\n\r\n";
    return h;
}
