// The udev rule that gives the logged-in user the workstation's devices
// names every device the workstation looks for.

#include "shell/UsbDevices.h"

#include <gtest/gtest.h>

#include <QFile>

TEST(UsbDevices, TheAccessRuleCoversEveryKnownDevice)
{
    QFile file(QStringLiteral(VM_SOURCE_DIR "/platform/udev/70-velmora.rules"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString rules = QString::fromUtf8(file.readAll());
    for (const UsbDevices::KnownDevice& device : UsbDevices::kKnownDevices) {
        const QString rule = QStringLiteral("ATTRS{idVendor}==\"%1\", ATTRS{idProduct}==\"%2\", TAG+=\"uaccess\"")
                                 .arg(device.id.vendor, 4, 16, QLatin1Char('0'))
                                 .arg(device.id.product, 4, 16, QLatin1Char('0'));
        EXPECT_TRUE(rules.contains(rule)) << device.name;
    }
}
