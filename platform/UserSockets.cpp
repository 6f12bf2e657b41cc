/*
 * Chooses the folder for the user's local sockets and identifies the user behind a connected one.
 * The runtime folder is taken when the environment names one; otherwise a per-user folder is
 * created or checked by its owner and mode. Failures come back as empty results, with the reason
 * passed through an optional string that is left alone on success.
 */
#include "platform/UserSockets.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

void Tell(QString* why, const QString& text)
{
    if (why)
        *why = text;
}

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString UserSocketFolder(QString* why)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime;
    return OwnPrivateFolder(QDir::tempPath() + QStringLiteral("/velmora-%1").arg(::getuid()), why);
}

QString OwnPrivateFolder(const QString& path, QString* why)
{
    const QByteArray name = QFile::encodeName(path);
    // A folder that already exists is no failure here; it goes through the same checks as a new
    // one.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        Tell(why, QStringLiteral("the folder %1 cannot be made: %2").arg(path, SystemReason(errno)));
        return {};
    }
    // Judged by what was opened, a link not followed: nothing can be put in
    // its place between the look and the use.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        Tell(why, QStringLiteral("%1 is no folder of its own: %2").arg(path, SystemReason(errno)));
        return {};
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && st.st_uid == ::getuid();
    // The mask covers the group's and others' bits: 0755 leaves 055 and is narrowed to 0700, while
    // 0700 leaves 0 and is kept.
    if (ok && (st.st_mode & 077) != 0)
        ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!ok) {
        Tell(why, QStringLiteral("%1 belongs to another user or cannot be closed to others").arg(path));
        return {};
    }
    return path;
}

std::optional<uid_t> SocketPeerUid(int fd)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    // The kernel supplies these credentials, so the peer cannot simply state another user; an
    // answer of another size counts as none.
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return std::nullopt;
    return peer.uid;
}
