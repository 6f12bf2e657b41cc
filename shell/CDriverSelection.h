#pragma once
// Chooses and makes the application's acquisition driver: by the setting
// "DriverNumber" (the RS-232 amplifier, the USB scan or the demo driver),
// and for USB devices by a scan of the known vendor and product ids that
// runs again whenever a HID device comes or goes. A running amplifier is
// kept while any acquisition device is present; otherwise the first
// device found gets a driver, or the null driver stands in.

#include "shell/DriverFactory.h"
#include "shell/UsbDevices.h"

#include <QString>

#include <functional>

class AppServices;
class CDriverHolder;
class CPhoticProgram;
class DriverHost;
class HidDeviceList;
class UsbDeviceContext;

class CDriverSelection
{
public:
    /// Values of "DriverNumber".
    static constexpr int kRs232 = 138;
    static constexpr int kUsbScan = 139;
    static constexpr int kDemo = 140;

    /// The devices the scan looks for, in the order it looks.
    enum Device {
        PhoticStimulator,
        Device0400,
        RadioReceiver,
        AmplifierModelA,
        Nrf24Receiver,
        Amplifier0004,
        Amplifier0005,
        kDeviceCount
    };

    /// \a app is told of a changed driver (hint 13); the photic settings
    /// are read again whenever a driver is made.
    CDriverSelection(CDriverHolder& holder, AppServices& app, CPhoticProgram& photic);

    /// What the scan and the drivers work with; all outlive this object.
    void SetDevices(const HidDeviceList* devices, DriverFactory* factory, DriverHost* host);
    /// Restarts the patient-button watcher on the button's path (empty when
    /// the button is absent).
    void SetPatientButtonWatcher(std::function<void(const QString& path)> restart);
    /// Receives what every scan finds beside the device, for the drivers.
    void SetUsbContext(UsbDeviceContext* context) { m_pUsbContext = context; }

    /// Releases the driver and makes the one "DriverNumber" names.
    void CreateDriver();
    /// The USB scan; nothing unless "DriverNumber" asks for it.
    void SelectUsbDriver();

    /// The path the last scan found, empty when the device was absent.
    const QString& GetDevicePath(Device device) const { return m_paths[device]; }
    const QString& GetPatientButtonPath() const { return m_strPatientButton; }
    /// The USB device of the photic stimulator, and of the last acquisition
    /// device found: the drivers compare their host controllers.
    const QString& GetPhoticInstance() const { return m_strPhoticInstance; }
    const QString& GetDeviceInstance() const { return m_strDeviceInstance; }

    static int DriverNumber();

private:
    // The scan itself, whatever "DriverNumber" says; true when it made a
    // driver.
    bool ScanUsb();
    // Runs a factory call, reporting what it throws.
    CVmDrv* Make(const std::function<CVmDrv*()>& create) const;

    CDriverHolder& m_holder;
    AppServices& m_app;
    CPhoticProgram& m_photic;
    const HidDeviceList* m_pDevices = nullptr;
    DriverFactory* m_pFactory = nullptr;
    DriverHost* m_pHost = nullptr;
    std::function<void(const QString&)> m_restartPatientButton;
    UsbDeviceContext* m_pUsbContext = nullptr;
    QString m_paths[kDeviceCount];
    QString m_strPatientButton;
    QString m_strPhoticInstance;
    QString m_strDeviceInstance;
};
