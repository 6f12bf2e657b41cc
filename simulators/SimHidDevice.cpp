/*
 * Gives the host a file descriptor that behaves like an opened HID device, using one socket pair
 * per connection. Send writes a report to each connection, and ReadOutputs collects what the hosts
 * wrote and hands it to OnOutput, either on the device's thread or from a caller that wants
 * current results. m_mutex guards the connections and flags, and the wake descriptor interrupts
 * the thread's poll when one of them changes in a way it must notice.
 */
#include "simulators/SimHidDevice.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

void SetNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

SimHidDevice::SimHidDevice(WORD vendor, WORD product, QString name)
    : m_nVendor(vendor), m_nProduct(product), m_strName(std::move(name)),
      m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

SimHidDevice::~SimHidDevice()
{
    // The thread goes first, since it polls the wake descriptor and the connections closed below.
    StopRunning();
    Unplug();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

int SimHidDevice::Connect()
{
    std::lock_guard lock(m_mutex);
    if (!m_bPlugged) {
        errno = ENODEV;
        return -1;
    }
    int ends[2];
    // SOCK_SEQPACKET keeps message boundaries, so one send arrives as one report.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return -1;
    SetNonBlocking(ends[0]);
    SetNonBlocking(ends[1]);
    m_connections.push_back(ends[1]);
    ++m_nConnects;
    // The thread polls a list made earlier, so it must wake to include the new connection.
    Wake();
    // The caller owns this end and closes it; ReadOutputs then notices and drops the other.
    return ends[0];
}

int SimHidDevice::ConnectsMade() const
{
    std::lock_guard lock(m_mutex);
    return m_nConnects;
}

int SimHidDevice::ConnectionCount()
{
    // Drops connections the host has closed, so that they are not counted. With reading switched
    // off they stay in the count.
    ReadOutputs();
    std::lock_guard lock(m_mutex);
    return int(m_connections.size());
}

int SimHidDevice::Send(QByteArrayView bytes)
{
    std::lock_guard lock(m_mutex);
    if (m_bSilent)
        return 0;
    // A host whose queue is full loses this report and is not counted. MSG_NOSIGNAL turns a closed
    // peer into an error instead of SIGPIPE.
    int reached = 0;
    for (int fd : m_connections) {
        ssize_t n;
        do
            n = ::send(fd, bytes.data(), std::size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        if (n == bytes.size())
            ++reached;
    }
    return reached;
}

int SimHidDevice::QueuedForHost()
{
    std::lock_guard lock(m_mutex);
    int queued = 0;
    for (int fd : m_connections) {
        int bytes = 0;
        if (::ioctl(fd, SIOCOUTQ, &bytes) == 0)
            queued += bytes;
    }
    return queued;
}

QList<QByteArray> SimHidDevice::TakeWritten()
{
    ReadOutputs();
    std::lock_guard lock(m_mutex);
    return std::exchange(m_written, {});
}

void SimHidDevice::OnOutput(const QByteArray& report)
{
    // Takes m_mutex itself, which is why ReadOutputs calls it after releasing the lock.
    std::lock_guard lock(m_mutex);
    m_written.append(report);
}

void SimHidDevice::ReadOutputs()
{
    QList<QByteArray> received;
    {
        std::lock_guard lock(m_mutex);
        // Unread reports stay in the sockets, so a host that goes on writing finds its queue full.
        if (!m_bReading)
            return;
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            bool closed = false;
            for (;;) {
                char buffer[4096];
                const ssize_t n = ::recv(*it, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0) {
                    received.append(QByteArray(buffer, n));
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                // 0 bytes: the host closed its end (the host writes no
                // empty reports).
                closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                break;
            }
            if (closed) {
                ::close(*it);
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Overrides may call Send, which locks m_mutex, so delivery has to wait until it is free.
    for (const QByteArray& report : received)
        OnOutput(report);
}

void SimHidDevice::SetSilent(bool silent)
{
    std::lock_guard lock(m_mutex);
    m_bSilent = silent;
}

void SimHidDevice::SetReading(bool reading)
{
    std::lock_guard lock(m_mutex);
    m_bReading = reading;
    // Makes the thread rebuild its poll list with or without the connections.
    Wake();
}

void SimHidDevice::PlugIn()
{
    std::lock_guard lock(m_mutex);
    m_bPlugged = true;
}

void SimHidDevice::Unplug()
{
    std::lock_guard lock(m_mutex);
    m_bPlugged = false;
    for (int fd : m_connections)
        ::close(fd);
    m_connections.clear();
    Wake();
}

void SimHidDevice::Run(std::chrono::milliseconds tick)
{
    // Assigning to a std::thread that is still joinable would end the program, and m_bStop may be
    // cleared only once the old thread is gone.
    StopRunning();
    {
        std::lock_guard lock(m_mutex);
        m_bStop = false;
    }
    m_thread = std::thread([this, tick] { ThreadMain(tick); });
}

void SimHidDevice::StopRunning()
{
    if (!m_thread.joinable())
        return;
    {
        // Released before the join: the thread needs this mutex to see m_bStop, and holding it
        // would deadlock.
        std::lock_guard lock(m_mutex);
        m_bStop = true;
        Wake();
    }
    m_thread.join();
}

void SimHidDevice::Wake()
{
    if (m_wakeFd >= 0) {
        // The eventfd adds up its writes, so several wakes before a read count as one.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    }
}

void SimHidDevice::ThreadMain(std::chrono::milliseconds tick)
{
    Clock::time_point next = Clock::now() + tick;
    for (;;) {
        // Rebuilt on each pass, because connections come and go between polls.
        std::vector<pollfd> fds{{m_wakeFd, POLLIN, 0}};
        {
            std::lock_guard lock(m_mutex);
            if (m_bStop)
                return;
            if (m_bReading)
                for (int fd : m_connections)
                    fds.push_back({fd, POLLIN, 0});
        }
        // With a tick of zero it sleeps until something happens, and OnTick is not called.
        int timeout = -1;
        if (tick.count() > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
            // The remainder is cut to whole milliseconds, so with 0.6 ms left the poll returns at
            // once and the loop repeats until the tick is due.
            timeout = int(std::max<long long>(left, 0));
        }
        ::poll(fds.data(), fds.size(), timeout);
        std::uint64_t count = 0;
        // Resets the counter to zero; otherwise the next poll would return immediately.
        [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
        ReadOutputs();
        if (tick.count() > 0 && Clock::now() >= next) {
            // Steps from the due time, not from now, so a late thread makes up missed ticks, one
            // per pass.
            next += tick;
            OnTick();
        }
    }
}
