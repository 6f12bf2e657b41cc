/*
 * Keeps the driver in the shared holder in step with the profile setting and the devices plugged
 * in. CreateDriver empties the holder and builds afresh, while SelectUsbDriver repeats only the
 * scan and may leave a running driver in place. Both can reach ScanUsb, which records the device
 * paths, passes its findings to the patient-button watcher and the USB context, then tries the
 * candidates in turn. SetDevices has to come first, since without a factory no driver is made.
 */
#include "shell/CDriverSelection.h"

#include "acquisition/CPhoticProgram.h"
#include "acquisition/CVmDrv.h"
#include "acquisition/UsbDeviceContext.h"
#include "core/messages/UpdateHints.h"
#include "core/settings/Profile.h"
#include "model/AppServices.h"
#include "platform/HidDeviceList.h"
#include "shell/CAppSettings.h"
#include "shell/CDriverHolder.h"

namespace {

// Indexed by Device, so the rows must keep the order of that enumeration: ScanUsb uses one index
// for this table and for m_paths.
constexpr UsbDeviceId kScanned[CDriverSelection::kDeviceCount] = {
    UsbDevices::kPhoticStimulator, UsbDevices::kDevice0400,   UsbDevices::kRadioReceiver,
    UsbDevices::kAmplifierModelA,  UsbDevices::kNrf24Receiver, UsbDevices::kAmplifier0004,
    UsbDevices::kAmplifier0005,
};

// The devices that get a driver, in the order they are tried.
struct Candidate {
    CDriverSelection::Device device;
    DriverFactory::UsbDriver kind;
};
// Device0400 has no row: its presence counts as a find in the scan but yields no driver. With both
// Hid4 devices plugged in, Amplifier0005 is tried first.
constexpr Candidate kCandidates[] = {
    {CDriverSelection::RadioReceiver, DriverFactory::UsbDriver::Radio},
    {CDriverSelection::Nrf24Receiver, DriverFactory::UsbDriver::Nrf24},
    {CDriverSelection::AmplifierModelA, DriverFactory::UsbDriver::ModelA},
    {CDriverSelection::Amplifier0005, DriverFactory::UsbDriver::Hid4},
    {CDriverSelection::Amplifier0004, DriverFactory::UsbDriver::Hid4},
};

} // namespace

CDriverSelection::CDriverSelection(CDriverHolder& holder, AppServices& app, CPhoticProgram& photic)
    : m_holder(holder), m_app(app), m_photic(photic)
{
}

void CDriverSelection::SetDevices(const HidDeviceList* devices, DriverFactory* factory, DriverHost* host)
{
    m_pDevices = devices;
    m_pFactory = factory;
    m_pHost = host;
}

void CDriverSelection::SetPatientButtonWatcher(std::function<void(const QString&)> restart)
{
    m_restartPatientButton = std::move(restart);
}

int CDriverSelection::DriverNumber()
{
    return GetProfileInt(kProductSection, QStringLiteral("DriverNumber"), kUsbScan);
}

// The callers' lambdas use m_pFactory unchecked and rely on the test here.
CVmDrv* CDriverSelection::Make(const std::function<CVmDrv*()>& create) const
{
    return m_pFactory ? CVmDrv::CreateGuarded(create) : nullptr;
}

void CDriverSelection::CreateDriver()
{
    m_holder.Set(nullptr);
    switch (DriverNumber()) {
    case kRs232:
        m_holder.Set(Make([this] { return m_pFactory->CreateRs(m_pHost); }));
        break;
    case kUsbScan:
        ScanUsb();
        break;
    case kDemo:
        m_holder.Set(Make([this] { return m_pFactory->CreateDemo(m_pHost); }));
        break;
    default:
        break;
    }
    m_photic.LoadSettings(m_holder.Get());
}

// For a kept driver ScanUsb returns false, so its photic settings are not read again.
void CDriverSelection::SelectUsbDriver()
{
    if (DriverNumber() == kUsbScan && ScanUsb())
        m_photic.LoadSettings(m_holder.Get());
}

bool CDriverSelection::ScanUsb()
{
    m_strPatientButton = m_pDevices ? m_pDevices->FindHidDevicePath(UsbDevices::kPatientButton.vendor,
                                                                  UsbDevices::kPatientButton.product)
                                    : QString();
    if (m_restartPatientButton)
        m_restartPatientButton(m_strPatientButton);

    bool found = false;
    for (int d = 0; d < kDeviceCount; ++d) {
        QString* instance = d == PhoticStimulator ? &m_strPhoticInstance : &m_strDeviceInstance;
        m_paths[d] = m_pDevices ? m_pDevices->FindHidDevicePath(kScanned[d].vendor, kScanned[d].product, instance)
                                : QString();
        if (d != PhoticStimulator && !m_paths[d].isEmpty())
            found = true;
    }
    // Comes before the early return below, so the context is brought up to date even when the
    // running driver stays.
    if (m_pUsbContext) {
        const QString& photic = m_paths[PhoticStimulator];
        m_pUsbContext->SetPhotic(photic, photic.isEmpty() ? QString() : m_strPhoticInstance);
        m_pUsbContext->SetDeviceInstance(m_strDeviceInstance);
    }
    // A second amplifier leaves the running one alone; only the stand-in
    // gives way to a device.
    if (found && m_holder.IsDeviceReady() && !m_holder.QueryDriverFlag())
        return false;

    const bool hadDriver = m_holder.Get() != nullptr;
    // From here until the new driver is set, Get returns null and GetTime gives the system's time.
    m_holder.Set(nullptr);
    CVmDrv* driver = nullptr;
    for (const Candidate& c : kCandidates) {
        const QString& path = m_paths[c.device];
        if (path.isEmpty())
            continue;
        // A null result moves on to the next device present, so one failed driver does not end the
        // search.
        driver = Make([&] { return m_pFactory->CreateUsb(c.kind, path, m_pHost); });
        if (driver)
            break;
    }
    // Reached with no device or when every candidate failed; a "UseNullDevice" of 0 then leaves
    // the holder empty.
    if (!driver && GetProfileInt(kProductSection, QStringLiteral("UseNullDevice"), 1))
        driver = Make([this] { return m_pFactory->CreateNull(m_pHost); });
    m_holder.Set(driver);
    // The views drop what they hold of a driver that went. A new driver may
    // sit where the old one was freed, so its address tells nothing.
    if (hadDriver || driver)
        m_app.UpdateAllDocViews(nullptr, HINT_DRIVER_CHANGED);
    return driver != nullptr;
}
