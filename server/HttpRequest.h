#pragma once
// The HTTP/1.0 requests and answer headers of the web server, parsed and
// built without the user's locale. Requests come from the network: every
// function takes any bytes.

#include <QByteArray>
#include <QDateTime>

#include <cstdint>

struct HttpRequest {
    /// False for a request line without a blank (or, for GET, without a
    /// second one): the connection is closed unanswered.
    bool valid = false;
    QByteArray method;
    /// The path of a GET; empty for "/" and for other methods.
    QByteArray path;
    /// The request holds a "Connection: keep-alive" line.
    bool keepAlive = false;
};

/// The size of the first whole request of \a text (up to and with its
/// empty line); 0 while there is none.
std::int64_t HttpRequestLength(const QByteArray& text);
/// The method, path and keep-alive wish of one whole request.
HttpRequest ParseHttpRequest(const QByteArray& request);
/// The number after \a prefix at the start of \a path, as the C library's
/// atoi reads it but held within an int; 0 when there is none.
int ParseCountAfter(const QByteArray& path, const QByteArray& prefix);
/// "Sun, 06 Nov 1994 08:49:37 GMT" for a time in UTC.
QByteArray HttpDate(const QDateTime& utc);
/// The status line and headers of an answer, up to its empty line.
QByteArray HttpHeader(const char* status, std::int64_t contentLength, bool keepAlive,
                      const QByteArray& contentType, const QDateTime& utc);
