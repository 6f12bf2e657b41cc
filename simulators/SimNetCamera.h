#pragma once
// A network camera on the loopback interface: an HTTP server that streams
// numbered JPEG pictures as either kind of camera does ("/axis-cgi/mjpg/
// video.cgi?resolution=WxH..." with "--myboundary" parts, "/video.cgi" with
// "--video boundary--" parts), answers "/config/stream_info.cgi" with 200
// only as the second kind, and asks for a Basic or Digest login when told.
// Each picture carries its number in 16-pixel blocks across its middle, a
// red top and a blue bottom (white all over on the first picture at or
// after each whole second of the application clock) and a text comment
// "IO0:n" with the state of the camera's input. On request a video request
// goes wrong in one of the ways a real camera can.
//
// Its microphone streams 240-byte blocks at real pace: mu-law at 8000 Hz on
// "/axis-cgi/audio/receive.cgi", 16-bit PCM at 11025 Hz on "/audio.cgi".
// Its loudspeaker keeps the bodies POSTed to "/axis-cgi/audio/transmit.cgi"
// and, when told, closes an empty POST there without an answer.
// Its pan-tilt-zoom and parameter requests are logged and answered with a
// canned position and preset list; a hold keeps them waiting, chosen paths
// are refused with 401 and others answered a byte at a time without end.
//
// VELMORA_SIMULATE containing "netcamera[:PORT][:close-empty-post]" starts
// one at 127.0.0.1:PORT (8090 when not given) in the workstation and vmtool.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class SimNetCamera
{
public:
    enum class Auth
    {
        None,
        Basic,
        Digest,
    };
    enum class Fault
    {
        None,
        Drop,           // the connection closes
        Stall,          // nothing more is sent, the connection stays open
        Truncated,      // a picture cut short (its part length says so)
        Corrupt,        // a picture whose header is broken
        OtherSize,      // a picture of half the size, then the connection closes
        TooLarge,       // a picture claiming 5000x5000, then the connection closes
        Oversized,      // a part length of 17 MB, then the connection closes
        OverflowDigits, // a part length of 30 digits, then the connection closes
        NotFound,       // 404 with a page, no stream
        HtmlPage,       // 200 with a web page, no stream
        WrongType,      // 200 with a text of another type, no stream
        Silent,         // the request is never answered
    };
    /// What the n-th video request does: \a at good pictures, then the fault.
    struct Request
    {
        Fault fault = Fault::None;
        int at = 0;
    };
    struct Options
    {
        int port = 0; // 0: a free one
        int width = 704;
        int height = 576;
        int fps = 25; // 0: as fast as the reader takes them
        bool secondKind = false;
        Auth auth = Auth::None;
        QString user = QStringLiteral("root");
        QString password;
        std::vector<int> io;           // input state of picture n; the last repeats; empty: 0
        int split = 0;                 // > 0: parts are written in pieces of this many bytes
        std::vector<Request> plan;     // by video request; later ones stream without a fault
        qint64 totalPictures = -1;     // >= 0: after this many pictures every stream stalls
        std::vector<QByteArray> pictures; // sent in turn in place of drawn ones (benchmarks)
        // Called with the picture's number before the last byte of a
        // picture is written, once the rest has gone out.
        std::function<void(qint64)> beforeLastByte;
        // Non-empty: the microphone sends these bytes (in 240-byte writes)
        // and ends its answer, in place of its endless tone.
        QByteArray sound;
        bool soundPaced = true;
        // The loudspeaker takes an empty POST's body and closes the
        // connection without a status, as some cameras do.
        bool closeEmptyPost = false;
        // Each control request is also printed to the standard error as
        // "netcamera: PATH" (the simulated camera of VELMORA_SIMULATE).
        bool echoControl = false;
        QByteArray positionReply = "pan=12,5\r\ntilt=-3.25\r\nzoom=2000\r\n";
        QByteArray presetReply = "root.PTZ.Preset.P0.Name=Home\r\n"
                                 "root.PTZ.Preset.P0.Position.P3.Name=Door\r\n"
                                 "root.PTZ.Preset.P0.Position.P3.Data=tilt=-3:pan=10:ZOOM=400\r\n"
                                 "root.ptz.preset.p0.position.p12.data=pan=0:zoom=900\r\n";
    };

    explicit SimNetCamera(Options options);
    /// Closes every connection and joins its threads.
    ~SimNetCamera();
    SimNetCamera(const SimNetCamera&) = delete;
    SimNetCamera& operator=(const SimNetCamera&) = delete;

    bool IsListening() const { return m_listen >= 0; }
    int Port() const { return m_port; }
    /// "127.0.0.1:PORT".
    QString Address() const;

    /// Video requests answered (any status but 401).
    int VideoRequests() const { return m_requests.load(); }
    /// Login challenges sent.
    int Challenges() const { return m_challenges.load(); }
    /// Connections accepted.
    int Connections() const { return m_connections.load(); }
    /// Pictures sent whole and without a fault.
    qint64 GoodPictures() const { return m_good.load(); }
    /// Pictures begun (the good and the faulty).
    qint64 PicturesSent() const { return m_sent.load(); }

    /// The 240 bytes of the microphone's block \a index as the camera of
    /// that kind sends it (mu-law, or 16-bit little-endian PCM).
    static QByteArray SoundBlock(qint64 index, bool secondKind);
    /// Sound blocks sent so far, and sound requests answered.
    qint64 SoundBlocks() const { return m_soundBlocks.load(); }
    int SoundRequests() const { return m_soundRequests.load(); }
    /// The loudspeaker's bytes received, over every POST.
    QByteArray Received() const;
    /// POSTs whose body came whole, and POSTs begun.
    int PostsCompleted() const { return m_postsDone.load(); }
    int PostsBegun() const { return m_postsBegun.load(); }
    /// The control requests served, in order (paths as sent).
    QStringList ControlLog() const;
    /// While held, control requests wait unanswered.
    void SetHold(bool on);
    /// Requests whose path starts with one of these are refused with 401.
    void SetDenied(const QStringList& prefixes);
    /// Control requests whose path starts with one of these are answered
    /// with a body that comes a byte every kTrickleMs, without end.
    void SetTrickled(const QStringList& prefixes);
    static constexpr int kTrickleMs = 50;

    /// The camera's JPEG of picture \a number.
    static QByteArray MakePicture(qint64 number, int width, int height, int io, bool white);

    /// The camera VELMORA_SIMULATE asks for, null when it names none.
    /// \a value stands in for the variable when given.
    static std::unique_ptr<SimNetCamera> FromEnvironment(const QString* value = nullptr);

private:
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void AcceptLoop();
    void Serve(int fd);
    bool Authorized(const QByteArray& head, const QByteArray& method) const;
    // True when \a path starts with one of \a prefixes (under the data lock).
    bool Matches(const QStringList& prefixes, const QByteArray& path) const;
    // Sends an endless answer a byte at a time until the peer goes.
    void Trickle(int fd);
    bool SendSound(int fd, bool secondKind);
    bool TakePost(int fd, QByteArray& held, const QByteArray& head);
    bool AnswerControl(int fd, const QByteArray& path);
    bool Stream(int fd, const QByteArray& path, Request request);
    bool SendPart(int fd, const QByteArray& jpeg, bool secondKind, qint64 number, bool last);
    bool Send(int fd, const char* data, qsizetype size);
    bool Send(int fd, const QByteArray& bytes) { return Send(fd, bytes.constData(), bytes.size()); }
    // Waits until the peer closes or the camera stops.
    void Hold(int fd);
    bool Stopping() const { return m_stop.load(std::memory_order_acquire); }

    Options m_options;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::atomic<int> m_challenges{0};
    std::atomic<int> m_connections{0};
    std::atomic<qint64> m_good{0};
    std::atomic<qint64> m_sent{0};
    std::atomic<qint64> m_lastWhiteSecond{-1};
    std::atomic<qint64> m_soundBlocks{0};
    std::atomic<int> m_soundRequests{0};
    std::atomic<int> m_postsDone{0};
    std::atomic<int> m_postsBegun{0};
    std::atomic<bool> m_hold{false};
    mutable std::mutex m_dataMutex; // the received bytes, the control log, the refused and trickled paths
    QByteArray m_received;
    QStringList m_controlLog;
    QStringList m_denied;
    QStringList m_trickled;
    std::mutex m_workersMutex;
    std::list<Worker> m_workers;
    std::thread m_acceptor;
};
