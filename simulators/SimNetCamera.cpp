/*
 * Serves a simulated network camera over HTTP on the loopback address: motion JPEG video, sound in
 * both directions and control requests, with faults injected by plan. One thread accepts
 * connections and gives each a worker, which reads request heads in Serve and passes them to the
 * matching handler. Short answers can leave the connection open for another request, while video
 * and sound streams end with it. Workers share atomic counters, and the logs and path lists under
 * m_dataMutex. The waiting loops poll in short steps so that they see the stop flag.
 */
#include "simulators/SimNetCamera.h"

#include "model/AppServices.h"
#include "platform/media/synth/FrameNumberCode.h"
#include "platform/sound/G711.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace {

// The longest single wait in a poll or a paced sleep before the stop flag is looked at again.
constexpr int kPollMs = 50;
constexpr qsizetype kMaxRequestHead = 8192;
constexpr char kRealm[] = "Network Camera";
constexpr char kNonce[] = "5f2a9c0e7d41b3a8";

// The libjpeg part must stay the first member, because OnCompressError casts the library's pointer
// to it back to the whole structure.
struct CompressErrors
{
    jpeg_error_mgr base;
    jmp_buf jump;
};

// The library requires that its error handler does not return, and its default one ends the
// process. The jump goes back to the setjmp in EncodeJpeg.
[[noreturn]] void OnCompressError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<CompressErrors*>(info->err)->jump, 1);
}

// Compresses packed BGR rows, top row first, and puts the comment in front of the image data. An
// error from libjpeg gives an empty array.
QByteArray EncodeJpeg(const uint8_t* bgr, int width, int height, const QByteArray& comment)
{
    jpeg_compress_struct info{};
    CompressErrors errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = &OnCompressError;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    // The defaults depend on the input colour space, so that is set first; quality and DCT method
    // come after, or they would be overwritten.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    info.dct_method = JDCT_IFAST;
    jpeg_start_compress(&info, TRUE);
    // The library takes extra markers only between the start of compression and the first row.
    jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.constData()),
                      unsigned(comment.size()));
    const size_t stride = size_t(width) * 3;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bgr + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The library allocated this buffer and leaves it to the caller, so the bytes are copied
    // before it is freed.
    QByteArray jpeg(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return jpeg;
}

// The offset of the baseline frame header's marker, -1 when none.
qsizetype FindFrameHeader(const QByteArray& jpeg)
{
    // The search starts after the two-byte start marker. The bound leaves room for the precision,
    // height and width that Stream overwrites, up to 8 bytes past the marker.
    for (qsizetype at = 2; at + 9 < jpeg.size(); ++at) {
        if (uint8_t(jpeg[at]) == 0xFF && uint8_t(jpeg[at + 1]) == 0xC0)
            return at;
    }
    return -1;
}

QByteArray Md5Hex(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// Takes the first header of that name, ignoring case; trimming also removes the carriage return
// left by splitting at line feeds. A missing header and an empty one both give an empty value.
QByteArray HeaderValue(const QByteArray& head, const QByteArray& name)
{
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// The extra headers must bring their own line ends, since the blank line that closes the head
// follows them directly.
QByteArray Answer(const char* status, const char* type, const QByteArray& body, const QByteArray& extra = {})
{
    return QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extra + "\r\n" + body;
}

} // namespace

// Port 0 lets the system choose a port, which getsockname then reads back. When a step fails, no
// acceptor starts.
SimNetCamera::SimNetCamera(Options options) : m_options(std::move(options))
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // Lets a new camera bind the port while old connections to it are still in TIME_WAIT.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(m_options.port));
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return;
    }
    m_listen = fd;
    m_port = ntohs(address.sin_port);
    // Started last, because the loop reads m_listen without a lock.
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

SimNetCamera::~SimNetCamera()
{
    // The order matters: once the acceptor has ended nobody adds workers, so the list can be
    // walked without its lock. The listening socket closes after the thread that polls it is gone.
    m_stop.store(true, std::memory_order_release);
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (Worker& worker : m_workers)
        worker.thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
}

QString SimNetCamera::Address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

void SimNetCamera::AcceptLoop()
{
    while (!Stopping()) {
        pollfd wait{m_listen, POLLIN, 0};
        if (::poll(&wait, 1, kPollMs) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Without this the kernel could merge small writes, and the pieces SendPart sends apart
        // would reach the reader together.
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        m_connections.fetch_add(1);
        std::lock_guard lock(m_workersMutex);
        // Finished workers are collected at each new connection, so their threads do not pile up
        // in a long run. The flag is the last thing a worker sets, so the join hardly waits.
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
        // Shared between the worker and its list entry, so the flag stays valid when the entry
        // moves within the list.
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_workers.push_back({std::thread([this, fd, done] {
                                 Serve(fd);
                                 ::close(fd);
                                 done->store(true);
                             }),
                             done});
    }
}

// Repeats until all bytes are taken, since one send may accept just a part. A reader that stops
// reading is waited for without a time limit; false means stopping or a broken connection.
bool SimNetCamera::Send(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        if (Stopping())
            return false;
        pollfd wait{fd, POLLOUT, 0};
        if (::poll(&wait, 1, kPollMs) <= 0)
            continue;
        // A client that has gone away then gives an error here instead of a SIGPIPE that would end
        // the process.
        const ssize_t sent = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

// Keeps a connection open while sending nothing, which is how silence and stalls look to the
// client. Incoming bytes are thrown away, and the wait ends when the client closes or the camera
// stops.
void SimNetCamera::Hold(int fd)
{
    char scrap[256];
    while (!Stopping()) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, kPollMs) > 0 && ::recv(fd, scrap, sizeof scrap, 0) <= 0)
            return;
    }
}

// Checks the credentials against the configured scheme alone: a Basic header sent to a Digest
// camera is refused.
bool SimNetCamera::Authorized(const QByteArray& head, const QByteArray& method) const
{
    if (m_options.auth == Auth::None)
        return true;
    const QByteArray value = HeaderValue(head, "Authorization");
    const QByteArray user = m_options.user.toUtf8();
    const QByteArray password = m_options.password.toUtf8();
    if (m_options.auth == Auth::Basic)
        return value == "Basic " + (user + ':' + password).toBase64();
    if (!value.startsWith("Digest "))
        return false;
    // Splits the header into name and value pairs. A quoted value lands in group 2 and a bare one,
    // such as nc=00000001, in group 3.
    static const QRegularExpression pair(QStringLiteral("(\\w+)=(?:\"([^\"]*)\"|([^,\\s]*))"));
    QMap<QString, QByteArray> fields;
    for (auto it = pair.globalMatch(QString::fromUtf8(value.mid(7))); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        fields[match.captured(1)] = (match.hasCaptured(2) ? match.captured(2) : match.captured(3)).toUtf8();
    }
    // The digest of RFC 2617: one hash over user, realm and password, one over method and uri,
    // joined by the nonce. When the client names a qop, its nc and cnonce go into the final hash
    // too.
    const QByteArray ha1 = Md5Hex(user + ':' + kRealm + ':' + password);
    const QByteArray ha2 = Md5Hex(method + ':' + fields.value(QStringLiteral("uri")));
    const QByteArray expected =
        fields.value(QStringLiteral("qop")).isEmpty()
            ? Md5Hex(ha1 + ':' + kNonce + ':' + ha2)
            : Md5Hex(ha1 + ':' + kNonce + ':' + fields.value(QStringLiteral("nc")) + ':' +
                     fields.value(QStringLiteral("cnonce")) + ':' + fields.value(QStringLiteral("qop")) + ':' + ha2);
    return fields.value(QStringLiteral("username")) == user && fields.value(QStringLiteral("nonce")) == kNonce &&
           fields.value(QStringLiteral("response")) == expected;
}

// Bytes beyond the current head stay in held, so a POST body or a next request that arrived in the
// same packet is not lost.
void SimNetCamera::Serve(int fd)
{
    QByteArray held;
    while (!Stopping()) {
        const qsizetype end = held.indexOf("\r\n\r\n");
        if (end < 0) {
            // Tested before each read of up to 1024 bytes, so an unfinished head can reach 9216
            // bytes before the connection is dropped.
            if (held.size() > kMaxRequestHead)
                return;
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, kPollMs) <= 0)
                continue;
            char buffer[1024];
            const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
            if (count <= 0)
                return;
            held.append(buffer, qsizetype(count));
            continue;
        }
        // Keeps the line end of the last header, so the search for the end of the request line
        // succeeds even when no headers follow it.
        const QByteArray head = held.left(end + 2);
        held.remove(0, end + 4);
        const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
        const QByteArray method = words.value(0);
        const QByteArray path = words.size() >= 2 ? words[1] : QByteArray();
        const bool video = path.startsWith("/axis-cgi/mjpg/video.cgi") || path == "/video.cgi";
        const bool post = method == "POST";
        // A denied path gets 401 even with the right credentials, or when the camera asks for
        // none; in that last case the challenge is Basic.
        if (Matches(m_denied, path) || !Authorized(head, method)) {
            m_challenges.fetch_add(1);
            const QByteArray challenge =
                m_options.auth == Auth::Digest
                    ? QByteArray("WWW-Authenticate: Digest realm=\"") + kRealm + "\", nonce=\"" + kNonce +
                          "\", qop=\"auth\", algorithm=MD5\r\n"
                    : QByteArray("WWW-Authenticate: Basic realm=\"") + kRealm + "\"\r\n";
            // A refused POST's body is not wanted: the connection ends with the answer.
            if (!Send(fd, Answer("401 Unauthorized", "text/html", "<html>401 Unauthorized</html>",
                                 post ? challenge + "Connection: close\r\n" : challenge)) ||
                post)
                return;
            continue;
        }
        if (post && path == "/axis-cgi/audio/transmit.cgi") {
            if (!TakePost(fd, held, head))
                return;
            continue;
        }
        if (path == "/config/stream_info.cgi") {
            if (!Send(fd, m_options.secondKind ? Answer("200 OK", "text/plain", "stream=mjpeg\r\n")
                                               : Answer("404 Not Found", "text/html", "<html>404</html>")))
                return;
            continue;
        }
        if (path.startsWith("/axis-cgi/audio/receive.cgi") || path == "/audio.cgi") {
            SendSound(fd, path == "/audio.cgi");
            return; // a sound stream ends with its connection
        }
        if (path.startsWith("/axis-cgi/com/ptz.cgi") || path.startsWith("/axis-cgi/param.cgi") ||
            path.startsWith("/axis-cgi/io/output.cgi") || path.startsWith("/config/ptz_")) {
            if (!AnswerControl(fd, path))
                return;
            continue;
        }
        if (!video) {
            if (!Send(fd, Answer("404 Not Found", "text/html", "<html>Not Found</html>")))
                return;
            continue;
        }
        // Counts video requests that passed authorization, over all connections. The first takes
        // plan entry 0, and those beyond the plan's end run without a fault.
        const int index = m_requests.fetch_add(1);
        const Request request = size_t(index) < m_options.plan.size() ? m_options.plan[size_t(index)] : Request{};
        switch (request.fault) {
        case Fault::NotFound:
            if (!Send(fd, Answer("404 Not Found", "text/html", "<html><body>Not Found</body></html>")))
                return;
            continue;
        case Fault::HtmlPage:
            if (!Send(fd, Answer("200 OK", "text/html", "<html><body>Camera setup</body></html>")))
                return;
            continue;
        case Fault::WrongType:
            if (!Send(fd, Answer("200 OK", "text/plain", "resolution=704x576\r\nfps=25\r\n")))
                return;
            continue;
        case Fault::Silent:
            Hold(fd);
            return;
        // The remaining faults strike inside the stream, at the picture the request names.
        default:
            break;
        }
        if (!Stream(fd, path, request))
            return;
        return; // a stream ends with its connection
    }
}

// The lists can be replaced while workers run, so the lock is taken here before the first look at
// them. The query string is part of the text compared.
bool SimNetCamera::Matches(const QStringList& prefixes, const QByteArray& path) const
{
    std::lock_guard lock(m_dataMutex);
    const QString text = QString::fromLatin1(path);
    for (const QString& prefix : prefixes)
        if (text.startsWith(prefix))
            return true;
    return false;
}

void SimNetCamera::SetDenied(const QStringList& prefixes)
{
    std::lock_guard lock(m_dataMutex);
    m_denied = prefixes;
}

void SimNetCamera::SetTrickled(const QStringList& prefixes)
{
    std::lock_guard lock(m_dataMutex);
    m_trickled = prefixes;
}

void SimNetCamera::Trickle(int fd)
{
    // The head at once, then a body whose bytes each come well within any
    // receive time-out and which never ends.
    if (!Send(fd, QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000000000\r\n\r\n")))
        return;
    for (qint64 k = 0; !Stopping(); ++k) {
        const char digit = char('0' + k % 10);
        if (!Send(fd, &digit, 1))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(kTrickleMs));
    }
}

void SimNetCamera::SetHold(bool on)
{
    // AnswerControl watches this flag, so control requests wait, not yet logged, until it is
    // cleared.
    m_hold.store(on);
}

QByteArray SimNetCamera::Received() const
{
    std::lock_guard lock(m_dataMutex);
    return m_received;
}

QStringList SimNetCamera::ControlLog() const
{
    std::lock_guard lock(m_dataMutex);
    return m_controlLog;
}

// Makes 240 bytes of a 440 Hz tone: 240 mu-law samples at 8000 Hz, which last 30 ms, or 120
// samples of 16 bits, low byte first, at 11025 Hz, which last about 10.9 ms.
QByteArray SimNetCamera::SoundBlock(qint64 index, bool secondKind)
{
    QByteArray block(240, Qt::Uninitialized);
    const double rate = secondKind ? 11025.0 : 8000.0;
    const int samples = secondKind ? 120 : 240;
    for (int i = 0; i < samples; ++i) {
        // Counted from the start of the tone and not of the block, so the sine runs on without a
        // jump: block 2 of the mu-law kind starts at sample 480.
        const double n = double(index * samples + i);
        const auto value = std::int16_t(std::lround(6000.0 * std::sin(2.0 * M_PI * 440.0 * n / rate)));
        if (secondKind) {
            block[2 * i] = char(value & 0xFF);
            block[2 * i + 1] = char((value >> 8) & 0xFF);
        } else {
            block[i] = char(LinearToMuLaw(value));
        }
    }
    return block;
}

bool SimNetCamera::SendSound(int fd, bool secondKind)
{
    m_soundRequests.fetch_add(1);
    if (!Send(fd, QByteArray("HTTP/1.0 200 OK\r\nContent-Type: ") + (secondKind ? "audio/L16" : "audio/basic") +
                      "\r\nConnection: close\r\n\r\n"))
        return false;
    const double blockSeconds = secondKind ? 120.0 / 11025.0 : 240.0 / 8000.0;
    const auto start = std::chrono::steady_clock::now();
    const QByteArray& given = m_options.sound;
    for (qint64 k = 0; !Stopping(); ++k) {
        if (m_options.soundPaced) {
            // Reckoned from the start of the stream, so late blocks do not add up to a drift.
            // Mu-law block 100 is due at 3.0 s.
            const auto due = start + std::chrono::microseconds(qint64(double(k) * blockSeconds * 1e6));
            while (!Stopping() && std::chrono::steady_clock::now() < due)
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                    due - std::chrono::steady_clock::now(), std::chrono::milliseconds(kPollMs)));
        }
        QByteArray block;
        if (given.isEmpty()) {
            // The block counter is shared by all sound connections, so a new stream takes up the
            // tone where it stands instead of at its beginning.
            block = SoundBlock(m_soundBlocks.load(), secondKind);
        } else {
            // Given sound starts from its first byte on every connection and is cut into 240-byte
            // blocks. A shorter last block is sent but not counted, and the stream then ends.
            block = given.mid(k * 240, 240);
            if (block.isEmpty())
                return true;
        }
        if (!Send(fd, block))
            return false;
        if (block.size() == 240)
            m_soundBlocks.fetch_add(1);
    }
    return false;
}

// Reads a body of exactly the announced length into m_received, then answers. False tells Serve to
// close the connection, as after a missing or negative length, which gets a 400.
bool SimNetCamera::TakePost(int fd, QByteArray& held, const QByteArray& head)
{
    bool ok = false;
    const qint64 length = HeaderValue(head, "Content-Length").toLongLong(&ok);
    if (!ok || length < 0) {
        Send(fd, Answer("400 Bad Request", "text/html", "<html>400</html>"));
        return false;
    }
    // An empty POST is not counted as begun or done. With closeEmptyPost set, its connection
    // closes without an answer.
    if (length > 0)
        m_postsBegun.fetch_add(1);
    else if (m_options.closeEmptyPost)
        return false;
    qint64 left = length;
    while (left > 0) {
        // Bytes that came along with the head are used up before the socket is read.
        if (held.isEmpty()) {
            if (Stopping())
                return false;
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, kPollMs) <= 0)
                continue;
            char buffer[4096];
            const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
            if (count <= 0)
                return false;
            held.append(buffer, qsizetype(count));
        }
        // Takes no more than the body still needs: with 100 bytes left and 150 held, 50 stay for
        // the next request.
        const qsizetype take = qsizetype(std::min<qint64>(left, held.size()));
        {
            std::lock_guard lock(m_dataMutex);
            m_received.append(held.constData(), take);
        }
        held.remove(0, take);
        left -= take;
    }
    // Counted before the answer goes out, so a client that has the answer finds the count already
    // raised.
    if (length > 0)
        m_postsDone.fetch_add(1);
    return Send(fd, Answer("200 OK", "text/plain", {}));
}

bool SimNetCamera::AnswerControl(int fd, const QByteArray& path)
{
    while (m_hold.load() && !Stopping())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
        // Logged after the hold and before the answer, so the log holds a request by the time its
        // answer arrives.
        std::lock_guard lock(m_dataMutex);
        m_controlLog.append(QString::fromLatin1(path));
    }
    if (m_options.echoControl)
        std::fprintf(stderr, "netcamera: %s\n", path.constData());
    if (Matches(m_trickled, path)) {
        Trickle(fd);
        return false;
    }
    // These compare the whole path with its query, so a different parameter order misses them and
    // gets the 204 without a body.
    if (path == "/axis-cgi/com/ptz.cgi?query=position")
        return Send(fd, Answer("200 OK", "text/plain", m_options.positionReply));
    if (path == "/axis-cgi/param.cgi?action=list&group=ptz.preset.p0")
        return Send(fd, Answer("200 OK", "text/plain", m_options.presetReply));
    return Send(fd, QByteArray("HTTP/1.1 204 No Content\r\n\r\n"));
}

// Sends one picture as a multipart part, in pieces when a split size is set. With a callback
// given, the last byte waits until it has run, so the reader cannot have the full picture before
// then.
bool SimNetCamera::SendPart(int fd, const QByteArray& jpeg, bool secondKind, qint64 number, bool last)
{
    const QByteArray header = (secondKind ? QByteArray("--video boundary--\r\nContent-length: ")
                                          : QByteArray("--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: ")) +
                              QByteArray::number(jpeg.size()) + "\r\n\r\n";
    const QByteArray part = header + jpeg;
    const qsizetype split = m_options.split > 0 ? m_options.split : part.size();
    qsizetype at = 0;
    // A part of 1000 bytes goes out as 999, then a pause of 30 ms, the callback and the last byte.
    const qsizetype body = last && m_options.beforeLastByte ? part.size() - 1 : part.size();
    int pieces = 0;
    while (at < body) {
        const qsizetype count = std::min(split, body - at);
        if (!Send(fd, part.constData() + at, count))
            return false;
        at += count;
        // A few pauses between the first pieces make the reader see them apart.
        if (m_options.split > 0 && ++pieces < 8)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (at < part.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        m_options.beforeLastByte(number);
        if (!Send(fd, part.constData() + at, part.size() - at))
            return false;
    }
    // Belongs to the next boundary line and is not counted in the part's length.
    return Send(fd, "\r\n", 2);
}

bool SimNetCamera::Stream(int fd, const QByteArray& path, Request request)
{
    const bool secondKind = path == "/video.cgi";
    int width = m_options.width, height = m_options.height;
    static const QRegularExpression resolution(QStringLiteral("resolution=(\\d{1,4})x(\\d{1,4})"));
    const QRegularExpressionMatch match = resolution.match(QString::fromLatin1(path));
    // Sizes under 16 are ignored and the configured ones stay. Odd sizes are rounded down to even:
    // 353x289 becomes 352x288.
    if (!secondKind && match.hasMatch() && match.captured(1).toInt() >= 16 && match.captured(2).toInt() >= 16) {
        width = match.captured(1).toInt() & ~1;
        height = match.captured(2).toInt() & ~1;
    }
    const QByteArray type = secondKind ? "multipart/x-mixed-replace;boundary=video boundary--"
                                       : "multipart/x-mixed-replace; boundary=myboundary";
    if (!Send(fd, "HTTP/1.0 200 OK\r\nContent-Type: " + type + "\r\nConnection: close\r\n\r\n"))
        return false;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; !Stopping(); ++k) {
        if (m_options.fps > 0) {
            // Reckoned from the start, so delays do not add up: at 25 pictures a second, picture
            // 50 is due at 2 s. With fps at 0 pictures follow as fast as the client takes them.
            const auto due = start + std::chrono::microseconds(qint64(k) * 1000000 / m_options.fps);
            while (!Stopping() && std::chrono::steady_clock::now() < due)
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                    due - std::chrono::steady_clock::now(), std::chrono::milliseconds(kPollMs)));
        }
        // The limit counts pictures over all streams. Once it is reached the connection stays open
        // but silent; a negative limit means none.
        if (m_options.totalPictures >= 0 && m_sent.load() >= m_options.totalPictures) {
            Hold(fd);
            return false;
        }
        // Picture numbers here start at 0 for each stream, unlike the shared number the pictures
        // carry.
        const Fault fault = k == request.at ? request.fault : Fault::None;
        if (fault == Fault::Drop)
            return false;
        if (fault == Fault::Stall) {
            Hold(fd);
            return false;
        }
        // Both announce far more than the 600 bytes that follow. The second length does not fit in
        // 64 bits, so it tests the reader's number parsing.
        if (fault == Fault::Oversized || fault == Fault::OverflowDigits) {
            const QByteArray length = fault == Fault::Oversized ? "17000000" : "123456789012345678901234567890";
            Send(fd, (secondKind ? QByteArray("--video boundary--\r\nContent-length: ")
                                 : QByteArray("--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: ")) +
                         length + "\r\n\r\n" + QByteArray(600, '\xAB'));
            Hold(fd);
            return false;
        }
        // One counter serves all streams, so no two pictures get the same number, even after a
        // reconnect.
        const qint64 number = m_sent.fetch_add(1);
        // Later pictures keep the last entry: with three entries, picture 7 uses the third.
        const int io = m_options.io.empty() ? 0 : m_options.io[std::min(size_t(number), m_options.io.size() - 1)];
        COleDateTime now;
        GetAppTime(now);
        // The application's time is in days, so this gives its whole seconds.
        const qint64 second = qint64(std::floor(double(DATE(now)) * 86400.0 + 1e-7));
        bool white = false;
        // A picture sent after the second has changed is drawn white, which marks the change in
        // the image. The last second is shared by all streams, and given pictures are sent
        // unaltered.
        if (m_lastWhiteSecond.load() != second) {
            m_lastWhiteSecond.store(second);
            white = true;
        }
        const bool half = fault == Fault::OtherSize;
        // Given pictures are used in turn. The half-size fault is drawn even when there are given
        // ones, since their size is fixed.
        QByteArray jpeg = !m_options.pictures.empty() && !half
                              ? m_options.pictures[size_t(number) % m_options.pictures.size()]
                              : MakePicture(number, half ? width / 2 : width, half ? height / 2 : height, io, white);
        // The part announces the shortened length, so the multipart framing stays right and the
        // damage is in the JPEG alone.
        if (fault == Fault::Truncated)
            jpeg.truncate(jpeg.size() * 2 / 3);
        const qsizetype frameHeader = FindFrameHeader(jpeg);
        if (fault == Fault::Corrupt && frameHeader > 0)
            jpeg[frameHeader + 4] = 7; // a sample precision no decoder takes
        if (fault == Fault::TooLarge && frameHeader > 0) {
            // Height is at offset 5 and width at 7, high byte first, so 5000 is written as 13 88.
            // The image data keeps its real size.
            for (int at : {5, 7}) {
                jpeg[frameHeader + at] = char(5000 >> 8);
                jpeg[frameHeader + at + 1] = char(5000 & 0xFF);
            }
        }
        // The callback before the last byte runs just for pictures without a fault.
        if (!SendPart(fd, jpeg, secondKind, number, fault == Fault::None))
            return false;
        if (fault == Fault::None)
            m_good.fetch_add(1);
        if (fault == Fault::OtherSize || fault == Fault::TooLarge) {
            Hold(fd);
            return false;
        }
    }
    return false;
}

// Draws a red top quarter, a grey middle and a blue bottom quarter, or all white, with the picture
// number coded across the middle. A width or height of zero or less gives an empty array.
QByteArray SimNetCamera::MakePicture(qint64 number, int width, int height, int io, bool white)
{
    if (width <= 0 || height <= 0)
        return {};
    const qsizetype stride = qsizetype(width) * 3;
    QByteArray bgr(stride * height, char(128));
    auto* pixels = reinterpret_cast<uint8_t*>(bgr.data());
    if (white) {
        bgr.fill(char(255));
    } else {
        for (int y = 0; y < height; ++y) {
            const bool top = y < height / 4, bottom = y >= height - height / 4;
            if (!top && !bottom)
                continue;
            uint8_t* row = pixels + y * stride;
            for (int x = 0; x < width; ++x) {
                // Bytes are in blue, green, red order. At 480 rows, rows 0 to 119 are red and 360
                // to 479 blue.
                row[x * 3 + 0] = bottom ? 255 : 0;
                row[x * 3 + 1] = 0;
                row[x * 3 + 2] = top ? 255 : 0;
            }
        }
    }
    // The band is centred. Requiring twice its height keeps it inside the grey half, clear of the
    // coloured quarters; a smaller picture goes without a number.
    const int band = 2 * FrameNumberCode::kBlock;
    if (height >= 2 * band)
        FrameNumberCode::Stamp(pixels + (height / 2 - FrameNumberCode::kBlock) * stride, width, band, int(stride),
                               number);
    // The explicit length takes exactly the two leading bytes. The input state follows as text, so
    // a reader can get it without decoding the image.
    const QByteArray comment = QByteArray("\x0A\x03", 2) + "IO0:" + QByteArray::number(io) + " IO1:0";
    return EncodeJpeg(pixels, width, height, comment);
}

// Reads a comma-separated list of kinds and makes a camera from the first netcamera entry, such as
// netcamera:9000:close-empty-post. Other kinds are skipped; no such entry, or a bad port, gives
// null.
std::unique_ptr<SimNetCamera> SimNetCamera::FromEnvironment(const QString* value)
{
    const QString text = value ? *value : qEnvironmentVariable("VELMORA_SIMULATE");
    for (const QString& kind : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = kind.trimmed().split(QLatin1Char(':'));
        if (parts[0] != QLatin1String("netcamera"))
            continue;
        Options options;
        options.port = 8090;
        options.echoControl = true;
        for (const QString& part : parts.mid(1)) {
            if (part == QLatin1String("close-empty-post")) {
                options.closeEmptyPost = true;
                continue;
            }
            bool ok = false;
            // Any part other than the flag above counts as a port, so an unknown word is reported
            // as a bad port. When several are given, the last one holds.
            options.port = part.toInt(&ok);
            if (!ok || options.port < 1 || options.port > 65535) {
                std::fprintf(stderr, "VELMORA_SIMULATE: bad port in \"%s\"\n", qPrintable(kind));
                return nullptr;
            }
        }
        auto camera = std::make_unique<SimNetCamera>(options);
        // The camera is returned even so, and IsListening tells the caller the difference.
        if (!camera->IsListening())
            std::fprintf(stderr, "VELMORA_SIMULATE: the network camera cannot listen on 127.0.0.1:%d\n", options.port);
        return camera;
    }
    return nullptr;
}
