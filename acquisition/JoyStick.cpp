/*
 * Runs a worker thread that opens a joystick node, drains it and passes presses on to a beeper and
 * a window. Dispatch waits for a window, opens a device and then alternates Poll and Pause until
 * the run flag falls. Init and the destructor steer it through flags set under the mutex and a
 * wake of the condition variable. The descriptor and the event stream belong to the worker alone
 * and need no lock.
 */
#include "acquisition/JoyStick.h"

#include "acquisition/DriverHost.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessages.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

CLogFile& JoyLog()
{
    static CLogFile log("JoyStick.log");
    return log;
}

} // namespace

JoyStick::JoyStick(Opener open, Beeper beep) : m_open(std::move(open)), m_beep(std::move(beep))
{
    JoyLog().Printf("JoyStick::JoyStick()\n");
    // Started in the body, when the members the worker uses have all been constructed.
    m_worker = std::thread([this] { Dispatch(); });
}

JoyStick::~JoyStick()
{
    JoyLog().Printf("~JoyStick::JoyStick()\n");
    {
        // Changing the flags under the lock keeps a worker that is about to wait from missing the
        // wake. The lock ends before the join, since the worker needs it to see the flag.
        std::lock_guard lock(m_mutex);
        m_run = false;
        m_signalled = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

void JoyStick::Init(DriverHost* window)
{
    {
        std::lock_guard lock(m_mutex);
        m_window = window;
        // Remembers the call, so an Init that comes before the worker waits is not lost.
        m_signalled = true;
    }
    m_wake.notify_all();
}

bool JoyStick::IsWaiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

int JoyStick::OpenFirstJoystick()
{
    const QDir input(QStringLiteral("/dev/input"));
    for (const QString& name : input.entryList({QStringLiteral("js*")}, QDir::System, QDir::Name)) {
        const int fd = ::open(QFile::encodeName(input.filePath(name)).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            return fd;
    }
    return -1;
}

bool JoyStick::WaitForEvent()
{
    std::unique_lock lock(m_mutex);
    m_waiting = true;
    m_wake.wait(lock, [this] { return m_signalled || !m_run; });
    m_waiting = false;
    m_signalled = false;
    return m_run;
}

bool JoyStick::Pause()
{
    std::unique_lock lock(m_mutex);
    // The wait yields true once the run flag has fallen, hence the negation. Init's wake does not
    // shorten the pause, as the condition ignores its signal.
    return !m_wake.wait_for(lock, std::chrono::milliseconds(kPollMs), [this] { return !m_run; });
}

void JoyStick::Dispatch()
{
    JoyLog().Printf("JoyStick::Dispatch()\n");
    bool initialized;
    {
        std::lock_guard lock(m_mutex);
        initialized = m_window != nullptr;
    }
    if (!initialized) {
        JoyLog().Printf("Waiting for Init\n");
        if (WaitForEvent())
            JoyLog().Printf("Initialized!\n");
    }
    int fd = -1;
    while (true) {
        {
            std::lock_guard lock(m_mutex);
            if (!m_run)
                break;
        }
        if (fd < 0) {
            JoyLog().Printf("Look for a simple joystick we can use\n");
            fd = m_open ? m_open() : -1;
            if (fd < 0) {
                JoyLog().Printf("Joystick not found.\n");
                WaitForEvent();
                continue;
            }
            // Without this, a button held when the last device vanished would swallow its first
            // press on the new one.
            m_stream.Reset();
        }
        if (!Poll(fd)) {
            ::close(fd);
            fd = -1;
        }
        if (!Pause())
            break;
    }
    if (fd >= 0)
        ::close(fd);
    JoyLog().Printf("Dispatch END\n");
}

bool JoyStick::Poll(int fd)
{
    std::uint8_t buffer[64 * JoyEventStream::kRecordSize];
    while (true) {
        // The descriptor must be non-blocking: a read that blocked would also hold up the
        // destructor's join.
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (got <= 0) {
            JoyLog().Printf("GetDevStateErr %x\n", got < 0 ? unsigned(errno) : 0u);
            return false;
        }
        m_stream.Feed(buffer, size_t(got), [this](int button) {
            DriverHost* window;
            {
                // The pointer is copied under the lock and used after it, so beeping and posting
                // do not hold up Init.
                std::lock_guard lock(m_mutex);
                window = m_window;
            }
            if (m_beep)
                m_beep(kBeepHz, kBeepMs);
            else if (window)
                window->PostBeep();
            JoyLog().Printf("Button %02d\n", button);
            if (window)
                window->Post(WM_JOYSTICK_BUTTON, WPARAM(button), 0);
        });
    }
}
