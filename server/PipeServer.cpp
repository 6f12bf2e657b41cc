#include "server/PipeServer.h"

#include "core/log/CLogFile.h"
#include "server/Pipe.h"
#include "server/SocketIo.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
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

QString PipeServer::DefaultPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/velmora_data");
    // Not a name in the shared temporary folder, which another user could
    // take first and then serve our readers.
    const QString folder = OwnPrivateFolder(QDir::tempPath() + QStringLiteral("/velmora-%1").arg(::getuid()));
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/velmora_data");
}

QString PipeServer::OwnPrivateFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        PipeLog().Printf("The folder %s cannot be made: %s\n", name.constData(), std::strerror(errno));
        return {};
    }
    // Judged by what was opened, a link not followed: nothing can be put in
    // its place between the look and the use.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        PipeLog().Printf("%s is no folder of its own: %s\n", name.constData(), std::strerror(errno));
        return {};
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && st.st_uid == ::getuid();
    if (ok && (st.st_mode & 077) != 0)
        ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!ok) {
        PipeLog().Printf("%s belongs to another user or cannot be closed to others: not used\n", name.constData());
        return {};
    }
    return path;
}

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
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address;
    if (path.isEmpty()) {
        PipeLog().Printf("No folder of this user's own for the socket\n");
        return false;
    }
    if (!MakeAddress(name, address)) {
        PipeLog().Printf("The socket path %s is too long\n", name.constData());
        return false;
    }
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            PipeLog().Printf("%s is there and is no socket: left as it is\n", name.constData());
            return false;
        }
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool live = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        const int error = errno;
        if (probe >= 0)
            ::close(probe);
        if (live || (error != ECONNREFUSED && error != ENOENT)) {
            PipeLog().Printf("Another server answers at %s\n", name.constData());
            return false;
        }
        // Left by a run that ended without removing it.
        ::unlink(name.constData());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        PipeLog().Printf("socket(...) failure %d\n", errno);
        return false;
    }
    // The mode is set before listen: nobody connects before it holds.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::chmod(name.constData(), 0600) != 0 || ::lstat(name.constData(), &st) != 0
        || ::listen(fd, SOMAXCONN) != 0) {
        PipeLog().Printf("The socket %s cannot be made: %s\n", name.constData(), std::strerror(errno));
        ::close(fd);
        return false;
    }
    m_nDevice = st.st_dev;
    m_nInode = st.st_ino;
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0) {
        ::close(fd);
        ::unlink(name.constData());
        return false;
    }
    m_listenFd = fd;
    m_strPath = path;
    try {
        m_listener = std::thread(&PipeServer::ListenThread, this);
    } catch (const std::system_error&) {
        PipeLog().Printf("The listener thread does not start\n");
        Stop();
        return false;
    }
    PipeLog().Printf("Serving live data at %s\n", name.constData());
    return true;
}

void PipeServer::Stop()
{
    if (!IsRunning())
        return;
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
        if (n > 0 && p[1].revents)
            break;
        Reap(false);
        if (n <= 0 || !(p[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE) {
                pollfd stop{m_stopFd, POLLIN, 0};
                if (::poll(&stop, 1, 100) > 0)
                    break;
            }
            continue;
        }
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
