#pragma once
// Streamed HTTP requests to one network camera, on libcurl: GETs whose
// answer is read as it comes, and POSTs whose body is written as it comes.
// The user name and password go to the server's Basic or Digest challenge,
// never into the address. A connection is kept alive from one request to
// the next. Nothing blocks for long: connecting gives up after the time-out
// (2000 ms unless given), a request after as long without progress or,
// when one is set, after its deadline, and Stop ends a blocked call at once
// from any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

/// Where a camera is: a host name or an IPv4 address with an optional
/// ":port" (80 when none is given).
struct HttpAddress
{
    QString host;
    int port = 80;

    /// False for an empty host, a host with characters no host name has, or
    /// a port outside 1..65535.
    static bool Parse(const QString& text, HttpAddress& out);
};

class HttpConnection
{
public:
    static constexpr int kConnectTimeoutMs = 2000;
    static constexpr int kReceiveTimeoutMs = 2000;
    static constexpr const char* kUserAgent = "Velmora";

    /// Opens and sets up libcurl, which the first connection does otherwise.
    static void OpenLibrary();

    HttpConnection(const HttpAddress& address, const QString& user, const QString& password,
                   int timeoutMs = kConnectTimeoutMs);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    /// Sends a GET of \a path (with \a headers, "Name: value" each) and
    /// waits for the answer; its status code, or 0 when it failed
    /// (ErrorCode and ErrorText say why) or Stop was called. A request that
    /// is still open is ended first.
    int Get(const QString& path, const QStringList& headers = {});
    /// Up to \a max bytes of the answer's body; 0 at its end, -1 when the
    /// transfer failed or Stop was called.
    qsizetype Read(char* buffer, qsizetype max);
    /// Ends the current request; the connection stays for the next one when
    /// the answer was read to its end.
    void EndRequest();

    /// Begins a POST of \a path whose body is exactly \a length bytes, given
    /// through Write (\a headers as for Get; \a http10: an HTTP/1.0 request).
    /// 100 once the server takes the body, the answer's status when it
    /// answered without taking it (a refused login), 0 when it failed. A
    /// request that is still open is ended first.
    int Post(const QString& path, qint64 length, const QStringList& headers = {}, bool http10 = false);
    /// Sends the next \a size bytes of the POST's body; false when the
    /// transfer failed, the server ended it, or Stop was called.
    bool Write(const char* data, qsizetype size);
    /// Waits for the answer once the whole body was written; its status, or
    /// 0 when none came.
    int FinishPost();

    /// Ends each later request as failed (a time-out) once it has taken
    /// \a ms in all, however steadily its bytes come; 0: no such limit
    /// (endless streams).
    void SetRequestDeadline(int ms) { m_deadlineMs = ms > 0 ? ms : 0; }

    /// Ends a blocked Get or Read at once; every later call fails. Any
    /// thread.
    void Stop();
    bool IsStopped() const { return m_stopped.load(std::memory_order_acquire); }

    /// libcurl's code of the last failure (0 when none) and its text.
    int ErrorCode() const { return m_error; }
    /// True when the last failure was a time-out or a refused connection:
    /// a new connection is due.
    bool ConnectionLost() const;
    QString ErrorText() const;
    /// The network connections opened so far.
    long Connections() const { return m_connections; }

private:
    enum class Wait { Data, Done, Failed };
    // Drives the transfer until \a ready holds, it ends or it fails.
    template <class Ready>
    Wait Drive(Ready ready);
    void Fail(int code);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnUpload(char* data, size_t size, size_t count, void* self);
    static int OnSeek(void* self, std::int64_t offset, int origin);
    // Sets up \a path's request on the handle and adds it; false when it failed.
    bool Begin(const QString& path, const QStringList& headers, bool http10);
    bool AddRequest();
    int Status();

    struct Handles;
    std::unique_ptr<Handles> m_handles;
    QByteArray m_baseUrl;
    QByteArray m_user;
    QByteArray m_password;
    QByteArray m_pending; // body bytes received and not yet read
    qsizetype m_pendingAt = 0;
    bool m_active = false;   // a request is open
    bool m_done = false;     // its transfer ended
    int m_result = 0;        // how it ended
    bool m_bodyStarted = false;
    QByteArray m_upload;      // body bytes written and not yet taken by libcurl
    qsizetype m_uploadAt = 0;
    bool m_uploadWanted = false; // libcurl asked for body bytes
    bool m_uploadPaused = false;
    // The body's first bytes as given, for a request that the server makes
    // libcurl send again (a login): a body past them cannot be sent again.
    QByteArray m_given;
    qint64 m_givenTotal = 0;
    int m_timeoutMs;
    int m_deadlineMs = 0;
    // A login was taken on this connection: a body need not be sent twice.
    bool m_loggedIn = false;
    int m_error = 0;
    long m_connections = 0;
    std::chrono::steady_clock::time_point m_lastByte;
    std::atomic<bool> m_stopped{false};
};
