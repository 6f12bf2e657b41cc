/*
 * Moves fixed-size reports from a descriptor through a queue into a batch: Pump reads into
 * m_queue, FillBatch takes from it when the batch is empty, and NextOfBatch hands out pointers
 * into the batch. Open has to come first, since it sizes both the queue and the batch; Close
 * empties them. The reading state has no lock and belongs to one thread. The write lock guards the
 * descriptor for a writer on another thread, the open flag is atomic, and an eventfd lets
 * Interrupt end a wait.
 */
#include "platform/CHidStream.h"

#include "platform/TickCount.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A read buffer larger than any report, so that an oversized one shows.
constexpr int kReadBufferSize = 4096;
// Wrong-size reads are logged at most once a second.
constexpr std::uint32_t kDropLogIntervalMs = 1000;

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline)
{
    // The cast cuts fractions, so 0.9 ms left gives 0. A deadline that has passed gives 0 as well:
    // poll would take a negative number as a wait without end.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::max<long long>(left, 0));
}

} // namespace

CHidStream::CHidStream(HidOpener& opener)
    : m_opener(opener), m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

CHidStream::~CHidStream()
{
    Close();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void CHidStream::Interrupt()
{
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        // Only Open reads the counter back, so the eventfd stays readable and later polls return
        // at once too.
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    }
}

bool CHidStream::Open(const QString& path, int bufferCount)
{
    Close();
    if (path.isEmpty())
        return false;
    const int fd = m_opener.Open(path);
    if (fd < 0)
        return false;
    struct stat st {};
    {
        std::lock_guard lock(m_writeLock);
        m_fd = fd;
        m_bSocket = ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
    }
    m_strPath = path;
    m_nBufferCount = std::max(bufferCount, 1);
    m_nLastReadTick = 0;
    m_bReadLost = false;
    m_nDropped = 0;
    m_bDropLogged = false;
    if (m_wakeFd >= 0) {
        // Takes back an earlier Interrupt: one read sets the counter to 0 however often it was
        // raised, and returns at once when it was not.
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
    }
    m_batch.assign(std::size_t(m_nBufferCount) * kReportSize, 0);
    // A batch of 32 still gets a queue of 1024, and a batch of 2000 gets one of 2000, so a full
    // batch can be queued.
    m_queue.Reset(std::max(m_nBufferCount, kMinQueuedReports));
    // Set before the drain, so that a device lost during it clears the flag again and the caller
    // gets false.
    m_bOpen.store(true, std::memory_order_release);
    // Reports that were waiting before this open are stale: the flush.
    while (Pump() && !m_queue.IsEmpty())
        m_queue.Clear();
    StartRead();
    return IsOpen();
}

void CHidStream::Close()
{
    ClearOpenFlag();
    {
        // Waits for a write under way, whose descriptor must not be closed beneath it.
        std::lock_guard lock(m_writeLock);
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    m_queue.Reset(0);
    m_batch.clear();
    m_nBatch = 0;
    m_nNext = 0;
}

void CHidStream::StartRead()
{
    if (!HasDescriptor())
        return;
    m_nBatch = 0;
    m_nNext = 0;
    Pump();
}

bool CHidStream::WriteReport(const BYTE* payload)
{
    BYTE report[kReportSize + 1];
    report[0] = 0;
    std::memcpy(report + 1, payload, kReportSize);
    std::lock_guard lock(m_writeLock);
    if (m_fd < 0)
        return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kWriteLimitMs);
    for (;;) {
        const ssize_t n = m_bSocket ? ::send(m_fd, report, sizeof report, MSG_NOSIGNAL | MSG_DONTWAIT)
                                    : ::write(m_fd, report, sizeof report);
        if (n == ssize_t(sizeof report))
            return true;
        if (n >= 0)
            return false; // a report goes out whole or not at all
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        const int left = RemainingMs(deadline);
        if (left == 0)
            return false;
        pollfd p{m_fd, POLLOUT, 0};
        ::poll(&p, 1, left);
    }
}

bool CHidStream::Pump()
{
    if (m_fd < 0 || m_bReadLost)
        return false;
    BYTE buffer[kReadBufferSize];
    // A full queue ends the reading, and what is still pending stays with the descriptor for a
    // later Pump.
    while (!m_queue.IsFull()) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            Lost(std::strerror(errno));
            return false;
        }
        // A socket's peer that closed reads as 0 bytes, as does an empty
        // report: the hang-up tells them apart.
        if (n == 0 && PeerHungUp()) {
            Lost("closed by the device");
            return false;
        }
        if (n != kReportSize) {
            NoteWrongSize(long(n));
            continue;
        }
        m_queue.Push(buffer);
    }
    return true;
}

bool CHidStream::PeerHungUp() const
{
    pollfd p{m_fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR));
}

void CHidStream::WaitFor(short events, int ms, bool withDevice)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    pollfd p[2] = {{m_wakeFd, POLLIN, 0}, {m_fd, events, 0}};
    // The wake descriptor comes first, so a count of 1 leaves the device out. If the eventfd could
    // not be made, poll skips its -1 and the wait runs to the deadline.
    const nfds_t count = withDevice && m_fd >= 0 ? 2 : 1;
    for (;;) {
        const int n = ::poll(p, count, RemainingMs(deadline));
        if (n >= 0 || errno != EINTR)
            return;
    }
}

void CHidStream::WaitReadable(int ms)
{
    WaitFor(POLLIN, ms, true);
}

void CHidStream::WaitInterrupted(int ms)
{
    WaitFor(0, ms, false);
}

int CHidStream::FillBatch()
{
    if (m_nBatch == 0) {
        // A used-up batch keeps its count until StartRead zeroes it, so payloads already handed
        // out are not overwritten before that.
        m_nBatch = m_queue.TakeInto(m_batch.data(), m_nBufferCount);
        m_nNext = 0;
        if (m_nBatch > 0)
            m_nLastReadTick = SteadyTickCount();
    }
    return m_nBatch;
}

const BYTE* CHidStream::NextOfBatch()
{
    return m_nNext < m_nBatch ? m_batch.data() + std::size_t(m_nNext++) * kReportSize : nullptr;
}

void CHidStream::Log(const QString& line) const
{
    if (m_log)
        m_log(line);
    else
        qWarning("%s", qPrintable(line));
}

void CHidStream::NoteWrongSize(long size)
{
    ++m_nDropped;
    const std::uint32_t now = SteadyTickCount();
    // The unsigned difference survives the tick's wrap: from 4294967000 to 200 it is 496, still
    // within the second. Drops passed over here stay in m_nDropped for the next line logged.
    if (m_bDropLogged && now - m_nDropLogTick < kDropLogIntervalMs)
        return;
    Log(QStringLiteral("HID device %1: %2 read(s) of a wrong size dropped, the last one of %3 bytes (a report has %4)")
            .arg(m_strPath)
            .arg(m_nDropped)
            .arg(size)
            .arg(kReportSize));
    m_nDropped = 0;
    m_nDropLogTick = now;
    m_bDropLogged = true;
}

void CHidStream::Lost(const char* why)
{
    Log(QStringLiteral("HID device %1 lost: %2").arg(m_strPath, QString::fromLocal8Bit(why)));
    m_bReadLost = true;
    ClearOpenFlag();
}
