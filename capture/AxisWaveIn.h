#pragma once
// A network camera's microphone as a sound source: a receiver thread reads
// the camera's sound stream over HTTP in 240-byte blocks (mu-law at 8000 Hz
// from the first kind of camera, 16-bit little-endian PCM at 11025 Hz from
// the second), turns them into 16-bit samples in a ring of 24000 and posts
// WM_AUDIO_BLOCK (wParam: this source) per block. The capture window reads
// it through the WaveIn interface like a sound card. A refused login ends
// the receiver without a message (the picture receiver tells it); anything
// else costs a pause and a new request.

#include "platform/sound/WaveIn.h"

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

class AxisWaveIn : public WaveIn
{
public:
    static constexpr int kRingSamples = 24000;
    static constexpr int kBlockBytes = 240;
    /// The pause after a failed or short request.
    static constexpr int kRetryPauseMs = 500;

    AxisWaveIn();
    ~AxisWaveIn() override;

    /// (Re)starts the receiver for the camera at \a server (a host name or
    /// IPv4 address with an optional ":port"); the ring starts empty. A
    /// running receiver is stopped first, at once.
    void Start(QObject* owner, const QString& server, const QString& user, const QString& password,
               bool secondKind);
    /// Stops the receiver at once; the samples held stay.
    void Stop();

    /// A copy of the unread samples up to the written position or the
    /// ring's end, whichever comes first, with the application clock now in
    /// \a time; null when nothing is unread. A reader a whole ring behind
    /// goes on with the oldest sample held.
    QByteArray Get(COleDateTime& time) override;
    /// Mono 16-bit PCM at 8000 Hz (first kind) or 11025 Hz (second kind).
    WAVEFORMATEX GetFormat() const override { return m_format; }

    /// The last error's text; empty when none.
    QString GetStatus() const;
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
    qint64 GetWritten() const { return m_written.load(std::memory_order_acquire); }
    qint64 GetRead() const { return m_read.load(std::memory_order_acquire); }
    /// Samples a late reader never got.
    qint64 GetLost() const { return m_lost.load(std::memory_order_acquire); }

    /// Puts one block received from a camera of the given kind into the
    /// ring (the receiver's step; tests and fuzzing feed it directly).
    /// False for a block of another size than 240 bytes.
    bool Receive(const char* block, qsizetype size, bool secondKind);
    /// Places the counts (tests).
    void SetCounts(qint64 written, qint64 read);

private:
    struct Settings
    {
        QObject* owner = nullptr;
        QString server, user, password;
        bool secondKind = false;
    };
    enum class ReadEnd { Block, Short, Failed };

    void Dispath(std::stop_token stop, Settings settings);
    ReadEnd ReadBlock(HttpConnection& http, char* block);
    void SetStatus(const QString& text);
    bool Pause(const std::stop_token& stop);

    WAVEFORMATEX m_format;
    mutable std::mutex m_ringMutex; // the samples and the counts' moves
    std::array<std::int16_t, kRingSamples> m_ring{};
    std::atomic<qint64> m_written{0};
    std::atomic<qint64> m_read{0};
    std::atomic<qint64> m_lost{0};
    std::atomic<bool> m_running{false};

    mutable std::mutex m_statusMutex;
    QString m_status;

    std::mutex m_pauseMutex;
    std::condition_variable_any m_pause;
    std::jthread m_thread;
};
