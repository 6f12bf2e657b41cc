/*
 * Turns the results of poll, read and write into one convention: a count, 0 for nothing now, or -1
 * with a code. The code is written only on failure, so an earlier one survives a success.
 */
#include "platform/NonBlockingIo.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

int ReadWithin(int fd, BYTE* data, int size, int timeoutMs, int& error)
{
    if (fd < 0) {
        error = EBADF;
        return -1;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready < 0) {
        if (errno == EINTR)
            return 0;
        error = errno;
        return -1;
    }
    if (ready == 0)
        return 0;
    // A descriptor that is not open shows up in revents, not as a failed poll.
    if (p.revents & POLLNVAL) {
        error = EBADF;
        return -1;
    }
    // A hang-up or line error also ends the wait, and this read then tells which it was.
    const ssize_t n = ::read(fd, data, size_t(size));
    if (n > 0)
        return int(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    // Readable yet empty: the line hung up (an unplugged adapter, a closed
    // pseudo-terminal).
    error = n < 0 ? errno : EIO;
    return -1;
}

int WriteSome(int fd, const BYTE* data, int size, int& error)
{
    if (fd < 0) {
        error = EBADF;
        return -1;
    }
    if (size <= 0)
        return 0;
    const ssize_t n = ::write(fd, data, size_t(size));
    if (n >= 0)
        return int(n);
    if (errno == EAGAIN || errno == EINTR)
        return 0;
    error = errno;
    return -1;
}
