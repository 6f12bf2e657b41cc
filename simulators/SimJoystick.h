#pragma once
// A game controller's joystick node: a pipe on which the test writes the
// node's 8-byte event records while the reader holds the other end.

#include <cstdint>
#include <vector>

class SimJoystick
{
public:
    SimJoystick();
    ~SimJoystick();
    SimJoystick(const SimJoystick&) = delete;
    SimJoystick& operator=(const SimJoystick&) = delete;

    /// A new non-blocking descriptor of the node, for the reader to own;
    /// -1 when the pipe could not be made.
    int Open() const;

    /// One event record; \a initial marks the state sent at opening.
    static std::vector<std::uint8_t> Record(std::uint8_t type, std::uint8_t number, std::int16_t value,
                                            bool initial = false, std::uint32_t timeMs = 0);
    void Button(int number, bool down, bool initial = false);
    void Axis(int number, int value);
    /// Writes raw bytes (cut records); false when the pipe refused them.
    bool Write(const std::vector<std::uint8_t>& bytes);
    /// The controller goes away: the reader sees the node's end.
    void Unplug();

private:
    int m_read = -1;
    int m_write = -1;
};
