/*
 * Turns camera commands into CGI paths, sends them from one worker thread and feeds two of the
 * replies back into the values the getters read. A command stores the state it expects before the
 * camera has answered, and its path goes through Request() to Queue(). Dispath() takes out one
 * path at a time, and Serve() sends it and reads the answer. The queues and their flags are
 * guarded by m_queueMutex and the status by m_statusMutex; the camera values are atomics, so
 * reading them does not wait for the network. Start() runs Stop() first, so two workers never
 * share the queues.
 */
#include "capture/AxisCameraControl.h"

#include "capture/AxisLog.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/text/TextParse.h"
#include "platform/net/HttpConnection.h"

#include <pthread.h>

#include <algorithm>
#include <climits>
#include <optional>

namespace {

constexpr int kHttpRequestTimeoutMs = 1000;
// What a reply may hold; a camera's replies are a few hundred bytes.
constexpr qsizetype kMostReply = 64 * 1024;
constexpr int kAtofChars = 255;

const QStringList& AcceptText()
{
    static const QStringList headers = {QStringLiteral("Accept: text/*")};
    return headers;
}

// The body of the current answer, up to kMostReply bytes; \a failed (when
// given) tells a transfer that broke off.
QByteArray ReadReply(HttpConnection& http, bool* failed = nullptr)
{
    QByteArray reply;
    char buffer[8192];
    while (reply.size() < kMostReply) {
        // The count asked for is cut to the room left, so the reply cannot pass the limit: 65536
        // bytes are eight full reads of 8192. A longer body is cut there without counting as
        // broken off.
        const qsizetype count = http.Read(buffer, std::min<qsizetype>(sizeof buffer, kMostReply - reply.size()));
        if (failed)
            *failed = count < 0;
        if (count <= 0)
            break;
        reply.append(buffer, count);
    }
    return reply;
}

// The integer after the first \a key in \a text, none when the key is missing.
std::optional<long long> IntegerAfter(const QString& text, const QString& key)
{
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return std::nullopt;
    // The longest 64-bit integer has 20 characters with its sign, so 24 are enough and a long
    // reply is not copied whole.
    return ParseLeadingInteger(text.mid(at + key.size(), 24));
}

// Fixed notation with six decimals, never an exponent: 2.5 becomes 2.500000.
QString Number(double value)
{
    return QString::asprintf("%f", value);
}

// The mode goes out through two CGI interfaces, each with its own words: 0 gives off and no, 1
// gives on and yes, any other value gives auto in both. The texts before the last "=" differ, so
// neither request replaces the other in a queue.
QStringList IrCutRequests(int mode)
{
    const char* ptz = mode == 0 ? "off" : mode == 1 ? "on" : "auto";
    const char* param = mode == 0 ? "no" : mode == 1 ? "yes" : "auto";
    return {QStringLiteral("/axis-cgi/com/ptz.cgi?ircutfilter=%1").arg(QLatin1String(ptz)),
            QStringLiteral("/axis-cgi/param.cgi?action=update&ImageSource.I0.DayNight.IrCutFilter=%1")
                .arg(QLatin1String(param))};
}

QString AutofocusRequest(bool on)
{
    return QStringLiteral("/axis-cgi/com/ptz.cgi?autofocus=%1").arg(on ? QLatin1String("on") : QLatin1String("off"));
}

} // namespace

double AtofAnyDecimalPoint(const QString& text)
{
    QString copy = text.left(kAtofChars);
    copy.replace(QLatin1Char(','), QLatin1Char('.'));
    return ParseLeadingDouble(copy);
}

// Blocks the calling thread on a connection of its own, apart from the control's queue. An address
// that cannot be parsed gives 0 before any request is made; only the body of a 200 answer is read,
// and just for the log.
int HttpRequest(const QString& server, const QString& path, const QString& user, const QString& password,
                std::stop_token stop, int deadlineMs)
{
    AxisLog().Printf("HttpRequest %s/%s\n", server.toUtf8().constData(), path.toUtf8().constData());
    HttpAddress address;
    if (!HttpAddress::Parse(server, address))
        return 0;
    HttpConnection http(address, user, password, kHttpRequestTimeoutMs);
    http.SetRequestDeadline(deadlineMs);
    // Declared after http and so destroyed before it: a late stop cannot reach a connection that
    // is gone.
    const std::stop_callback wake(stop, [&http] { http.Stop(); });
    AxisLog().Printf("server report request %s\n", path.toUtf8().constData());
    const int status = http.Get(path, AcceptText());
    if (status == 0) {
        AxisLog().Printf("Indernet Exception in CC %d\n", http.ErrorCode());
    } else if (status == 401) {
        AxisLog().Printf("AccessDenied\n");
    } else if (status == 200) {
        const QByteArray reply = ReadReply(http);
        AxisLog().Printf("server request respond %s\n", reply.constData());
    } else if (status == 204) {
        AxisLog().Printf("HTTP_STATUS_NO_CONTENT\n");
    }
    http.EndRequest();
    return status;
}

AxisCameraControl::AxisCameraControl() = default;

AxisCameraControl::~AxisCameraControl()
{
    AxisLog().Printf("~AxisCameraControl\n");
    Stop();
}

void AxisCameraControl::Stop()
{
    // The stop request runs the worker's callback, which interrupts a blocked request. The join
    // must come before the clearing below, because the worker takes from the queues and sets
    // m_serving. The worker itself must not call this, as it would wait for its own end.
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_wake.notify_all();
        m_thread.join();
    }
    std::lock_guard lock(m_queueMutex);
    m_queue.clear();
    m_startQueue.clear();
    m_serving = false;
}

void AxisCameraControl::Start(QObject* owner, const QString& server, const QString& user, const QString& password,
                              bool secondKind)
{
    Stop();
    m_secondKind.store(secondKind, std::memory_order_release);
    if (secondKind)
        m_zoom.store(1, std::memory_order_release);
    {
        std::lock_guard lock(m_statusMutex);
        m_status.clear();
    }
    Settings settings{owner, server, user, password};
    m_thread = std::jthread([this, settings](std::stop_token stop) { Dispath(stop, settings); });
    // Autofocus is turned on at each start, whatever was chosen before; the infrared-cut mode last
    // chosen outlives the restart and is sent again.
    m_autofocus.store(true, std::memory_order_release);
    for (const QString& path : IrCutRequests(GetIrCutFilter()))
        Queue(path, true);
    Queue(AutofocusRequest(true), true);
    Queue(QStringLiteral("/axis-cgi/param.cgi?action=update&AudioSource.A0.AudioEncoding=G711&"
                         "AudioSource.A0.AudioSupport=yes&Audio.A0.Enabled=yes"),
          true);
    Queue(QString::fromLatin1(kPositionQuery), true);
    Queue(QString::fromLatin1(kPresetQuery), true);
}

void AxisCameraControl::Request(const QString& path)
{
    Queue(path, false);
}

// With "ptz.cgi?zoom=100" waiting, "ptz.cgi?zoom=300" has the same text before its last "=" and
// takes over its place in the line. A path without "=" matches nothing and is added each time.
void AxisCameraControl::Queue(const QString& path, bool start)
{
    {
        std::lock_guard lock(m_queueMutex);
        const qsizetype equals = path.lastIndexOf(QLatin1Char('='));
        const auto sameKind = [&](const QString& waiting) {
            return equals >= 0 && waiting.startsWith(QStringView(path).left(equals));
        };
        std::deque<QString>& queue = start ? m_startQueue : m_queue;
        if (const auto waiting = std::find_if(queue.begin(), queue.end(), sameKind); waiting != queue.end()) {
            *waiting = path;
        } else {
            // A start request of this kind is out of date, and in its place
            // the command would wait behind the others.
            if (const auto old = std::find_if(m_startQueue.begin(), m_startQueue.end(), sameKind);
                !start && old != m_startQueue.end())
                m_startQueue.erase(old);
            queue.push_back(path);
        }
        // Set under the lock with which the worker tests it, so a wake between that test and the
        // worker's sleep is not lost.
        m_woken = true;
    }
    m_wake.notify_all();
}

void AxisCameraControl::Center(int x, int y)
{
    m_preset.store(-1, std::memory_order_release);
    Request(QStringLiteral("/axis-cgi/com/ptz.cgi?center=%1,%2").arg(x).arg(y));
}

void AxisCameraControl::Move(int a, int b)
{
    m_preset.store(-1, std::memory_order_release);
    // Speeds are held to -99..99 and the pan sign is turned: Move(150, -20) sends "-99,-20".
    const int pan = std::clamp(a, -99, 99), tilt = std::clamp(b, -99, 99);
    Request(QStringLiteral("/axis-cgi/com/ptz.cgi?continuouspantiltmove=%1,%2").arg(-pan).arg(tilt));
    if (a == 0 && b == 0)
        Request(QString::fromLatin1(kPositionQuery));
}

void AxisCameraControl::MoveRelative(double pan, double tilt)
{
    m_preset.store(-1, std::memory_order_release);
    if (IsSecondKind())
        Request(QStringLiteral("/config/ptz_move_rel.cgi?t=%1&p=%2").arg(Number(tilt), Number(pan)));
    else
        Request(QStringLiteral("/axis-cgi/com/ptz.cgi?rtilt=%1&rpan=%2").arg(Number(tilt), Number(pan)));
}

void AxisCameraControl::SetZoom(int zoom)
{
    m_preset.store(-1, std::memory_order_release);
    // The second kind gets no zoom request; its zoom is held at 1, as in Start() and GotoPreset().
    if (IsSecondKind()) {
        m_zoom.store(1, std::memory_order_release);
        return;
    }
    m_zoom.store(zoom, std::memory_order_release);
    AxisLog().Printf("ZOOM %d\n", zoom);
    Request(QStringLiteral("/axis-cgi/com/ptz.cgi?zoom=%1").arg(zoom));
}

void AxisCameraControl::SetPreset(int n)
{
    m_preset.store(n, std::memory_order_release);
    if (IsSecondKind())
        Request(QStringLiteral("/config/ptz_preset.cgi?name=%1&act=add").arg(n));
    else
        Request(QStringLiteral("/axis-cgi/com/ptz.cgi?setserverpresetno=%1").arg(n));
    Request(QString::fromLatin1(kPresetQuery));
}

void AxisCameraControl::GotoPreset(int n)
{
    m_preset.store(n, std::memory_order_release);
    if (IsSecondKind()) {
        m_zoom.store(1, std::memory_order_release);
        Request(QStringLiteral("/config/ptz_preset.cgi?name=%1&act=go").arg(n));
        return;
    }
    // The preset's zoom is taken over without waiting for the camera. 0 means none is known, and
    // then the last zoom stays.
    if (const int zoom = GetPresetZoom(n); zoom != 0)
        m_zoom.store(zoom, std::memory_order_release);
    Request(QStringLiteral("/axis-cgi/com/ptz.cgi?gotoserverpresetno=%1").arg(n));
}

void AxisCameraControl::SetAutofocus(bool on)
{
    m_autofocus.store(on, std::memory_order_release);
    Request(AutofocusRequest(on));
}

void AxisCameraControl::SetIrCutFilter(int mode)
{
    m_irCut.store(mode, std::memory_order_release);
    for (const QString& path : IrCutRequests(mode))
        Request(path);
}

void AxisCameraControl::SetOutput(bool on)
{
    m_output.store(on, std::memory_order_release);
    // A slash switches port 1 on, a backslash off. Both paths share the text before the last "=",
    // so of two waiting switches only the later is sent.
    Request(QStringLiteral("/axis-cgi/io/output.cgi?action=1:%1").arg(on ? QChar(u'/') : QChar(u'\\')));
}

int AxisCameraControl::GetPresetZoom(int n) const
{
    return n >= 1 && n <= kPresets ? m_presetZooms[size_t(n - 1)].load(std::memory_order_acquire) : 0;
}

QString AxisCameraControl::GetStatus() const
{
    std::lock_guard lock(m_statusMutex);
    return m_status;
}

QStringList AxisCameraControl::GetQueue() const
{
    std::lock_guard lock(m_queueMutex);
    QStringList queue(m_queue.begin(), m_queue.end());
    queue.append(QStringList(m_startQueue.begin(), m_startQueue.end()));
    return queue;
}

bool AxisCameraControl::IsIdle() const
{
    std::lock_guard lock(m_queueMutex);
    return m_queue.empty() && m_startQueue.empty() && !m_serving;
}

// A key missing from the reply leaves its value as it was. The offsets 4 and 5 skip the key
// itself: "pan=-12.5" is read from the minus sign on.
void AxisCameraControl::TakePosition(const QByteArray& reply)
{
    const QString text = QString::fromLatin1(reply);
    if (const auto zoom = IntegerAfter(text, QStringLiteral("zoom=")))
        m_zoom.store(int(std::clamp<long long>(*zoom, INT_MIN, INT_MAX)), std::memory_order_release);
    if (const qsizetype at = text.indexOf(QLatin1String("pan=")); at >= 0)
        m_pan.store(AtofAnyDecimalPoint(text.mid(at + 4)), std::memory_order_release);
    if (const qsizetype at = text.indexOf(QLatin1String("tilt=")); at >= 0)
        m_tilt.store(AtofAnyDecimalPoint(text.mid(at + 5)), std::memory_order_release);
}

void AxisCameraControl::TakePresets(const QByteArray& reply)
{
    // Cleared first, so a preset the camera no longer lists reads as 0.
    for (auto& zoom : m_presetZooms)
        zoom.store(0, std::memory_order_release);
    QStringList lines;
    SplitLines(QString::fromLatin1(reply), lines);
    for (const QString& line : lines) {
        const QString lower = line.toLower();
        if (!lower.contains(QLatin1String(":zoom=")))
            continue;
        // A line holding ".Position.P3.Data=pan=10:zoom=2000" gives preset 3 and zoom 2000, stored
        // at index 2. The search runs on the lower-case copy, so the camera's spelling does not
        // matter; the range test keeps the index inside the array.
        const auto n = IntegerAfter(lower, QStringLiteral(".position.p"));
        const auto zoom = IntegerAfter(lower, QStringLiteral(":zoom="));
        if (n && zoom && *n >= 1 && *n <= kPresets)
            m_presetZooms[size_t(*n - 1)].store(int(std::clamp<long long>(*zoom, INT_MIN, INT_MAX)),
                                                std::memory_order_release);
    }
}

// Locks m_queueMutex itself, so the caller must not hold it. The wait releases it: commands can be
// queued meanwhile, but they do not shorten the pause.
bool AxisCameraControl::Pause(const std::stop_token& stop)
{
    return PauseUnlessStopped(m_queueMutex, m_wake, stop, kRetryPauseMs);
}

void AxisCameraControl::Dispath(std::stop_token stop, Settings settings)
{
    pthread_setname_np(pthread_self(), "AxisControl");
    AxisLog().Printf("AxisCameraControl::Dispath start\n");
    HttpAddress address;
    const bool valid = HttpAddress::Parse(settings.server, address);
    HttpConnection http(address, settings.user, settings.password, kTimeoutMs);
    http.SetRequestDeadline(m_deadlineMs);
    const std::stop_callback wake(stop, [&http] { http.Stop(); });
    while (!stop.stop_requested()) {
        QString path;
        {
            std::unique_lock lock(m_queueMutex);
            m_serving = false;
            m_wake.wait(lock, stop, [this] { return m_woken || !m_queue.empty() || !m_startQueue.empty(); });
            m_woken = false;
            std::deque<QString>& queue = m_queue.empty() ? m_startQueue : m_queue;
            if (stop.stop_requested() || queue.empty())
                continue;
            path = queue.front();
            queue.pop_front();
            // Set under the lock that took the path out, so IsIdle() cannot see empty queues while
            // a request is still to be served.
            m_serving = true;
        }
        // Without a valid address each request is dropped here, so the queues still drain and
        // IsIdle() can become true.
        if (!valid) {
            AxisLog().Printf("Indernet Exception in CC %d\n", 0);
            continue;
        }
        Serve(http, path, settings, stop);
    }
    http.EndRequest();
    AxisLog().Printf("\nAxisCameraControl::Dispath end\n");
}

void AxisCameraControl::Serve(HttpConnection& http, const QString& path, const Settings& settings,
                              const std::stop_token& stop)
{
    AxisLog().Printf("AxisCC request %s\n", path.toUtf8().constData());
    const int status = http.Get(path, AcceptText());
    // A failed transfer, its deadline's end included, drops the request.
    const auto failed = [&] {
        // A stop makes the request fail too; then nothing is logged, no pause is made and
        // Dispath() leaves its loop.
        if (!http.IsStopped()) {
            AxisLog().Printf("Indernet Exception in CC %d\n", http.ErrorCode());
            http.EndRequest();
            Pause(stop);
        }
    };
    if (status == 0) {
        failed();
        return;
    }
    // The status set here stays until the next Start(), even when later requests succeed.
    if (status == 401) {
        {
            std::lock_guard lock(m_statusMutex);
            m_status = QStringLiteral("HTTP_STATUS_DENIED");
        }
        AxisLog().Printf("Camera AccessDenied\n");
        http.EndRequest();
        postAppMessage(settings.owner, WM_CAMERA_DENIED, WPARAM(this), 0);
        return;
    }
    if (status == 200) {
        bool broken = false;
        const QByteArray reply = ReadReply(http, &broken);
        if (broken) {
            failed();
            return;
        }
        AxisLog().Printf("AxisCC respond %s\n", reply.constData());
        // The path tells which parser the reply belongs to; replies to other requests are only
        // logged.
        if (path == QLatin1String(kPositionQuery))
            TakePosition(reply);
        else if (path == QLatin1String(kPresetQuery))
            TakePresets(reply);
    } else if (status == 204) {
        AxisLog().Printf("HTTP_STATUS_NO_CONTENT\n");
    }
    http.EndRequest();
}
