// Montages and hookups from damaged archives and texts: any input gives a
// result or an archive exception, never a crash or a read past the input.

#include "model/CHookup.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0: {
        CMemFile file(bytes);
        CArchive ar(&file, CArchive::load);
        CMontage montage;
        CHookup hookup;
        try {
            montage.Serialize(ar);
            hookup.Serialize(ar);
        } catch (const CArchiveException&) {
        }
        break;
    }
    case 1: {
        CMontage montage;
        montage.FromText(QString::fromUtf8(bytes));
        CMontage back;
        back.FromText(montage.ToText());
        break;
    }
    default: {
        CHookup hookup;
        hookup.FromText(QString::fromUtf8(bytes));
        break;
    }
    }
    return 0;
}
