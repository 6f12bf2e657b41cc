#pragma once
// Sound to a network camera's loudspeaker: Write encodes 16-bit samples
// (in the camera sound's rate) to mu-law into a ring of 24000 bytes; a
// sender thread streams them in 240-byte pieces in one long HTTP POST of
// "audio/basic", and begins the next POST when a body is complete, a new
// request after a failed write and a new connection after a time-out. The
// queue is held to about half a second by dropping the newest 4000 bytes.

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>

class HttpConnection;
class QObject;

class AxisWaveOut
{
public:
    static constexpr int kRingBytes = 24000;
    static constexpr int kPieceBytes = 240;
    /// More bytes waiting than this drop the newest 4000.
    static constexpr int kMostWaiting = 4000;
    /// The wait before the first connection.
    static constexpr int kStartDelayMs = 2000;
    static constexpr int kRetryPauseMs = 500;
    /// The body of one POST, its Content-Length.
    static constexpr qint64 kPostLength = 9999995;

    AxisWaveOut();
    ~AxisWaveOut();
    AxisWaveOut(const AxisWaveOut&) = delete;
    AxisWaveOut& operator=(const AxisWaveOut&) = delete;

    /// (Re)starts the sender for the camera at \a server; a running one is
    /// stopped first, at once. The kind of camera does not change the
    /// sending.
    void Start(QObject* owner, const QString& server, const QString& user, const QString& password,
               bool secondKind);
    /// Stops the sender at once, a blocked transfer included.
    void Stop();

    /// Queues \a bytes bytes of 16-bit mono samples (user-interface thread).
    void Write(const std::int16_t* samples, qsizetype bytes);

    /// Mu-law bytes queued, sent and dropped since the start.
    qint64 GetWritten() const { return m_written.load(std::memory_order_acquire); }
    qint64 GetSent() const { return m_sent.load(std::memory_order_acquire); }
    qint64 GetDropped() const { return m_dropped.load(std::memory_order_acquire); }
    /// POST requests begun since the start.
    int GetRequests() const { return m_requests.load(std::memory_order_acquire); }
    QString GetStatus() const;
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }

    /// Tests: the wait before the first connection and each POST's body.
    void SetStartDelay(int ms) { m_startDelayMs = ms; }
    void SetPostLength(qint64 bytes) { m_postLength = bytes > 0 ? bytes : kPostLength; }
    /// Tests: places the counts as if that much had been queued and sent.
    void SetCounts(qint64 written, qint64 sent);

private:
    struct Settings
    {
        QString server, user, password;
    };
    enum class Body { Complete, WriteFailed, Stopped };

    void Dispath(std::stop_token stop, Settings settings);
    Body SendBody(HttpConnection& http, const std::stop_token& stop);
    void SetStatus(const QString& text);
    bool Pause(const std::stop_token& stop, int ms);

    std::array<std::uint8_t, kRingBytes> m_ring{};
    // Moved under m_mutex; read without it for the figures.
    std::atomic<qint64> m_written{0};
    std::atomic<qint64> m_sent{0};
    std::atomic<qint64> m_dropped{0};
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_running{false};
    int m_startDelayMs = kStartDelayMs;
    qint64 m_postLength = kPostLength;

    std::mutex m_mutex; // the ring's bytes and the counts' moves; the data signal
    std::condition_variable_any m_data;
    bool m_signalled = false;

    mutable std::mutex m_statusMutex;
    QString m_status;
    std::jthread m_thread;
};
