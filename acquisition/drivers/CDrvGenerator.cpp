/*
 * Produces artificial samples on a worker thread and feeds them through the same stage chain as a
 * real driver. Every pass works out how many frames are due since the start, makes the missing
 * ones under m_Lock and then tells the host. The calibration values are refreshed by the same
 * worker as atomics, so SetCalibrator can hand out a pointer to them once.
 */
#include "acquisition/drivers/CDrvGenerator.h"

namespace {

constexpr CDrvChannelPlace kTable[CDrvGenerator::kChannels] = {
    {"A1", 0, 2},  {"X1", 0, 5}, {"X2", 1, 5}, {"T5", 1, 3}, {"T3", 1, 2},
    {"F7", 1, 1},  {"O1", 2, 4}, {"P3", 2, 3}, {"C3", 2, 2}, {"F3", 2, 1},
    {"Fp1", 2, 0}, {"Pz", 3, 3}, {"Cz", 3, 2}, {"Fz", 3, 1}, {"O2", 4, 4},
    {"P4", 4, 3},  {"C4", 4, 2}, {"F4", 4, 1}, {"Fp2", 4, 0}, {"T6", 5, 3},
    {"T4", 5, 2},  {"F8", 5, 1}, {"X3", 5, 5}, {"X4", 6, 5}, {"A2", 6, 2},
};

constexpr int kPassMs = 10;

} // namespace

std::vector<CDrvChannel> CDrvGenerator::MakeChannels()
{
    std::vector<CDrvChannel> channels = MakeDrvChannels(kTable);
    channels.front().flag = 1;
    return channels;
}

CDrvGenerator::CDrvGenerator(DriverHost* host, DrvClock* clock, double deviceRate, Signal signal,
                             const char* stopFormat)
    : CVmDrv(host, clock), m_signal(signal), m_stopFormat(stopFormat),
      m_rng(std::random_device{}())
{
    m_DeviceRate = deviceRate;
    m_OutputRate = deviceRate;
    m_Channels = MakeChannels();
    m_Key = QStringLiteral("DrvDemo%1").arg(kChannels);
    m_lastTick = m_Clock.GetTickCount();
}

CDrvGenerator::~CDrvGenerator()
{
    // The worker must end before the members go: Run uses the random generator and counters, which
    // are declared after m_worker and so destroyed before it.
    m_worker.Stop(&DrvLog(), m_stopFormat);
}

void CDrvGenerator::StartWorker()
{
    m_worker.Start([this] { Run(); });
}

void CDrvGenerator::Run()
{
    do
        Produce();
    while (m_worker.Sleep(kPassMs));
}

void CDrvGenerator::Produce()
{
    bool hasBlock = false;
    {
        std::lock_guard lock(m_Lock);
        const std::uint32_t now = m_Clock.GetTickCount();
        // Unsigned subtraction survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 is 32
        // ms.
        m_elapsedMs += std::uint32_t(now - m_lastTick);
        m_lastTick = now;
        // Counting from the total time keeps rounding from adding up. At 200 Hz, 14 ms give 2
        // frames and 15 ms give 3.
        const std::int64_t due = std::int64_t(m_elapsedMs * std::uint64_t(m_DeviceRate) / 1000);
        const int active = GetActiveCount();
        float frame[kChannels];
        for (; m_generated < due; ++m_generated) {
            // Frames without channels carry nothing and never flow: a
            // stage with empty blocks would never run dry.
            if (active == 0) {
                CountEmptyFrame();
                continue;
            }
            for (int c = 0; c < active; ++c)
                frame[c] = NextSample();
            hasBlock = PushFrame(frame);
        }
    }
    if (hasBlock)
        PostNewData();
    // The old value is compared, so the refresh comes on every 52nd pass.
    if (m_passes++ > 50) {
        m_passes = 0;
        const int active = GetActiveCount();
        for (int c = 0; c < active && c < kChannels; ++c)
            m_calibration[size_t(c)].store(Random() * 60.0 / 32767.0, std::memory_order_relaxed);
    }
}

float CDrvGenerator::NextSample()
{
    // The counter advances per sample, not per frame: with 25 active channels the first one shows
    // 0, 25, 50 and so on.
    if (m_signal == Signal::Sawtooth)
        return float(m_sawtooth++ % 256);
    // Integer division gives whole numbers from 0 to 100, and 100 only for the top value 32767.
    return float(Random() * 100 / 32767);
}

int CDrvGenerator::GetOverscaleMask(int* mask)
{
    const int active = GetActiveCount();
    for (int c = 0; mask && c < active; ++c)
        mask[c] = 0;
    return 0;
}

CHookup* CDrvGenerator::GetHookup()
{
    return &m_Hookup;
}

double CDrvGenerator::GetSampleRate() const
{
    std::lock_guard lock(m_Lock);
    return m_OutputRate;
}

double CDrvGenerator::GetLowCut() const
{
    return 0.5;
}

double CDrvGenerator::GetHighCut() const
{
    return m_Speed == 0 ? 70.0 : 35.0;
}

void CDrvGenerator::Reconfigure()
{
    // The schema takes effect when the driver is next created.
}

int CDrvGenerator::Stimulate(int, int, int, int)
{
    return 0;
}

int CDrvGenerator::SetCalibrator(int on, const ImpedanceValue** values)
{
    m_CalibratorOn.store(on ? 1 : 0, std::memory_order_release);
    // The pointer stays valid for the driver's life, and the worker goes on updating the values
    // behind it.
    if (on && values)
        *values = m_calibration.data();
    return 0;
}

int CDrvGenerator::Query(DWORD code)
{
    // The upper 16 bits select the question; the lower ones are ignored here.
    switch (code & 0xFFFF0000u) {
    case DRV_QUERY_CHANNEL_COUNT:
        return int(m_Channels.size());
    case DRV_QUERY_CAPABILITY:
    case DRV_QUERY_BANDWIDTH:
        return 1;
    default:
        return 0;
    }
}

QString CDrvGenerator::GetDescription() const
{
    return QStringLiteral("CDrvDemo");
}
