#pragma once
// Helpers of the amplifier configuration tests.

#include "acquisition/amplifier/CHid4Config.h"

#include <QString>

#include <cstddef>
#include <ostream>
#include <cstdint>
#include <vector>

namespace amptest {

/// CRC-16, polynomial 0x1021, most significant bit first: a bit at a time,
/// independent of the program's table.
inline std::uint16_t ReferenceCrc(const std::uint8_t* data, std::size_t size, std::uint16_t crc)
{
    for (std::size_t i = 0; i < size; ++i) {
        crc = std::uint16_t(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = std::uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

/// Every preset the amplifier offers.
inline const std::vector<int>& PresetIds()
{
    static const std::vector<int> ids = {20, 25, 35, 50, 362, 522};
    return ids;
}

inline CHid4Config Preset(int id)
{
    CHid4Config config;
    config.InitConfig(id);
    return config;
}

/// One channel and a frequency, with numbers whose bytes are easy to read.
inline CHid4Config OneChannel()
{
    CHid4Config config;
    config.version = 0x0102;
    config.model = 0x0304;
    config.serial = 0x0506;
    config.deviceRate = 1.0f;   // 00 00 80 3f
    config.adc_to_uv = 2.0f;    // 00 00 00 40
    config.adc_to_kohm = -1.0f; // 00 00 80 bf
    config.cal_amp = 0.5f;      // 00 00 00 3f
    config.cross_talk = 0.0f;
    config.n_imp_freq = 1;
    config.imp_freqs = {4.0f, 0.0f, 0.0f, 0.0f}; // 00 00 80 40
    config.flags = 2;
    CDrvChannel channel;
    channel.type = 3;
    channel.x = 6;
    channel.y = 5;
    channel.gainTrim = -2;
    channel.auxTrim = 1;
    channel.name = QStringLiteral("Cz");
    channel.flag = 1;
    config.channels = {channel};
    return config;
}

} // namespace amptest

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
