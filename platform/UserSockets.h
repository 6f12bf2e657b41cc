#pragma once
// Where this user's local sockets lie, and whose program answers on one.
// Without a runtime folder they lie in a folder of the temporary folder that
// only this user can enter: a name in the shared folder itself could be
// taken first by another local user, whose program would then be handed
// what was meant for ours.

#include <QString>

#include <sys/types.h>

#include <optional>

/// "$XDG_RUNTIME_DIR"; without one, the folder "velmora-<uid>" of the
/// temporary folder, as OwnPrivateFolder gives it. Empty when that cannot be
/// had, with the reason in \a why.
QString UserSocketFolder(QString* why = nullptr);

/// \a path as a folder only this user can enter: made with mode 0700 when
/// missing; one that is there must be a folder (not a link) of this user's,
/// and is closed to others when it was open. Empty when it cannot be had,
/// with the reason in \a why.
QString OwnPrivateFolder(const QString& path, QString* why = nullptr);

/// The user whose program is at the other end of the connected local socket
/// \a fd (the one that listens, for a socket that connected); none when it
/// cannot be told.
std::optional<uid_t> SocketPeerUid(int fd);
