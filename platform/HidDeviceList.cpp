#include "platform/HidDeviceList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// A uevent file is a few short lines; a longer one is no uevent file.
constexpr qint64 kMaxUevent = 16384;

// The number of "hidraw<n>", -1 for any other name.
int NodeNumber(const QString& name)
{
    if (!name.startsWith(QLatin1String("hidraw")))
        return -1;
    bool ok = false;
    const int n = name.mid(6).toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

bool ParseHex(QByteArrayView text, WORD& out)
{
    if (text.isEmpty() || text.size() > 8)
        return false;
    unsigned value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = value << 4 | unsigned(digit);
    }
    if (value > 0xFFFF)
        return false;
    out = WORD(value);
    return true;
}

} // namespace

SysfsHidDeviceList::SysfsHidDeviceList(QString classFolder, QString deviceFolder)
    : m_classFolder(std::move(classFolder)), m_deviceFolder(std::move(deviceFolder))
{
}

bool SysfsHidDeviceList::ParseHidId(const QByteArray& uevent, WORD& bus, WORD& vendor, WORD& product)
{
    for (const QByteArray& line : uevent.split('\n')) {
        if (!line.startsWith("HID_ID="))
            continue;
        const QList<QByteArray> parts = line.mid(7).trimmed().split(':');
        return parts.size() == 3 && ParseHex(parts[0], bus) && ParseHex(parts[1], vendor)
               && ParseHex(parts[2], product);
    }
    return false;
}

QString SysfsHidDeviceList::FindHidDevicePath(WORD vendor, WORD product, QString* instance) const
{
    const QDir folder(m_classFolder);
    std::vector<std::pair<int, QString>> nodes;
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const int n = NodeNumber(name);
        if (n >= 0)
            nodes.emplace_back(n, name);
    }
    std::sort(nodes.begin(), nodes.end());
    for (const auto& [number, name] : nodes) {
        const QString device = folder.filePath(name + QStringLiteral("/device"));
        QFile uevent(device + QStringLiteral("/uevent"));
        if (!uevent.open(QIODevice::ReadOnly))
            continue;
        WORD bus = 0, v = 0, p = 0;
        if (!ParseHidId(uevent.read(kMaxUevent), bus, v, p) || bus != kBusUsb || v != vendor || p != product)
            continue;
        if (instance)
            *instance = QFileInfo(device).canonicalFilePath();
        return m_deviceFolder + u'/' + name;
    }
    return {};
}
