/*
 * Writes the amplifier configuration to a binary archive and reads it back, the archive's
 * direction choosing between Store and Load. The record carries no field tags, so both functions
 * must keep the same order and widths. Load fills a copy and moves it over the caller's
 * configuration as its last step.
 */
#include "acquisition/amplifier/Hid4RomFile.h"

#include "acquisition/amplifier/CHid4Config.h"
#include "platform/CArchive.h"

#include <algorithm>

namespace {

constexpr LONG kSchema = 1;
// A channel's five bytes, the shortest name and its frequency index.
constexpr int kMinChannelBytes = 7;

void Store(CArchive& ar, const CHid4Config& config)
{
    ar << kSchema;
    ar << WORD(config.version) << WORD(config.model) << WORD(config.serial);
    ar << config.deviceRate << config.adc_to_uv << config.adc_to_kohm << config.cal_amp
       << config.cross_talk;
    // The clamped count is both written and used as the loop bound, so the record announces just
    // as many frequencies as follow it.
    const int frequencies = std::min<int>(config.n_imp_freq, CHid4Config::kMaxImpFreqs);
    ar << WORD(frequencies);
    for (int i = 0; i < frequencies; ++i)
        ar << config.imp_freqs[size_t(i)];
    ar << LONG(config.flags) << LONG(config.channels.size());
    for (const CDrvChannel& channel : config.channels) {
        ar << BYTE(channel.type) << BYTE(channel.x) << BYTE(channel.y) << char(channel.gainTrim)
           << char(channel.auxTrim);
        ar << channel.name;
        ar << BYTE(channel.flag);
    }
}

void Load(CArchive& ar, CHid4Config& config)
{
    LONG schema = 0;
    ar >> schema;
    if (schema != kSchema)
        AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
    // An exception in any later read leaves through this copy, with the caller's configuration
    // still whole.
    CHid4Config read = config;
    WORD version = 0, model = 0, serial = 0;
    ar >> version >> model >> serial;
    read.version = version;
    read.model = model;
    read.serial = serial;
    ar >> read.deviceRate >> read.adc_to_uv >> read.adc_to_kohm >> read.cal_amp >> read.cross_talk;
    WORD frequencies = 0;
    ar >> frequencies;
    ar.CheckAvailable(frequencies, sizeof(float));
    read.imp_freqs.fill(0.0f);
    for (int i = 0; i < frequencies; ++i) {
        float frequency = 0.0f;
        ar >> frequency;
        // Surplus frequencies are read but dropped, to keep the archive at the right place: of 6
        // stored, 4 are kept and the flags still follow.
        if (i < CHid4Config::kMaxImpFreqs)
            read.imp_freqs[size_t(i)] = frequency;
    }
    read.n_imp_freq = std::min<WORD>(frequencies, CHid4Config::kMaxImpFreqs);
    LONG flags = 0, count = 0;
    ar >> flags >> count;
    read.flags = flags;
    // A negative count must become 0 before the cast to quint64, which would turn -1 into a huge
    // number.
    count = std::max<LONG>(count, 0);
    ar.CheckAvailable(quint64(count), kMinChannelBytes);
    read.channels.clear();
    for (LONG c = 0; c < count; ++c) {
        CDrvChannel channel;
        char gainTrim = 0, auxTrim = 0;
        ar >> channel.type >> channel.x >> channel.y >> gainTrim >> auxTrim;
        channel.gainTrim = std::int8_t(gainTrim);
        channel.auxTrim = std::int8_t(auxTrim);
        ar >> channel.name;
        ar >> channel.flag;
        // Channels past the limit are likewise consumed without being kept.
        if (c < CHid4Config::kMaxChannels)
            read.channels.push_back(channel);
    }
    config = std::move(read);
}

} // namespace

void SerializeConfig(CArchive& ar, CHid4Config& config)
{
    if (ar.IsStoring())
        Store(ar, config);
    else
        Load(ar, config);
}
