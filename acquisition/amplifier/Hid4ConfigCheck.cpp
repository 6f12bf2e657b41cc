#include "acquisition/amplifier/Hid4ConfigCheck.h"

#include "acquisition/amplifier/AmpStrings.h"
#include "acquisition/amplifier/CHid4Config.h"
#include "acquisition/amplifier/CHid4EepromImage.h"
#include "core/strings/StringTable.h"

QString CheckChannelCount(long long count)
{
    // An ADC frame holds at most 50 samples: with more channels the driver
    // would take a preset in place of the configuration.
    if (count <= 0 || count > CHid4Config::kLargeFrame)
        return LoadStr(IDS_IMPORT_NCHANNEL);
    return {};
}

QString TakeWhatAFrameHolds(CHid4Config& config)
{
    const long long count = static_cast<long long>(config.channels.size());
    if (count <= CHid4Config::kLargeFrame)
        return {};
    config.InitConfig(25);
    return CheckChannelCount(count);
}

QString CheckConfigToBurn(const CHid4Config& config)
{
    QString error = CheckChannelCount(static_cast<long long>(config.channels.size()));
    if (!error.isEmpty())
        return error;
    CHid4EepromImage image;
    if (image.Build(config, &error) == 0)
        return error;
    return {};
}
