// vmtool devsim rs232 [--bios B] [--channels N] [--fault KIND@SECONDS]...
// [--link PATH] [--seconds S]:
// the simulated serial amplifier on a pseudo-terminal. The first line,
// printed at once, is "port NAME" (the link when given, else the
// terminal); then one line per event ("Reset", "Adc Init", "photic ...",
// "closed", "open /dev/pts/N"). It runs until interrupted, or for S
// seconds, and ends with "frames sent N".

#include "tools/vmtool/Commands.h"

#include "simulators/SimRs232Pty.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

// Set by the signal handler and polled by the wait loop in DevSimRs232.
std::atomic<bool> s_interrupted{false};

// Does no more than set the flag, because printing or stopping the simulator is not allowed inside
// a signal handler; the wait loop sees the flag and shuts down in normal code.
void OnSignal(int)
{
    s_interrupted.store(true);
}

int Fail(const char* message)
{
    std::fprintf(stderr,
                 "vmtool devsim rs232: %s\nusage: vmtool devsim rs232 [--bios B] [--channels N] "
                 "[--fault KIND@SECONDS]... [--link PATH] [--seconds S]\n"
                 "  B: 0x80, 0x81, 0x90, 0x91 (default) or 0x92\n"
                 "  KIND: badsum, garbage, len0, short, silence, close\n",
                 message);
    return 2;
}

} // namespace

// Parses the options in pairs, sets up the amplifier with its faults, starts the simulator and
// then sleeps until a signal or the time limit. Bad options end with 2 before any terminal is
// opened.
int DevSimRs232(const QStringList& args)
{
    int bios = 0x91;
    int channels = 0;
    // Zero means no time limit; the option itself accepts only values above zero.
    double seconds = 0;
    QString link;
    std::vector<SimRs232Amplifier::ScheduledFault> faults;
    static const QRegularExpression faultForm(QStringLiteral("^([a-z0-9]+)@([0-9]+(\\.[0-9]+)?)$"));
    for (int i = 0; i < args.size(); ++i) {
        const QString& option = args[i];
        if (i + 1 >= args.size())
            return Fail("every option takes a value");
        const QString value = args[++i];
        bool ok = true;
        if (option == QLatin1String("--bios")) {
            // Base 0 lets the prefix decide: "0x91" and "145" both give 145.
            bios = value.toInt(&ok, 0);
            ok = ok && bios > 0 && bios < 256;
        } else if (option == QLatin1String("--channels")) {
            channels = value.toInt(&ok);
            ok = ok && channels > 0 && channels < 127;
        } else if (option == QLatin1String("--seconds")) {
            seconds = value.toDouble(&ok);
            ok = ok && seconds > 0;
        } else if (option == QLatin1String("--link")) {
            link = value;
        } else if (option == QLatin1String("--fault")) {
            const QRegularExpressionMatch m = faultForm.match(value);
            SimRs232Amplifier::Fault kind;
            // ParseFault runs only after a match, since it needs the captured name; kind has no
            // value before that and is read only when ok holds.
            ok = m.hasMatch() && SimRs232Amplifier::ParseFault(m.captured(1), kind);
            if (ok)
                faults.push_back({kind, m.captured(2).toDouble()});
        } else {
            return Fail("unknown option");
        }
        if (!ok)
            return Fail("bad value");
    }

    SimRs232Amplifier amplifier(bios, channels);
    for (const auto& fault : faults)
        amplifier.AddFault(fault.kind, fault.at);
    SimRs232Pty simulator(amplifier, link);
    // Each event is flushed at once, because standard output to a pipe is buffered and a program
    // waiting for a line would not see it in time.
    simulator.SetEventHandler([](const QString& event) {
        std::printf("%s\n", qPrintable(event));
        std::fflush(stdout);
    });
    if (!simulator.Start())
        return Fail("no pseudo-terminal");
    std::printf("port %s\n", qPrintable(simulator.GetPortName()));
    std::printf("amplifier BIOS %02X, %d channels, %g Hz\n", amplifier.GetBios(), amplifier.GetChannels(),
                amplifier.GetRate());
    std::fflush(stdout);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    QElapsedTimer running;
    running.start();
    // The limit is compared in milliseconds, so 1.5 seconds ends at the first check from 1500 on,
    // up to one sleep late.
    while (!s_interrupted.load() && (seconds <= 0 || running.elapsed() < seconds * 1000.0))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    simulator.Stop();
    std::printf("frames sent %lld\n", static_cast<long long>(simulator.GetFramesSent()));
    return 0;
}
