#include "platform/PseudoTerminal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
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
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0
        || !(name = ::ptsname(m_master))) {
        m_error = errno;
        Close();
        return false;
    }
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
    if (m_master < 0)
        return -1;
    pollfd p{m_master, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready <= 0)
        return ready < 0 && errno != EINTR ? -1 : 0;
    const ssize_t n = ::read(m_master, data, size_t(size));
    if (n > 0)
        return int(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    m_error = n < 0 ? errno : EIO;
    return -1;
}

int PseudoTerminal::Write(const BYTE* data, int size)
{
    if (m_master < 0)
        return -1;
    const ssize_t n = ::write(m_master, data, size_t(size));
    if (n >= 0)
        return int(n);
    if (errno == EAGAIN || errno == EINTR)
        return 0;
    m_error = errno;
    return -1;
}
