#pragma once
// The report protocol of the HID amplifier: every report is a 64-byte
// payload; byte 0 names its kind, multi-byte fields are little-endian.

#include <array>
#include <cstddef>
#include <cstdint>

using Hid4Report = std::array<std::uint8_t, 64>;

/// Commands to the amplifier (payload byte 0).
enum Hid4Command : std::uint8_t {
    HID4_IMPEDANCE_ON = 1,
    HID4_IMPEDANCE_OFF = 2,
    HID4_READ_EEPROM = 3,    // [1] count, [2..3] address
    HID4_WRITE_EEPROM = 4,   // [1] count, [2..3] address, [4..] data
    HID4_BURN_EEPROM = 7,
    HID4_BEGIN_WRITE = 8,    // [1] 0, [2..3] 0
    HID4_CAL_SIGNAL_ON = 9,
    HID4_CAL_SIGNAL_OFF = 10,
};

/// Reports of the amplifier (payload byte 0).
enum Hid4Input : std::uint8_t {
    HID4_EEPROM_DATA = 2,  // [1] count, [2..3] address, [4..] data
    HID4_EEPROM_ACK = 3,   // [1] count, [2..3] address of the written chunk
    HID4_ADC_FIRST = 16,   // 16, 17, 18: the parts of an ADC frame
};

/// The most EEPROM bytes one report carries.
constexpr int kHid4EepromChunk = 60;
/// Where the data of an EEPROM report starts.
constexpr int kHid4EepromDataOffset = 4;

/// A report of \a kind with a count and an address; the rest is zero.
inline Hid4Report MakeHid4Report(std::uint8_t kind, int count = 0, int address = 0)
{
    Hid4Report report{};
    report[0] = kind;
    report[1] = std::uint8_t(count);
    report[2] = std::uint8_t(address & 0xFF);
    report[3] = std::uint8_t((address >> 8) & 0xFF);
    return report;
}

/// The address field of an EEPROM report.
inline int Hid4ReportAddress(const std::uint8_t* payload)
{
    return payload[2] | (payload[3] << 8);
}
