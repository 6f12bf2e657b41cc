#pragma once
// The byte stream of a Linux joystick node: 8-byte event records (time,
// value, type, number). Button events, the initial-state ones included,
// change the held-button state; a button that becomes pressed is reported
// once, however long it is held. A record cut short waits for its rest.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

class JoyEventStream
{
public:
    static constexpr int kButtons = 128;
    static constexpr std::size_t kRecordSize = 8;
    static constexpr std::uint8_t kButtonEvent = 0x01;
    static constexpr std::uint8_t kInitialState = 0x80;

    /// Takes \a size bytes; calls \a pressed with the index of each button
    /// that goes down.
    void Feed(const std::uint8_t* data, std::size_t size, const std::function<void(int button)>& pressed);
    /// Forgets the held buttons and any partial record (a new device).
    void Reset();
    bool IsHeld(int button) const;

private:
    std::array<std::uint8_t, kRecordSize> m_partial{};
    std::size_t m_partialSize = 0;
    std::array<bool, kButtons> m_held{};
};
