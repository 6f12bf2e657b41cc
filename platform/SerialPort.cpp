/*
 * Maps port names to device nodes and runs a raw line on a termios descriptor. Open claims the
 * line before it changes any setting, then records the kernel's error counts as a baseline. Read
 * and Write go through the shared non-blocking helpers, and TakeLineErrors compares fresh counts
 * with the baseline.
 */
#include "platform/SerialPort.h"

#include "platform/NonBlockingIo.h"

#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

QString SerialDevicePath(const QString& name)
{
    // At most six digits keep toInt in range. "com3" gives /dev/ttyS2, while "COM0" does not match
    // and becomes /dev/COM0.
    static const QRegularExpression com(QStringLiteral("^COM([1-9][0-9]{0,5})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = name.trimmed();
    if (const QRegularExpressionMatch m = com.match(trimmed); m.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
    if (!trimmed.isEmpty() && !trimmed.contains(QLatin1Char('/')))
        return QStringLiteral("/dev/") + trimmed;
    return trimmed;
}

TermiosSerialPort::~TermiosSerialPort()
{
    Close();
}

// The caller reads errno into the argument before Close runs, since closing may change it. The
// fixed result lets Open fail in one statement.
bool TermiosSerialPort::Fail(int error)
{
    m_error = error;
    Close();
    return false;
}

bool TermiosSerialPort::Open(const QString& path)
{
    Close();
    m_path = path;
    const QByteArray name = path.toLocal8Bit();
    // Non-blocking also keeps the open itself from waiting for a carrier signal.
    m_fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return Fail(errno);
    // Exclusive: the kernel refuses further opens of the line, and the lock
    // keeps out a second program that opened it first (and privileged
    // ones, which the kernel lets through).
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
        return Fail(errno == EWOULDBLOCK ? EBUSY : errno);
    // Set only after the lock is held, so a port that another program has locked is left unmarked.
    if (::ioctl(m_fd, TIOCEXCL) != 0)
        return Fail(errno);

    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0)
        return Fail(errno);
    ::cfmakeraw(&tio);
    // CSIZE masks all the size bits, so it has to be cleared before CS8 is put in.
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem status lines, so a device without a carrier signal still works;
    // CREAD turns the receiver on.
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    // With both values zero a read does not wait for more bytes; the waiting is done by poll with
    // the caller's timeout.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, B115200) != 0 || ::cfsetospeed(&tio, B115200) != 0
        || ::tcsetattr(m_fd, TCSANOW, &tio) != 0)
        return Fail(errno);
    // A pseudo-terminal has no modem lines and refuses this.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(m_fd, TIOCMBIC, &lines);
    // Drops bytes received before the settings took hold, along with output not yet sent.
    if (::tcflush(m_fd, TCIOFLUSH) != 0)
        return Fail(errno);
    // Errors from before this point are not reported. A device without counters still opens, and
    // TakeLineErrors then returns 0.
    m_bCounted = ReadCounts(m_counts);
    m_error = 0;
    return true;
}

void TermiosSerialPort::Close()
{
    if (m_fd >= 0) {
        // The line's exclusive mark outlives this handle while another one
        // holds the line open; the next open would be refused.
        (void)::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
    }
    // Makes a second Close do nothing. The path and error code stay, so LastErrorText can still
    // explain a failed Open.
    m_fd = -1;
    m_bCounted = false;
}

int TermiosSerialPort::Read(BYTE* data, int size, int timeoutMs)
{
    return ReadWithin(m_fd, data, size, timeoutMs, m_error);
}

int TermiosSerialPort::Write(const BYTE* data, int size)
{
    return WriteSome(m_fd, data, size, m_error);
}

QString TermiosSerialPort::LastErrorText() const
{
    QString text = QString::fromLocal8Bit(std::strerror(m_error));
    if (m_error == EACCES) {
        // Serial lines usually belong to a group whose members may use them.
        struct stat st {};
        // Looked up by path, because a failed Open has already closed the descriptor.
        if (::stat(m_path.toLocal8Bit().constData(), &st) == 0) {
            const group* g = ::getgrgid(st.st_gid);
            text += g ? QStringLiteral(" (the device belongs to group \"%1\")").arg(QString::fromLocal8Bit(g->gr_name))
                      : QStringLiteral(" (the device belongs to group %1)").arg(st.st_gid);
        }
    }
    return text;
}

bool TermiosSerialPort::ReadCounts(int counts[5]) const
{
    serial_icounter_struct c{};
    if (m_fd < 0 || ::ioctl(m_fd, TIOCGICOUNT, &c) != 0)
        return false;
    counts[0] = c.frame;
    counts[1] = c.overrun;
    counts[2] = c.parity;
    counts[3] = c.brk;
    counts[4] = c.buf_overrun;
    return true;
}

DWORD TermiosSerialPort::TakeLineErrors()
{
    int now[5] = {};
    if (!m_bCounted || !ReadCounts(now))
        return 0;
    // In the order ReadCounts fills the array, so index i means the same error in both.
    static constexpr DWORD kBits[5] = {CE_FRAME, CE_OVERRUN, CE_RXPARITY, CE_BREAK, CE_RXOVER};
    DWORD bits = 0;
    for (int i = 0; i < 5; ++i) {
        // Only a difference matters: a framing count going from 5 to 7 sets CE_FRAME once, and the
        // new baseline clears it for the next call.
        if (now[i] != m_counts[i])
            bits |= kBits[i];
        m_counts[i] = now[i];
    }
    return bits;
}
