/*
 * Finds USB HID devices by reading the hidraw class folder in sysfs. Enumerate turns each usable
 * entry into a node with its identity and paths, and FindHidDevicePath picks the first match that
 * can be opened. Nothing is cached, so each search reads the folder again.
 */
#include "platform/HidDeviceList.h"

#include "platform/HidOpener.h"
#include "platform/Uevent.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <unistd.h>

namespace {

// A uevent file is a few short lines; a longer one is no uevent file.
constexpr qint64 kMaxUevent = 16384;

// The number of "hidraw<n>", -1 for any other name.
int NodeNumber(const QString& name)
{
    if (!name.startsWith(QLatin1String("hidraw")))
        return -1;
    bool ok = false;
    // Rejects names with anything but a number after the prefix, such as "hidrawx".
    const int n = name.mid(6).toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

bool ParseHex(QByteArrayView text, WORD& out)
{
    // Eight hex digits are the most that fit in 32 bits, so the shifts below cannot lose any.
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
    // Leading zeros are fine but the value must fit 16 bits: "0000ABCD" passes, "00010000" does
    // not. out is written only on success.
    if (value > 0xFFFF)
        return false;
    out = WORD(value);
    return true;
}

} // namespace

// A null opener selects the shared DeviceNodeOpener.
SysfsHidDeviceList::SysfsHidDeviceList(QString sysfsRoot, QString deviceFolder, HidOpener* opener)
    : m_classFolder(sysfsRoot + QStringLiteral("/class/hidraw")), m_deviceFolder(std::move(deviceFolder)),
      m_pOpener(opener ? opener : &DeviceNodeOpener::Instance())
{
}

// Expects three hex fields, as in "0003:0000ABCD:00001234". A failure in a later field leaves the
// earlier outputs already set, so use them only on true.
bool SysfsHidDeviceList::ParseHidId(const QByteArray& uevent, WORD& bus, WORD& vendor, WORD& product)
{
    const QList<QByteArray> parts = Uevent::Parse(uevent).Value("HID_ID").trimmed().split(':');
    return parts.size() == 3 && ParseHex(parts[0], bus) && ParseHex(parts[1], vendor) && ParseHex(parts[2], product);
}

QList<HidNode> SysfsHidDeviceList::Enumerate() const
{
    const QDir folder(m_classFolder);
    std::vector<std::pair<int, QString>> names;
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const int n = NodeNumber(name);
        if (n >= 0)
            names.emplace_back(n, name);
    }
    // Sorted by number, not by text, so hidraw2 comes before hidraw10.
    std::sort(names.begin(), names.end());
    QList<HidNode> nodes;
    for (const auto& [number, name] : names) {
        const QString device = folder.filePath(name + QStringLiteral("/device"));
        QFile uevent(device + QStringLiteral("/uevent"));
        // An entry whose uevent cannot be opened, for instance because the device has just gone,
        // is skipped and the rest are still listed.
        if (!uevent.open(QIODevice::ReadOnly))
            continue;
        HidNode node;
        if (!ParseHidId(uevent.read(kMaxUevent), node.m_nBus, node.m_nVendor, node.m_nProduct)
            || node.m_nBus != kBusUsb)
            continue;
        node.m_strPath = m_deviceFolder + u'/' + name;
        // Resolves the sysfs links to the device's real folder, which tells apart two devices of
        // the same vendor and product.
        node.m_strInstance = QFileInfo(device).canonicalFilePath();
        nodes.append(node);
    }
    return nodes;
}

QString SysfsHidDeviceList::FindHidDevicePath(WORD vendor, WORD product, QString* instance) const
{
    for (const HidNode& node : Enumerate()) {
        if (node.m_nVendor != vendor || node.m_nProduct != product)
            continue;
        // Opened only to test access and closed at once; the caller gets a path, not a descriptor.
        // A match that will not open gives way to the next one.
        const int fd = m_pOpener->Open(node.m_strPath);
        if (fd < 0)
            continue;
        ::close(fd);
        if (instance)
            *instance = node.m_strInstance;
        return node.m_strPath;
    }
    // No match could be opened: the path is empty and instance is left as it was.
    return {};
}
