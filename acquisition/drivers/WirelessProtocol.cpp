/*
 * Translates between raw 64-byte reports and the structures the drivers use. Decoding reads fixed
 * offsets without checking the type, so the caller must look at the type before it uses the
 * samples.
 */
#include "acquisition/drivers/WirelessProtocol.h"

#include <cstring>

namespace WirelessProtocol {

namespace {

void ReadSamples(const BYTE* at, std::array<std::int16_t, kChannels>& samples)
{
    // Low byte first: the bytes FE FF make 0xFFFE, which as a signed value is -2.
    for (int k = 0; k < kChannels; ++k)
        samples[size_t(k)] = std::int16_t(std::uint16_t(at[2 * k] | (at[2 * k + 1] << 8)));
}

} // namespace

Nrf24Packet DecodeNrf24(const BYTE* payload)
{
    Nrf24Packet packet;
    packet.type = payload[3];
    ReadSamples(payload + 4, packet.samples);
    return packet;
}

RadioPacket DecodeRadio(const BYTE* payload)
{
    RadioPacket packet;
    packet.type = payload[0];
    packet.link = payload[1];
    packet.status = payload[2];
    // Each byte is widened to unsigned first; shifted as an int, a high top byte would run into
    // the sign bit.
    packet.counter = std::uint32_t(payload[4]) | std::uint32_t(payload[5]) << 8 | std::uint32_t(payload[6]) << 16
                     | std::uint32_t(payload[7]) << 24;
    ReadSamples(payload + 10, packet.samples);
    return packet;
}

std::array<BYTE, kReportSize> Nrf24OpeningReport()
{
    static constexpr BYTE kOpening[] = {0x2F, 0x63, 0x06, 0x0F, 0x07, 0x08, 0x09,
                                        0x06, 0x05, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
    // Zeroed as a whole, so the bytes behind the command go out as zeros.
    std::array<BYTE, kReportSize> report{};
    std::memcpy(report.data(), kOpening, sizeof kOpening);
    return report;
}

std::array<BYTE, kReportSize> Nrf24RequestReport()
{
    // The command, its length, then "mtsr" with its terminating zero.
    static constexpr BYTE kRequest[] = {0x30, 0x05, 'm', 't', 's', 'r', 0x00};
    std::array<BYTE, kReportSize> report{};
    std::memcpy(report.data(), kRequest, sizeof kRequest);
    return report;
}

} // namespace WirelessProtocol
