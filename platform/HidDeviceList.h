#pragma once
// The machine's HID devices, found by USB vendor and product id: the
// amplifiers, the receivers, the photic stimulator and the patient button
// are told apart by their ids alone.

#include "platform/WinTypes.h"

class HidOpener;

#include <QList>
#include <QString>

class HidDeviceList
{
public:
    virtual ~HidDeviceList() = default;

    /// The device path of the first HID interface with these ids, empty
    /// when there is none. When one is found and \a instance is given, it
    /// receives the identity of the USB device the interface belongs to.
    virtual QString FindHidDevicePath(WORD vendor, WORD product, QString* instance = nullptr) const = 0;
};

/// A HID device node that sysfs lists.
struct HidNode {
    QString m_strPath;     // the device node ("/dev/hidraw3")
    QString m_strInstance; // the canonical sysfs folder of the HID device
    WORD m_nBus = 0;
    WORD m_nVendor = 0;
    WORD m_nProduct = 0;
};

/// The hidraw nodes the kernel lists in sysfs. Each node's "device/uevent"
/// names its bus and ids ("HID_ID=0003:0000049A:00000416"); only USB
/// devices count. Nodes are taken in the order of their numbers.
class SysfsHidDeviceList final : public HidDeviceList
{
public:
    /// \a sysfsRoot is laid out like "/sys"; the nodes are in \a deviceFolder
    /// and open through \a opener (null: the machine's), which outlives the
    /// list.
    explicit SysfsHidDeviceList(QString sysfsRoot = QStringLiteral("/sys"),
                                QString deviceFolder = QStringLiteral("/dev"), HidOpener* opener = nullptr);

    /// The first node with the ids that opens: one sysfs lists whose node
    /// is not made yet, is gone already or may not be opened is passed over.
    QString FindHidDevicePath(WORD vendor, WORD product, QString* instance = nullptr) const override;

    /// Every USB HID node, in node order.
    QList<HidNode> Enumerate() const;

    /// Reads bus, vendor and product from the text of a uevent file; false
    /// when it names no HID device.
    static bool ParseHidId(const QByteArray& uevent, WORD& bus, WORD& vendor, WORD& product);

    static constexpr WORD kBusUsb = 0x0003;

private:
    QString m_classFolder;
    QString m_deviceFolder;
    HidOpener* m_pOpener;
};
