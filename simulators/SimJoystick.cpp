/*
 * Encodes button and axis changes as little-endian event records and writes them to a pipe.
 * Unplugging closes the write end, so a reader gets what is still queued and then end of file.
 */
#include "simulators/SimJoystick.h"

#include <fcntl.h>
#include <unistd.h>

SimJoystick::SimJoystick()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
        m_read = fds[0];
        m_write = fds[1];
        ::fcntl(m_read, F_SETFL, ::fcntl(m_read, F_GETFL) | O_NONBLOCK);
    }
}

SimJoystick::~SimJoystick()
{
    Unplug();
    if (m_read >= 0)
        ::close(m_read);
}

int SimJoystick::Open() const
{
    // Duplicates share the non-blocking flag and the queue, so a record read through one is gone
    // for the others.
    return m_read >= 0 ? ::fcntl(m_read, F_DUPFD_CLOEXEC, 0) : -1;
}

std::vector<std::uint8_t> SimJoystick::Record(std::uint8_t type, std::uint8_t number, std::int16_t value,
                                              bool initial, std::uint32_t timeMs)
{
    // Unsigned, so that -2 becomes 0xFFFE and goes out as FE FF.
    const auto v = std::uint16_t(value);
    return {std::uint8_t(timeMs),       std::uint8_t(timeMs >> 8), std::uint8_t(timeMs >> 16),
            std::uint8_t(timeMs >> 24), std::uint8_t(v),           std::uint8_t(v >> 8),
            std::uint8_t(type | (initial ? 0x80 : 0)), number};
}

void SimJoystick::Button(int number, bool down, bool initial)
{
    Write(Record(0x01, std::uint8_t(number), down ? 1 : 0, initial));
}

void SimJoystick::Axis(int number, int value)
{
    Write(Record(0x02, std::uint8_t(number), std::int16_t(value)));
}

bool SimJoystick::Write(const std::vector<std::uint8_t>& bytes)
{
    return m_write >= 0 && ::write(m_write, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

void SimJoystick::Unplug()
{
    if (m_write >= 0)
        ::close(m_write);
    // Makes a second Unplug, including the destructor's, do nothing and later writes return false.
    m_write = -1;
}
