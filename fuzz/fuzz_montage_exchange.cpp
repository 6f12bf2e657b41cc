// The montage exchange file as the import reads it: any bytes give a list of
// montages or a refusal, never a crash or a read past the input, and a list
// written back reads as the same number of montages.

#include "model/CMontage.h"
#include "model/MontageExchange.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<MontageExchangeItem> items;
    if (!ParseMontageExchange(bytes, items))
        return 0;
    for (MontageExchangeItem& item : items) {
        CMontage montage;
        montage.FromText(item.text);
        item.text = montage.ToText();
    }
    std::vector<MontageExchangeItem> again;
    if (!ParseMontageExchange(FormatMontageExchange(items), again) || again.size() != items.size())
        __builtin_trap();
    return 0;
}
