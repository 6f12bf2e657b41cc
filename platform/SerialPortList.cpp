#include "platform/SerialPortList.h"

#include "platform/SerialPort.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

// A standard port's "type" is 0 (no UART) for the slots the kernel keeps
// free; other drivers have no such file.
bool HasUart(const QString& ttyFolder)
{
    QFile type(ttyFolder + QStringLiteral("/type"));
    if (!type.open(QIODevice::ReadOnly))
        return true;
    return type.readAll().trimmed() != "0";
}

} // namespace

QStringList ListSerialPorts(const QString& sysfsRoot)
{
    const QDir ttyClass(sysfsRoot + QStringLiteral("/class/tty"));
    QStringList ports;
    for (const QString& name : ttyClass.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString folder = ttyClass.filePath(name);
        // Virtual terminals and pseudo-terminals have no device link.
        if (!QFileInfo::exists(folder + QStringLiteral("/device")))
            continue;
        if (name.startsWith(QLatin1String("ttyS")) && !HasUart(folder))
            continue;
        ports.append(name);
    }
    // By kind, then by number: ttyUSB2 before ttyUSB10.
    const auto split = [](const QString& name) {
        qsizetype digits = name.size();
        while (digits > 0 && name.at(digits - 1).isDigit())
            --digits;
        return std::make_pair(name.left(digits), name.mid(digits).toLongLong());
    };
    std::sort(ports.begin(), ports.end(), [&](const QString& a, const QString& b) { return split(a) < split(b); });
    return ports;
}

bool SameSerialPort(const QString& a, const QString& b)
{
    return SerialDevicePath(a) == SerialDevicePath(b);
}
