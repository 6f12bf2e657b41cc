// The clipboard text pasted into a column of the model A amplifier's
// channels dialog: the lines taken are at most twenty, none empty, none
// holding a line break; read into a record as the edits would hold them,
// every pasted column either is refused whole, leaving the record as it
// was, or stores trims within +-127 and places of single digits.

#include "acquisition/amplifier/ChannelsConfigForm.h"
#include "acquisition/amplifier/ModelAEeprom.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = ChannelsConfig::PasteLines(text);
    if (lines.size() > ChannelsConfig::kRows)
        std::abort();
    for (const QString& line : lines)
        if (line.isEmpty() || line.contains(u'\n'))
            std::abort();

    CEepromRecord record;
    ModelAEeprom::InitRecord(2, 20, record);
    // The column pasted into the trims and, shifted, into the places.
    for (int column = 0; column < 3; ++column) {
        ChannelsConfig::Form form = ChannelsConfig::Show(record);
        auto& target = column == 0 ? form.adc : column == 1 ? form.imp : form.xy;
        for (int k = 0; k < int(lines.size()); ++k)
            target[size_t(k)] = lines[k];
        CEepromRecord read = record;
        const ChannelsConfig::Refusal refusal = ChannelsConfig::Read(form, read);
        if (refusal.field >= 0) {
            if (!(read == record))
                std::abort();
            continue;
        }
        for (int k = 0; k < int(lines.size()); ++k) {
            const CEepromRecord::Slot slot = read.GetSlot(k);
            if (slot.gainTrim < -127 || slot.auxTrim < -127 || slot.x > 9 || slot.y > 9)
                std::abort();
        }
    }
    return 0;
}
