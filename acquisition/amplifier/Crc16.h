#pragma once
// CRC-16 with the CCITT polynomial 0x1021, most significant bit first, no
// final XOR: the checksum of the amplifiers' memory images.

#include <cstddef>
#include <cstdint>

std::uint16_t Crc16Ccitt(const std::uint8_t* data, std::size_t size, std::uint16_t initial);
