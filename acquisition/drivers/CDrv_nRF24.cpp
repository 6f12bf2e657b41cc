/*
 * Drives the nRF24 receiver through the steps the base's reader calls. Packets arrive in OnPacket,
 * which sorts them by type, keeps the link state and hands the samples down. Output goes the other
 * way: an opening report after each opening, and a request report that SetCalibrator only marks as
 * due and the next pass sends.
 */
#include "acquisition/drivers/CDrv_nRF24.h"

#include "core/log/CLogFile.h"

namespace {

// What a link value is while packets flow: the receiver sends none.
constexpr int kLinkFlowing = 150;

} // namespace

CLogFile& CDrv_nRF24::DriverLog()
{
    static CLogFile log("Drv_nRF24.log");
    return log;
}

CDrv_nRF24* CDrv_nRF24::Create(const QString& path, DriverHost* host, HidOpener& opener, DrvClock* clock,
                               bool startReader)
{
    return Started(new CDrv_nRF24(path, host, clock, opener), startReader);
}

CDrv_nRF24::CDrv_nRF24(const QString& path, DriverHost* host, DrvClock* clock, HidOpener& opener)
    : CDrvWireless(path, host, clock, opener, 200.0, false, DriverLog(),
                   {"Destructor CDrv_nRF24\n", "Dispatch CVmDrv_nRF24 end!!\n"})
{
}

CDrv_nRF24::~CDrv_nRF24()
{
    StopReader();
}

QString CDrv_nRF24::GetDeviceName() const
{
    return QStringLiteral("nRF24");
}

int CDrv_nRF24::SetCalibrator(int on, const ImpedanceValue** values)
{
    CDrvWireless::SetCalibrator(on, values);
    // Only a flag is set here, so the device is written to from the pass alone; several calls
    // before one pass make a single request.
    m_bRequest.store(true, std::memory_order_release);
    return 1;
}

void CDrv_nRF24::OnOpened()
{
    const auto report = WirelessProtocol::Nrf24OpeningReport();
    if (!Device().Write(report.data()))
        Log().Printf("The opening report did not go out\n");
}

void CDrv_nRF24::OnPass()
{
    // The flag is cleared before the write, so a request made during the write is kept for the
    // next pass.
    if (!m_bRequest.exchange(false, std::memory_order_acq_rel))
        return;
    const auto report = WirelessProtocol::Nrf24RequestReport();
    if (!Device().Write(report.data()))
        Log().Printf("The request report did not go out\n");
}

void CDrv_nRF24::OnReopened()
{
    SetLinkValue(0);
}

void CDrv_nRF24::OnPacket(const BYTE* payload)
{
    const WirelessProtocol::Nrf24Packet packet = WirelessProtocol::DecodeNrf24(payload);
    if (packet.type == WirelessProtocol::kNrf24LinkRestart) {
        // There is no return here: the restart packet itself counts as the first of the new link,
        // and its samples are pushed.
        ResetPacketCount();
        SetState(DRV_NO_LINK);
    } else if (packet.type != WirelessProtocol::kNrf24Data) {
        Log().Printf("Хрень какая-то прилетела... \n");
        return;
    }
    CountPacket();
    // LinkLevel gives 5 for 150, as its last bound is "below 150".
    SetLinkValue(kLinkFlowing);
    PushSamples(packet.samples);
}
