#pragma once
// The framed byte protocol of the serial amplifier, both directions:
//
//   0xB1, LEN, command, payload (LEN - 2 bytes), SUM
//
// LEN counts itself, the command and the payload; SUM is the 8-bit sum of
// LEN, the command and the payload. Multi-byte fields the host sends are
// big-endian.

#include "platform/WinTypes.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <functional>

namespace RsProtocol {

constexpr BYTE kSync = 0xB1;
/// The longest payload a frame carries.
constexpr int kMaxPayload = 253;

// Host to amplifier.
constexpr BYTE kReset = 0xFF;
constexpr BYTE kAdcInit = 0x91;
constexpr BYTE kPhotic = 0xA2;
constexpr BYTE kImpedanceOn = 0xC1;
constexpr BYTE kImpedanceOff = 0xC0;
// Amplifier to host.
constexpr BYTE kInfo = 0x00;
constexpr BYTE kSamples = 0x10;

/// One whole frame of \a command with \a size bytes of \a payload (at most
/// kMaxPayload).
QByteArray MakeFrame(BYTE command, const BYTE* payload = nullptr, int size = 0);

} // namespace RsProtocol

/// Finds the frames in the bytes of a line. Bytes go into a ring and are
/// scanned as they come, so a frame may arrive in any number of pieces. A
/// frame whose sum does not match is dropped and the search for the next
/// sync byte starts again right after its sync byte, so that a frame that
/// began inside it is still found; a length below 2 is no frame either.
class CRsFrameParser
{
public:
    static constexpr int kRingSize = 65536;

    /// A frame whose sum matched: its command and payload.
    using Handler = std::function<void(BYTE command, const BYTE* payload, int size)>;

    /// Takes \a size bytes and hands every frame completed by them to
    /// \a handler, in order.
    void Feed(const BYTE* data, int size, const Handler& handler);
    /// Forgets a frame begun: the next byte is searched for a sync byte.
    void Restart() { m_bInFrame = false; }
    /// A frame has begun and waits for more bytes.
    bool IsInFrame() const { return m_bInFrame; }

    /// Frames dropped for a wrong sum or length since construction.
    std::int64_t GetRejected() const { return m_nRejected; }

private:
    void Scan(const Handler& handler);

    std::array<BYTE, kRingSize> m_ring{};
    std::uint16_t m_write = 0;
    std::uint16_t m_scan = 0;
    bool m_bInFrame = false;
    std::uint16_t m_start = 0; // the length byte
    std::uint16_t m_end = 0;   // the sum byte
    BYTE m_sum = 0;
    BYTE m_command = 0;
    std::int64_t m_nRejected = 0;
};
