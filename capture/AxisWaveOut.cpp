/*
 * Queues sound on the caller's thread and streams it to a camera from a second one. Write encodes
 * samples into the ring, moves m_written and signals m_data; SendBody copies a piece out under
 * m_mutex, sends it unlocked and then moves m_sent. Dispath puts the connection, the POST requests
 * and the pauses after failures around this. Both counts are running totals, turned into ring
 * positions by the remainder of kRingBytes. Start joins an earlier sender before it resets them,
 * and a stop request reaches the thread through its token, m_data and http.Stop.
 */
#include "capture/AxisWaveOut.h"

#include "capture/AxisLog.h"
#include "core/log/CLogFile.h"
#include "platform/net/HttpConnection.h"
#include "platform/sound/G711.h"

#include <pthread.h>

#include <algorithm>

namespace {

const char kTransmitPath[] = "/axis-cgi/audio/transmit.cgi";

} // namespace

AxisWaveOut::AxisWaveOut() = default;

AxisWaveOut::~AxisWaveOut()
{
    AxisLog().Printf("~AxisWaveOut\n");
    // The thread works on the members, so it is joined before they are destroyed.
    Stop();
}

void AxisWaveOut::Stop()
{
    // A sender not yet started or already joined is not joinable, so a repeated Stop does nothing.
    if (m_thread.joinable()) {
        // This runs the stop callback registered in Dispath on the calling thread, which breaks
        // off a transfer before join waits for its end.
        m_thread.request_stop();
        m_data.notify_all();
        m_thread.join();
    }
}

void AxisWaveOut::Start(QObject*, const QString& server, const QString& user, const QString& password, bool)
{
    Stop();
    SetCounts(0, 0);
    m_dropped.store(0, std::memory_order_release);
    m_requests.store(0, std::memory_order_release);
    SetStatus(QString());
    // Set before the thread exists; set afterwards, it could overwrite the false that a quickly
    // ending thread stores.
    m_running.store(true, std::memory_order_release);
    Settings settings{server, user, password};
    m_thread = std::jthread([this, settings](std::stop_token stop) { Dispath(stop, settings); });
}

void AxisWaveOut::SetCounts(qint64 written, qint64 sent)
{
    std::lock_guard lock(m_mutex);
    m_written.store(written, std::memory_order_release);
    m_sent.store(sent, std::memory_order_release);
}

void AxisWaveOut::Write(const std::int16_t* samples, qsizetype bytes)
{
    // A null pointer queues nothing, and an odd last byte is ignored: 5 bytes give 2 samples.
    const qsizetype count = samples ? bytes / 2 : 0;
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        qint64 written = m_written.load(std::memory_order_relaxed);
        const qint64 sent = m_sent.load(std::memory_order_relaxed);
        // The newest bytes go; the piece being sent stays whole.
        const auto drop = [&] {
            // With 5000 written and 0 sent this keeps 1000 and drops 4000. With 4100 written the
            // lower bound holds: 240 are kept and 3860 dropped. The sender may already have copied
            // those 240 without moving m_sent yet; below the bound m_sent would overtake
            // m_written.
            const qint64 kept = std::max(written - kMostWaiting, sent + kPieceBytes);
            AxisLog().Printf("Flashing 4000 samples\n");
            m_dropped.fetch_add(written - kept, std::memory_order_acq_rel);
            written = kept;
        };
        // Tested once per call, before the new samples go in, so a single long Write may leave
        // more than kMostWaiting queued.
        if (written - sent > kMostWaiting)
            drop();
        for (qsizetype i = 0; i < count; ++i) {
            // A call that fills the ring gives up its newest 4000 bytes, from 24000 waiting to
            // 20000; otherwise the next byte would overwrite the oldest unsent one.
            if (written - sent >= kRingBytes)
                drop();
            m_ring[size_t(written % kRingBytes)] = LinearToMuLaw(samples[i]);
            ++written;
        }
        m_written.store(written, std::memory_order_release);
        // Same limit as in SendBody: exactly 240 waiting bytes stay until more arrive.
        if (written - sent > kPieceBytes) {
            m_signalled = true;
            wake = true;
        }
    }
    if (wake)
        m_data.notify_all();
}

// The text has a mutex of its own because the sender thread replaces it while others read it.
QString AxisWaveOut::GetStatus() const
{
    std::lock_guard lock(m_statusMutex);
    return m_status;
}

void AxisWaveOut::SetStatus(const QString& text)
{
    std::lock_guard lock(m_statusMutex);
    m_status = text;
}

bool AxisWaveOut::Pause(const std::stop_token& stop, int ms)
{
    return PauseUnlessStopped(m_mutex, m_data, stop, ms);
}

AxisWaveOut::Body AxisWaveOut::SendBody(HttpConnection& http, const std::stop_token& stop)
{
    qint64 posted = 0;
    std::uint8_t piece[kPieceBytes];
    while (!stop.stop_requested()) {
        qsizetype size = 0;
        {
            std::unique_lock lock(m_mutex);
            // More than one piece waiting: the sender never reaches the
            // bytes the next Write may still drop.
            m_data.wait(lock, stop, [this] {
                return m_signalled ||
                       m_sent.load(std::memory_order_relaxed) + kPieceBytes < m_written.load(std::memory_order_relaxed);
            });
            // A signal only ends the wait. The counts are tested again below, so a signal without
            // enough data leads back to waiting.
            m_signalled = false;
            const qint64 sent = m_sent.load(std::memory_order_relaxed);
            if (stop.stop_requested() || sent + kPieceBytes >= m_written.load(std::memory_order_relaxed))
                continue;
            // The body must match the announced length exactly. 9999995 bytes are 41666 whole
            // pieces and a last one of 155.
            size = qsizetype(std::min<qint64>(kPieceBytes, m_postLength - posted));
            for (qsizetype i = 0; i < size; ++i)
                piece[i] = m_ring[size_t((sent + i) % kRingBytes)];
        }
        // Sent without the lock, so Write need not wait for the network. m_sent still stands
        // before this piece, so after a failure the next request sends the same bytes again.
        if (!http.Write(reinterpret_cast<const char*>(piece), size)) {
            if (http.IsStopped())
                return Body::Stopped;
            AxisLog().Printf("\nError on InternetWriteFile %d\n", http.ErrorCode());
            return Body::WriteFailed;
        }
        {
            std::lock_guard lock(m_mutex);
            m_sent.fetch_add(size, std::memory_order_acq_rel);
        }
        posted += size;
        if (posted == m_postLength)
            return Body::Complete;
        {
            // The rest of what waits goes at once.
            std::lock_guard lock(m_mutex);
            m_signalled = true;
        }
    }
    return Body::Stopped;
}

void AxisWaveOut::Dispath(std::stop_token stop, Settings settings)
{
    pthread_setname_np(pthread_self(), "AxisWaveOut");
    const QStringList headers = {QStringLiteral("Content-Type: audio/basic"),
                                 QStringLiteral("Connection: Keep-Alive"), QStringLiteral("Cache-Control: no-cache"),
                                 QStringLiteral("Expect:")};
    Pause(stop, m_startDelayMs);
    while (!stop.stop_requested()) {
        AxisLog().Printf("AxisWaweOut::Dispath start\n");
        HttpAddress address;
        if (!HttpAddress::Parse(settings.server, address)) {
            AxisLog().Printf("Failed to connect\n");
            SetStatus(QStringLiteral("No connection"));
            Pause(stop, kRetryPauseMs);
            continue;
        }
        HttpConnection http(address, settings.user, settings.password);
        // Declared after http and so destroyed before it: the callback cannot reach a connection
        // that is gone. If the stop has already been requested, it runs here at once.
        const std::stop_callback wake(stop, [&http] { http.Stop(); });
        bool rebuild = false;
        while (!stop.stop_requested() && !rebuild) {
            AxisLog().Printf("Opening request\n");
            const int status = http.Post(QString::fromLatin1(kTransmitPath), m_postLength, headers, true);
            // Only 100 lets the body start; 0 means that no answer came, and other values are the
            // camera's refusal.
            if (status != 100) {
                if (http.IsStopped())
                    break;
                if (status == 0) {
                    const QString text = QString::asprintf("Error on HttpSendRequestEx %d", http.ErrorCode());
                    AxisLog().Printf("%s\n", text.toUtf8().constData());
                    // A camera that does not answer in time gets a new connection.
                    const bool timeout = http.ConnectionLost();
                    SetStatus(timeout ? QStringLiteral("ERROR_INTERNET_TIMEOUT") : text);
                    // Ends the inner loop after the pause, so the outer one parses the address
                    // again and builds a new connection.
                    rebuild = timeout;
                } else {
                    AxisLog().Printf("AxisWaveOut Status Code is %d\n", status);
                    SetStatus(status == 401 ? QStringLiteral("HTTP_STATUS_DENIED")
                                            : QStringLiteral("Error on HttpSendRequestEx %1").arg(status));
                }
                http.EndRequest();
                Pause(stop, kRetryPauseMs);
                continue;
            }
            m_requests.fetch_add(1, std::memory_order_acq_rel);
            SetStatus(QString());
            const Body body = SendBody(http, stop);
            // Only a body sent to its full length has an answer to collect. An answer other than
            // 200 is just logged, and the next POST follows without a pause.
            if (body == Body::Complete) {
                const int answer = http.FinishPost();
                if (answer != 200)
                    AxisLog().Printf("Error on HttpEndRequest %d \n", answer);
            }
            AxisLog().Printf("Closing request\n");
            http.EndRequest();
            // The connection is kept here; the status text stands until the camera accepts the
            // next POST.
            if (body == Body::WriteFailed) {
                SetStatus(QStringLiteral("Restaring AxisWaveOut"));
                Pause(stop, kRetryPauseMs);
            }
        }
        http.EndRequest();
    }
    AxisLog().Printf("\nAxisWaveOut::Dispath end\n");
    m_running.store(false, std::memory_order_release);
}
