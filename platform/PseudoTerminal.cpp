/*
 * Creates a pseudo-terminal and talks through its master end, while the slave end is held open and
 * never read or written here. Open starts by closing an earlier terminal, so it can be called
 * again. Read and Write share m_error with Open.
 */
#include "platform/PseudoTerminal.h"

#include "platform/NonBlockingIo.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::~PseudoTerminal()
{
    Close();
}

bool PseudoTerminal::Open()
{
    Close();
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const char* name = nullptr;
    // The slave can be opened only once it is granted and unlocked, and the chain stops at the
    // first failure, so errno belongs to that step.
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0
        || !(name = ::ptsname(m_master))) {
        // Saved before Close, whose own calls may change errno.
        m_error = errno;
        Close();
        return false;
    }
    // Copied because ptsname may reuse its buffer.
    m_name = QString::fromLocal8Bit(name);
    // Raw from the start: nothing echoed back or taken as line editing
    // before the program sets the line up itself.
    termios tio{};
    if (::tcgetattr(m_master, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_master, TCSANOW, &tio);
    }
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slave < 0) {
        m_error = errno;
        Close();
        return false;
    }
    m_error = 0;
    return true;
}

void PseudoTerminal::Close()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = m_master = -1;
    m_name.clear();
}

int PseudoTerminal::Read(BYTE* data, int size, int timeoutMs)
{
    return ReadWithin(m_master, data, size, timeoutMs, m_error);
}

int PseudoTerminal::Write(const BYTE* data, int size)
{
    return WriteSome(m_master, data, size, m_error);
}
