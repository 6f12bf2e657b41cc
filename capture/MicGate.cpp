/*
 * Delays blocks in a ring and releases them while the read number is below the end number.
 */
#include "capture/MicGate.h"

#include "capture/MicLevel.h"

#include <algorithm>

QByteArray MicGate::Push(const QByteArray& block)
{
    Slot& slot = m_ring[size_t(m_count % kSlots)];
    slot.block = block;
    slot.level = PeakBitLength(block);
    m_level = slot.level;
    // If block 10 is loud and the gate closed, m_read becomes 8 and m_end 18.
    if (slot.level > m_threshold) {
        // Never before the first block, nor back over blocks already sent.
        if (!IsOpen())
            m_read = std::max({m_count - kLeadIn, m_read, qint64(0)});
        m_end = m_count + kTail;
    }
    ++m_count;
    if (m_read < m_count && m_read < m_end)
        return m_ring[size_t(m_read++ % kSlots)].block;
    return {};
}
