/*
 * Sends and waits by polling the peer's socket together with a stop eventfd, so a slow or silent
 * peer cannot keep a thread from ending. Signal wakes both kinds of wait, and nothing here resets
 * it.
 */
#include "server/SocketIo.h"

#include <QElapsedTimer>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace socketio {

SendResult SendAll(int fd, int stopFd, const char* data, std::int64_t length, int stallMs, int piece,
                   std::int64_t* sent)
{
    std::int64_t done = 0;
    QElapsedTimer stalled;
    stalled.start();
    while (done < length) {
        const size_t size = size_t(std::min<std::int64_t>(length - done, piece));
        const ssize_t n = ::send(fd, data + done, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += n;
            if (sent)
                *sent += n;
            // The limit counts from the last bytes taken, so a slow reader that keeps taking some
            // is not dropped.
            stalled.restart();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return SendResult::Gone;
        // With a limit of 5000 ms and 1200 ms since the last bytes, poll waits 3800 ms at most.
        const int left = stallMs - int(stalled.elapsed());
        if (left <= 0)
            return SendResult::Stalled;
        pollfd p[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
        const int ready = ::poll(p, 2, left);
        if (ready < 0 && errno != EINTR)
            return SendResult::Gone;
        if (ready > 0 && p[1].revents)
            return SendResult::Stopped;
        if (ready > 0 && (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)))
            return SendResult::Gone;
    }
    return SendResult::Sent;
}

bool WaitWhilePeerStays(int fd, int stopFd, int ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        pollfd p[2] = {{fd, POLLRDHUP, 0}, {stopFd, POLLIN, 0}};
        // An interrupted wait goes on with only the time that is left.
        const int left = std::max(ms - int(timer.elapsed()), 0);
        const int n = ::poll(p, 2, left);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the time ran out with neither descriptor ready.
        return n == 0;
    }
}

bool IsSignalled(int stopFd)
{
    pollfd p{stopFd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

void Signal(int stopFd)
{
    // An eventfd takes an 8-byte count; adding one makes it readable.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(stopFd, &one, sizeof one);
}

} // namespace socketio
