#pragma once
// The machine's USB host controllers, read from sysfs. A controller is the
// device its root hubs ("usbN") hang from (a PCI device, mostly); a USB
// device belongs to the controller whose folder holds its own. Photic
// flashes are timed against the amplifier by comparing the two devices'
// controllers.

#include <QList>
#include <QString>

struct CUsbHostController {
    /// The controller's canonical sysfs folder: its device instance.
    QString m_strInstance;
    /// Its name in sysfs ("0000:00:14.0").
    QString m_strId;
    /// The bus numbers of its root hubs, lowest first.
    QList<int> m_buses;
};

/// Replaces \a list by the controllers below \a sysfsRoot, in the order of
/// their first bus number.
void EnumUsbHostControllers(QList<CUsbHostController>& list, const QString& sysfsRoot = QStringLiteral("/sys"));

/// The index of the first controller of \a list that holds the device
/// whose canonical sysfs folder is \a instance; -1 when none does.
int FindHostControllerIndex(const QList<CUsbHostController>& list, const QString& instance);

/// The controller's current frame number. Linux has no interface for it
/// outside the kernel, so it is -1 (unknown) for every controller.
int GetUsbFrameNumber(const CUsbHostController& controller);
