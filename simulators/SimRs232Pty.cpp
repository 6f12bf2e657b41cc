/*
 * Runs the simulated amplifier against a pseudo-terminal on a thread of its own. Start opens the
 * terminal, then the thread loops: it reads host bytes, hands them over with the elapsed time,
 * writes what is due and reports events, until Stop ends it. While it runs, that thread alone
 * touches the amplifier, which therefore needs no lock; the mutex guards the stop flag and the
 * terminal's name, and the frame count is passed out through an atomic. The event handler is read
 * without a lock, so it must be set before Start.
 */
#include "simulators/SimRs232Pty.h"

#include "platform/PseudoTerminal.h"

#include <QFile>

#include <chrono>
#include <unistd.h>

SimRs232Pty::SimRs232Pty(SimRs232Amplifier amplifier, QString link)
    : m_amplifier(std::move(amplifier)), m_link(std::move(link)), m_pty(std::make_unique<PseudoTerminal>())
{
}

SimRs232Pty::~SimRs232Pty()
{
    Stop();
}

bool SimRs232Pty::Start()
{
    if (m_thread.joinable())
        return true;
    if (!OpenTerminal())
        return false;
    m_bStop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void SimRs232Pty::Stop()
{
    {
        // Setting the flag under the lock keeps Wait from testing it, missing the notify and
        // sleeping its full time.
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_wake.notify_all();
    // The thread uses the terminal, so it must end before the close below. An event handler must
    // not call Stop on that thread, which would be joining itself.
    if (m_thread.joinable())
        m_thread.join();
    m_pty->Close();
    if (!m_link.isEmpty())
        QFile::remove(m_link);
}

QString SimRs232Pty::GetPortName() const
{
    return m_link.isEmpty() ? GetTerminalName() : m_link;
}

QString SimRs232Pty::GetTerminalName() const
{
    std::lock_guard lock(m_mutex);
    return m_terminal;
}

bool SimRs232Pty::OpenTerminal()
{
    if (!m_pty->Open())
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_terminal = m_pty->GetName();
    }
    if (!m_link.isEmpty()) {
        // Replaced in one step: a program never finds the link missing.
        const QByteArray target = m_pty->GetName().toLocal8Bit();
        const QByteArray link = m_link.toLocal8Bit();
        const QByteArray temporary = link + ".new";
        ::unlink(temporary.constData());
        // A failed link is only reported: the terminal can still be opened under its own name, so
        // the result stays true.
        if (::symlink(target.constData(), temporary.constData()) != 0
            || ::rename(temporary.constData(), link.constData()) != 0)
            Tell(QStringLiteral("link %1 not made").arg(m_link));
    }
    return true;
}

// Called with the mutex free, so a handler may ask for the terminal's name without a deadlock.
void SimRs232Pty::Tell(const QString& event)
{
    if (m_onEvent)
        m_onEvent(event);
}

bool SimRs232Pty::Wait(double seconds)
{
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_bStop; });
}

void SimRs232Pty::Run()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point powered = Clock::now();
    const auto now = [&] { return std::chrono::duration<double>(Clock::now() - powered).count(); };
    bool closedOnce = false;
    BYTE bytes[256];
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_bStop)
                break;
        }
        double seconds = now();
        // Acted on once per run. The clock runs on through the break, so later faults keep their
        // times from the run's start.
        if (!closedOnce && m_amplifier.InFault(SimRs232Amplifier::Fault::Close, seconds)) {
            closedOnce = true;
            m_pty->Close();
            // Gone like a pulled adapter: left in place, the name would lead
            // to whatever terminal takes the old one's number next.
            if (!m_link.isEmpty())
                QFile::remove(m_link);
            {
                std::lock_guard lock(m_mutex);
                m_terminal.clear();
            }
            Tell(QStringLiteral("closed"));
            if (!Wait(SimRs232Amplifier::FaultSeconds(SimRs232Amplifier::Fault::Close)))
                break;
            m_amplifier.PowerCycle();
            // Discards the "power cycled" event; "closed" and "open" are told in its place.
            m_amplifier.TakeEvents();
            if (!OpenTerminal()) {
                Tell(QStringLiteral("no new terminal"));
                break;
            }
            Tell(QStringLiteral("open ") + GetTerminalName());
            continue;
        }
        const int read = m_pty->Read(bytes, int(sizeof bytes), 1);
        // The time is taken again after the read, so that commands and due frames are reckoned
        // from when it returned.
        seconds = now();
        if (read > 0)
            m_amplifier.Receive(bytes, read, seconds);
        const QByteArray out = m_amplifier.Output(seconds);
        if (!out.isEmpty())
            m_pty->Write(reinterpret_cast<const BYTE*>(out.constData()), int(out.size()));
        m_nFramesSent.store(m_amplifier.GetFramesSent(), std::memory_order_release);
        for (const QString& event : m_amplifier.TakeEvents())
            Tell(event);
    }
}
