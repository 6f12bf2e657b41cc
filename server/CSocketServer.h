#pragma once
// A multithreaded TCP server: an accept thread, a reaper thread that joins
// the connection threads as they end, and one thread per connection that
// collects a request and hands it to the derived class. Every thread waits
// only in poll, on its socket and the server's stop descriptor, so a
// shut-down ends them all promptly and joins them; none is ever killed.
//
// The server protects itself: a request is at most kMaxRequestBytes and
// must arrive whole within the idle time-out, however slowly it drips;
// at most kMaxConnections connections are kept, a new one replacing the
// oldest that is still waiting for its request; one peer address holds at
// most kMaxConnectionsPerPeer of them; answers that hold their connection
// (streams, long polls) take at most kMaxHeld of the slots, and
// kMaxHeldPerPeer of one address's, so that short requests always find
// one; a send that makes no progress for kStallLimitMs ends its
// connection.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CLogFile;

class CSocketServer
{
public:
    static constexpr int kMaxRequestBytes = 8192;
    static constexpr int kMaxConnections = 64;
    static constexpr int kMaxConnectionsPerPeer = kMaxConnections / 4;
    /// Streams and long polls leave 8 slots to short requests, and 4 of
    /// one address's.
    static constexpr int kMaxHeld = kMaxConnections - 8;
    static constexpr int kMaxHeldPerPeer = kMaxConnectionsPerPeer - 4;
    static constexpr int kStallLimitMs = 5000;
    /// Bytes handed to one send at most.
    static constexpr int kSendPiece = 200000;

    /// One accepted connection, as its handler sees it.
    class Connection
    {
    public:
        /// Waits up to \a ms; false as soon as the server stops or the
        /// peer has gone, so that the handler ends its answer.
        bool Wait(int ms) const;
        bool IsStopping() const;
        /// Bytes sent on this connection so far.
        std::int64_t GetSent() const { return m_sent; }
        /// Takes one of the slots for answers that hold their connection,
        /// for the current request; false when the server's or this
        /// address's share is taken.
        bool Hold();

    private:
        friend class CSocketServer;
        Connection(CSocketServer& server, int fd, QString address);

        CSocketServer& m_server;
        const int m_fd;
        const QString m_address;
        std::thread m_thread;
        std::int64_t m_sent = 0;
        std::uint64_t m_serial = 0;       // order of acceptance
        bool m_bBusy = false;             // serving a request (client lock)
        bool m_bEvicted = false;          // replaced by a newer one (client lock)
        bool m_bHeld = false;             // its answer holds it (client lock)
    };

    explicit CSocketServer(CLogFile& log);
    /// A derived class must call Shutdown in its own destructor, while its
    /// handlers still exist.
    virtual ~CSocketServer();
    CSocketServer(const CSocketServer&) = delete;
    CSocketServer& operator=(const CSocketServer&) = delete;

    /// Listens on \a port (0: any free one) and starts the threads; a
    /// connection ends after \a idleTimeoutMs (0: never) without a whole
    /// request. False at once when the server runs already or the port
    /// cannot be had; the log and GetLastError say why.
    bool Run(int port, int idleTimeoutMs);
    /// Stops every thread and closes every connection, bounded in time
    /// whatever the clients do; false when the server was not running.
    bool Shutdown();
    bool IsRunning() const { return m_bRunning.load(std::memory_order_acquire); }
    /// The port listened on; 0 when stopped.
    int GetPort() const { return m_nBoundPort.load(std::memory_order_acquire); }
    /// Why the last Run failed, in the user's language; empty after a
    /// start.
    QString GetLastError() const;
    /// The IPv4 address to listen on, host order (any address unless set;
    /// tests keep to the loopback address). Takes effect at the next Run.
    void SetListenAddress(std::uint32_t address) { m_nListenAddress = address; }
    /// Connections open now.
    int GetConnectionCount() const;

    /// Sends \a length bytes (-1: up to a terminating zero) in pieces,
    /// waiting while the peer's window is full; false when the peer has
    /// gone, the server stops, or no byte left for kStallLimitMs.
    bool SendData(Connection& connection, const char* buffer, std::int64_t length = -1);
    bool SendData(Connection& connection, const QByteArray& data)
    {
        return SendData(connection, data.constData(), data.size());
    }

protected:
    virtual void OnConnect(const QString& address, int port) = 0;
    virtual void OnSent(std::int64_t bytes) = 0;
    /// True when \a text begins with a whole request; \a length then gets
    /// its size, and what follows is kept for the next request.
    virtual bool IsRequestComplete(const QByteArray& text, std::int64_t* length) const = 0;
    /// Answers \a request; sets \a keepAlive to keep the connection for the
    /// next one. False closes the connection.
    virtual bool ProcessRequest(Connection& connection, const QByteArray& request, bool& keepAlive) = 0;

    /// Starts a connection thread for the accepted socket \a fd (taken
    /// over); at the cap, or at the cap of its peer address, it replaces
    /// the oldest connection (of that address) waiting for its request,
    /// else refuses. False when the socket was closed instead.
    bool AddClient(int fd, const QString& address, int port);
    /// The end of a connection: its socket closes and its thread goes to
    /// the reaper.
    void RemoveClient(Connection* connection);

    CLogFile& m_log;

private:
    void AcceptThread();
    void HelperThread();
    void ClientThread(Connection* connection);
    void SetLastError(const QString& text);

    std::mutex m_runLock;              // Run and Shutdown
    std::atomic<bool> m_bRunning{false};
    std::atomic<int> m_nBoundPort{0};
    std::uint32_t m_nListenAddress = 0; // INADDR_ANY
    int m_nIdleTimeout = 0;
    int m_listenFd = -1;
    int m_stopFd = -1;
    std::thread m_acceptThread;
    std::thread m_helperThread;

    mutable std::mutex m_clientLock;   // the two lists below and the flags of connections
    std::list<std::unique_ptr<Connection>> m_clients;
    std::vector<std::unique_ptr<Connection>> m_finished;
    std::condition_variable m_finishedChanged;
    bool m_bStopping = false;
    std::uint64_t m_nSerial = 0;

    mutable std::mutex m_errorLock;
    QString m_strLastError;
};

/// The log of the HTTP server, "HttpServer.log".
CLogFile& HttpServerLog();
