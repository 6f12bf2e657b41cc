#pragma once
// The serial ports of the machine, found without opening them: the terminal
// devices of the sysfs tty class that have a device behind them. A port
// held open by another program is listed all the same. Standard ports
// (ttyS*) count only when the kernel found a UART at them.

#include <QString>
#include <QStringList>

/// Node names below /dev ("ttyS0", "ttyUSB0", "ttyACM1"), in natural order;
/// \a sysfsRoot is laid out like /sys.
QStringList ListSerialPorts(const QString& sysfsRoot = QStringLiteral("/sys"));

/// True when the port names \a a and \a b open the same device ("COM1" and
/// "ttyS0", "ttyUSB0" and "/dev/ttyUSB0").
bool SameSerialPort(const QString& a, const QString& b);
