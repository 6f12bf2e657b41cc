#include "shell/DriverFactory.h"

#include "acquisition/CVmDrv.h"
#include "acquisition/UsbDeviceContext.h"
#include "acquisition/drivers/CDrvDemo.h"
#include "acquisition/drivers/CDrvHid4.h"
#include "acquisition/drivers/CDrvHidA2.h"
#include "acquisition/drivers/CDrvNull.h"
#include "acquisition/drivers/CDrvRadio.h"
#include "acquisition/drivers/CDrvRs.h"
#include "acquisition/drivers/CDrv_nRF24.h"
#include "core/log/CLogFile.h"

namespace {

const char* UsbDriverName(DriverFactory::UsbDriver kind)
{
    switch (kind) {
    case DriverFactory::UsbDriver::Radio: return "radio receiver";
    case DriverFactory::UsbDriver::Nrf24: return "nRF24 receiver";
    case DriverFactory::UsbDriver::ModelA: return "model A amplifier";
    case DriverFactory::UsbDriver::Hid4: return "HID amplifier";
    }
    return "?";
}

} // namespace

CVmDrv* DriverFactory::CreateRs(DriverHost* host)
{
    return CDrvRs::Create(host);
}

CVmDrv* DriverFactory::CreateDemo(DriverHost* host)
{
    return CDrvDemo::Create(host);
}

CVmDrv* DriverFactory::CreateNull(DriverHost* host)
{
    return CDrvNull::Create(host);
}

CVmDrv* DriverFactory::CreateUsb(UsbDriver kind, const QString& path, DriverHost* host)
{
    // The receivers open their nodes the way the scan found them.
    HidOpener& opener = m_pUsbContext ? m_pUsbContext->Opener() : DeviceNodeOpener::Instance();
    switch (kind) {
    case UsbDriver::Hid4: return CDrvHid4::Create(path, host, m_pUsbContext);
    case UsbDriver::ModelA: return CDrvHidA2::Create(path, host, m_pUsbContext);
    case UsbDriver::Radio: return CDrvRadio::Create(path, host, opener);
    case UsbDriver::Nrf24: return CDrv_nRF24::Create(path, host, opener);
    default: break;
    }
    // The HID drivers of the amplifiers and receivers are made here, with
    // the device's path and the host, once they are part of the build.
    DrvLog().Printf("The %s at %s has no driver in this build\n", UsbDriverName(kind), qPrintable(path));
    return nullptr;
}
