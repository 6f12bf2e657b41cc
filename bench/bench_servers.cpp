// The live-data servers under load: 50 clients at once, each streaming the
// live samples of 64 channels at 2000 Hz, over the HTTP sample stream and
// then over the local socket; the clients run in another process (this
// program started again). It prints the frames each client lost and the
// servers' processor time per second of signal, beside a plain write of the
// same bytes to as many sockets in the same run.

#include "server/CWebServer.h"
#include "server/PipeServer.h"
#include "tests/server/ServerTestSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr int kChannels = 64;
constexpr double kRate = 2000.0;
constexpr int kClients = 50;
constexpr int kAddresses = 7;
constexpr int kSeconds = 5;
constexpr int kPassFrames = 20; // one 10 ms pass of the driver

double ProcessSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double ThreadSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The bench's amplifier: 64 channels at 2000 Hz with a ring of 40 seconds.
std::vector<servertest::Electrode> BenchElectrodes()
{
    return std::vector<servertest::Electrode>(kChannels, servertest::Electrode{"E", 0, 0});
}

using BenchDriver = servertest::FakeDriver;

// Runs the acquisition in real time on a thread of its own, whose time is
// not the servers'.
class Producer
{
public:
    explicit Producer(BenchDriver& driver) : m_thread([this, &driver] {
        const auto start = std::chrono::steady_clock::now();
        for (std::int64_t pass = 1; !m_stop; ++pass) {
            // A pass of the driver, then the recorder's drain.
            driver.PushFrames(kPassFrames);
            driver.Drain();
            std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * pass));
        }
        m_seconds = ThreadSeconds();
    })
    {
    }
    double Stop()
    {
        m_stop = true;
        m_thread.join();
        return m_seconds;
    }

private:
    std::atomic<bool> m_stop{false};
    double m_seconds = 0.0;
    std::thread m_thread;
};

struct Result {
    double cpuPerSecond = 0.0;
    long long lostTotal = 0;
    long long lostMax = 0;
    long long lines = 0;
    long long bytes = 0;
    QByteArray report;
};

// Starts the client process and measures this process's time meanwhile,
// less the producer's.
Result RunClients(const QStringList& arguments, BenchDriver* driver)
{
    Result r;
    std::unique_ptr<Producer> producer;
    if (driver)
        producer = std::make_unique<Producer>(*driver);
    QProcess clients;
    clients.start(QCoreApplication::applicationFilePath(), arguments);
    clients.waitForStarted();
    // The clients connect and settle first.
    QThread::msleep(500);
    const double before = ProcessSeconds();
    clients.waitForFinished(60000);
    const double spent = ProcessSeconds() - before;
    const double producerSeconds = producer ? producer->Stop() : 0.0;
    r.report = clients.readAllStandardOutput();
    // The producer ran from the start; most of its time falls in the window.
    r.cpuPerSecond = (spent - producerSeconds * kSeconds / (kSeconds + 0.5)) / kSeconds;
    for (const QByteArray& line : r.report.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 4 && f[0] == "client") {
            r.lostTotal += f[2].toLongLong();
            r.lostMax = std::max(r.lostMax, f[2].toLongLong());
            r.lines += f[1].toLongLong();
            r.bytes += f[3].toLongLong();
        }
    }
    return r;
}

// The client side: kClients connections read for kSeconds; each prints the
// lines it got and the frames missing between them.
int ClientMain(const QStringList& args)
{
    const QString kind = args.value(1);
    std::vector<int> fds;
    for (int i = 0; i < kClients; ++i) {
        int fd = -1;
        if (kind == QLatin1String("unix")) {
            fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a {};
            a.sun_family = AF_UNIX;
            std::strncpy(a.sun_path, args.value(2).toLocal8Bit().constData(), sizeof a.sun_path - 1);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        } else {
            fd = ::socket(AF_INET, SOCK_STREAM, 0);
            // From several addresses, as many browsers are: the server
            // keeps only a share of its connections for one address.
            sockaddr_in from {};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + std::uint32_t(i % kAddresses));
            ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_port = htons(std::uint16_t(args.value(2).toInt()));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            if (kind == QLatin1String("tcp"))
                ::send(fd, "GET /adc HTTP/1.0\r\n\r\n", 21, 0);
        }
        fds.push_back(fd);
    }
    const char* end = kind == QLatin1String("unix") ? "\n" : "<br>";
    const size_t endLength = std::strlen(end);
    std::vector<QByteArray> buffers(fds.size());
    std::vector<long long> lines(fds.size()), lost(fds.size()), last(fds.size(), -1), bytes(fds.size());
    std::vector<pollfd> p(fds.size());
    for (size_t i = 0; i < fds.size(); ++i)
        p[i] = {fds[i], POLLIN, 0};
    const auto stop = std::chrono::steady_clock::now() + std::chrono::milliseconds(500 + kSeconds * 1000);
    std::vector<char> chunk(1 << 20);
    while (std::chrono::steady_clock::now() < stop) {
        if (::poll(p.data(), p.size(), 50) <= 0)
            continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(p[i].revents & POLLIN))
                continue;
            const ssize_t n = ::recv(fds[i], chunk.data(), chunk.size(), 0);
            if (n <= 0) {
                p[i].fd = -1;
                continue;
            }
            bytes[i] += n;
            if (kind == QLatin1String("plain"))
                continue;
            QByteArray& b = buffers[i];
            b.append(chunk.data(), n);
            qsizetype from = 0;
            qsizetype at;
            while ((at = b.indexOf(end, from)) >= 0) {
                const char* line = b.constData() + from;
                // Header lines (names, the page head) hold no number.
                if (*line >= '0' && *line <= '9') {
                    const long long k = std::strtoll(line, nullptr, 10);
                    if (last[i] >= 0 && k > last[i] + 1)
                        lost[i] += k - last[i] - 1;
                    last[i] = k;
                    ++lines[i];
                }
                from = at + qsizetype(endLength);
            }
            b.remove(0, from);
        }
    }
    for (size_t i = 0; i < fds.size(); ++i)
        std::printf("client %lld %lld %lld\n", lines[i], lost[i], bytes[i]);
    return 0;
}

// The yardstick: as many bytes, written by a thread per socket in 20 ms
// passes.
Result PlainWrite(double bytesPerSecond)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 128);
    socklen_t length = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    std::thread acceptor([&] {
        const QByteArray piece(int(bytesPerSecond / 50), '7');
        for (int i = 0; i < kClients; ++i) {
            const int fd = ::accept(listener, nullptr, nullptr);
            writers.emplace_back([fd, &stop, piece] {
                while (!stop) {
                    if (::send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL) < 0)
                        break;
                    QThread::msleep(20);
                }
                ::close(fd);
            });
        }
    });
    Result r = RunClients({QStringLiteral("--clients"), QStringLiteral("plain"), QString::number(ntohs(a.sin_port))},
                          nullptr);
    stop = true;
    acceptor.join();
    for (std::thread& t : writers)
        t.join();
    ::close(listener);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) == QLatin1String("--clients"))
        return ClientMain(args);

    auto* driver = new BenchDriver(BenchElectrodes(), kRate, CVmDrv::FortySecondRing(kRate, kChannels));
    CWebServer web([driver] { return CDrvPtr(driver); });
    web.SetListenAddress(INADDR_LOOPBACK);
    web.Run(0, 10000);
    const Result adc =
        RunClients({QStringLiteral("--clients"), QStringLiteral("tcp"), QString::number(web.GetPort())}, driver);
    web.Shutdown();

    QTemporaryDir dir;
    PipeServer pipe([driver] { return CDrvPtr(driver); });
    pipe.Start(dir.filePath(QStringLiteral("velmora_data")));
    const Result socket = RunClients({QStringLiteral("--clients"), QStringLiteral("unix"),
                                      dir.filePath(QStringLiteral("velmora_data"))}, driver);
    pipe.Stop();

    // What each socket reader got a second.
    const Result plain = PlainWrite(double(socket.bytes) / kClients / (kSeconds + 0.5));
    std::printf("%-14s %10s %12s %14s %10s\n", "server", "lines/s", "lost (max)", "cpu s per s", "x plain");
    const auto row = [&](const char* name, const Result& r) {
        std::printf("%-14s %10.0f %6lld (%lld) %14.4f %10.2f\n", name, double(r.lines) / kClients / kSeconds,
                    r.lostTotal, r.lostMax, r.cpuPerSecond, r.cpuPerSecond / plain.cpuPerSecond);
    };
    row("/adc", adc);
    row("socket", socket);
    std::printf("%-14s %10s %6s      %14.4f %10.2f\n", "plain write", "-", "-", plain.cpuPerSecond, 1.0);
    driver->Release();
    return 0;
}
