/*
 * Listens on a TCP port and gives each admitted connection a thread that gathers bytes into whole
 * requests for ProcessRequest. AcceptThread passes new sockets to AddClient, which applies the
 * connection limits. A thread that ends moves its Connection from m_clients to m_finished, where
 * HelperThread joins and frees it. m_clientLock guards both lists, the connection flags and
 * m_bStopping, and an eventfd wakes the polling threads at a stop. Shutdown must come before the
 * server is destroyed.
 */
#include "server/CSocketServer.h"

#include "core/log/CLogFile.h"
#include "core/strings/ResFormat.h"
#include "server/ServerStrings.h"
#include "server/SocketIo.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

// Bytes taken from a socket at a time.
constexpr int kReceivePiece = 16384;

} // namespace

CLogFile& HttpServerLog()
{
    // Built at the first call and shared by all callers; C++ makes that first construction
    // thread-safe.
    static CLogFile log("HttpServer.log");
    return log;
}

// Keeps a reference to the server, so it must not outlive it. The descriptor is closed by
// RemoveClient, or by AddClient when the thread does not start.
CSocketServer::Connection::Connection(CSocketServer& server, int fd, QString address)
    : m_server(server), m_fd(fd), m_address(std::move(address))
{
}

bool CSocketServer::Connection::Wait(int ms) const
{
    return socketio::WaitWhilePeerStays(m_fd, m_server.m_stopFd, ms);
}

bool CSocketServer::Connection::IsStopping() const
{
    return socketio::IsSignalled(m_server.m_stopFd);
}

bool CSocketServer::Connection::Hold()
{
    // Counting and setting the flag under one lock keeps two connections from both taking the last
    // place. A connection that already holds is not counted again, and ClientThread clears the
    // flag once the request is done.
    std::lock_guard lock(m_server.m_clientLock);
    if (m_bHeld)
        return true;
    int held = 0;
    int ofPeer = 0;
    for (const auto& c : m_server.m_clients) {
        if (c->m_bHeld) {
            ++held;
            ofPeer += c->m_address == m_address ? 1 : 0;
        }
    }
    if (held >= kMaxHeld || ofPeer >= kMaxHeldPerPeer) {
        m_server.m_log.Printf("Held connections at their share, %s refused ClientThread\n", qPrintable(m_address));
        return false;
    }
    m_bHeld = true;
    return true;
}

CSocketServer::CSocketServer(CLogFile& log) : m_log(log) {}

CSocketServer::~CSocketServer()
{
    // A std::thread destroyed while still joinable ends the program, so Shutdown has to have
    // joined them.
    Q_ASSERT(!IsRunning());
}

void CSocketServer::SetLastError(const QString& text)
{
    // A lock of its own lets the text be read while Run or Shutdown holds m_runLock.
    std::lock_guard lock(m_errorLock);
    m_strLastError = text;
}

QString CSocketServer::GetLastError() const
{
    std::lock_guard lock(m_errorLock);
    return m_strLastError;
}

int CSocketServer::GetConnectionCount() const
{
    std::lock_guard lock(m_clientLock);
    // Includes evicted connections until their threads have removed them.
    return int(m_clients.size());
}

bool CSocketServer::Run(int port, int idleTimeoutMs)
{
    // Held throughout, so Run and Shutdown cannot overlap.
    std::lock_guard runLock(m_runLock);
    if (IsRunning()) {
        m_log.Printf("Launch failure, the server already runs on port %d Run\n", GetPort());
        SetLastError(LoadStr(IDS_HTTP_ALREADY_RUNNING));
        return false;
    }
    SetLastError({});
    // A negative timeout becomes 0, which ClientThread takes as no limit.
    m_nIdleTimeout = std::max(idleTimeoutMs, 0);

    // Non-blocking, so that accept4 returns at once if a connection vanishes between poll and
    // accept.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        const int error = errno;
        m_log.Printf("socket(...) failure Run %d\n", error);
        SetLastError(FormatResString(IDS_HTTP_LISTEN_FAILED, port, QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
    // Lets the server take its port again soon after a stop, while old connections still linger in
    // TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(m_nListenAddress);
    // The range is tested before bind because the 16-bit cast above wraps: 70000 would become port
    // 4464.
    if (port < 0 || port > 65535 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(fd, SOMAXCONN) != 0) {
        // errno is saved before close can change it; a port out of range never reached a system
        // call and gets EINVAL.
        const int error = port < 0 || port > 65535 ? EINVAL : errno;
        ::close(fd);
        m_log.Printf("bind(...) failure on port %d Run %d: %s\n", port, error, std::strerror(error));
        if (error == EACCES || error == EPERM)
            SetLastError(FormatResString(IDS_HTTP_PORT_PRIVILEGED, port));
        else if (error == EADDRINUSE)
            SetLastError(FormatResString(IDS_HTTP_PORT_IN_USE, port));
        else
            SetLastError(FormatResString(IDS_HTTP_LISTEN_FAILED, port, QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
    // Reads the port back, since for port 0 the system picks one.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const int stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0) {
        const int error = errno;
        ::close(fd);
        m_log.Printf("eventfd(...) failure for ShutdownEvent Run %d\n", error);
        SetLastError(FormatResString(IDS_HTTP_LISTEN_FAILED, port, QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
    m_listenFd = fd;
    m_stopFd = stopFd;
    {
        // Cleared before the threads start: a flag left from an earlier Shutdown would make
        // HelperThread return and AddClient refuse.
        std::lock_guard lock(m_clientLock);
        m_bStopping = false;
    }
    try {
        m_acceptThread = std::thread(&CSocketServer::AcceptThread, this);
        m_helperThread = std::thread(&CSocketServer::HelperThread, this);
    } catch (const std::system_error& e) {
        m_log.Printf("Thread start failure, for Launch Thread Run %d\n", e.code().value());
        SetLastError(FormatResString(IDS_HTTP_LISTEN_FAILED, port, QString::fromLocal8Bit(e.what())));
        // The accept thread may already run when the helper fails to start, so it is woken and
        // joined before the descriptors it polls are closed.
        socketio::Signal(m_stopFd);
        {
            std::lock_guard lock(m_clientLock);
            m_bStopping = true;
        }
        m_finishedChanged.notify_all();
        if (m_acceptThread.joinable())
            m_acceptThread.join();
        ::close(m_listenFd);
        ::close(m_stopFd);
        m_listenFd = m_stopFd = -1;
        return false;
    }
    // The port is stored before the flag, so a thread that sees the server running through an
    // acquire load also sees its port.
    m_nBoundPort.store(ntohs(address.sin_port), std::memory_order_release);
    m_bRunning.store(true, std::memory_order_release);
    m_log.Printf("Listening on port %d\n", GetPort());
    return true;
}

bool CSocketServer::Shutdown()
{
    std::lock_guard runLock(m_runLock);
    if (!IsRunning())
        return false;
    // The threads poll this descriptor without reading it, so one signal stays visible to all of
    // them.
    socketio::Signal(m_stopFd);
    m_acceptThread.join();
    // No connection comes any more; those open see the stop and end.
    std::list<std::unique_ptr<Connection>> open;
    {
        std::lock_guard lock(m_clientLock);
        m_bStopping = true;
    }
    m_finishedChanged.notify_all();
    // The helper must be gone before the loop below: it frees finished connections, and c is used
    // there after the lock is released.
    m_helperThread.join();
    for (;;) {
        Connection* c = nullptr;
        {
            std::lock_guard lock(m_clientLock);
            // Joined one at a time without the lock, because each thread needs it in RemoveClient
            // to leave the list.
            if (m_clients.empty())
                break;
            c = m_clients.front().get();
        }
        // It removes itself from the list as it ends.
        c->m_thread.join();
        // By now c has moved to m_finished. Resetting its entry frees it and leaves an empty slot,
        // which the last pass skips.
        std::lock_guard lock(m_clientLock);
        for (auto& f : m_finished)
            if (f.get() == c)
                f.reset();
    }
    {
        // These ended by themselves after the helper's last round. Joining under the lock cannot
        // deadlock, as a thread listed here takes the lock no more.
        std::lock_guard lock(m_clientLock);
        for (auto& f : m_finished)
            if (f && f->m_thread.joinable())
                f->m_thread.join();
        m_finished.clear();
    }
    ::close(m_listenFd);
    ::close(m_stopFd);
    m_listenFd = m_stopFd = -1;
    m_nBoundPort.store(0, std::memory_order_release);
    m_bRunning.store(false, std::memory_order_release);
    m_log.Printf("Shut down\n");
    return true;
}

void CSocketServer::AcceptThread()
{
    pollfd p[2] = {{m_listenFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(p, 2, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_log.Printf("poll(...) failure AcceptThread %d\n", errno);
            return;
        }
        // Looked at before the listening socket, so a stop wins over connections still waiting.
        if (p[1].revents)
            return;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &length,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            const int error = errno;
            if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR && error != ECONNABORTED) {
                m_log.Printf("accept(...) failure AcceptThread %d\n", error);
                // Out of descriptors: the backlog waits until some close.
                if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
                    // The listening socket stays readable while descriptors are short, so poll
                    // would return at once and the loop would spin. This pauses 100 ms, and a stop
                    // still ends it.
                    pollfd stop{m_stopFd, POLLIN, 0};
                    if (::poll(&stop, 1, 100) > 0)
                        return;
                }
            }
            continue;
        }
        // In host order the first number of the address is the top byte, whatever the machine's
        // byte order.
        const std::uint32_t a = ntohl(peer.sin_addr.s_addr);
        const QString address = QString::asprintf("%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
        if (!AddClient(fd, address, ntohs(peer.sin_port)))
            m_log.Printf("AddClient(...) refused %s AcceptThread\n", qPrintable(address));
    }
}

// Takes over the descriptor: it is closed here on each refusal, and by RemoveClient once the
// thread runs. False means refused.
bool CSocketServer::AddClient(int fd, const QString& address, int port)
{
    OnConnect(address, port);
    // Held until the connection is in the list, so a thread that ends at once waits in
    // RemoveClient and then finds itself there.
    std::lock_guard lock(m_clientLock);
    if (m_bStopping) {
        ::close(fd);
        return false;
    }
    int open = 0;
    int ofPeer = 0;
    Connection* oldestWaiting = nullptr;
    Connection* oldestWaitingOfPeer = nullptr;
    for (const auto& c : m_clients) {
        // An evicted connection has already given up its place, though its thread may not have
        // ended yet.
        if (c->m_bEvicted)
            continue;
        ++open;
        const bool samePeer = c->m_address == address;
        ofPeer += samePeer ? 1 : 0;
        if (c->m_bBusy)
            continue;
        // New connections go to the back of the list, so the first waiting one found is the one
        // accepted longest ago, not the one idle longest.
        if (!oldestWaiting)
            oldestWaiting = c.get();
        if (samePeer && !oldestWaitingOfPeer)
            oldestWaitingOfPeer = c.get();
    }
    // A peer at its share makes room among its own connections only.
    Connection* replaced = nullptr;
    // If all connections of a peer at its share are busy, the new one is refused, even when other
    // peers have waiting ones.
    if (ofPeer >= kMaxConnectionsPerPeer)
        replaced = oldestWaitingOfPeer;
    else if (open >= kMaxConnections)
        replaced = oldestWaiting;
    if (ofPeer >= kMaxConnectionsPerPeer || open >= kMaxConnections) {
        if (!replaced) {
            // Every connection serves a stream or a long poll: those stay.
            ::close(fd);
            return false;
        }
        // Set under the lock that ClientThread takes before it starts a request, so a request
        // already received but not begun is dropped.
        replaced->m_bEvicted = true;
        // Wakes its thread, which then ends; the socket stays its own.
        ::shutdown(replaced->m_fd, SHUT_RDWR);
    }
    auto connection = std::unique_ptr<Connection>(new Connection(*this, fd, address));
    connection->m_serial = ++m_nSerial;
    Connection* c = connection.get();
    try {
        c->m_thread = std::thread(&CSocketServer::ClientThread, this, c);
    } catch (const std::system_error& e) {
        m_log.Printf("Thread start failure AddClient %d\n", e.code().value());
        ::close(fd);
        return false;
    }
    m_clients.push_back(std::move(connection));
    return true;
}

void CSocketServer::RemoveClient(Connection* connection)
{
    {
        // Under the lock: AddClient may be shutting this socket down.
        std::lock_guard lock(m_clientLock);
        ::close(connection->m_fd);
        for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
            if (it->get() == connection) {
                // A thread cannot join itself, so ownership passes to m_finished for HelperThread
                // or Shutdown to join and free.
                m_finished.push_back(std::move(*it));
                m_clients.erase(it);
                m_finishedChanged.notify_all();
                return;
            }
        }
    }
    m_log.Printf("Thread not found in the list ClientThread\n");
}

void CSocketServer::HelperThread()
{
    std::unique_lock lock(m_clientLock);
    for (;;) {
        m_finishedChanged.wait(lock, [this] { return m_bStopping || !m_finished.empty(); });
        std::vector<std::unique_ptr<Connection>> done;
        // Takes the whole batch and joins it without the lock, so connections can come and go
        // meanwhile.
        done.swap(m_finished);
        lock.unlock();
        for (auto& c : done)
            if (c && c->m_thread.joinable())
                c->m_thread.join();
        done.clear();
        lock.lock();
        // Tested after a round of joining, so the batch in hand is finished first. Threads that
        // end later are left to Shutdown.
        if (m_bStopping)
            return;
    }
}

void CSocketServer::ClientThread(Connection* c)
{
    // Holds bytes received but not yet processed, perhaps several requests or part of one; what is
    // left over stays for the next round.
    QByteArray text;
    QElapsedTimer waiting; // since the request began to be awaited
    waiting.start();
    for (;;) {
        // Whole requests first, also those that came in one packet.
        std::int64_t length = 0;
        bool ended = false;
        while (!text.isEmpty() && IsRequestComplete(text, &length)) {
            if (length > kMaxRequestBytes) {
                m_log.Printf("Request over %d bytes from %s ClientThread\n", kMaxRequestBytes, qPrintable(c->m_address));
                ended = true;
                break;
            }
            const QByteArray request = text.left(length);
            text.remove(0, length);
            {
                // The eviction test and the busy mark share one lock: AddClient either evicts
                // before the request starts or sees a busy connection and leaves it.
                std::lock_guard lock(m_clientLock);
                if (c->m_bEvicted) {
                    ended = true;
                    break;
                }
                c->m_bBusy = true;
            }
            bool keepAlive = false;
            bool ok = false;
            // An exception leaving a thread function would end the program; here it costs only
            // this connection.
            try {
                ok = ProcessRequest(*c, request, keepAlive);
            } catch (...) {
                ok = false;
            }
            {
                std::lock_guard lock(m_clientLock);
                c->m_bBusy = false;
                c->m_bHeld = false;
            }
            OnSent(c->m_sent);
            if (!ok || !keepAlive) {
                ended = true;
                break;
            }
            // Restarted only after a request is answered. Partial data does not restart it, so a
            // request sent in small pieces must still be complete in time.
            waiting.restart();
        }
        if (ended)
            break;
        // The test above covers complete requests; this one stops an unfinished request from
        // growing without end.
        if (text.size() > kMaxRequestBytes) {
            m_log.Printf("Request over %d bytes from %s ClientThread\n", kMaxRequestBytes, qPrintable(c->m_address));
            break;
        }
        int timeout = -1;
        if (m_nIdleTimeout > 0) {
            // With a timeout of 30000 ms and 12000 ms gone, poll waits at most 18000 ms. Without a
            // timeout, -1 waits for data or a stop.
            timeout = m_nIdleTimeout - int(waiting.elapsed());
            if (timeout <= 0)
                break;
        }
        pollfd p[2] = {{c->m_fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        const int n = ::poll(p, 2, timeout);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_log.Printf("poll(...) failure ClientThread %d\n", errno);
            break;
        }
        if (n == 0 || p[1].revents)
            break;
        // A hang-up alone is not tested here, so bytes sent before it are still read; recv then
        // returns 0 and the loop ends.
        if (p[0].revents & (POLLERR | POLLNVAL))
            break;
        const qsizetype before = text.size();
        // Makes room for a full piece behind the bytes kept, then cuts the buffer back to what
        // came, so no filler is parsed as data.
        text.resize(before + kReceivePiece);
        const ssize_t got = ::recv(c->m_fd, text.data() + before, kReceivePiece, 0);
        if (got <= 0) {
            text.resize(before);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            break;
        }
        text.resize(before + got);
    }
    RemoveClient(c);
}

bool CSocketServer::SendData(Connection& c, const char* buffer, std::int64_t length)
{
    // A negative length marks a zero-terminated string: "OK" with -1 sends 2 bytes. Data that may
    // contain zero bytes needs its true length.
    if (length < 0)
        length = std::int64_t(std::strlen(buffer));
    const socketio::SendResult result =
        socketio::SendAll(c.m_fd, m_stopFd, buffer, length, kStallLimitMs, kSendPiece, &c.m_sent);
    if (result == socketio::SendResult::Stalled)
        m_log.Printf("Send stalled for %d ms, %s dropped ClientThread\n", kStallLimitMs, qPrintable(c.m_address));
    // Any result but Sent gives false; only a stall is logged here.
    return result == socketio::SendResult::Sent;
}
