#pragma once
// The driver of the wireless headset behind the radio receiver, 400
// packets a second, decimated to 200 Hz. Every packet carries a counter
// and the link's quality; packets lost on the way are logged and the
// samples go on without them. Nothing is sent to the receiver.

#include "acquisition/drivers/CDrvWireless.h"

class CDrvRadio final : public CDrvWireless
{
public:
    static constexpr WORD kVendor = 0x4321;
    static constexpr WORD kProduct = 0x000A;

    /// As CDrv_nRF24::Create.
    static CDrvRadio* Create(const QString& path, DriverHost* host, HidOpener& opener = DeviceNodeOpener::Instance(),
                             DrvClock* clock = nullptr, bool startReader = true);

    QString GetDeviceName() const override;

    /// The driver's log, "Drv_Radio.log".
    static CLogFile& DriverLog();
    /// The counter of the last data packet any radio driver of the process
    /// took; a test sets it.
    static std::uint32_t PreviousCounter();
    static void SetPreviousCounter(std::uint32_t counter);

private:
    CDrvRadio(const QString& path, DriverHost* host, DrvClock* clock, HidOpener& opener);
    ~CDrvRadio() override;

    void OnPacket(const BYTE* payload) override;
};
