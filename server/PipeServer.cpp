/*
 * Listens on a Unix-domain socket and hands each accepted connection to a Pipe with a thread of
 * its own. Start checks the path, binds the socket, makes the stop eventfd and launches
 * ListenThread, which accepts connections, limits their number and reaps the readers that ended.
 * Stop signals the eventfd that the listener and the Pipes poll, joins them, and only then closes
 * the descriptors they use. m_lock guards the list of Pipes.
 */
#include "server/PipeServer.h"

#include "core/log/CLogFile.h"
#include "core/strings/ResFormat.h"
#include "platform/UserSockets.h"
#include "server/Pipe.h"
#include "server/ServerStrings.h"
#include "server/SocketIo.h"

#include <QFile>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// How often the listener looks for readers that ended.
constexpr int kReapMs = 1000;

// A path as long as sun_path is refused too, because one byte must stay for the closing zero that
// the cleared address supplies.
bool MakeAddress(const QByteArray& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

} // namespace

CLogFile& PipeLog()
{
    static CLogFile log("Pipe.log");
    return log;
}

PipeServer::PipeServer(std::function<CDrvPtr()> driver) : m_driver(std::move(driver)) {}

PipeServer::~PipeServer()
{
    Stop();
}

QString PipeServer::DefaultPath(QString* why)
{
    const QString folder = UserSocketFolder(why);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/velmora_data");
}

// Readers that ended stay in the list until the next Reap; leaving them out keeps them from using
// up places under kMaxReaders.
int PipeServer::GetReaderCount() const
{
    std::lock_guard lock(m_lock);
    int count = 0;
    for (const auto& pipe : m_pipes)
        count += pipe->IsDone() ? 0 : 1;
    return count;
}

bool PipeServer::Start(const QString& path)
{
    if (IsRunning())
        return false;
    m_strLastError.clear();
    const QByteArray name = QFile::encodeName(path);
    auto refuse = [&](int error) {
        m_strLastError = FormatResString(IDS_PIPE_SOCKET_FAILED, path, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    };
    sockaddr_un address;
    if (path.isEmpty()) {
        PipeLog().Printf("No folder of this user's own for the socket\n");
        return refuse(ENOENT);
    }
    if (!MakeAddress(name, address)) {
        PipeLog().Printf("The socket path %s is too long\n", name.constData());
        return refuse(ENAMETOOLONG);
    }
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link counts as no socket and is left in place.
    if (::lstat(name.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            PipeLog().Printf("%s is there and is no socket: left as it is\n", name.constData());
            return refuse(EEXIST);
        }
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool live = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // Kept before close can change errno. ECONNREFUSED means a socket file nobody listens on,
        // ENOENT that the file went away since the lstat; after any other error the file is not
        // removed.
        const int error = errno;
        if (probe >= 0)
            ::close(probe);
        if (live || (error != ECONNREFUSED && error != ENOENT)) {
            PipeLog().Printf("Another server answers at %s\n", name.constData());
            m_strLastError = FormatResString(IDS_PIPE_IN_USE, path);
            return false;
        }
        // Left by a run that ended without removing it.
        ::unlink(name.constData());
    }
    // Non-blocking, so a connection that vanishes between poll and accept4 cannot hold the
    // listener, and Stop with it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        const int error = errno;
        PipeLog().Printf("socket(...) failure %d\n", error);
        return refuse(error);
    }
    // The mode is set before listen: nobody connects before it holds.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::chmod(name.constData(), 0600) != 0 || ::lstat(name.constData(), &st) != 0
        || ::listen(fd, SOMAXCONN) != 0) {
        // Saved first, since the log call and close may overwrite errno.
        const int error = errno;
        PipeLog().Printf("The socket %s cannot be made: %s\n", name.constData(), std::strerror(error));
        ::close(fd);
        return refuse(error);
    }
    m_nDevice = st.st_dev;
    m_nInode = st.st_ino;
    // No thread reads this eventfd, so once signalled it stays readable and wakes each thread that
    // polls it, however late.
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(name.constData());
        return refuse(error);
    }
    // IsRunning goes by m_listenFd alone, so it is set only when the socket and the eventfd both
    // exist. The failures above therefore clean up by themselves, while the one below can use
    // Stop.
    m_listenFd = fd;
    m_strPath = path;
    try {
        m_listener = std::thread(&PipeServer::ListenThread, this);
    } catch (const std::system_error& e) {
        PipeLog().Printf("The listener thread does not start\n");
        // With no listener to join and no readers yet, this closes both descriptors and removes
        // the socket file.
        Stop();
        return refuse(e.code().value());
    }
    PipeLog().Printf("Serving live data at %s\n", name.constData());
    return true;
}

// Joins the listener and the readers, so it must not be called from one of their threads.
void PipeServer::Stop()
{
    if (!IsRunning())
        return;
    // The order matters: with the listener joined no new Pipe can appear, and the Pipes poll
    // m_stopFd until they end, so it is closed after Reap.
    socketio::Signal(m_stopFd);
    if (m_listener.joinable())
        m_listener.join();
    Reap(true);
    ::close(m_listenFd);
    ::close(m_stopFd);
    m_listenFd = m_stopFd = -1;
    // Only the file this server made: a later server may own the name.
    const QByteArray name = QFile::encodeName(m_strPath);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && st.st_dev == m_nDevice && st.st_ino == m_nInode)
        ::unlink(name.constData());
}

// Pipes are moved out under m_lock and destroyed after it is released, since each destructor waits
// for a thread. With all set, the stop must be signalled first, or the joins would wait for
// readers still streaming.
void PipeServer::Reap(bool all)
{
    std::list<std::unique_ptr<Pipe>> ended;
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_pipes.begin(); it != m_pipes.end();) {
            if (all || (*it)->IsDone()) {
                ended.push_back(std::move(*it));
                it = m_pipes.erase(it);
            } else {
                ++it;
            }
        }
    }
    ended.clear(); // joins their threads
}

void PipeServer::ListenThread()
{
    pollfd p[2] = {{m_listenFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(p, 2, kReapMs);
        if (n < 0 && errno != EINTR)
            break;
        // Tested before accepting, so a connection pending at the stop is not taken.
        if (n > 0 && p[1].revents)
            break;
        Reap(false);
        if (n <= 0 || !(p[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // Without a free descriptor the connection stays queued and poll would report it again
            // at once; waiting 100 ms on the stop descriptor keeps the loop from spinning.
            if (errno == EMFILE || errno == ENFILE) {
                pollfd stop{m_stopFd, POLLIN, 0};
                if (::poll(&stop, 1, 100) > 0)
                    break;
            }
            continue;
        }
        // Only this thread adds Pipes, so the count cannot grow between this test and the
        // push_back.
        if (GetReaderCount() >= kMaxReaders) {
            PipeLog().Printf("More than %d readers: one more is closed\n", kMaxReaders);
            ::close(fd);
            continue;
        }
        auto pipe = std::make_unique<Pipe>(*this, fd);
        std::lock_guard lock(m_lock);
        m_pipes.push_back(std::move(pipe));
    }
}
