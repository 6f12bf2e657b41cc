// The amplifier configuration text as a user may type it: any text is
// accepted or refused with a message, and an accepted configuration
// exports to a text that imports back to the same export.

#include "acquisition/amplifier/CHid4Config.h"
#include "acquisition/amplifier/Hid4ConfigText.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CHid4Config config;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!ImportEepromText(text, config).isEmpty())
        return 0;
    const QString exported = ExportEepromText(config, 2);
    CHid4Config again;
    if (!ImportEepromText(exported, again).isEmpty() || ExportEepromText(again, 2) != exported)
        std::abort();
    return 0;
}
