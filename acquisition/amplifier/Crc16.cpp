/*
 * Folds bytes one at a time into a 16-bit remainder, using a 256-entry table that is computed at
 * compile time.
 */
#include "acquisition/amplifier/Crc16.h"

#include <array>

namespace {

constexpr std::array<std::uint16_t, 256> MakeTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned crc = byte << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        // The shifts run past bit 15 and the cast drops the excess: byte 1 reaches 0x8000 after
        // seven steps, then 0x11021, and is stored as 0x1021.
        table[byte] = std::uint16_t(crc);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kTable = MakeTable();

} // namespace

std::uint16_t Crc16Ccitt(const std::uint8_t* data, std::size_t size, std::uint16_t initial)
{
    std::uint16_t crc = initial;
    for (std::size_t i = 0; i < size; ++i)
        crc = std::uint16_t((crc << 8) ^ kTable[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}
