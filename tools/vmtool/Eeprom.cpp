// vmtool eeprom FILE: a raw image of the HID amplifier's memory, read the
// way the driver reads it (in 60-byte chunks from a simulated memory that
// holds the file), printed as the configuration text; a memory that fails
// its checks, or holds more channels than an ADC frame, prints the message
// and the text of the preset taken instead.
// A 328-byte image is the model A amplifier's: it is read in 32-byte chunks
// and the record the driver would take is printed (which copy, the serial
// number, the scales and the channels).

#include "tools/vmtool/Commands.h"

#include "acquisition/CVmDrv.h"
#include "acquisition/amplifier/AmpStrings.h"
#include "acquisition/amplifier/Hid4ConfigCheck.h"
#include "acquisition/amplifier/Hid4ConfigText.h"
#include "acquisition/amplifier/ModelAEeprom.h"
#include "core/strings/StringTable.h"
#include "simulators/SimEepromHid4.h"
#include "simulators/SimModelAAmplifier.h"

#include <QFile>

#include <cstdio>

void PrintConfigText(const QString& text)
{
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (!lines.endsWith(QLatin1Char('\n')))
        lines += QLatin1Char('\n');
    std::fputs(lines.toUtf8().constData(), stdout);
}

namespace {

const char* SourceName(ModelAEeprom::Source source)
{
    switch (source) {
    case ModelAEeprom::Source::First: return "copy 1";
    case ModelAEeprom::Source::Second: return "copy 2";
    case ModelAEeprom::Source::OldFirst: return "older layout, copy 1";
    case ModelAEeprom::Source::OldSecond: return "older layout, copy 2";
    case ModelAEeprom::Source::None: break;
    }
    return "none";
}

int PrintModelAImage(const QByteArray& bytes)
{
    ModelAEeprom::Image image{};
    std::copy(bytes.begin(), bytes.end(), image.begin());
    SimEepromModelA memory(image);
    CModelAEepromTransfer transfer;
    const CModelAEepromTransfer::Step step = RunModelATransfer(transfer, memory, transfer.StartRead());
    if (step.outcome != CModelAEepromTransfer::Outcome::ReadDone) {
        std::fprintf(stderr, "vmtool eeprom: the read did not finish\n");
        return 1;
    }
    CEepromRecord record;
    const ModelAEeprom::Source source = ModelAEeprom::SelectRecord(transfer.Image(), record);
    if (source == ModelAEeprom::Source::None) {
        std::printf("%s\n", LoadStr(IDS_EEPROM_ERROR).toUtf8().constData());
        ModelAEeprom::InitRecord(2, 20, record);
    }
    std::printf("record: %s\n", SourceName(source));
    std::printf("type: %d\nserial number: %d\nchannels: %d\n", record.GetType(), record.GetSerial(),
                record.GetChannelCount());
    std::printf("adc_to_uv: %g\nadc_to_kohm: %g\nother scale: %g\nreference impedance scale: %g\nflags: %d\n",
                double(record.GetAdcToUv()), double(record.GetAdcToKohm()), double(record.GetOtherScale()),
                double(record.GetReferenceImpedanceScale()), record.GetFlags());
    const std::optional<QStringList> names = ModelAEeprom::ChannelNames(record.GetType(), record.GetChannelCount());
    if (!names) {
        std::printf("%s\n",
                    QString::asprintf(qPrintable(LoadStr(IDS_MODELA_WRONG_NCHNL)), record.GetChannelCount())
                        .toUtf8()
                        .constData());
        return 0;
    }
    std::printf("name\ttype\tx\ty\tuV\tkOhm\n");
    for (const CDrvChannel& channel : ModelAEeprom::Channels(record, *names))
        std::printf("%s\t%d\t%d\t%d\t%d\t%d\n", qPrintable(channel.name), channel.type, channel.x, channel.y,
                    channel.gainTrim, channel.auxTrim);
    return 0;
}

} // namespace

int EepromCommand(const QStringList& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: vmtool eeprom FILE\n");
        return 2;
    }
    QFile file(args.front());
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vmtool eeprom: %s does not open\n", qPrintable(args.front()));
        return 1;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() == ModelAEeprom::kImageSize)
        return PrintModelAImage(bytes);
    if (bytes.size() > SimEepromHid4::kSize) {
        std::fprintf(stderr, "vmtool eeprom: %s holds %lld bytes, more than the amplifier's %d\n",
                     qPrintable(args.front()), static_cast<long long>(bytes.size()),
                     SimEepromHid4::kSize);
        return 1;
    }
    SimEepromHid4 memory(bytes);
    CHid4EepromTransfer transfer;
    const CHid4EepromTransfer::Step step = RunEepromTransfer(transfer, memory, transfer.StartRead());
    if (step.outcome != CHid4EepromTransfer::Outcome::ReadDone) {
        std::fprintf(stderr, "vmtool eeprom: the read did not finish\n");
        return 1;
    }
    CHid4Config config = transfer.Config();
    if (step.messageId != 0) {
        std::printf("%s\n", LoadStr(step.messageId).toUtf8().constData());
    } else if (const QString why = TakeWhatAFrameHolds(config); !why.isEmpty()) {
        // As the driver takes it, and why, as vmtool dump says of a file.
        std::printf("%s\n%s\n", why.toUtf8().constData(), LoadStr(IDS_EEPROM_WRONG_FORMAT).toUtf8().constData());
    }
    PrintConfigText(ExportEepromText(config, DRV_EEPROM_READ));
    return 0;
}
