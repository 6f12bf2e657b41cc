#pragma once
// Makes the acquisition drivers the application selects. Each call gives
// the driver with its first reference, or null when it could not be made;
// a factory that throws is reported by the caller. Tests and tools replace
// it to stand simulated drivers in for devices.

#include "platform/HidOpener.h"

#include <QString>

class CVmDrv;
class DriverHost;
class UsbDeviceContext;

class DriverFactory
{
public:
    /// The USB amplifiers and receivers, in the order the scan tries them.
    enum class UsbDriver { Radio, Nrf24, ModelA, Hid4 };

    virtual ~DriverFactory() = default;

    /// The RS-232 amplifier.
    virtual CVmDrv* CreateRs(DriverHost* host);
    virtual CVmDrv* CreateDemo(DriverHost* host);
    /// The stand-in that runs when no device is found.
    virtual CVmDrv* CreateNull(DriverHost* host);
    /// The driver of a USB device found at \a path.
    virtual CVmDrv* CreateUsb(UsbDriver kind, const QString& path, DriverHost* host);

    /// What the scan found beside the device (the photic stimulator, the
    /// host controllers) and how nodes open; outlives the drivers.
    void SetUsbContext(UsbDeviceContext* context) { m_pUsbContext = context; }

protected:
    UsbDeviceContext* m_pUsbContext = nullptr;
};
