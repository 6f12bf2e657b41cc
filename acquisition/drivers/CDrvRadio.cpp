/*
 * Takes the receiver's data packets, checks their counter for gaps and hands link quality and
 * samples to CDrvWireless. The last counter is shared by the whole process, while the reading and
 * the chain belong to the base class.
 */
#include "acquisition/drivers/CDrvRadio.h"

#include "core/log/CLogFile.h"

namespace {

// One for the process: a driver made anew compares its first packet with
// the last one its predecessor took.
std::atomic<std::uint32_t> s_previousCounter{0};

} // namespace

CLogFile& CDrvRadio::DriverLog()
{
    static CLogFile log("Drv_Radio.log");
    return log;
}

std::uint32_t CDrvRadio::PreviousCounter()
{
    return s_previousCounter.load(std::memory_order_acquire);
}

void CDrvRadio::SetPreviousCounter(std::uint32_t counter)
{
    s_previousCounter.store(counter, std::memory_order_release);
}

CDrvRadio* CDrvRadio::Create(const QString& path, DriverHost* host, HidOpener& opener, DrvClock* clock,
                             bool startReader)
{
    return Started(new CDrvRadio(path, host, clock, opener), startReader);
}

CDrvRadio::CDrvRadio(const QString& path, DriverHost* host, DrvClock* clock, HidOpener& opener)
    : CDrvWireless(path, host, clock, opener, 400.0, true, DriverLog(),
                   {"Destructor CDrvRadio\n", "Dispatch CVmDrvRadio end!!\n"})
{
}

CDrvRadio::~CDrvRadio()
{
    // The reader must end before this part of the object goes, because OnPacket is overridden
    // here.
    StopReader();
}

QString CDrvRadio::GetDeviceName() const
{
    return QStringLiteral("brisel");
}

void CDrvRadio::OnPacket(const BYTE* payload)
{
    const WirelessProtocol::RadioPacket packet = WirelessProtocol::DecodeRadio(payload);
    if (packet.type != WirelessProtocol::kRadioData) {
        Log().Printf("Хрень какая-то прилетела... \n");
        return;
    }
    const std::uint32_t previous = PreviousCounter();
    const int state = State();
    // Unsigned arithmetic carries the check over the wrap: 0 after 0xFFFFFFFF is no gap. A 14
    // after a 10 logs 3 skipped packets.
    if (state == DRV_READY && packet.counter != previous + 1) {
        Log().Printf("skipping %d packect\n", int(packet.counter - previous - 1));
        ResetPacketCount();
    } else if (state == DRV_NO_LINK) {
        CountPacket();
    }
    // 400 lines a second: only into a log that is switched on.
    if (Log().IsEnabled())
        Log().Printf("%x\t%d\t%d\n", unsigned(packet.counter), packet.link, packet.status);
    SetLinkValue(packet.link);
    // Stored in every state, so the first packet after DRV_READY is compared with its true
    // neighbour.
    SetPreviousCounter(packet.counter);
    PushSamples(packet.samples);
}
