/*
 * Builds a fixed hookup and sample chain for a headset heard through a HID receiver, then reads
 * that receiver on a worker thread. Run opens the device and steps Poll, which cuts the incoming
 * bytes into reports and hands each to OnPacket under m_Lock. CountPacket raises the link state
 * and PushSamples feeds the chain, while Poll lowers the state on silence or device loss and posts
 * a notice. Overscale marks, state and link value are atomics, so the query methods can read them
 * while the reader runs.
 */
#include "acquisition/drivers/CDrvWireless.h"

#include "acquisition/DriverHost.h"
#include "core/log/CLogFile.h"
#include "core/messages/UserPrompts.h"
#include "core/signal/CFirDecimatorStage.h"
#include "core/signal/CFirRecord.h"
#include "model/CElectrode.h"

namespace {

struct Place {
    const char* name;
    std::uint8_t col, row;
    short type;
};

// The headset's electrodes in frame order, then the ear references, which
// carry no sample.
constexpr Place kPlaces[CDrvWireless::kElectrodes] = {
    {"Fp1", 1, 0, 0}, {"F3", 1, 1, 0}, {"C3", 1, 2, 0}, {"P3", 1, 3, 0},  {"O1", 1, 4, 0},
    {"X1", 1, 5, 0},  {"Fp2", 2, 0, 0}, {"F4", 2, 1, 0}, {"C4", 2, 2, 0}, {"P4", 2, 3, 0},
    {"O2", 2, 4, 0},  {"X2", 2, 5, 0},  {"A1", 0, 5, CElectrode::kUnusedType},
    {"A2", 3, 5, CElectrode::kUnusedType},
};

// A receiver's latency, less what the chain delays.
constexpr double kLinkDelay = 0.05;

// Query answers.
constexpr int kNoDeviceAnswer = 5000;

} // namespace

CDrvWireless::CDrvWireless(const QString& path, DriverHost* host, DrvClock* clock, HidOpener& opener,
                           double deviceRate, bool decimate, CLogFile& log, Texts texts)
    : CVmDrv(host, clock), m_strPath(path), m_log(log), m_texts(texts), m_device(opener)
{
    // SetCalibrator hands this array out at any time, so it must hold the "no measurement" value
    // from the start.
    for (auto& value : m_Impedance)
        value.store(kNoMeasurement, std::memory_order_relaxed);
    m_device.SetLog([this](const QString& line) { m_log.Printf("%s\n", qPrintable(line)); });

    std::lock_guard lock(m_Lock);
    for (const Place& place : kPlaces) {
        auto* electrode = new CElectrode;
        electrode->m_strName = QString::fromLatin1(place.name);
        electrode->m_strConnector = electrode->m_strName;
        electrode->m_nType = place.type;
        electrode->m_nGridCol = place.col;
        electrode->m_nGridRow = place.row;
        electrode->m_dGain = kGain;
        electrode->m_dOffset = 0.0;
        m_Hookup.Add(electrode);
    }
    m_Hookup.PackElectrodes();
    m_Hookup.MakeDefault();
    m_ActiveCount.store(kChannels, std::memory_order_release);
    m_Flags.store(0, std::memory_order_release);
    m_Speed = 1;

    m_DeviceRate = deviceRate;
    std::vector<std::unique_ptr<CStreamStage>> stages;
    if (decimate) {
        auto decimator = std::make_unique<CFirDecimatorStage>();
        decimator->Init(g_firDec2Final32, kRingSamples);
        stages.push_back(std::move(decimator));
    }
    // The decimator halves the rate: a device rate of 500 gives an output rate of 250.
    m_OutputRate = decimate ? deviceRate / 2.0 : deviceRate;
    InstallChain(std::move(stages), DRV_NO_LINK);
    // This must follow InstallChain and run once: a chain delay of 0.02 becomes 0.03, and a second
    // pass would turn it back into 0.02.
    m_ChainDelay = kLinkDelay - m_ChainDelay;
}

CDrvWireless::~CDrvWireless()
{
    // The worker's function uses this object, so the thread has to end before any member is
    // destroyed.
    StopReader();
    m_log.Printf("%s", m_texts.destructor);
}

void CDrvWireless::StartReader()
{
    m_worker.Start([this] { Run(); });
}

// The device is closed after the worker has stopped, so the reader is not polling it at that
// moment. Without a running worker only the close remains.
void CDrvWireless::StopReader()
{
    if (m_worker.IsRunning())
        m_worker.Stop(&m_log, "Wait for the reader returns %d!\n");
    m_device.Close();
}

// A lost device ends the inner loop and is opened again at once. An open that fails, the first or
// a later one, ends the reader for good.
void CDrvWireless::Run()
{
    while (!m_worker.StopRequested()) {
        if (!Connect()) {
            m_log.Printf("The receiver %s does not open: the reader ends\n", qPrintable(m_strPath));
            // Cleared before the notice, so that whoever handles the notice already finds the
            // reader ended.
            m_bReading.store(false, std::memory_order_release);
            PostNewData();
            break;
        }
        while (Poll()) {
            if (!m_worker.Sleep(kPollMs))
                break;
        }
        m_device.Close();
    }
    m_log.Printf("%s", m_texts.readerEnd);
}

bool CDrvWireless::Connect()
{
    if (!m_device.Open(m_strPath, kInputBuffers))
        return false;
    m_nIdle = 0;
    OnOpened();
    return true;
}

// Returns false only when the device is lost, which sends Run back to Connect.
bool CDrvWireless::Poll()
{
    // The division drops an incomplete report at the end.
    const int reports = m_device.Poll() / WirelessProtocol::kReportSize;
    const bool lost = !m_device.IsOpen();
    // DRV_NO_DEVICE on an open device means it was lost and opened again. The state changes before
    // the batch is handled, so the start time is set anew before new samples arrive.
    if (!lost && State() == DRV_NO_DEVICE) {
        SetState(DRV_READY);
        OnReopened();
    }
    const BYTE* batch = m_device.GetBuffer();
    // Reports that came before a loss are still handled. The batch lies in the device's buffer, so
    // it is used up before the next read starts or the device closes.
    for (int i = 0; i < reports; ++i)
        HandlePacket(batch + i * WirelessProtocol::kReportSize);
    m_device.StartRead();
    if (lost) {
        m_log.Printf("The receiver %s failed\n", qPrintable(m_strPath));
        SetState(DRV_NO_DEVICE);
        m_device.Close();
        PostNewData();
        return false;
    }
    // The state test makes the notice come once per silence, though m_nIdle goes on counting.
    if (reports > 0) {
        m_nIdle = 0;
    } else if (++m_nIdle > kIdleLimit && State() != DRV_NO_LINK) {
        SetState(DRV_NO_LINK);
        PostNewData();
    }
    // The main window hears of new output once per pass.
    std::int64_t written = 0;
    if (CStreamStage* ring = GetCurrentBuffer())
        written = ring->GetWritePos();
    // Tested for inequality, not growth, so a ring that starts again at a lower position is
    // noticed too.
    if (written != m_nPostedWrite) {
        m_nPostedWrite = written;
        PostNewData();
    }
    OnPass();
    return true;
}

void CDrvWireless::HandlePacket(const BYTE* payload)
{
    std::lock_guard lock(m_Lock);
    OnPacket(payload);
}

// Poll leaves the count alone when it falls back to DRV_NO_LINK, so with the count already past
// kLinkPackets a single further packet restores DRV_READY.
void CDrvWireless::CountPacket()
{
    const int count = m_nPackets.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (State() == DRV_NO_LINK && count > kLinkPackets)
        SetState(DRV_READY);
}

void CDrvWireless::SetState(int state)
{
    std::lock_guard lock(m_Lock);
    const int before = m_State.exchange(state, std::memory_order_acq_rel);
    // On entering DRV_READY the start time is moved so that the frames counted so far end now:
    // 7500 frames at 250 per second put it 30 seconds back. The span is in days, hence 86400.
    // Repeating DRV_READY leaves it alone.
    if (state == DRV_READY && before != DRV_READY && m_DeviceRate > 0.0)
        m_StartTime = m_Clock.Now() - COleDateTimeSpan(double(GetFrameCount()) / m_DeviceRate / 86400.0);
}

// An overscaled sample is marked but still pushed unchanged. The marks stay until GetOverscaleMask
// takes them; a value exactly at the limit does not count.
void CDrvWireless::PushSamples(const std::array<std::int16_t, kChannels>& samples)
{
    float frame[kChannels];
    for (int k = 0; k < kChannels; ++k) {
        frame[k] = float(samples[size_t(k)]);
        if (frame[k] > kOverscale || frame[k] < -kOverscale) {
            m_Overscale[size_t(k)].store(1, std::memory_order_relaxed);
            m_nOverscale.store(1, std::memory_order_relaxed);
        }
    }
    PushFrame(frame);
}

// Reading clears the marks, even with a null mask, so each call tells of the time since the last
// one. A mask needs room for kChannels entries.
int CDrvWireless::GetOverscaleMask(int* mask)
{
    for (int k = 0; k < kChannels; ++k) {
        const int flag = m_Overscale[size_t(k)].exchange(0, std::memory_order_relaxed);
        if (mask)
            mask[k] = flag;
    }
    return m_nOverscale.exchange(0, std::memory_order_relaxed);
}

CHookup* CDrvWireless::GetHookup()
{
    return &m_Hookup;
}

double CDrvWireless::GetSampleRate() const
{
    return m_OutputRate;
}

double CDrvWireless::GetLowCut() const
{
    return 0.5;
}

double CDrvWireless::GetHighCut() const
{
    return m_Speed == 0 ? 70.0 : 35.0;
}

void CDrvWireless::EditProperties()
{
    AfxMessageBox(QStringLiteral("not implemented"));
}

void CDrvWireless::Reconfigure()
{
    AfxMessageBox(QStringLiteral("на кой?"));
}

int CDrvWireless::Stimulate(int, int, int, int)
{
    return 0;
}

// The caller gets a pointer into the driver's own array, valid only while the driver lives.
int CDrvWireless::SetCalibrator(int, const ImpedanceValue** values)
{
    if (values)
        *values = m_Impedance.data();
    return 0;
}

// The upper 16 bits of the code choose the question; the lower 16 are its argument, used only for
// the bandwidth.
int CDrvWireless::Query(DWORD code)
{
    const int flags = m_Flags.load(std::memory_order_acquire);
    switch (code & 0xFFFF0000u) {
    case DRV_QUERY_NO_DEVICE:
        return kNoDeviceAnswer;
    case DRV_QUERY_CHANNEL_COUNT:
        return int(m_Channels.size());
    case DRV_QUERY_FLAGS:
        return flags;
    case DRV_QUERY_BANDWIDTH:
        switch (code & 0xFFFFu) {
        case 0:
        case DRV_BANDWIDTH_35HZ:
        case 0x150:
        case DRV_BANDWIDTH_70HZ:
        case 0x500:
        case 0x3000:
            return 1;
        case DRV_BANDWIDTH_140HZ:
            return 0;
        // The one bandwidth whose answer depends on the flags: 1 while bit 2 is clear, 0 once it
        // is set.
        case 0x1500:
            return (flags & 2) == 0 ? 1 : 0;
        default:
            return flags;
        }
    default:
        return 0;
    }
}

int CDrvWireless::LoadConfigFile(const QString&)
{
    return AfxMessageBox(QStringLiteral("not implemented"));
}

QString CDrvWireless::GetDescription() const
{
    return {};
}

int CDrvWireless::GetLinkLevel() const
{
    if (State() != DRV_READY)
        return -1;
    return LinkLevel(m_nLinkValue.load(std::memory_order_acquire));
}

// The level is the number of thresholds reached, from 0 to 5: 79 gives 0, 80 gives 1, 112 gives 3.
// The thresholds must stay in ascending order, as the loop stops at the first one missed.
int CDrvWireless::LinkLevel(int value)
{
    static constexpr int kThresholds[] = {80, 95, 110, 125, 150};
    int level = 0;
    while (level < int(std::size(kThresholds)) && value >= kThresholds[level])
        ++level;
    return level;
}
