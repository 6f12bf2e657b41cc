/*
 * Receives a camera's stream of JPEG pictures over HTTP on a thread of its own and holds the
 * decoded pictures in a ring until a reader takes them. Start launches Dispath, which connects and
 * requests the stream; ReadStream splits each response into parts, and TakePart decodes a part and
 * publishes it for Get. Stop must end the thread before the object goes. The ring's two counters
 * only grow, and a count modulo kFrames gives the slot. m_ringMutex guards slots, spare buffer and
 * format, while the status text has a mutex of its own.
 */
#include "capture/AxisCamera.h"

#include "capture/AxisLog.h"
#include "capture/JpegFrame.h"
#include "capture/MultipartReader.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "model/AppServices.h"
#include "platform/net/HttpConnection.h"

#include <QUrl>

#include <pthread.h>

#include <atomic>
#include <utility>

AxisCamera::AxisCamera() = default;

// The thread uses this object's members, so it is joined before they are destroyed.
AxisCamera::~AxisCamera()
{
    AxisLog().Printf("~AxisCamera\n");
    Stop();
}

// Requesting the stop also runs the callback registered in Dispath, which stops the HTTP
// connection, so the join need not wait for more camera data. Does nothing when no thread was
// started. Not to be called on the camera's own thread, which cannot join itself.
void AxisCamera::Stop()
{
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_pause.notify_all();
        m_thread.join();
    }
}

void AxisCamera::Start(QObject* owner, const QString& server, const QString& user, const QString& password,
                       const QString& rotation, const QString& compression, const QString& resolution,
                       bool secondKind)
{
    Stop();
    // Set after Stop, since the old thread clears the flag as it ends, and before the new thread
    // exists, which clears it in turn.
    m_running.store(true, std::memory_order_release);
    Settings settings{owner, server, user, password, rotation, compression, resolution, secondKind};
    m_thread = std::jthread([this, settings](std::stop_token stop) { Dispath(stop, settings); });
}

// Hands out the oldest unread picture, or an empty array, leaving stamp and format untouched, when
// none waits. The returned array shares its bytes with the slot, and TakeFreeBuffer leaves them
// alone until the caller lets go.
QByteArray AxisCamera::Get(COleDateTime& stamp, FrameFormat* format)
{
    std::lock_guard lock(m_ringMutex);
    const qint64 written = m_written.load(std::memory_order_acquire);
    qint64 read = m_read.load(std::memory_order_relaxed);
    if (read >= written)
        return {};
    // The writer does not wait for the reader. With 64 slots, written 100 and read 30, 70 pictures
    // are outstanding but the ring holds only 36 to 99, so reading resumes at 36.
    if (written - read > kFrames) {
        AxisLog().Printf("Axis Camera UnderRun %lld %lld\n", (long long)written, (long long)read);
        // The oldest picture held; none twice, none out of order.
        read = written - kFrames;
    }
    const Slot& slot = m_slots[size_t(read % kFrames)];
    stamp = slot.stamp;
    if (format)
        *format = slot.format;
    m_read.store(read + 1, std::memory_order_release);
    return slot.frame;
}

// The form set by a connection's first picture. Pictures still waiting from an earlier connection
// may differ, which is why Get reports the form stored with each one.
FrameFormat AxisCamera::GetFormat() const
{
    std::lock_guard lock(m_ringMutex);
    return m_format;
}

QString AxisCamera::GetStatus() const
{
    std::lock_guard lock(m_statusMutex);
    return m_status;
}

void AxisCamera::SetStatus(const QString& text)
{
    std::lock_guard lock(m_statusMutex);
    m_status = text;
}

// The code is shown in hexadecimal: 110 appears as 6e.
void AxisCamera::SetHttpError(const HttpConnection& http)
{
    const QString text = QString::asprintf("Error: ( %x ) %s", unsigned(http.ErrorCode()),
                                           http.ErrorText().toUtf8().constData());
    SetStatus(text);
    AxisLog().Printf("%s\n", text.toUtf8().constData());
}

bool AxisCamera::Pause(const std::stop_token& stop)
{
    std::unique_lock lock(m_pauseMutex);
    // The predicate stays false, so a notification alone does not shorten the pause; only the time
    // running out or a stop request ends it.
    m_pause.wait_for(lock, stop, std::chrono::milliseconds(kRetryPauseMs), [] { return false; });
    return !stop.stop_requested();
}

// The outer loop makes connections, the inner one repeats the request on the same connection. A
// failure leaves the inner loop and reconnects after a pause; a 401 ends the thread, and only
// another Start tries again.
void AxisCamera::Dispath(std::stop_token stop, Settings settings)
{
    pthread_setname_np(pthread_self(), "AxisCamera");

    // Encoding keeps a character such as & in a setting from splitting the query. All three values
    // go into one arg call because chained calls would take the %26 of an encoded & for a place
    // marker.
    const QString path =
        settings.secondKind
            ? QStringLiteral("/video.cgi")
            : QStringLiteral("/axis-cgi/mjpg/video.cgi?resolution=%1&rotation=%2&compression=%3&fps=25")
                  .arg(QString::fromLatin1(QUrl::toPercentEncoding(settings.resolution)),
                       QString::fromLatin1(QUrl::toPercentEncoding(settings.rotation)),
                       QString::fromLatin1(QUrl::toPercentEncoding(settings.compression)));
    const QStringList headers = {QStringLiteral("Accept: text/*")};
    bool denied = false;
    while (!stop.stop_requested() && !denied) {
        AxisLog().Printf("AxisCamera::Dispath start\n");
        SetStatus(QStringLiteral("Opening server %1 ...").arg(settings.server));
        HttpAddress address;
        if (!HttpAddress::Parse(settings.server, address)) {
            SetStatus(QStringLiteral("No connection"));
            AxisLog().Printf("No connection: bad camera address \"%s\"\n", settings.server.toUtf8().constData());
            Pause(stop);
            continue;
        }
        HttpConnection http(address, settings.user, settings.password);
        // Declared after http and so destroyed before it; its destructor waits for a callback
        // running on another thread, which therefore cannot touch a dead connection.
        const std::stop_callback wake(stop, [&http] { http.Stop(); });
        bool failed = false;
        while (!stop.stop_requested()) {
            const int status = http.Get(path, headers);
            if (status == 0) {
                if (!http.IsStopped())
                    SetHttpError(http);
                failed = true;
                break;
            }
            if (status == 401) {
                SetStatus(QStringLiteral("HTTP_STATUS_DENIED"));
                AxisLog().Printf("Camera AccessDenied\n");
                http.EndRequest();
                postAppMessage(settings.owner, WM_CAMERA_DENIED, WPARAM(this), 0);
                denied = true;
                break;
            }
            AxisLog().Printf("AxisCamera Status Code is %d\n", status);
            SetStatus(QString());
            int frames = 0;
            const StreamEnd end = ReadStream(http, settings, stop, frames);
            http.EndRequest();
            if (end == StreamEnd::Failed || end == StreamEnd::Renew) {
                failed = true;
                break;
            }
            if (end == StreamEnd::Stopped)
                break;
            // A response that ended without one decoded picture is requested again only after a
            // pause, to avoid a tight loop; one that gave pictures is requested again at once.
            if (frames == 0 && !Pause(stop))
                break;
        }
        http.EndRequest();
        m_connections.fetch_add(http.Connections(), std::memory_order_acq_rel);
        // The next connection takes its form from its own first picture;
        // the pictures held stay for the reader.
        m_connectionFrames.store(0, std::memory_order_release);
        if (failed && !stop.stop_requested())
            Pause(stop);
    }
    AxisLog().Printf("\nAxisCamera::Dispath end %lx\n", (unsigned long)pthread_self());
    m_running.store(false, std::memory_order_release);
}

AxisCamera::StreamEnd AxisCamera::ReadStream(HttpConnection& http, const Settings& settings,
                                             const std::stop_token& stop, int& frames)
{
    MultipartReader reader(settings.secondKind);
    const auto read = [&http](char* buffer, qsizetype max) { return http.Read(buffer, max); };
    int ioState = 0;
    while (!stop.stop_requested()) {
        switch (reader.Next(read)) {
        case MultipartReader::Result::End:
            return StreamEnd::Ended;
        case MultipartReader::Result::ReadFailed:
            if (http.IsStopped())
                return StreamEnd::Stopped;
            SetHttpError(http);
            return StreamEnd::Failed;
        case MultipartReader::Result::BadHeader:
            SetStatus(QStringLiteral("No connection"));
            AxisLog().Printf("No connection: %s\n", reader.Error().toUtf8().constData());
            return StreamEnd::Renew;
        case MultipartReader::Result::Part:
            break;
        }
        // TakePart also returns true for a skipped picture, so the counter's growth, not the
        // number of parts, tells how many were decoded.
        const int before = m_connectionFrames.load(std::memory_order_acquire);
        if (!TakePart(reader.PartData(), reader.PartLength(), settings, ioState)) {
            SetStatus(QStringLiteral("No connection"));
            return StreamEnd::Renew;
        }
        frames += m_connectionFrames.load(std::memory_order_acquire) - before;
    }
    return StreamEnd::Stopped;
}

QByteArray AxisCamera::TakeFreeBuffer(qsizetype size)
{
    std::lock_guard lock(m_ringMutex);
    // Read pictures that no one holds any more are never handed out again.
    // The newest of them was decoded last: its bytes are still in the
    // processor's cache, where a buffer used 64 pictures ago is not.
    const qint64 written = m_written.load(std::memory_order_relaxed);
    const qint64 read = m_read.load(std::memory_order_relaxed);
    // Counts back from the newest read picture. The slot at written - kFrames is left out because
    // TakePart overwrites it next and moves its buffer to m_spare itself.
    for (qint64 k = read - 1; k >= 0 && k > written - kFrames; --k) {
        QByteArray& frame = m_slots[size_t(k % kFrames)].frame;
        if (frame.size() == size && frame.isDetached()) {
            // The last holder's release happens before the decode writes.
            std::atomic_thread_fence(std::memory_order_acquire);
            return std::exchange(frame, QByteArray());
        }
    }
    QByteArray spare = std::exchange(m_spare, QByteArray());
    if (spare.size() == size && spare.isDetached()) {
        std::atomic_thread_fence(std::memory_order_acquire);
        return spare;
    }
    return QByteArray(size, Qt::Uninitialized);
}

bool AxisCamera::TakePart(const char* data, qsizetype length, const Settings& settings, int& ioState)
{
    // The picture's time is when its last byte came, before any decoding.
    COleDateTime stamp;
    GetAppTime(stamp);
    // Stays true until a picture of this connection is decoded, so if the first one's header reads
    // well but its decoding fails, the next sets the form anew.
    const bool first = m_connectionFrames.load(std::memory_order_acquire) == 0;
    FrameFormat format;
    QString error;
    if (first) {
        const JpegResult result = ReadJpegFormat(data, length, format, &error);
        if (result != JpegResult::Ok) {
            AxisLog().Printf("Frame dropped: %s\n", error.toUtf8().constData());
            // A picture too large for any stream ends the connection;
            // other broken pictures are only skipped.
            return result != JpegResult::TooLarge;
        }
        std::lock_guard lock(m_ringMutex);
        m_format = format;
    } else {
        std::lock_guard lock(m_ringMutex);
        format = m_format;
    }
    QByteArray picture = TakeFreeBuffer(format.ImageSize());
    int state = ioState;
    const JpegResult result = DecodeJpegFrame(data, length, picture.data(), format, state, &error);
    if (result != JpegResult::Ok) {
        AxisLog().Printf("Frame dropped: %s\n", error.toUtf8().constData());
        std::lock_guard lock(m_ringMutex);
        m_spare = std::move(picture);
        // A picture of another size cannot use the connection's form; false makes ReadStream ask
        // for a new connection, whose first picture sets it again.
        return result != JpegResult::OtherSize;
    }
    {
        std::lock_guard lock(m_ringMutex);
        const qint64 written = m_written.load(std::memory_order_relaxed);
        Slot& slot = m_slots[size_t(written % kFrames)];
        // The picture it held is reused once no reader holds it.
        m_spare = std::move(slot.frame);
        slot.frame = std::move(picture);
        slot.stamp = stamp;
        slot.format = format;
        // Advanced after the slot is filled, within the same lock, so Get sees either the complete
        // picture or none.
        m_written.store(written + 1, std::memory_order_release);
    }
    m_connectionFrames.fetch_add(1, std::memory_order_acq_rel);
    // Reports only the change from zero: states 0, 1, 1, 0, 1 post two messages. A failed decode
    // returns earlier and leaves ioState as it was.
    if (!settings.secondKind && ioState == 0 && state != 0)
        postAppMessage(settings.owner, WM_CAMERA_IO, 0, 0);
    ioState = state;
    postAppMessage(settings.owner, WM_CAMERA_FRAME, 0, 0);
    return true;
}
