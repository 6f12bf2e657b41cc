#pragma once
// One input the device offers, with its default electrode name and place.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

struct CDrvChannel
{
    std::uint8_t type = 0;    // copied into the electrode's type
    std::uint8_t x = 0;       // column on the head grid (0..6)
    std::uint8_t y = 0;       // row on the head grid (0..5)
    std::int8_t gainTrim = 0; // per mille on the amplifier's gain
    std::int8_t auxTrim = 0;  // per mille on the impedance scale
    QString name;             // default electrode name ("Fp1", "X1")
    std::uint8_t flag = 0;    // impedance test-frequency index
    double gain = 0.0;        // explicit gain, uV per unit; 0: from the trims
    int reserved = -1;

    friend bool operator==(const CDrvChannel&, const CDrvChannel&) = default;
};

/// A channel's default name and grid place, a row of a device's channel table.
struct CDrvChannelPlace
{
    const char* name;
    std::uint8_t x;
    std::uint8_t y;
};

/// The channels of \a table in order, everything else at its default.
template <std::size_t N>
std::vector<CDrvChannel> MakeDrvChannels(const CDrvChannelPlace (&table)[N])
{
    std::vector<CDrvChannel> channels;
    for (const CDrvChannelPlace& place : table) {
        CDrvChannel channel;
        channel.name = QString::fromLatin1(place.name);
        channel.x = place.x;
        channel.y = place.y;
        channels.push_back(channel);
    }
    return channels;
}
