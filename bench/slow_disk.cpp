// A slow disk for scripts/bench-slow-disk and scripts/bench-durability,
// preloaded into the program they measure: every call that makes data
// durable (fdatasync, fsync, syncfs, and pwritev2 with RWF_DSYNC or
// RWF_SYNC) first waits SLOW_DISK_MS milliseconds in the thread that makes
// it, as a USB stick, an SD card, a busy spinning disk or a network share
// may. With SLOW_DISK_LOG set, each such call also appends "<thread id>
// <process id> <call> <ms since the epoch>" to that file, so that the
// script can tell which thread waited. With SLOW_DISK_FAIL=PATH, once the
// file PATH exists every such call fails at once with EIO, as on a USB
// stick pulled out while it was written. A file in memory (tmpfs, where a
// desktop keeps the runtime folder) is on no disk: its calls run as they
// are.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

namespace {

// Waits as the disk does before the call \a call; false when the call
// must fail instead, errno set.
bool Slow(const char* call)
{
    const char* wait = getenv("SLOW_DISK_MS");
    const char* log = getenv("SLOW_DISK_LOG");
    if (log && *log) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        char line[128];
        const int n = snprintf(line, sizeof line, "%ld %ld %s %.3f\n", long(syscall(SYS_gettid)),
                               long(getpid()), call, double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6);
        // One write of a whole line to a file opened for appending: lines
        // of several threads never mix.
        const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written = write(fd, line, size_t(n));
            close(fd);
        }
    }
    const char* fail = getenv("SLOW_DISK_FAIL");
    if (fail && *fail && access(fail, F_OK) == 0) {
        errno = EIO;
        return false;
    }
    const long ms = wait ? atol(wait) : 0;
    if (ms > 0) {
        timespec pause{ms / 1000, (ms % 1000) * 1000000L};
        while (nanosleep(&pause, &pause) != 0) {
        }
    }
    return true;
}

bool InMemory(int fd)
{
    struct statfs fs{};
    return fstatfs(fd, &fs) == 0 && fs.f_type == TMPFS_MAGIC;
}

template <typename Function>
Function Real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int fdatasync(int fd)
{
    static const auto real = Real<int (*)(int)>("fdatasync");
    return InMemory(fd) || Slow("fdatasync") ? real(fd) : -1;
}

int fsync(int fd)
{
    static const auto real = Real<int (*)(int)>("fsync");
    return InMemory(fd) || Slow("fsync") ? real(fd) : -1;
}

int syncfs(int fd)
{
    static const auto real = Real<int (*)(int)>("syncfs");
    return InMemory(fd) || Slow("syncfs") ? real(fd) : -1;
}

ssize_t pwritev2(int fd, const iovec* iov, int count, off_t offset, int flags)
{
    static const auto real = Real<ssize_t (*)(int, const iovec*, int, off_t, int)>("pwritev2");
    if ((flags & (RWF_DSYNC | RWF_SYNC)) && !InMemory(fd) && !Slow("pwritev2"))
        return -1;
    return real(fd, iov, count, offset, flags);
}

} // extern "C"
