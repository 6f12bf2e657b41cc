// vmtool dump FILE.rom: an amplifier configuration file of either kind:
// the HID amplifier's configuration (printed as its text, or refused with
// the driver's message when the amplifier could not be given it) or the
// model A record (printed field by field).

#include "tools/vmtool/Commands.h"

#include "acquisition/CVmDrv.h"
#include "acquisition/amplifier/AmpStrings.h"
#include "acquisition/amplifier/CEepromRecord.h"
#include "acquisition/amplifier/CHid4Config.h"
#include "acquisition/amplifier/Hid4ConfigCheck.h"
#include "acquisition/amplifier/Hid4ConfigText.h"
#include "acquisition/amplifier/Hid4RomFile.h"
#include "core/strings/StringTable.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"

#include <QFile>

#include <cstdio>
#include <cstring>

namespace {

// The model A file is a type word, a 32-bit length and that many bytes.
bool IsRecordFile(const QByteArray& bytes)
{
    if (bytes.size() < 6)
        return false;
    qint32 length = 0;
    std::memcpy(&length, bytes.constData() + 2, sizeof length);
    return length == bytes.size() - 6;
}

void PrintRecord(const CEepromRecord& record)
{
    std::printf("model A record: type %u, serial %u, channels %u\n", unsigned(record.GetType()),
                unsigned(record.GetSerial()), unsigned(record.GetChannelCount()));
    std::printf("adc_to_uv: %g\nadc_to_kohm: %g\n", double(record.GetAdcToUv()),
                double(record.GetAdcToKohm()));
    std::printf("scale of other types: %g\nreference impedance scale: %g\n",
                double(record.GetOtherScale()), double(record.GetReferenceImpedanceScale()));
    std::printf("flags: %d\ncrc: 0x%04x\n", record.GetFlags(), unsigned(record.GetCrc()));
    for (int i = 0; i < CEepromRecord::kSlots; ++i) {
        const CEepromRecord::Slot slot = record.GetSlot(i);
        if (slot.type == CEepromRecord::kEmpty)
            std::printf("slot %d: empty\n", i);
        else
            std::printf("slot %d: type %u, x %u, y %u, uV %d, kOhm %d\n", i, unsigned(slot.type),
                        unsigned(slot.x), unsigned(slot.y), slot.gainTrim, slot.auxTrim);
    }
}

} // namespace

int DumpRomFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vmtool dump: %s does not open\n", qPrintable(path));
        return 1;
    }
    const QByteArray bytes = file.readAll();
    CMemFile memory(bytes);
    CArchive ar(&memory, CArchive::load);
    ar.m_strFileName = path;
    try {
        if (IsRecordFile(bytes)) {
            CEepromRecord record;
            record.Serialize(ar);
            PrintRecord(record);
        } else {
            CHid4Config config;
            SerializeConfig(ar, config);
            // Refused as the driver refuses to load it.
            if (const QString refused = CheckConfigToBurn(config); !refused.isEmpty()) {
                std::fprintf(stderr, "vmtool dump: %s\n", refused.toUtf8().constData());
                return 1;
            }
            std::printf("HID amplifier configuration\n");
            PrintConfigText(ExportEepromText(config, DRV_EEPROM_READ));
        }
    } catch (const CArchiveException& e) {
        const QString text = e.m_cause == CArchiveException::badSchema && !IsRecordFile(bytes)
                                 ? LoadStr(IDS_WRONG_FILE_SCHEMA)
                                 : e.GetErrorMessage();
        std::fprintf(stderr, "vmtool dump: %s\n", text.toUtf8().constData());
        return 1;
    }
    return 0;
}
