/*
 * Builds and finds the frames of the serial amplifier's protocol. Feed copies bytes into the ring
 * and Scan walks them with a small state held in members, so a frame may stop at one call and go
 * on in the next. The ring positions are 16-bit and the ring has 65536 bytes, so they wrap by
 * themselves and need no bounds check.
 */
#include "acquisition/drivers/RsProtocol.h"

#include <QtGlobal>

#include <algorithm>

QByteArray RsProtocol::MakeFrame(BYTE command, const BYTE* payload, int size)
{
    Q_ASSERT(size >= 0 && size <= kMaxPayload);
    QByteArray frame;
    frame.reserve(size + 4);
    // The largest payload, 253, gives 255, the most a byte holds. A bare kReset becomes B1 02 FF
    // 01, since 02 + FF is 101 and the sum keeps 8 bits.
    const BYTE length = BYTE(size + 2);
    BYTE sum = BYTE(length + command);
    frame.append(char(kSync)).append(char(length)).append(char(command));
    for (int i = 0; i < size; ++i) {
        frame.append(char(payload[i]));
        sum = BYTE(sum + payload[i]);
    }
    frame.append(char(sum));
    return frame;
}

void CRsFrameParser::Feed(const BYTE* data, int size, const Handler& handler)
{
    // In pieces, each scanned before the next: a frame being scanned is
    // never overwritten, however much comes at once.
    constexpr int kPiece = 4096;
    while (size > 0) {
        const int piece = std::min(size, kPiece);
        for (int i = 0; i < piece; ++i)
            m_ring[m_write++] = data[i];
        data += piece;
        size -= piece;
        Scan(handler);
    }
}

void CRsFrameParser::Scan(const Handler& handler)
{
    while (m_scan != m_write) {
        const BYTE b = m_ring[m_scan];
        if (!m_bInFrame) {
            if (b == RsProtocol::kSync) {
                m_bInFrame = true;
                m_start = std::uint16_t(m_scan + 1);
            }
        } else if (m_scan == m_start) {
            if (b < 2) {
                // Too short to hold a command: no frame began at the sync
                // byte before it.
                m_bInFrame = false;
                // The byte is then stepped over, which loses nothing: a value below 2 cannot be a
                // sync byte.
                ++m_nRejected;
            }
            m_sum = b;
            // With a length of 5 the command is at m_start + 1, the payload at + 2 to + 4 and the
            // sum at + 5.
            m_end = std::uint16_t(m_start + b);
        } else if (m_scan == std::uint16_t(m_start + 1)) {
            m_command = b;
            m_sum = BYTE(m_sum + b);
        } else if (m_scan == m_end) {
            m_bInFrame = false;
            if (b != m_sum) {
                ++m_nRejected;
                m_scan = m_start; // search on from the byte after the sync
                continue;
            }
            BYTE payload[RsProtocol::kMaxPayload];
            const int size = m_ring[m_start] - 2;
            // Copied out because the frame may run over the end of the ring, while the handler
            // takes one contiguous block.
            for (int i = 0; i < size; ++i)
                payload[i] = m_ring[std::uint16_t(m_start + 2 + i)];
            // Moved on before the call, so the scan already stands behind this frame while the
            // handler runs.
            ++m_scan;
            handler(m_command, payload, size);
            continue;
        } else {
            m_sum = BYTE(m_sum + b);
        }
        ++m_scan;
    }
}
