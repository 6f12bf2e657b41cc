// What the shell reads from outside: band texts, scale lists and the view
// toolbar's layout from the settings file, the lines a second start sends
// over the local socket, the kernel's device descriptions, and menu
// tables. Any input gives a result, never a crash or a read past the input.

#include "shell/CAppSettings.h"
#include "shell/CBandSetting.h"
#include "shell/CSingleInstance.h"
#include "shell/ToolbarLayout.h"
#include "core/strings/MenuTable.h"
#include "platform/HidDeviceList.h"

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
    switch (data[0] % 6) {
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
    case 3: {
        const std::vector<UINT> ids = ToolbarLayout::FromBytes(bytes);
        bool button = false;
        for (UINT id : ids) {
            if (!ToolbarLayout::InPalette(id))
                std::abort();
            button |= id != 0;
        }
        if (!button)
            std::abort();
        break;
    }
    case 4: {
        WORD bus = 0, vendor = 0, product = 0;
        SysfsHidDeviceList::ParseHidId(bytes, bus, vendor, product);
        break;
    }
    case 5: {
        std::map<UINT, MenuItem> menus;
        ParseMenuTable(QString::fromUtf8(bytes), menus);
        for (const auto& [id, menu] : menus)
            if (id == 0 || MenuCommandIds(menu).size() > size_t(size))
                std::abort();
        break;
    }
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
