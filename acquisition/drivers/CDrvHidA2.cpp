/*
 * Runs an amplifier that describes itself: ReadEeprom fetches its memory, ParseImage picks a
 * record from it, and ApplyRecord turns that record into channels and scales and sets
 * DRV_RECONFIGURE. LoadSettings then builds the hookup and the decimator chain and sets DRV_READY;
 * until then OnModelAFrame drops the samples it gets. From there each sample report is decoded,
 * checked for overscale and pushed into the chain as one frame, and CalcCalibration takes
 * impedance blocks from the chain's first stage. m_Lock guards the record, the channels and the
 * chain, and where m_TimeLock is needed too it is taken second.
 */
#include "acquisition/drivers/CDrvHidA2.h"

#include "acquisition/DriverHost.h"
#include "acquisition/amplifier/AmpStrings.h"
#include "acquisition/amplifier/ModelAImpedance.h"
#include "core/log/CLogFile.h"
#include "core/signal/CFirDecimatorStage.h"
#include "core/signal/CFirRecord.h"
#include "core/strings/StringTable.h"
#include "model/AppServices.h"
#include "platform/CArchive.h"
#include "platform/TickCount.h"

#include <algorithm>

namespace {

// The samples one report carries.
constexpr int kReportSamples = 30;

} // namespace

CDrvHidA2* CDrvHidA2::Create(const QString& path, DriverHost* host, UsbDeviceContext* context, DrvClock* clock,
                             bool startWorker)
{
    auto* driver = new CDrvHidA2(path, host, context, clock);
    // The caller's reference is counted before the worker starts, since the thread keeps only a
    // bare pointer. If the amplifier did not open, no worker starts but the driver is still
    // returned.
    driver->AddRef();
    if (startWorker && driver->m_Amplifier.IsOpen())
        driver->m_worker.Start([driver] { driver->Run(); });
    return driver;
}

CDrvHidA2::CDrvHidA2(const QString& path, DriverHost* host, UsbDeviceContext* context, DrvClock* clock)
    : CDrvHid4(path, host, context, clock), m_ModelATransfer(&Hid4Log())
{
    m_DeviceRate = kRate;
    m_Config.deviceRate = float(kRate);
    m_Config.n_imp_freq = 2;
    // At 400 Hz both tones make exactly 3 cycles in a whole number of samples: 17 samples for
    // 1200/17 (about 70.6 Hz) and 19 for 1200/19 (about 63.2 Hz).
    m_Config.imp_freqs = {1200.0f / 17.0f, 1200.0f / 19.0f, 0.0f, 0.0f};
    m_Config.flags = CHid4Config::kModelAFlag;
    m_Config.channels.clear();
    // The atomic copy lets Query answer without m_Lock, and with the model flag set even before a
    // record has been read.
    m_Flags.store(CHid4Config::kModelAFlag, std::memory_order_release);
}

CDrvHidA2::~CDrvHidA2()
{
    // The worker has to end while this class is still whole: in a base destructor its members
    // would be gone and virtual calls would no longer reach its overrides.
    StopWorker();
}

int CDrvHidA2::OutputRingSize() const
{
    return kRingSamples;
}

float CDrvHidA2::DecodeSample(const BYTE* raw, int type)
{
    // The low byte comes first. Bytes 00 80 make 0x8000, which is 0 for type 1 and -32768 for any
    // other type.
    const int value = raw[0] | (raw[1] << 8);
    return type == 1 ? float(value - 0x8000) : float(std::int16_t(std::uint16_t(value)));
}

// ---------------------------------------------------------------------------
// The memory

void CDrvHidA2::ReadEeprom()
{
    std::lock_guard lock(m_Lock);
    if (!m_Amplifier.IsOpen())
        return;
    const Hid4Report request = m_ModelATransfer.StartRead();
    // The start time is renewed with every request, including the read that follows a burn.
    m_nEepromStart = m_Clock.GetTickCount();
    SetState(DRV_LOADING_CONFIG);
    WriteAmplifier(request);
}

bool CDrvHidA2::WriteConfig()
{
    // True means only that the first report of the write was handed over. The rest goes out from
    // OnModelAEeprom as the amplifier answers, and the finished burn starts a read, so the new
    // settings come into force through ApplyRecord.
    std::lock_guard lock(m_Lock);
    if (!m_Amplifier.IsOpen())
        return false;
    SetState(DRV_WRITING_CONFIG);
    // SetRecord stores an edited record as it is, so the CRC has to be renewed before the image is
    // built from it.
    m_Record.UpdateCrc();
    WriteAmplifier(m_ModelATransfer.StartWrite(ModelAEeprom::Build(m_Record)));
    return true;
}

// Moves the transfer on by one report, whether it belongs to a read or a write. It runs with
// m_Lock held by OnReport, and ReadEeprom and ApplyRecord lock it again on the same thread, so
// m_Lock must stay recursive.
void CDrvHidA2::OnModelAEeprom(const BYTE* payload)
{
    const CModelAEepromTransfer::Step step = m_ModelATransfer.OnReport(payload, CHidStream::kReportSize);
    if (step.dropped)
        m_nDiscarded.fetch_add(1, std::memory_order_acq_rel);
    // Sent before the outcome is looked at, because ReadEeprom below starts a new transfer on the
    // same object and sends a request of its own.
    if (step.send)
        WriteAmplifier(*step.send);
    if (step.outcome == CModelAEepromTransfer::Outcome::ReadDone)
        ParseImage(m_ModelATransfer.Image());
    else if (step.outcome == CModelAEepromTransfer::Outcome::Burned)
        ReadEeprom();
}

void CDrvHidA2::ParseImage(const ModelAEeprom::Image& image)
{
    CEepromRecord record = m_Record;
    // Without a usable record in the image the user is told and a default of series 2 with 20
    // channels steps in. It lives in the driver only; the amplifier's memory is not written here.
    if (ModelAEeprom::SelectRecord(image, record) == ModelAEeprom::Source::None) {
        Notify(IDS_EEPROM_ERROR);
        ModelAEeprom::InitRecord(2, 20, record);
    }
    if (ApplyRecord(record)) {
        PostEepromRead();
        return;
    }
    // The read is repeated after its time-out; the user hears of it once.
    const QString text = QString::asprintf(qPrintable(LoadStr(IDS_MODELA_WRONG_NCHNL)), record.GetChannelCount());
    // Nothing clears this flag, so one driver object shows the message at most once and later
    // failures go to the log.
    if (m_bWrongCountShown) {
        Hid4Log().Printf("%s\n", qPrintable(text));
        return;
    }
    m_bWrongCountShown = true;
    NotifyText(text);
}

bool CDrvHidA2::ApplyRecord(const CEepromRecord& record)
{
    // The names are looked up before anything changes, so a refused channel count leaves the
    // record, the channels and the state as they were.
    const std::optional<QStringList> names = ModelAEeprom::ChannelNames(record.GetType(), record.GetChannelCount());
    if (!names)
        return false;
    std::lock_guard lock(m_Lock);
    m_Record = record;
    m_Channels = ModelAEeprom::Channels(record, *names);
    m_Config.channels = m_Channels;
    m_Config.adc_to_uv = record.GetAdcToUv();
    m_Config.adc_to_kohm = record.GetAdcToKohm();
    m_OtherScale = record.GetOtherScale();
    m_ReferenceScale = record.GetReferenceImpedanceScale();
    // The model flag is added whatever the record holds, so no record can take away what the
    // constructor set.
    m_Config.flags = record.GetFlags() | CHid4Config::kModelAFlag;
    m_Flags.store(m_Config.flags, std::memory_order_release);
    m_Config.version = record.GetType();
    m_Config.serial = record.GetSerial();
    // The hookup and the chain still belong to the former record here. Leaving DRV_READY keeps
    // OnModelAFrame from pushing frames until LoadSettings has rebuilt them.
    SetState(DRV_RECONFIGURE);
    return true;
}

bool CDrvHidA2::InitEeprom(int series, int n)
{
    // Filled aside, so an unsupported count leaves m_Record alone. The amplifier itself keeps its
    // old memory until WriteConfig is called.
    CEepromRecord record;
    if (!ModelAEeprom::InitRecord(series, n, record)) {
        NotifyText(QString::asprintf(qPrintable(LoadStr(IDS_MODELA_CANT_INIT)), n));
        return false;
    }
    return ApplyRecord(record);
}

CEepromRecord CDrvHidA2::GetRecord() const
{
    std::lock_guard lock(m_Lock);
    return m_Record;
}

void CDrvHidA2::SetRecord(const CEepromRecord& record)
{
    std::lock_guard lock(m_Lock);
    m_Record = record;
}

CDrvConfigDialog* CDrvHidA2::CreateConfigDialog()
{
    return m_pHost ? m_pHost->CreateChannelsConfigDialog(*this) : nullptr;
}

void CDrvHidA2::SerializeConfig(CArchive& ar)
{
    std::lock_guard lock(m_Lock);
    if (ar.IsStoring()) {
        CEepromRecord record = m_Record;
        record.Serialize(ar);
        return;
    }
    // Loaded into a local record, so neither an archive that throws midway nor a refused channel
    // count disturbs the record in force.
    CEepromRecord record;
    record.Serialize(ar);
    if (!ApplyRecord(record))
        AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
}

// ---------------------------------------------------------------------------
// Reports

void CDrvHidA2::OnReport(const BYTE* payload)
{
    // One lock spans the whole report, so a frame is decoded and pushed against a single record,
    // hookup and chain.
    std::lock_guard lock(m_Lock);
    switch (payload[0]) {
    case HID4_EEPROM_DATA:
    case HID4_EEPROM_ACK:
        OnModelAEeprom(payload);
        break;
    case 1:
        OnModelAFrame(payload);
        break;
    default:
        OnUnknownReport();
        break;
    }
}

// Byte 1 is a counter, bytes 2 and 3 the frame number, low byte first, and the samples follow from
// byte 4, two bytes each: 30 of them end at byte 63. Counter and frame number are kept even when
// the samples are dropped.
void CDrvHidA2::OnModelAFrame(const BYTE* payload)
{
    int state = m_State.load(std::memory_order_acquire);
    // Returning data restore DRV_READY only if a chain exists; without one LoadSettings has yet to
    // run.
    if (state == DRV_NO_ADC_DATA && !m_Chain.empty()) {
        Hid4Log().Printf("ADC data are coming again\n");
        SetState(DRV_READY);
        state = DRV_READY;
    }
    {
        std::lock_guard timeLock(m_TimeLock);
        // Only the low 11 bits count, so the number runs from 0 to 2047: bytes FF 0F give 2047.
        m_nLastFrameNumber = (payload[2] | (payload[3] << 8)) & 0x7FF;
    }
    m_nLastCounter = payload[1];
    if (state != DRV_READY || m_Chain.empty())
        return;
    m_nAssembled.fetch_add(1, std::memory_order_acq_rel);
    // The bound keeps the decoding within the samples of one report and within m_Samples.
    const int active = std::min(GetActiveCount(), kReportSamples);
    if (active == 0) {
        CountEmptyFrame();
        return;
    }
    const int type = m_Record.GetType();
    const BYTE* raw = payload + 4;
    for (int i = 0; i < active; ++i)
        m_Samples[size_t(i)] = DecodeSample(raw + 2 * i, type);
    // The optional ECG input is always sample 19.
    if (type == 2 && (active == 17 || active == 15))
        m_Samples[size_t(active - 1)] = DecodeSample(raw + 2 * kEcgSample, type);
    for (int i = 0; i < active; ++i) {
        // The flags stay set until GetOverscaleMask fetches them or LoadSettings rebuilds the
        // channels, so a short peak between two polls is not lost. Exactly 30000 is still within
        // scale.
        if (m_Samples[size_t(i)] > kOverscale || m_Samples[size_t(i)] < -kOverscale) {
            m_Overscale[size_t(i)] = 1;
            m_AnyOverscale = 1;
        }
    }
    bool block = false;
    {
        std::lock_guard timeLock(m_TimeLock);
        block = PushFrame(m_Samples.data());
    }
    if (m_CalibratorOn.load(std::memory_order_acquire))
        CalcCalibration();
    if (block)
        PostNewData();
}

void CDrvHidA2::CalcCalibration()
{
    std::lock_guard lock(m_Lock);
    if (m_Chain.empty() || !m_Impedance.TakeBlock(*m_Chain.front()))
        return;
    const int active = m_Chain.front()->GetChannels();
    // The scales come from LoadSettings; a block that finds fewer scales than channels is given up
    // rather than read past their end.
    if (m_Impedance.GetFrequencyCount() < 2 || m_ImpScales.size() < size_t(active))
        return;
    // Two more values follow those of the sampled channels, so 20 channels give 22.
    m_ImpBlockValues.assign(size_t(active) + 2, 0.0);
    const ModelAImpedanceScales extra{double(m_ReferenceScale), double(m_Config.adc_to_kohm)};
    ComputeModelAImpedance(m_Impedance, m_Impedance.Block(), active, m_ImpScales.data(),
                           ModelAReferenceChannel(m_Record.GetType(), active), extra, AppIsMasterMode(),
                           m_ImpBlockValues.data());
    for (int i = 0; i < active + 2; ++i)
        m_ImpValues[size_t(i)].store(m_ImpBlockValues[size_t(i)], std::memory_order_relaxed);
    // The values are stored relaxed; this release makes them visible to a thread that sees the
    // flag with acquire.
    m_bChanged.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// The chain

void CDrvHidA2::LoadSettings()
{
    CChannelSchema schema;
    std::vector<CDrvChannel> channels;
    QString key;
    {
        // Channels and key are copied so that the schema can be loaded without holding up the
        // reports that need m_Lock.
        std::lock_guard lock(m_Lock);
        channels = m_Channels;
        key = m_Key;
    }
    if (channels.empty())
        return;
    LoadSchema(key, channels, schema);
    std::lock_guard lock(m_Lock);
    if (m_Channels != channels)
        return; // another record came meanwhile: the next pass builds for it
    SetErrorText({});
    m_nSamplesPerFrame = int(m_Channels.size()) > CHid4Config::kSmallFrame ? CHid4Config::kLargeFrame
                                                                           : CHid4Config::kSmallFrame;
    m_Speed = schema.m_nSpeed;
    m_Hookup.RemoveAllElectrodes();
    m_ImpScales.clear();
    for (size_t i = 0; i < m_Channels.size(); ++i) {
        const CDrvChannel& channel = m_Channels[i];
        // Only the optional input can be switched off.
        if (channel.type == CEepromRecord::kOptional && !schema.IsActive(int(i)))
            continue;
        auto* electrode = new CElectrode;
        electrode->m_strName = schema.m_names[int(i)].isEmpty() ? channel.name : schema.m_names[int(i)];
        electrode->m_strConnector = channel.name;
        electrode->m_nType = channel.type;
        electrode->m_nGridCol = channel.x;
        electrode->m_nGridRow = channel.y;
        const double scale = channel.type == CEepromRecord::kRegular ? m_Config.adc_to_uv : m_OtherScale;
        // The trim is in thousandths: 25 multiplies the scale by 1.025, and 0 leaves it alone.
        electrode->m_dGain = scale * (channel.gainTrim + 1000.0) / 1000.0;
        electrode->m_dOffset = 0.0;
        m_Hookup.Add(electrode);
        // References add no entry, so the size of m_ImpScales is also the number of sampled
        // channels, used as the active count below. An auxTrim of -50 gives 0.95 of adc_to_kohm.
        if (channel.type != CEepromRecord::kReference)
            m_ImpScales.push_back((channel.auxTrim / 1000.0 + 1.0) * m_Config.adc_to_kohm);
    }
    // The references carry no sample: they go behind the sampled channels.
    m_Hookup.PackElectrodes();
    const int active = std::min(int(m_ImpScales.size()), kReportSamples);
    m_Hookup.ActiveSize = active;
    m_Hookup.m_montage.Copy(schema.m_montage);
    m_ActiveCount.store(active, std::memory_order_release);
    // Old flags would be read against the new order of channels.
    m_Overscale.fill(0);
    m_AnyOverscale = 0;

    std::vector<std::unique_ptr<CStreamStage>> stages;
    const auto decimator = [&stages](const CFirRecord& fir) {
        auto stage = std::make_unique<CFirDecimatorStage>();
        stage->Init(fir, kRingSamples);
        stages.push_back(std::move(stage));
    };
    // Each decimator halves the rate: speed 0 gives 400 / 4 = 100 Hz, speed 1 gives 200 Hz and
    // speed 2 passes all 400 Hz through.
    switch (m_Speed) {
    case 0:
        decimator(g_firDec2NotFinal);
        decimator(g_firDec2Final32);
        m_OutputRate = m_DeviceRate / 4.0;
        break;
    case 1:
        decimator(g_firDec2Final32);
        m_OutputRate = m_DeviceRate / 2.0;
        break;
    case 2:
        m_OutputRate = m_DeviceRate;
        break;
    default:
        break;
    }
    {
        std::lock_guard timeLock(m_TimeLock);
        InstallChain(std::move(stages), DRV_RECONFIGURE);
        // Ready comes after the chain is in place, as OnModelAFrame starts pushing on this state.
        SetState(DRV_READY);
    }
}

// ---------------------------------------------------------------------------
// The user-interface thread's side

int CDrvHidA2::GetOverscaleMask(int* mask)
{
    // Flags are read and cleared under one lock, so each overscale is told once. The mask needs
    // room for every active channel.
    std::lock_guard lock(m_Lock);
    const int active = GetActiveCount();
    for (int k = 0; k < active; ++k) {
        mask[k] = m_Overscale[size_t(k)];
        m_Overscale[size_t(k)] = 0;
    }
    const int any = m_AnyOverscale;
    m_AnyOverscale = 0;
    return any;
}

int CDrvHidA2::Query(DWORD code)
{
    // The upper 16 bits choose the question; the lower 16 carry its detail, used here for the
    // bandwidth.
    switch (code & 0xFFFF0000u) {
    case DRV_QUERY_NO_DEVICE:
        return 5000;
    case DRV_QUERY_CONFIG_DIALOG:
        ShowConfigDialog();
        return m_Flags.load(std::memory_order_acquire);
    case DRV_QUERY_FLAGS:
        return m_Flags.load(std::memory_order_acquire);
    case DRV_QUERY_CHANNEL_COUNT: {
        std::lock_guard lock(m_Lock);
        // Counts all channels of the record, including references and an optional input that is
        // switched off.
        return int(m_Channels.size());
    }
    case DRV_QUERY_BANDWIDTH:
        switch (code & 0xFFFFu) {
        case DRV_BANDWIDTH_35HZ:
        case DRV_BANDWIDTH_70HZ:
        case DRV_BANDWIDTH_140HZ:
            return 1;
        default:
            return IsPhoticOpen() ? 1 : 0;
        }
    case DRV_QUERY_PHOTIC:
        return IsPhoticOpen() ? 1 : 0;
    default:
        return 0;
    }
}

std::vector<float> CDrvHidA2::GetLastFrame() const
{
    std::lock_guard lock(m_Lock);
    return {m_Samples.begin(), m_Samples.begin() + std::min<int>(GetActiveCount(), kReportSamples)};
}

int CDrvHidA2::GetStageCount() const
{
    std::lock_guard lock(m_Lock);
    return int(m_Chain.size());
}

QString CDrvHidA2::GetDescription() const
{
    std::lock_guard lock(m_Lock);
    return QString::asprintf("CDrvHidA2 dev ver %d, model A, sn %d", m_Record.GetType(), m_Record.GetSerial());
}
