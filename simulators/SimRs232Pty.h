#pragma once
// The simulated serial amplifier on a pseudo-terminal, paced by the clock:
// a program opens the terminal's name as its serial port and meets the
// amplifier there. The "close" fault ends the terminal for two seconds and
// then makes a new one (the amplifier powered afresh); a link, when asked
// for, names the current terminal, and none while the line is gone, so
// that the program finds the amplifier again under the same name.

#include "simulators/SimRs232Amplifier.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class PseudoTerminal;

class SimRs232Pty
{
public:
    /// What happened, told on the simulator's thread ("Reset", "closed",
    /// "open /dev/pts/4").
    using EventHandler = std::function<void(const QString& event)>;

    /// \a link: a symbolic link kept pointing at the current terminal
    /// (empty: none).
    explicit SimRs232Pty(SimRs232Amplifier amplifier, QString link = {});
    ~SimRs232Pty();
    SimRs232Pty(const SimRs232Pty&) = delete;
    SimRs232Pty& operator=(const SimRs232Pty&) = delete;

    void SetEventHandler(EventHandler handler) { m_onEvent = std::move(handler); }

    /// Makes the terminal and starts the amplifier's clock; false when no
    /// terminal could be made.
    bool Start();
    void Stop();

    /// The name a program opens: the link, else the terminal's name.
    QString GetPortName() const;
    /// The terminal's own name; empty while the line is gone.
    QString GetTerminalName() const;
    /// Sample frames sent whole and valid so far.
    std::int64_t GetFramesSent() const { return m_nFramesSent.load(std::memory_order_acquire); }

private:
    void Run();
    bool OpenTerminal();
    void Tell(const QString& event);
    // Waits \a seconds or until Stop; false when stopping.
    bool Wait(double seconds);

    SimRs232Amplifier m_amplifier;
    const QString m_link;
    std::unique_ptr<PseudoTerminal> m_pty;
    EventHandler m_onEvent;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_bStop = false;
    QString m_terminal;
    std::atomic<std::int64_t> m_nFramesSent{0};
};
