// The built-in configurations of the HID amplifier.

#include "acquisition/amplifier/CHid4Config.h"

#include "acquisition/drivers/CDrvGenerator.h"

#include <iterator>

namespace {

// Serves both preset 20 and preset 362. The latter finds X1 and X2 by name to rename them, so
// these two names have to stay.
constexpr CDrvChannelPlace k20[] = {
    {"A1", 0, 2},  {"X1", 0, 5}, {"T5", 1, 3}, {"T3", 1, 2}, {"F7", 1, 1},
    {"O1", 2, 4},  {"P3", 2, 3}, {"C3", 2, 2}, {"F3", 2, 1}, {"Fp1", 2, 0},
    {"O2", 4, 4},  {"P4", 4, 3}, {"C4", 4, 2}, {"F4", 4, 1}, {"Fp2", 4, 0},
    {"T6", 5, 3},  {"T4", 5, 2}, {"F8", 5, 1}, {"X2", 6, 5}, {"A2", 6, 2},
};

constexpr CDrvChannelPlace k35[] = {
    {"X5", 0, 4},  {"X4", 0, 3},  {"X3", 0, 2},  {"X2", 0, 1},  {"X1", 0, 0},
    {"X7", 1, 4},  {"A1", 1, 2},  {"X6", 1, 0},  {"T5", 2, 3},  {"T3", 2, 2},
    {"F7", 2, 1},  {"O1", 3, 4},  {"P3", 3, 3},  {"C3", 3, 2},  {"F3", 3, 1},
    {"Fp1", 3, 0}, {"Pz", 4, 3},  {"Cz", 4, 2},  {"Fz", 4, 1},  {"O2", 5, 4},
    {"P4", 5, 3},  {"C4", 5, 2},  {"F4", 5, 1},  {"Fp2", 5, 0}, {"T6", 6, 3},
    {"T4", 6, 2},  {"F8", 6, 1},  {"X9", 7, 4},  {"A2", 7, 2},  {"X8", 7, 0},
    {"X14", 8, 4}, {"X13", 8, 3}, {"X12", 8, 2}, {"X11", 8, 1}, {"X10", 8, 0},
};

// The first 24 of the 50-channel preset; E25 .. E50 follow.
constexpr const char* k50Names[] = {
    "Fp1", "F3", "C3", "P3", "O1", "A1",  "Fp2", "F4", "C4", "P4", "O2", "A2",
    "F7",  "T3", "T5", "F8", "T4", "T6",  "Fpz", "Fz", "Cz", "Pz", "Oz", "Delt.R",
};

// Fills a grid six rows deep, column by column: channel 23 lies at x 3, y 5 and channel 49 at x 8,
// y 1. Names count from 1, so index 24 becomes E25.
std::vector<CDrvChannel> Make50()
{
    std::vector<CDrvChannel> channels(50);
    for (int c = 0; c < 50; ++c) {
        channels[size_t(c)].name = c < int(std::size(k50Names))
                                       ? QString::fromLatin1(k50Names[c])
                                       : QStringLiteral("E%1").arg(c + 1);
        channels[size_t(c)].x = std::uint8_t(c / 6);
        channels[size_t(c)].y = std::uint8_t(c % 6);
    }
    return channels;
}

// The comparison is exact and case-sensitive, and a name that is not found changes nothing and is
// not reported.
void Rename(std::vector<CDrvChannel>& channels, const char* from, const char* to)
{
    for (CDrvChannel& channel : channels) {
        if (channel.name == QLatin1String(from))
            channel.name = QString::fromLatin1(to);
    }
}

// The 25 channels of the demo table with X2 and X3 left out; the other two
// extra inputs carry the limb leads.
std::vector<CDrvChannel> Make522()
{
    std::vector<CDrvChannel> channels;
    for (const CDrvChannel& channel : CDrvGenerator::MakeChannels()) {
        if (channel.name != QLatin1String("X2") && channel.name != QLatin1String("X3"))
            channels.push_back(channel);
    }
    Rename(channels, "X1", "LA");
    Rename(channels, "X4", "RA");
    return channels;
}

} // namespace

float CHid4Config::DefaultAdcToUv()
{
    // Comes to about 0.0248; the arithmetic is done in double and rounded once to float.
    return float(0.0005208333333333333 / 21.0 * 1000.0);
}

float CHid4Config::DefaultAdcToKohm()
{
    // The same factor as in DefaultAdcToUv, divided further by 20 and 0.9, that is by 18: about
    // 0.00138.
    return float(0.0005208333333333333 / 21.0 * 1000.0 / 20.0 / 0.9);
}

int CHid4Config::SamplesPerFrame() const
{
    // A frame has one of two sizes, whatever the channel count: preset 20 takes the small one,
    // presets 35 and 50 the large one. Callers that step through frame data must use this size,
    // not the number of channels.
    return channels.size() > size_t(kSmallFrame) ? kLargeFrame : kSmallFrame;
}

// Builds the channel table first, then resets the whole configuration, so values set earlier do
// not survive a preset. An unknown id returns false before the reset and leaves everything as it
// was.
bool CHid4Config::InitConfig(int id)
{
    std::vector<CDrvChannel> table;
    bool modelA = false;
    switch (id) {
    case 0:
        // Id 0 counts as success but keeps the present configuration.
        return true;
    case 20:
        table = MakeDrvChannels(k20);
        break;
    case 25:
        table = CDrvGenerator::MakeChannels();
        break;
    case 35:
        table = MakeDrvChannels(k35);
        break;
    case 50:
        table = Make50();
        break;
    // The places of preset 20 with two inputs renamed and the model A flag set.
    case 362:
        table = MakeDrvChannels(k20);
        Rename(table, "X1", "LA");
        Rename(table, "X2", "RA");
        modelA = true;
        break;
    case 522:
        table = Make522();
        modelA = true;
        break;
    default:
        return false;
    }
    *this = CHid4Config();
    // Flags and channels are set after the reset above, which would otherwise wipe them.
    flags = modelA ? kModelAFlag : 0;
    channels = std::move(table);
    // Neighbours alternate between the two test frequencies; the second bank
    // of 25 starts on the other one.
    for (int c = 0; c < int(channels.size()); ++c)
        channels[size_t(c)].flag = std::uint8_t(c < kSmallFrame ? (c & 1) : 1 - (c & 1));
    return true;
}
