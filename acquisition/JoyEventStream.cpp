/*
 * Reassembles joystick records from byte runs of any length and turns them into button presses.
 * Feed fills a one-record buffer, decodes it when full and compares it with the held state, which
 * IsHeld reads and Reset clears.
 */
#include "acquisition/JoyEventStream.h"

#include <algorithm>

void JoyEventStream::Feed(const std::uint8_t* data, std::size_t size, const std::function<void(int button)>& pressed)
{
    while (size > 0) {
        // Twelve bytes into an empty buffer give one record and leave 4 bytes; the next call then
        // takes 4 at most.
        const std::size_t take = std::min(size, kRecordSize - m_partialSize);
        std::copy_n(data, take, m_partial.begin() + std::ptrdiff_t(m_partialSize));
        m_partialSize += take;
        data += take;
        size -= take;
        if (m_partialSize < kRecordSize)
            return;
        m_partialSize = 0;
        // time (4 bytes), value (int16), type, number; little-endian.
        const auto value = std::int16_t(m_partial[4] | (m_partial[5] << 8));
        // Drops the initial-state bit, so 0x81 counts as 0x01.
        const std::uint8_t type = m_partial[6] & std::uint8_t(~kInitialState);
        const int number = m_partial[7];
        if (type != kButtonEvent || number >= kButtons)
            continue;
        const bool down = value != 0;
        if (down == m_held[size_t(number)])
            continue;
        m_held[size_t(number)] = down;
        if (down && pressed)
            pressed(number);
    }
}

void JoyEventStream::Reset()
{
    m_partialSize = 0;
    m_held.fill(false);
}

bool JoyEventStream::IsHeld(int button) const
{
    return button >= 0 && button < kButtons && m_held[size_t(button)];
}
