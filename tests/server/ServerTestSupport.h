#pragma once
// A driver whose frames the test pushes, an impedance source the test
// sets, blocking loopback clients, and waits on conditions.

#include "acquisition/CVmDrv.h"
#include "acquisition/ImpedanceSource.h"
#include "core/signal/CStreamStage.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

namespace servertest {

// The value of channel \a c in frame \a k: frames can be told apart.
inline float Sample(std::int64_t k, int c)
{
    return float((k % 100000) + c * 0.25);
}

struct Electrode {
    const char* name;
    int col;
    int row;
    double gain = 1.0;
    double offset = 0.0;
};

// A driver without a worker: the test pushes frames into its output ring
// and drains them as the recorder would.
class FakeDriver final : public CVmDrv
{
public:
    FakeDriver(const std::vector<Electrode>& electrodes, double rate, int ringSamples = 1 << 16)
        : CVmDrv(nullptr, nullptr), m_ringSamples(ringSamples)
    {
        m_DeviceRate = rate;
        m_OutputRate = rate;
        Rebuild(electrodes);
        AddRef();
    }

    int GetOverscaleMask(int*) override { return 0; }
    CHookup* GetHookup() override { return &m_Hookup; }
    double GetSampleRate() const override { return m_OutputRate; }
    double GetLowCut() const override { return 0.5; }
    double GetHighCut() const override { return 70.0; }
    void Reconfigure() override {}
    int Stimulate(int, int, int, int) override { return 0; }
    int SetCalibrator(int, const ImpedanceValue**) override { return 0; }
    int Query(DWORD) override { return 0; }

    // A new hookup and chain, as a driver that reconfigures makes.
    void Rebuild(const std::vector<Electrode>& electrodes)
    {
        std::lock_guard lock(m_Lock);
        m_Hookup.RemoveAllElectrodes();
        for (const Electrode& e : electrodes) {
            auto* electrode = new CElectrode;
            electrode->m_strName = QString::fromUtf8(e.name);
            electrode->m_nGridCol = e.col;
            electrode->m_nGridRow = e.row;
            electrode->m_dGain = e.gain;
            electrode->m_dOffset = e.offset;
            m_Hookup.Add(electrode);
        }
        m_Hookup.ActiveSize = int(electrodes.size());
        m_ActiveCount = int(electrodes.size());
        InstallChain({});
        m_next = 0;
    }
    // Frames k = next .. next + count - 1 of Sample().
    void PushFrames(int count)
    {
        std::lock_guard lock(m_Lock);
        const int n = GetActiveCount();
        std::vector<float> frame(static_cast<size_t>(n));
        for (int i = 0; i < count; ++i, ++m_next) {
            for (int c = 0; c < n; ++c)
                frame[size_t(c)] = Sample(m_next, c);
            PushFrame(frame.data());
        }
    }
    // What the recorder's poll does: every frame written counts as drained.
    void Drain()
    {
        std::lock_guard lock(m_Lock);
        CStreamStage* ring = m_Chain.back().get();
        ring->SetReadPos(ring->GetWritePos());
    }
    void SetReady(bool ready) { m_State = ready ? DRV_READY : DRV_NO_LINK; }
    std::int64_t Pushed() const
    {
        std::lock_guard lock(m_Lock);
        return m_next;
    }

protected:
    int OutputRingSize() const override { return m_ringSamples; }

private:
    int m_ringSamples;
    std::int64_t m_next = 0;
};

class FakeImpedance final : public ImpedanceSource
{
public:
    int GetMeasurementCount() const override { return count.load(); }
    std::vector<double> GetValues() const override
    {
        std::lock_guard lock(m_lock);
        return m_values;
    }
    void SetValues(std::vector<double> values)
    {
        std::lock_guard lock(m_lock);
        m_values = std::move(values);
    }
    std::atomic<int> count{0};

private:
    mutable std::mutex m_lock;
    std::vector<double> m_values;
};

// Polls \a done every few milliseconds for up to \a ms.
inline bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

inline int CountEntries(const char* folder)
{
    return int(QDir(QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}
inline int ThreadCount() { return CountEntries("/proc/self/task"); }
inline int DescriptorCount() { return CountEntries("/proc/self/fd"); }

// A blocking client socket; every read waits at most a few seconds.
class Client
{
public:
    Client() = default;
    ~Client() { Close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    Client(Client&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)), m_buffer(std::move(other.m_buffer)) {}

    // From \a from, a loopback address of this host (127.x.y.z, host order).
    bool ConnectTcp(int port, std::uint32_t from = INADDR_LOOPBACK)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(from);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(std::uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0
               && ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    bool ConnectUnix(const QString& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        std::memcpy(a.sun_path, name.constData(), size_t(name.size()));
        return m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    bool Send(const QByteArray& data)
    {
        return ::send(m_fd, data.constData(), size_t(data.size()), MSG_NOSIGNAL) == data.size();
    }
    // Reads what arrives within \a ms into the buffer; false at the end of
    // the stream (or an error).
    bool ReadSome(int ms)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return true;
        char chunk[65536];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, n);
        return true;
    }
    // Reads until \a done holds for the buffer, the stream ends or \a ms pass.
    bool ReadUntil(const std::function<bool(const QByteArray&)>& done, int ms = 10000)
    {
        const QDeadlineTimer deadline(ms);
        while (!done(m_buffer)) {
            if (deadline.hasExpired() || !ReadSome(int(std::min<qint64>(deadline.remainingTime(), 50))))
                return done(m_buffer);
        }
        return true;
    }
    bool ReadUntilContains(const QByteArray& text, int ms = 10000)
    {
        return ReadUntil([&](const QByteArray& b) { return b.contains(text); }, ms);
    }
    // Reads to the end of the stream; false when it does not end within ms.
    bool ReadToEnd(int ms = 10000)
    {
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired())
            if (!ReadSome(50))
                return true;
        return false;
    }
    // One whole answer: its header and Content-Length bytes of body.
    bool ReadAnswer(QByteArray& header, QByteArray& body, int ms = 10000)
    {
        const bool ok = ReadUntil(
            [](const QByteArray& b) {
                const qsizetype end = b.indexOf("\r\n\r\n");
                if (end < 0)
                    return false;
                const qsizetype at = b.indexOf("Content-Length: ");
                const qsizetype length = b.mid(at + 16, b.indexOf("\r\n", at) - at - 16).toLongLong();
                return b.size() >= end + 4 + length;
            },
            ms);
        if (!ok)
            return false;
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        header = m_buffer.left(end + 4);
        const qsizetype at = header.indexOf("Content-Length: ");
        const qsizetype length = header.mid(at + 16, header.indexOf("\r\n", at) - at - 16).toLongLong();
        body = m_buffer.mid(end + 4, length);
        m_buffer.remove(0, end + 4 + length);
        return true;
    }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Closes with a reset, as a vanished peer does.
    void Abort()
    {
        linger l{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        Close();
    }
    int Fd() const { return m_fd; }
    QByteArray& Buffer() { return m_buffer; }

private:
    int m_fd = -1;
    QByteArray m_buffer;
};

} // namespace servertest
