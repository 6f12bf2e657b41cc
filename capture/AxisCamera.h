#pragma once
// A network camera's pictures: a receiver thread reads the camera's
// motion-JPEG stream over HTTP, stamps each picture with the application
// clock when its last byte has come, decodes it to top-down BGR24 and keeps
// the last 64 in a ring for the user-interface thread, to which it posts
// WM_CAMERA_FRAME per picture, WM_CAMERA_IO when the camera's first input
// becomes active (first kind of camera) and WM_CAMERA_DENIED when the
// camera refuses the login (the receiver then ends). Whatever the camera
// does, the receiver connects again after a pause, keeps the pictures it
// has, and stops at once when told.
//
// The first kind of camera takes resolution, rotation and compression in
// its request; the second kind has a fixed stream.

#include "capture/FrameFormat.h"
#include "platform/COleDateTime.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

class HttpConnection;
class MultipartReader;
class QObject;

class AxisCamera
{
public:
    static constexpr int kFrames = 64;
    /// Frames of a connection after which it counts as streaming.
    static constexpr int kStreamingFrames = 37;
    /// The pause after a failed connection or a request without a picture.
    static constexpr int kRetryPauseMs = 500;

    AxisCamera();
    /// Stops the receiver without waiting for the camera.
    ~AxisCamera();
    AxisCamera(const AxisCamera&) = delete;
    AxisCamera& operator=(const AxisCamera&) = delete;

    /// (Re)starts the receiver for the camera at \a server (a host name or
    /// IPv4 address with an optional ":port") with these login and picture
    /// settings. A running receiver is stopped first, at once.
    void Start(QObject* owner, const QString& server, const QString& user, const QString& password,
               const QString& rotation, const QString& compression, const QString& resolution, bool secondKind);
    /// Stops the receiver at once; the pictures held stay.
    void Stop();

    /// The next unread picture (shared, never changed) with its stamp and
    /// form; null when none is unread. A reader more than 64 pictures
    /// behind goes on with the oldest one held.
    QByteArray Get(COleDateTime& stamp, FrameFormat* format = nullptr);
    /// True when more than 37 pictures came on the current connection.
    bool IsStreaming() const { return m_connectionFrames.load(std::memory_order_acquire) > kStreamingFrames; }
    /// Pictures that came on the current connection.
    int GetConnectionFrames() const { return m_connectionFrames.load(std::memory_order_acquire); }
    /// The form of the current connection's first picture; zero before one.
    FrameFormat GetFormat() const;
    /// What to show over the picture; empty while pictures come.
    QString GetStatus() const;
    /// True while the receiver thread runs.
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
    /// Network connections made to the camera since construction.
    long GetConnections() const { return m_connections.load(std::memory_order_acquire); }

private:
    struct Slot
    {
        QByteArray frame;
        COleDateTime stamp;
        FrameFormat format;
    };
    struct Settings
    {
        QObject* owner = nullptr;
        QString server, user, password, rotation, compression, resolution;
        bool secondKind = false;
    };
    enum class StreamEnd
    {
        Ended,    // the answer ended
        Failed,   // the connection failed (its error is in the status)
        Renew,    // the stream cannot go on; connect again
        Stopped,
    };

    void Dispath(std::stop_token stop, Settings settings);
    StreamEnd ReadStream(HttpConnection& http, const Settings& settings, const std::stop_token& stop, int& frames);
    // Decodes and stores one whole part; false when the connection is to be renewed.
    bool TakePart(const char* data, qsizetype length, const Settings& settings, int& ioState);
    // A buffer of \a size bytes for the next picture: a read picture's that
    // no one holds any more, else the spare, else a new one.
    QByteArray TakeFreeBuffer(qsizetype size);
    void SetStatus(const QString& text);
    void SetHttpError(const HttpConnection& http);
    // Waits the retry pause unless stopped; false when stopped.
    bool Pause(const std::stop_token& stop);

    mutable std::mutex m_ringMutex; // the slots, the counts' moves, the format
    std::array<Slot, kFrames> m_slots;
    std::atomic<qint64> m_written{0};
    std::atomic<qint64> m_read{0};
    FrameFormat m_format;           // of the current connection's first picture
    QByteArray m_spare;             // a picture buffer no one holds, for the next decode
    std::atomic<int> m_connectionFrames{0};
    std::atomic<bool> m_running{false};
    std::atomic<long> m_connections{0};

    mutable std::mutex m_statusMutex;
    QString m_status;

    std::mutex m_pauseMutex;
    std::condition_variable_any m_pause;
    std::jthread m_thread;
};
