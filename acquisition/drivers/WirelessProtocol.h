#pragma once
// The input reports of the two wireless receivers and the output reports of
// the nRF24 receiver. Payloads are the 64 bytes after the report id.

#include "platform/WinTypes.h"

#include <array>
#include <cstdint>

namespace WirelessProtocol {

constexpr int kReportSize = 64;
constexpr int kChannels = 12;

/// An nRF24 packet: [3] type, [4..27] twelve signed 16-bit samples.
struct Nrf24Packet {
    int type = 0;
    std::array<std::int16_t, kChannels> samples{};
};
constexpr int kNrf24LinkRestart = 0;
constexpr int kNrf24Data = 1;

/// A radio packet: [0] type, [1] link quality, [2] status, [4..7] counter,
/// [10..33] twelve signed 16-bit samples.
struct RadioPacket {
    int type = 0;
    int link = 0;
    int status = 0;
    std::uint32_t counter = 0;
    std::array<std::int16_t, kChannels> samples{};
};
constexpr int kRadioData = 1;

/// Reads \a payload, kReportSize bytes.
Nrf24Packet DecodeNrf24(const BYTE* payload);
RadioPacket DecodeRadio(const BYTE* payload);

/// What the nRF24 receiver is sent after each opening.
std::array<BYTE, kReportSize> Nrf24OpeningReport();
/// The request that follows the impedance switch.
std::array<BYTE, kReportSize> Nrf24RequestReport();

} // namespace WirelessProtocol
