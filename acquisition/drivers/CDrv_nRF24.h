#pragma once
// The driver of the wireless headset behind the nRF24 USB receiver, 200
// packets a second. Each opening configures the receiver with a report of
// its own; the impedance switch sends the receiver a request. A link
// restart packet drops the device to "no link" until 256 more packets came.

#include "acquisition/drivers/CDrvWireless.h"

class CDrv_nRF24 final : public CDrvWireless
{
public:
    static constexpr WORD kVendor = 0x4321;
    static constexpr WORD kProduct = 0x2403;

    /// The driver of the receiver at \a path, its reader started, with its
    /// first reference. \a host (null: nothing is posted), \a clock (null:
    /// the steady clock) and \a opener outlive it. Without \a startReader
    /// nothing runs by itself: the caller steps Connect and Poll.
    static CDrv_nRF24* Create(const QString& path, DriverHost* host, HidOpener& opener = DeviceNodeOpener::Instance(),
                              DrvClock* clock = nullptr, bool startReader = true);

    int SetCalibrator(int on, const ImpedanceValue** values) override;
    QString GetDeviceName() const override;

    /// The driver's log, "Drv_nRF24.log".
    static CLogFile& DriverLog();

private:
    CDrv_nRF24(const QString& path, DriverHost* host, DrvClock* clock, HidOpener& opener);
    ~CDrv_nRF24() override;

    void OnPacket(const BYTE* payload) override;
    void OnOpened() override;
    void OnPass() override;
    void OnReopened() override;

    std::atomic<bool> m_bRequest{false};
};
