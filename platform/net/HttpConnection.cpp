/*
 * Runs one HTTP request at a time over a single libcurl easy handle inside a multi handle, which
 * keeps the connection for later requests. Begin resets the state and sets the options, AddRequest
 * starts the transfer, and Drive pumps it on the caller's thread until a condition holds. The
 * callbacks run inside that pumping and pass bytes through m_pending and m_upload, so these
 * buffers need no lock. Only Stop is meant for other threads, through an atomic flag and a wakeup.
 * A GET goes Get, Read, EndRequest; a POST goes Post, Write, FinishPost.
 */
#include "platform/net/HttpConnection.h"

#include <QRegularExpression>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// A wait of the multi handle, short enough to look at the clock and the stop.
constexpr int kPollMs = 100;
// What of a POST's body is kept for sending it again after a login.
constexpr qint64 kRewindBytes = 64 * 1024;

} // namespace

// The once flag makes threads that build their first connections together wait until the single
// global set-up is done.
void HttpConnection::OpenLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Leaves out untouched on failure. "cam-1:8080" gives host "cam-1" and port 8080; "cam-1" gives
// port 80; "cam-1:99999" fits the pattern's five digits but fails the range check. An IPv6 address
// fails, as the host part takes no colon.
bool HttpAddress::Parse(const QString& text, HttpAddress& out)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([A-Za-z0-9](?:[A-Za-z0-9.-]{0,252}[A-Za-z0-9])?)(?::(\\d{1,5}))?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    int port = 80;
    if (match.hasCaptured(2)) {
        port = match.captured(2).toInt();
        if (port < 1 || port > 65535)
            return false;
    }
    out.host = match.captured(1);
    out.port = port;
    return true;
}

// Owns the libcurl objects. The order of release matters: the easy handle leaves the multi handle
// before either is cleaned up, and the header list goes last because the easy handle only points
// to it.
struct HttpConnection::Handles
{
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;

    ~Handles()
    {
        if (multi && easy)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }
};

// A time-out of zero or less falls back to kConnectTimeoutMs. A handle that could not be made
// stays null here and makes Begin fail later.
HttpConnection::HttpConnection(const HttpAddress& address, const QString& user, const QString& password,
                               int timeoutMs)
    : m_handles(std::make_unique<Handles>()),
      m_baseUrl("http://" + address.host.toLatin1() + ':' + QByteArray::number(address.port)),
      m_user(user.toUtf8()),
      m_password(password.toUtf8()),
      m_timeoutMs(timeoutMs > 0 ? timeoutMs : kConnectTimeoutMs)
{
    OpenLibrary();
    m_handles->multi = curl_multi_init();
    m_handles->easy = curl_easy_init();
}

HttpConnection::~HttpConnection() = default;

QString HttpConnection::ErrorText() const
{
    return m_error ? QString::fromLatin1(curl_easy_strerror(CURLcode(m_error))) : QString();
}

// A request that ran past its deadline counts too, since it ends with the same time-out code; a
// host name that does not resolve does not.
bool HttpConnection::ConnectionLost() const
{
    return m_error == CURLE_OPERATION_TIMEDOUT || m_error == CURLE_COULDNT_CONNECT;
}

// The flag is set before the wakeup, so that Drive finds it when its poll returns. Nothing clears
// it: a stopped connection stays stopped.
void HttpConnection::Stop()
{
    m_stopped.store(true, std::memory_order_release);
    if (m_handles->multi)
        curl_multi_wakeup(m_handles->multi);
}

void HttpConnection::Fail(int code)
{
    m_error = code;
}

// Takes all bytes offered, as returning fewer would make libcurl abort the transfer. Read only
// moves m_pendingAt forward; the buffer is emptied here once all of it was read, so a reader
// slower than the server lets it grow.
size_t HttpConnection::OnBody(char* data, size_t size, size_t count, void* self)
{
    auto* connection = static_cast<HttpConnection*>(self);
    const size_t bytes = size * count;
    if (connection->m_pendingAt > 0 && connection->m_pendingAt == connection->m_pending.size()) {
        connection->m_pending.clear();
        connection->m_pendingAt = 0;
    }
    connection->m_pending.append(data, qsizetype(bytes));
    connection->m_bodyStarted = true;
    connection->m_lastByte = std::chrono::steady_clock::now();
    return bytes;
}

// Header bytes count as progress against the time-out, but they do not set m_bodyStarted.
size_t HttpConnection::OnHeader(char*, size_t size, size_t count, void* self)
{
    static_cast<HttpConnection*>(self)->m_lastByte = std::chrono::steady_clock::now();
    return size * count;
}

// Hands libcurl the bytes that Write queued, and keeps a copy of the first ones for OnSeek.
size_t HttpConnection::OnUpload(char* data, size_t size, size_t count, void* self)
{
    auto* connection = static_cast<HttpConnection*>(self);
    connection->m_uploadWanted = true;
    const qsizetype left = connection->m_upload.size() - connection->m_uploadAt;
    if (left <= 0) {
        connection->m_uploadPaused = true;
        // Returning 0 would tell libcurl that the body has ended; a pause keeps the request open
        // until the next Write resumes it.
        return CURL_READFUNC_PAUSE;
    }
    const size_t bytes = std::min(size * count, size_t(left));
    std::memcpy(data, connection->m_upload.constData() + connection->m_uploadAt, bytes);
    connection->m_givenTotal += qint64(bytes);
    // The copy is all or nothing: with 60 KiB given, another 8 KiB makes 68, over the limit of 64,
    // so the copy is dropped and OnSeek refuses from then on.
    if (connection->m_givenTotal <= kRewindBytes)
        connection->m_given.append(connection->m_upload.constData() + connection->m_uploadAt, qsizetype(bytes));
    else
        connection->m_given.clear();
    connection->m_uploadAt += qsizetype(bytes);
    if (connection->m_uploadAt == connection->m_upload.size()) {
        connection->m_upload.clear();
        connection->m_uploadAt = 0;
    }
    connection->m_lastByte = std::chrono::steady_clock::now();
    return bytes;
}

// The header declares OnSeek with std::int64_t, which keeps curl's types out of it, while libcurl
// calls it with a curl_off_t.
static_assert(sizeof(curl_off_t) == sizeof(std::int64_t));

// Rewinds the body to its start, the only position supported. The bytes already given go back in
// front of those still waiting: 1000 given and 200 waiting make an upload of 1200. The copy starts
// afresh, as OnUpload will record the same bytes again.
int HttpConnection::OnSeek(void* self, std::int64_t offset, int origin)
{
    auto* connection = static_cast<HttpConnection*>(self);
    if (offset != 0 || origin != SEEK_SET || connection->m_givenTotal > kRewindBytes)
        return CURL_SEEKFUNC_CANTSEEK;
    connection->m_upload = connection->m_given + connection->m_upload.mid(connection->m_uploadAt);
    connection->m_uploadAt = 0;
    connection->m_given.clear();
    connection->m_givenTotal = 0;
    return CURL_SEEKFUNC_OK;
}

// Stop is tested first, so it wins even over data already buffered. The ready test comes before
// m_done, so that bytes left in the buffer are still delivered after the transfer has ended.
// Failed has set m_error; after Done the caller must look at m_result itself.
template <class Ready>
HttpConnection::Wait HttpConnection::Drive(Ready ready)
{
    CURLM* multi = m_handles->multi;
    while (true) {
        if (IsStopped()) {
            Fail(CURLE_ABORTED_BY_CALLBACK);
            return Wait::Failed;
        }
        if (ready())
            return Wait::Data;
        if (m_done)
            return Wait::Done;
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            Fail(CURLE_FAILED_INIT);
            return Wait::Failed;
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == m_handles->easy) {
                m_done = true;
                m_result = message->data.result;
            }
        }
        if (ready())
            return Wait::Data;
        if (m_done)
            return Wait::Done;
        // Measured after the transfer was pumped, so bytes that arrived while the caller was busy
        // elsewhere renew m_lastByte before the silence is judged.
        const auto silent = std::chrono::steady_clock::now() - m_lastByte;
        if (silent >= std::chrono::milliseconds(m_timeoutMs)) {
            Fail(CURLE_OPERATION_TIMEDOUT);
            return Wait::Failed;
        }
        // Returns early on socket activity or on Stop's wakeup; otherwise the loop looks at the
        // clock again after kPollMs.
        curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
}

// Prepares a GET without starting it, so that Post can still change the method before AddRequest.
// The previous request must end first, because its transfer uses the same handle and header list.
bool HttpConnection::Begin(const QString& path, const QStringList& headers, bool http10)
{
    EndRequest();
    m_error = 0;
    CURL* easy = m_handles->easy;
    if (!easy || !m_handles->multi) {
        Fail(CURLE_FAILED_INIT);
        return false;
    }
    if (IsStopped()) {
        Fail(CURLE_ABORTED_BY_CALLBACK);
        return false;
    }
    const QByteArray url = m_baseUrl + path.toUtf8();
    // libcurl does not copy the list, so it has to live as long as the transfer; the old one can
    // go now that EndRequest has detached the handle.
    curl_slist_free_all(m_handles->headers);
    m_handles->headers = nullptr;
    for (const QString& header : headers)
        m_handles->headers = curl_slist_append(m_handles->headers, header.toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    // The handle is reused, so this also undoes the POST set-up of an earlier request.
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_handles->headers);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
    // A stopped request does not wait for a name lookup that hangs.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
#endif
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_timeoutMs));
    // With no deadline set this is 0, which libcurl takes as no limit.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(m_deadlineMs));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpConnection::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpConnection::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &HttpConnection::OnUpload);
    curl_easy_setopt(easy, CURLOPT_READDATA, this);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &HttpConnection::OnSeek);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
    if (!m_user.isEmpty() || !m_password.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, m_user.constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, m_password.constData());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    }
    m_pending.clear();
    m_pendingAt = 0;
    m_upload.clear();
    m_uploadAt = 0;
    m_uploadWanted = false;
    m_uploadPaused = false;
    m_given.clear();
    m_givenTotal = 0;
    m_done = false;
    m_result = 0;
    m_bodyStarted = false;
    m_lastByte = std::chrono::steady_clock::now();
    return true;
}

// m_active is set only once the handle was added, which is what EndRequest relies on when it
// removes it.
bool HttpConnection::AddRequest()
{
    if (curl_multi_add_handle(m_handles->multi, m_handles->easy) != CURLM_OK) {
        Fail(CURLE_FAILED_INIT);
        return false;
    }
    m_active = true;
    return true;
}

// A code of 0 means that no status line was received, and this is reported as a failure.
int HttpConnection::Status()
{
    long status = 0;
    curl_easy_getinfo(m_handles->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status <= 0) {
        Fail(CURLE_WEIRD_SERVER_REPLY);
        return 0;
    }
    return int(status);
}

// Waits for the first body byte, not for headers, since a login exchange brings headers of its
// own. An answer without a body ends as Done and still gives its status.
int HttpConnection::Get(const QString& path, const QStringList& headers)
{
    if (!Begin(path, headers, false) || !AddRequest())
        return 0;
    const Wait wait = Drive([this] { return m_bodyStarted; });
    if (wait == Wait::Failed)
        return 0;
    if (wait == Wait::Done && m_result != CURLE_OK) {
        Fail(m_result);
        return 0;
    }
    return Status();
}

int HttpConnection::Post(const QString& path, qint64 length, const QStringList& headers, bool http10)
{
    CURL* easy = m_handles->easy;
    if (!m_loggedIn && (!m_user.isEmpty() || !m_password.isEmpty())) {
        // An empty POST first lets the server pick its login, so that no
        // byte of the streamed body goes to a request it refuses.
        if (!Begin(path, headers, http10))
            return 0;
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
        if (!AddRequest())
            return 0;
        const Wait wait = Drive([] { return false; });
        if (wait == Wait::Done && m_result != CURLE_OK)
            Fail(m_result);
        const int status = wait == Wait::Done && m_result == CURLE_OK ? Status() : 0;
        EndRequest();
        // m_loggedIn stays false here, so the next Post tries the login again.
        if (status == 401)
            return status;
        // Only a refused login holds the body back: a camera that closes the
        // empty POST unanswered may well take the real one.
        if (IsStopped() || m_error == CURLE_COULDNT_RESOLVE_HOST || m_error == CURLE_COULDNT_CONNECT)
            return 0;
        // Also reached after other statuses and after failures such as a time-out, so the empty
        // POST is not repeated on this object.
        m_loggedIn = true;
    }
    if (!Begin(path, headers, http10))
        return 0;
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // Without a fixed body, libcurl fetches it through OnUpload.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(length));
    if (!AddRequest())
        return 0;
    const Wait wait = Drive([this] { return m_uploadWanted; });
    if (wait == Wait::Failed)
        return 0;
    if (wait == Wait::Done) {
        if (m_result != CURLE_OK) {
            Fail(m_result);
            return 0;
        }
        return Status();
    }
    // Not read from the server: it says that libcurl has asked for the first body bytes, so Write
    // may begin.
    return 100;
}

// Returns true once libcurl has taken every byte, which does not mean that the server has received
// them.
bool HttpConnection::Write(const char* data, qsizetype size)
{
    if (!m_active || m_done || size < 0)
        return false;
    m_upload.append(data, size);
    // The time the caller took between two writes must not count as silence.
    m_lastByte = std::chrono::steady_clock::now();
    if (m_uploadPaused) {
        // Cleared before resuming, because libcurl may call OnUpload from within and pause again.
        m_uploadPaused = false;
        curl_easy_pause(m_handles->easy, CURLPAUSE_CONT);
    }
    const Wait wait = Drive([this] { return m_upload.isEmpty(); });
    if (wait == Wait::Failed)
        return false;
    if (wait == Wait::Done) {
        // An answer before the body's end: the server gave up on it.
        if (m_result != CURLE_OK)
            Fail(m_result);
        return m_upload.isEmpty() && m_result == CURLE_OK;
    }
    return true;
}

// Waits for the end of the transfer with a condition that never holds. The answer's body stays in
// m_pending, where Read can still fetch it. If less than the promised length was written, the
// upload stays paused until the time-out.
int HttpConnection::FinishPost()
{
    if (!m_active)
        return 0;
    const Wait wait = Drive([] { return false; });
    if (wait != Wait::Done)
        return 0;
    if (m_result != CURLE_OK) {
        Fail(m_result);
        return 0;
    }
    return Status();
}

// With 5000 bytes pending and max 4096, two calls return 4096 and 904 without waiting. Without an
// open request the result is -1, even for a max of 0.
qsizetype HttpConnection::Read(char* buffer, qsizetype max)
{
    if (!m_active || max <= 0)
        return m_active ? 0 : -1;
    const Wait wait = Drive([this] { return m_pendingAt < m_pending.size(); });
    if (wait == Wait::Failed)
        return -1;
    if (wait == Wait::Done) {
        if (m_result != CURLE_OK) {
            Fail(m_result);
            return -1;
        }
        return 0;
    }
    const qsizetype count = std::min(max, m_pending.size() - m_pendingAt);
    std::memcpy(buffer, m_pending.constData() + m_pendingAt, size_t(count));
    m_pendingAt += count;
    return count;
}

// Leaves m_error alone, so the reason of a failure can still be asked for afterwards.
void HttpConnection::EndRequest()
{
    if (!m_active)
        return;
    // Counts the connections this transfer had to open, 0 when it reused one; asked before the
    // handle is detached.
    long made = 0;
    if (curl_easy_getinfo(m_handles->easy, CURLINFO_NUM_CONNECTS, &made) == CURLE_OK)
        m_connections += made;
    curl_multi_remove_handle(m_handles->multi, m_handles->easy);
    m_active = false;
    m_pending.clear();
    m_pendingAt = 0;
}
