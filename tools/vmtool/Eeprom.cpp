// vmtool eeprom FILE: a raw image of the HID amplifier's memory, read the
// way the driver reads it (in 60-byte chunks from a simulated memory that
// holds the file), printed as the configuration text; a memory that fails
// its checks prints the message and the text of the preset taken instead.

#include "tools/vmtool/Commands.h"

#include "acquisition/CVmDrv.h"
#include "acquisition/amplifier/Hid4ConfigText.h"
#include "core/strings/StringTable.h"
#include "simulators/SimEepromHid4.h"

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
    if (step.messageId != 0)
        std::printf("%s\n", LoadStr(step.messageId).toUtf8().constData());
    PrintConfigText(ExportEepromText(transfer.Config(), DRV_EEPROM_READ));
    return 0;
}
