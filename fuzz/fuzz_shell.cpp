// What the shell reads from outside: band texts and scale lists from the
// settings file, and the lines a second start sends over the local socket.
// Any input gives a result, never a crash or a read past the input.

#include "shell/CAppSettings.h"
#include "shell/CBandSetting.h"
#include "shell/CSingleInstance.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0: {
        CBandSetting band;
        if (band.FromText(QString::fromUtf8(bytes))) {
            CBandSetting again;
            again.FromText(band.ToText());
        }
        break;
    }
    case 1:
        for (double v : CAppSettings::ParseScaleTable(QString::fromUtf8(bytes)))
            if (!(v > 0))
                std::abort();
        break;
    default:
        for (const QByteArray& line : bytes.split('\n')) {
            QString path;
            if (CSingleInstance::ParseLine(line, &path) == CSingleInstance::Open && !path.startsWith(u'/'))
                std::abort();
        }
        break;
    }
    return 0;
}
