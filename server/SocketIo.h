#pragma once
// Waits and sends on a non-blocking socket that also watch a stop
// descriptor (an eventfd), shared by the live-data servers.

#include <cstdint>

namespace socketio {

enum class SendResult { Sent, Gone, Stopped, Stalled };

/// Sends \a length bytes with MSG_NOSIGNAL, in pieces of \a piece bytes at
/// most, waiting while the peer's window is full. Ends early when the peer
/// has gone, \a stopFd is signalled, or no byte left for \a stallMs.
/// \a sent (optional) counts the bytes that left.
SendResult SendAll(int fd, int stopFd, const char* data, std::int64_t length, int stallMs, int piece,
                   std::int64_t* sent = nullptr);
/// Waits up to \a ms; false as soon as \a stopFd is signalled or the peer
/// has closed or reset \a fd (data it sends meanwhile does not wake it).
bool WaitWhilePeerStays(int fd, int stopFd, int ms);
/// True once \a stopFd is signalled.
bool IsSignalled(int stopFd);
/// Signals \a stopFd.
void Signal(int stopFd);

} // namespace socketio
