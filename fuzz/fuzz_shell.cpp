// What the shell reads from outside: band texts, scale lists (stored and
// typed), band frequencies typed, the list
// windows' stored columns, the view toolbar's layout and the key texts of the shortcut tables from the
// settings file, the lines a second start sends over the local socket, the
// kernel's device descriptions, menu tables, and the numbers typed on the
// video page. Any input gives a result,
// never a crash or a read past the input.

#include "shell/CAppSettings.h"
#include "model/CBandSetting.h"
#include "shell/CSingleInstance.h"
#include "shell/SettingsText.h"
#include "shell/ToolbarLayout.h"
#include "shell/VideoRecSettings.h"
#include "core/keys/CShortcutTable.h"
#include "core/settings/ColumnLayout.h"
#include "core/strings/MenuTable.h"
#include "platform/HidDeviceList.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 11) {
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
    case 2: {
        // A stored column layout: whatever it holds, every column stays
        // once, and the visible count within the columns.
        const QList<QByteArray> parts = bytes.split('\0');
        ColumnLayout layout;
        for (UINT id : {136u, 130u, 131u, 205u})
            layout.AddColumn(id, 100, 0, id != 205u, int(id));
        const int visible = parts.size() > 2 ? parts[2].toInt() : int(size);
        layout.Load(visible, QString::fromUtf8(parts.value(0)), QString::fromUtf8(parts.value(1)));
        std::vector<UINT> ids;
        for (const ListColumn& c : layout.Columns()) {
            ids.push_back(c.id);
            if (c.width < 1 || c.width > ColumnLayout::kMaxWidth)
                std::abort();
        }
        std::sort(ids.begin(), ids.end());
        if (ids != std::vector<UINT>{130u, 131u, 136u, 205u} || layout.VisibleCount() < 0
            || layout.VisibleCount() > 4)
            std::abort();
        break;
    }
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
    case 6: {
        // A stored key text: one that parses reads back as itself, and a
        // table holding it gives at most one accelerator.
        const QString text = QString::fromUtf8(bytes);
        ACCEL accel;
        if (CShortcutTable::ParseKeyText(text, accel)
            && KeyText(accel.key, {(accel.fVirt & FCONTROL) != 0, (accel.fVirt & FSHIFT) != 0,
                                   (accel.fVirt & FALT) != 0})
                   != text)
            std::abort();
        const ShortcutDef rows[] = {{100, "F1"}, {0, kShortcutEnd}};
        CShortcutTable table(0, rows);
        table.SetText(0, text);
        CAccelTable accelerators;
        table.BuildAccelTable(accelerators);
        if (accelerators.Entries().size() > 1 || table.IsShortcutDown(100) || table.GetMenuKeyText(100) != text)
            std::abort();
        break;
    }
    case 7: {
        // A typed value list: tidied once, it stays as it is, and the
        // settings read back every value of it.
        const QString text = SettingsText::NormalizeScaleTable(QString::fromUtf8(bytes));
        const std::vector<double> values = CAppSettings::ParseScaleTable(text);
        if (SettingsText::NormalizeScaleTable(text) != text || values.size() > size_t(SettingsText::kMaxScaleValues)
            || !std::is_sorted(values.begin(), values.end()) || qsizetype(values.size()) != text.count(u' '))
            std::abort();
        break;
    }
    case 8: {
        // A typed band frequency: within its range, and shown in a form
        // that reads back as itself.
        const double hz = SettingsText::ParseBandFrequency(QString::fromUtf8(bytes));
        if (!(hz >= 0 && hz <= SettingsText::kMaxBandFrequency))
            std::abort();
        const QString shown = SettingsText::FormatBandFrequency(hz);
        if (SettingsText::FormatBandFrequency(SettingsText::ParseBandFrequency(shown)) != shown)
            std::abort();
        break;
    }
    case 9: {
        // A typed quality, stream size or sampling rate: stored only within
        // its limits, and a rate taken reads back as itself.
        const QString text = QString::fromUtf8(bytes);
        const int quality = VideoRecSettings::QualityOfText(text);
        const int stream = VideoRecSettings::StreamSizeOfText(text);
        if (quality < VideoRecSettings::kMinQuality || quality > VideoRecSettings::kMaxQuality
            || stream < VideoRecSettings::kMinStreamSize || stream > VideoRecSettings::kMaxStreamSize)
            std::abort();
        int hz = -1;
        if (SettingsText::ParseWholeNumber(text, hz, VideoRecSettings::kMinSampleRate,
                                           VideoRecSettings::kMaxSampleRate)) {
            int again = -1;
            if (hz < VideoRecSettings::kMinSampleRate || hz > VideoRecSettings::kMaxSampleRate
                || !SettingsText::ParseWholeNumber(QString::number(hz), again, hz, hz))
                std::abort();
        } else if (hz != -1) {
            std::abort();
        }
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
