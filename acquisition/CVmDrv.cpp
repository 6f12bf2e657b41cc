/*
 * Shared base of the drivers: counts references, reports state and time, and carries frames
 * through a chain of stages. BuildChain turns the stored channel schema into a hookup and a chain,
 * which InstallChain puts in place together with a new start time and zeroed counters. PushFrame
 * then feeds each frame in and counts it, and the times reported while ready follow from that
 * count and the device rate. m_Lock is held while the chain and hookup are rebuilt or read out;
 * the state, frame count and sync mark indexes are atomics.
 */
#include "acquisition/CVmDrv.h"

#include "acquisition/DriverHost.h"
#include "acquisition/DrvStrings.h"
#include "acquisition/EegPropertiesRequest.h"
#include "core/log/CLogFile.h"
#include "core/messages/UserPrompts.h"
#include "core/settings/CRegistryKey.h"
#include "core/signal/CFirDecimatorStage.h"
#include "core/signal/CFirRecord.h"

#include <algorithm>
#include <QtGlobal>

#include <string>

namespace {

// The HID photic stimulator's flash energies and their highest frequencies.
constexpr int kPhoticEnergies[] = {100, 150, 200, 250};
constexpr int kPhoticMaxFrequencies[] = {320, 200, 150, 100};

} // namespace

CLogFile& DrvLog()
{
    static CLogFile log("VmDrv.log");
    return log;
}

CVmDrv::CVmDrv(DriverHost* host, DrvClock* clock)
    : m_pHost(host), m_Clock(clock ? *clock : SteadyDrvClock()), m_StartTime(m_Clock.Now())
{
}

CVmDrv::~CVmDrv() = default;

int CVmDrv::AddRef()
{
    return m_RefCount.fetch_add(1, std::memory_order_acq_rel) + 1;
}

int CVmDrv::Release()
{
    // The count is kept in a local because the object may be gone by the return.
    const int count = m_RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    Q_ASSERT_X(count >= 0, "CVmDrv::Release", "released more often than referenced");
    if (count == 0)
        delete this;
    return count;
}

int CVmDrv::GetStatus() const
{
    const int state = m_State.load(std::memory_order_acquire);
    // Without a device the indicator bits are withheld, even if still set.
    if (state == DRV_NO_DEVICE)
        return 0;
    int status = state;
    if (m_PhoticOn.load(std::memory_order_relaxed))
        status |= DRV_STATUS_PHOTIC;
    if (m_AuxIndicator.load(std::memory_order_relaxed))
        status |= DRV_STATUS_AUX;
    if (m_CalibratorOn.load(std::memory_order_relaxed))
        status |= DRV_STATUS_CALIBRATOR;
    return status;
}

COleDateTime CVmDrv::GetCurrentTime() const
{
    if (m_State.load(std::memory_order_acquire) != DRV_READY)
        return m_Clock.Now();
    std::lock_guard lock(m_Lock);
    if (!(m_DeviceRate > 0.0))
        return m_StartTime;
    return CarriedTime(m_StartTime, m_DeviceRate, GetFrameCount());
}

// Frames may arrive in packets, and their count alone would make time jump. Between changes of the
// count the elapsed ticks are added, up to 1 ms short of the last packet's length: at 200 Hz, 10
// new frames last 50 ms, so time runs on for at most 49 ms and then stands until the next packet.
COleDateTime CVmDrv::CarriedTime(const COleDateTime& start, double rate, std::int64_t frames) const
{
    constexpr double kMsDays = 1.0 / 86400000.0;
    std::lock_guard lock(m_CarryLock);
    const std::uint32_t tick = m_Clock.GetTickCount();
    // A new start or a falling frame count begins a new run; keeping m_CarryLast would hold its
    // time at the old run's value.
    if (start.m_dt != m_CarryStart || frames < m_CarryFrames) {
        m_CarryStart = start.m_dt;
        m_CarryFrames = frames;
        m_CarryTick = tick;
        m_CarryPacketDays = 0.0;
        m_CarryLast = 0.0;
    } else if (frames != m_CarryFrames) {
        m_CarryPacketDays = double(frames - m_CarryFrames) / rate / 86400.0;
        m_CarryFrames = frames;
        m_CarryTick = tick;
    }
    const double base = start.m_dt + double(frames) / rate / 86400.0;
    // Unsigned subtraction gives the right span even when the tick count wraps past 32 bits.
    const double carried = double(std::uint32_t(tick - m_CarryTick)) * kMsDays;
    const double limit = std::max(0.0, m_CarryPacketDays - kMsDays);
    // The maximum keeps time from stepping back within a run.
    m_CarryLast = std::max(m_CarryLast, base + std::min(carried, limit));
    return COleDateTime(m_CarryLast);
}

COleDateTime CVmDrv::GetLastFrameTime() const
{
    std::lock_guard lock(m_Lock);
    const double seconds = m_DeviceRate > 0.0 ? double(GetFrameCount()) / m_DeviceRate : 0.0;
    // The chain's delay is taken off, since its output lags the frames pushed in by that much.
    return m_StartTime + COleDateTimeSpan((seconds - m_ChainDelay) / 86400.0);
}

int CVmDrv::ReadSyncMarks(double* marks, int n)
{
    int copied = 0;
    std::uint8_t read = m_SyncRead.load(std::memory_order_relaxed);
    const std::uint8_t write = m_SyncWrite.load(std::memory_order_acquire);
    // Marks that do not fit in n stay queued for the next call. The indexes are bytes and wrap
    // from 255 to 0 by themselves.
    while (copied < n && read != write) {
        marks[copied++] = m_SyncMarks[read];
        ++read;
    }
    m_SyncRead.store(read, std::memory_order_release);
    return copied;
}

void CVmDrv::AddSyncMark(double position)
{
    const std::uint8_t write = m_SyncWrite.load(std::memory_order_relaxed);
    // One slot stays empty, since equal indexes mean an empty queue. A full queue drops the new
    // mark and keeps the older ones.
    if (std::uint8_t(write + 1) == m_SyncRead.load(std::memory_order_acquire)) {
        DrvLog().Printf("Sync mark at %.1f dropped: %d marks are waiting\n", position,
                        kSyncCapacity);
        return;
    }
    m_SyncMarks[write] = position;
    // Published after the mark is written, so the reader's acquire load sees the mark as well.
    m_SyncWrite.store(std::uint8_t(write + 1), std::memory_order_release);
}

CHookup* CVmDrv::GetHookup()
{
    return nullptr;
}

bool CVmDrv::CopyHookup(CHookup& into)
{
    std::lock_guard lock(m_Lock);
    const CHookup* hookup = GetHookup();
    if (!hookup)
        return false;
    into.Copy(*hookup);
    return true;
}

double CVmDrv::GetSampleRate() const
{
    return 100.0;
}

void CVmDrv::EditProperties()
{
    if (!IsReady() || !m_pHost)
        return;
    EegPropertiesRequest request;
    request.key = m_Key;
    {
        // This block ends before the host is asked, so the lock is not held while the user edits.
        std::lock_guard lock(m_Lock);
        for (const CDrvChannel& channel : m_Channels) {
            request.defaultNames << channel.name;
            request.cells.push_back(CPoint(channel.x, channel.y));
        }
    }
    request.modelA = (m_Flags.load(std::memory_order_acquire) & DRV_FLAG_MODEL_A) != 0;
    const DWORD bandwidths[] = {DRV_BANDWIDTH_35HZ, DRV_BANDWIDTH_70HZ, DRV_BANDWIDTH_140HZ};
    for (size_t i = 0; i < request.offered.size(); ++i)
        request.offered[i] = Query(DRV_QUERY_BANDWIDTH | bandwidths[i]) != 0;
    if (m_pHost->EditEegProperties(request))
        Reconfigure();
}

bool CVmDrv::TestAndClearChanged()
{
    return false;
}

int CVmDrv::LoadConfigFile(const QString& path)
{
    Q_UNUSED(path);
    return AfxMessageBox(QStringLiteral("Error"));
}

QString CVmDrv::GetDescription() const
{
    return {};
}

QString CVmDrv::GetDeviceName() const
{
    return QStringLiteral("noDevice");
}

int CVmDrv::GetLinkLevel() const
{
    return -1;
}

int CVmDrv::DumpDebug()
{
    return 0;
}

PhoticLimits CVmDrv::GetPhoticLimits() const
{
    return {kPhoticEnergies, kPhoticMaxFrequencies, 4};
}

CStreamStage* CVmDrv::GetCurrentBuffer() const
{
    std::lock_guard lock(m_Lock);
    return m_Chain.empty() ? nullptr : m_Chain.back().get();
}

void CVmDrv::ReadOutput(const std::function<void(CStreamStage*, const CHookup&, std::uint64_t)>& read)
{
    std::lock_guard lock(m_Lock);
    static const CHookup none;
    const CHookup* hookup = GetHookup();
    // Called under the lock, so the chain is not replaced while the callback uses it. The serial
    // changes with each installed chain, which lets the callback notice a new one.
    read(m_Chain.empty() ? nullptr : m_Chain.back().get(), hookup ? *hookup : none, m_nChainSerial);
}

UINT CVmDrv::StateTextId(int state)
{
    // Indexed by the state's number: 9 gives IDS_DRV_NO_LINK, while 8 has no text and gives 0, as
    // do numbers outside the table.
    static constexpr UINT kIds[] = {
        IDS_DRV_NOT_CONNECTED, IDS_DRV_LOADING_CONFIG, IDS_DRV_CONFIG_LOADED,
        IDS_DRV_CALIBRATING,   IDS_DRV_CALIBRATION_DONE, IDS_DRV_READY,
        IDS_DRV_WRITING_CONFIG, IDS_DRV_CONNECTION_ERROR, 0,
        IDS_DRV_NO_LINK,       IDS_DRV_NO_ADC_DATA,
    };
    return state >= 0 && state < int(std::size(kIds)) ? kIds[state] : 0;
}

int CVmDrv::FortySecondRing(double outputRate, int channels)
{
    // At 100 Hz with 32 channels 128000 samples are wanted, and doubling from 4096 ends at 131072.
    // The bound of 1 << 30 stops the doubling before int overflows.
    const double wanted = 40.0 * outputRate * channels;
    int size = 4096;
    while (size < wanted && size < (1 << 30))
        size *= 2;
    return size;
}

void CVmDrv::LoadSchema(const QString& keyName, const std::vector<CDrvChannel>& channels,
                        CChannelSchema& schema, DefaultActive rule)
{
    QStringList names;
    for (const CDrvChannel& channel : channels)
        names << channel.name;
    schema.Reset(names);
    CRegistryKey key(keyName);
    // A key with no values means first use: the default selection is built below and saved, so
    // that later calls find it here.
    if (key.GetValueCount() > 0) {
        schema.Load(key);
        return;
    }
    schema.m_strName = QStringLiteral("10-20");
    schema.m_nSpeed = 0;
    CHookup hookup;
    for (int i = 0; i < schema.GetChannelCount(); ++i) {
        schema.SetActive(i, rule == DefaultActive::All || !names[i].startsWith(QLatin1Char('X')));
        auto* electrode = new CElectrode;
        electrode->m_strName = names[i];
        hookup.Add(electrode);
    }
    hookup.ActiveSize = int(hookup.GetSize());
    hookup.MakeDefault();
    schema.m_montage.Copy(hookup.m_montage);
    schema.Save(key);
}

CVmDrv* CVmDrv::CreateGuarded(const std::function<CVmDrv*()>& create)
{
    // Thrown integers match by exact type, so int and UINT need a handler each. Whatever was
    // thrown, the caller gets a null pointer once the message has been shown.
    try {
        return create();
    } catch (const QString& text) {
        AfxMessageBox(text);
    } catch (const char* text) {
        AfxMessageBox(QString::fromUtf8(text));
    } catch (const std::string& text) {
        AfxMessageBox(QString::fromStdString(text));
    } catch (int id) {
        AfxMessageBox(UINT(id));
    } catch (UINT id) {
        AfxMessageBox(id);
    } catch (...) {
        AfxMessageBox(IDS_DRIVER_LOADING_ERROR);
    }
    return nullptr;
}

void CVmDrv::BuildChain()
{
    CChannelSchema schema;
    // Done before taking the lock, as it goes to the registry.
    LoadSchema(m_Key, m_Channels, schema);
    std::lock_guard lock(m_Lock);
    m_Speed = schema.m_nSpeed;
    m_Hookup.RemoveAllElectrodes();
    int active = 0;
    for (int i = 0; i < int(m_Channels.size()); ++i) {
        // Inactive channels take no place in the hookup, so PushFrame expects the samples of the
        // active ones only, in this order.
        if (!schema.IsActive(i))
            continue;
        const CDrvChannel& channel = m_Channels[size_t(i)];
        auto* electrode = new CElectrode;
        electrode->m_strName = schema.m_names[i];
        electrode->m_strConnector = channel.name;
        electrode->m_nType = channel.type;
        electrode->m_nGridCol = channel.x;
        electrode->m_nGridRow = channel.y;
        electrode->m_dGain = 1.0;
        electrode->m_dOffset = 0.0;
        m_Hookup.Add(electrode);
        ++active;
    }
    // Every electrode carries a sample of the frame, in frame order, so
    // none moves behind the others.
    m_Hookup.ActiveSize = active;
    m_Hookup.m_montage.Copy(schema.m_montage);
    // Stored before InstallChain, which configures the stages with this count.
    m_ActiveCount.store(active, std::memory_order_release);

    std::vector<std::unique_ptr<CStreamStage>> stages;
    // Speed 0 halves the rate: a 400 Hz device puts out 200 Hz.
    if (m_Speed == 0) {
        auto decimator = std::make_unique<CFirDecimatorStage>();
        decimator->Init(g_firDec2Final32, kRingSamples);
        stages.push_back(std::move(decimator));
        m_OutputRate = m_DeviceRate / 2.0;
    } else {
        // Speed 1 and the "140 Hz" choice (speed 2) both pass the device
        // rate on undecimated.
        m_OutputRate = m_DeviceRate;
    }
    InstallChain(std::move(stages));
}

int CVmDrv::OutputRingSize() const
{
    return kRingSamples;
}

// Takes no lock itself; BuildChain calls it with m_Lock held. The plain output stage is added last
// in every case, so the chain is never empty, and without decimation it is the only stage
// BuildChain installs.
void CVmDrv::InstallChain(std::vector<std::unique_ptr<CStreamStage>> stages, int state)
{
    auto output = std::make_unique<CStreamStage>();
    output->AllocRing(OutputRingSize());
    stages.push_back(std::move(output));
    double rate = m_DeviceRate;
    int channels = GetActiveCount();
    m_ChainDelay = 0.0;
    for (const auto& stage : stages)
        m_ChainDelay += stage->Configure(rate, channels);
    m_Chain = std::move(stages);
    ++m_nChainSerial;
    // Count, start time and marks restart together, because frame times are the start plus the
    // count over the rate.
    m_FrameCount.store(0, std::memory_order_release);
    m_StartTime = m_Clock.Now();
    m_SyncRead.store(0, std::memory_order_release);
    m_SyncWrite.store(0, std::memory_order_release);
    // Stored last, so a thread that reads the new state finds the counters already reset.
    if (state != kKeepState)
        m_State.store(state, std::memory_order_release);
}

// The samples hold one value per active channel. Each stage with a full block hands it to the
// next, and the first without one ends the pass. The return tells whether the output stage has a
// block to read.
bool CVmDrv::PushFrame(const float* samples)
{
    Q_ASSERT(GetActiveCount() > 0 && !m_Chain.empty());
    CStreamStage* first = m_Chain.front().get();
    const int active = GetActiveCount();
    for (int c = 0; c < active; ++c)
        first->Push(samples[c]);
    // Counted before any decimation, at the device rate the time methods divide by.
    m_FrameCount.fetch_add(1, std::memory_order_acq_rel);
    for (size_t i = 0; i + 1 < m_Chain.size() && m_Chain[i]->HasBlock(); ++i)
        m_Chain[i]->Process(m_Chain[i + 1].get());
    return m_Chain.back()->HasBlock();
}

void CVmDrv::PostNewData()
{
    if (m_pHost)
        m_pHost->PostNewData();
}
