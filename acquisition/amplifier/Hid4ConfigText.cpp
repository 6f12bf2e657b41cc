/*
 * Writes a configuration as text and builds one from such text. Import looks up the [Main] values
 * by key, then places each [Channels] line by the channel number it carries, so those lines may
 * come in any order. Counts are checked before they size or index anything. The result grows in a
 * copy of the caller's configuration, which also supplies whatever the text does not carry, and is
 * handed over after CheckConfigToBurn accepts it.
 */
#include "acquisition/amplifier/Hid4ConfigText.h"

#include "acquisition/amplifier/AmpStrings.h"
#include "acquisition/amplifier/CHid4Config.h"
#include "acquisition/amplifier/Hid4ConfigCheck.h"
#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "core/text/TextParse.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

const QString kMain = QStringLiteral("Main");
const QString kChannels = QStringLiteral("Channels");

QString Message(UINT id, int value)
{
    return FormatString(LoadStr(id).toUtf8().constData(), value);
}

QString Value(const QString& text, const char* key)
{
    QString value;
    GetNameValue(text, kMain, QString::fromLatin1(key), value);
    return value;
}

// atoi: the leading integer, 0 without one.
long long IntValue(const QString& text, const char* key)
{
    return ParseLeadingInteger(Value(text, key)).value_or(0);
}

// atof: the leading number, 0 without one; never the user's locale.
double LeadingDouble(const QString& text)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    // from_chars takes a minus sign but no plus, so one plus is skipped here. Where no number
    // follows, it leaves value at 0.
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0.0;
    if (begin != end && *begin != '+')
        std::from_chars(begin, end, value);
    return value;
}

float FloatValue(const QString& text, const char* key)
{
    return float(LeadingDouble(Value(text, key)));
}

// A number held within what the field \a T can store.
template <class T>
T Held(double value)
{
    // The clamp has to come before the cast, since converting a double outside the target's range
    // is undefined. For an 8-bit unsigned field 300 gives 255, -3 gives 0, and 3.9 is cut to 3.
    return T(std::clamp(value, double(std::numeric_limits<T>::min()),
                        double(std::numeric_limits<T>::max())));
}

} // namespace

QString ExportEepromText(const CHid4Config& config, int state)
{
    if (state == 0 || state == 1)
        return QStringLiteral("#device is not ready!");
    // The names must match the keys that ImportEepromText looks up. The last line stays open for
    // the frequencies added by the loop below.
    QString text = FormatString(
        "[Main]\r\nversion\t\t= %d\r\nmodel\t\t= %d\r\nserial\t\t= %d\r\nFs\t\t= %f\r\n"
        "adc_to_uv\t= %f\r\nadc_to_kohm\t= %f\r\ncal_amp\t\t= %f\r\ncross_talk\t= %f\r\n"
        "SeriaA\t\t= %d\r\nn_imp_freq\t= %d\r\nimp_freqs\t\t=",
        config.version, config.model, config.serial, double(config.deviceRate),
        double(config.adc_to_uv), double(config.adc_to_kohm), double(config.cal_amp),
        double(config.cross_talk), config.IsModelA() ? 1 : 0, config.n_imp_freq);
    // The count comes from the configuration, so it is capped at kMaxImpFreqs before it serves as
    // an index.
    for (int i = 0; i < std::min<int>(config.n_imp_freq, CHid4Config::kMaxImpFreqs); ++i)
        text += FormatString("%.03f\t", double(config.imp_freqs[size_t(i)]));
    text += QStringLiteral("\r\n");
    text += FormatString("nchannel\t\t=%d\r\n", int(config.channels.size()));
    text += QStringLiteral("\r\n[Channels]\r\n#N\tName\tX\tY\tuV\tkOhm\tImpFreq\r\n");
    for (int c = 0; c < int(config.channels.size()); ++c) {
        const CDrvChannel& channel = config.channels[size_t(c)];
        // Import insists on exactly these seven tab-separated fields in this order, with channels
        // numbered from 0; a change here needs the same change there.
        text += FormatString("%d\t%s\t%d\t%d\t%d\t%d\t%d\r\n", c, channel.name.toUtf8().constData(),
                             channel.x, channel.y, channel.gainTrim, channel.auxTrim, channel.flag);
    }
    return text;
}

QString ImportEepromText(const QString& text, CHid4Config& config)
{
    QString value;
    // A missing key counts as 0 channels, which the check below refuses.
    const long long nchannel = GetNameValue(text, kMain, QStringLiteral("nchannel"), value)
                                   ? ParseLeadingInteger(value).value_or(0)
                                   : 0;
    if (const QString refused = CheckChannelCount(nchannel); !refused.isEmpty())
        return refused;
    // Narrowing is harmless only after the check: 4294967297 would otherwise turn into 1 channel.
    const int channelCount = int(nchannel);

    CHid4Config read = config;
    read.version = Held<std::uint16_t>(double(IntValue(text, "version")));
    read.model = Held<std::uint16_t>(double(IntValue(text, "model")));
    read.serial = Held<std::uint16_t>(double(IntValue(text, "serial")));
    read.deviceRate = FloatValue(text, "Fs");
    read.adc_to_uv = FloatValue(text, "adc_to_uv");
    read.adc_to_kohm = FloatValue(text, "adc_to_kohm");
    read.cal_amp = FloatValue(text, "cal_amp");
    read.cross_talk = FloatValue(text, "cross_talk");
    // Just this bit is changed; the other flags stay as the caller's configuration had them.
    if (IntValue(text, "SeriaA") != 0)
        read.flags |= CHid4Config::kModelAFlag;
    else
        read.flags &= ~CHid4Config::kModelAFlag;

    const long long frequencies = IntValue(text, "n_imp_freq");
    // The count is tested as a wide integer before it is narrowed to 16 bits. The clamp serves
    // only the number in the message.
    if (frequencies < 0 || frequencies > CHid4Config::kMaxImpFreqs)
        return Message(IDS_IMPORT_N_IMP_FREQ,
                       int(std::clamp<long long>(frequencies, std::numeric_limits<int>::min(),
                                                 std::numeric_limits<int>::max())));
    read.n_imp_freq = std::uint16_t(frequencies);
    QStringList tokens;
    SplitTokens(Value(text, "imp_freqs"), tokens);
    if (tokens.size() != frequencies)
        return Message(IDS_IMPORT_IMP_FREQS, int(frequencies));
    // Clearing first keeps frequencies of the old configuration from lingering behind a shorter
    // new list.
    read.imp_freqs.fill(0.0f);
    for (int i = 0; i < int(frequencies); ++i)
        read.imp_freqs[size_t(i)] = float(LeadingDouble(tokens[i]));

    QStringList lines;
    FindLinesByName(text, kChannels, lines);
    std::vector<CDrvChannel> channels(static_cast<size_t>(channelCount));
    std::vector<bool> defined(size_t(channelCount), false);
    for (int line = 0; line < lines.size(); ++line) {
        // Comment lines are passed over before the field count is tested, so they need not have
        // seven fields.
        if (IsCommentLine(lines[line]))
            continue;
        QStringList fields;
        if (SplitByChar(lines[line], QLatin1Char('\t'), fields) != 7)
            return Message(IDS_IMPORT_FIELD_COUNT, line);
        double number = 0.0;
        if (!ParseNumber(fields[0], &number))
            return Message(IDS_IMPORT_CHANNEL_NUMBER, line);
        // The test is made on the double, before the cast to int: with 25 channels, 0 to 24 pass.
        // The message carries the channel count, not the number that was refused.
        if (number < 0.0 || number >= double(channelCount))
            return Message(IDS_IMPORT_CHANNEL_RANGE, channelCount);
        const int c = int(number);
        // In the order of fields 2 to 6, so that index f names the error for fields[f + 2].
        static constexpr UINT kFieldErrors[] = {IDS_IMPORT_X, IDS_IMPORT_Y, IDS_IMPORT_UV_TRIM,
                                                IDS_IMPORT_KOHM_TRIM, IDS_IMPORT_IMP_FREQ_INDEX};
        double values[5];
        for (int f = 0; f < 5; ++f) {
            if (!ParseNumber(fields[f + 2], &values[f]))
                return Message(kFieldErrors[f], c);
        }
        CDrvChannel channel;
        channel.name = fields[1];
        channel.x = Held<std::uint8_t>(values[0]);
        channel.y = Held<std::uint8_t>(values[1]);
        channel.gainTrim = Held<std::int8_t>(values[2]);
        channel.auxTrim = Held<std::int8_t>(values[3]);
        channel.flag = Held<std::uint8_t>(values[4]);
        // A number given twice is no error: the later line replaces the earlier one.
        channels[size_t(c)] = channel;
        defined[size_t(c)] = true;
    }
    // Reports the lowest channel without a line: with three channels and lines for 0 and 2, that
    // is 1.
    const auto missing = std::find(defined.begin(), defined.end(), false);
    if (missing != defined.end())
        return Message(IDS_IMPORT_CHANNEL_MISSING, int(missing - defined.begin()));
    read.channels = std::move(channels);

    // A configuration the amplifier cannot store is refused here, where the
    // user still sees the text.
    if (const QString refused = CheckConfigToBurn(read); !refused.isEmpty())
        return refused;
    config = std::move(read);
    return {};
}
