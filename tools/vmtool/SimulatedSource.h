#pragma once
// What "vmtool record --sim KIND" records from: a simulated amplifier or
// receiver plugged into a simulated machine, which its driver finds and
// reads through the real hidraw code, or the serial amplifier on a
// pseudo-terminal, which its driver opens as its serial port.

#include "acquisition/UsbDeviceContext.h"
#include "simulators/SimDeviceSet.h"

#include <QString>

#include <memory>

class CVmDrv;
class DriverHost;
class SimHidDevice;
class SimRs232Pty;

class SimulatedSource
{
public:
    /// hid4, hid4-50, modela (modela-1, modela-old), nrf24, radio, rs232.
    static bool IsKind(const QString& kind);
    /// The USB amplifiers, which can be pulled and plugged in again.
    static bool CanUnplug(const QString& kind);

    explicit SimulatedSource(QString kind);
    ~SimulatedSource();
    SimulatedSource(const SimulatedSource&) = delete;
    SimulatedSource& operator=(const SimulatedSource&) = delete;

    /// Makes the device and starts it; false when it cannot be had.
    bool Start();
    /// A new driver of the device (a reference the caller releases),
    /// telling \a host.
    CVmDrv* CreateDriver(DriverHost* host);
    /// True when \a driver, of this device, has lost it (a pulled USB
    /// amplifier).
    bool IsLost(const CVmDrv* driver) const;
    void Unplug();
    void PlugAgain();
    /// False between Unplug and PlugAgain.
    bool IsPlugged() const;

private:
    bool IsUsbAmplifier() const { return CanUnplug(m_kind); }

    QString m_kind;
    SimDeviceSet m_set;
    UsbDeviceContext m_context;
    std::shared_ptr<SimHidDevice> m_device;
    QString m_path;
    std::unique_ptr<SimRs232Pty> m_pty;
};
