/*
 * Runs a HID amplifier and an optional photic stimulator from one worker thread. Each Pass handles
 * the waiting reports and moves m_State on, from loading the configuration through calibration and
 * reconfiguration to ready. ADC reports are joined into frames, corrected for cross-talk, reduced
 * to the active channels and pushed into the stage chain, after which the host is told of new
 * data. Other threads share the configuration under m_Lock, and where m_TimeLock is needed as
 * well, m_Lock is taken first. LoadSettings rebuilds the hookup, slot list and chain together, so
 * their indices agree.
 */
#include "acquisition/drivers/CDrvHid4.h"

#include "acquisition/DriverHost.h"
#include "acquisition/CDrvConfigDialog.h"
#include "acquisition/DrvStrings.h"
#include "acquisition/UsbDeviceContext.h"
#include "acquisition/amplifier/AmpStrings.h"
#include "acquisition/amplifier/Hid4Calibration.h"
#include "acquisition/amplifier/Hid4ConfigCheck.h"
#include "acquisition/amplifier/Hid4ConfigText.h"
#include "acquisition/amplifier/Hid4RomFile.h"
#include "core/log/CLogFile.h"
#include "core/messages/UserPrompts.h"
#include "core/signal/CFirDecimatorStage.h"
#include "core/signal/CFirRecord.h"
#include "core/strings/StringTable.h"
#include "model/AppServices.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"
#include "platform/TickCount.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// The flash time of each energy of the stimulator, in ms.
constexpr int kOnTimes[] = {10, 15, 20, 25};
constexpr BYTE kPhoticCommand = 0x20;
constexpr int kSamplesPerReport = 20;

// The stamp has 11 bits, low byte first, and runs from 0 to 2047; differences between two stamps
// must allow for the wrap.
int FrameStamp(const BYTE* payload)
{
    return (payload[2] | (payload[3] << 8)) & 0x7FF;
}

} // namespace

CLogFile& Hid4Log()
{
    static CLogFile log("Drv_Hid_4.log");
    return log;
}

// ---------------------------------------------------------------------------

const BYTE* CDrvHid4::Stream::PollReport()
{
    if (!HasDescriptor())
        return nullptr;
    // Two attempts let one call cross from a used-up batch to the next: the first finds no report
    // left and starts a new read, the second looks whether that already brought something. A null
    // result ends the polling loop in Pass.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (BatchSize() == 0) {
            Pump();
            FillBatch();
        }
        if (const BYTE* report = NextOfBatch())
            return report;
        if (BatchSize() == 0)
            return nullptr;
        StartRead();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------

CDrvHid4* CDrvHid4::Create(const QString& path, DriverHost* host, UsbDeviceContext* context, DrvClock* clock,
                           bool startWorker)
{
    auto* driver = new CDrvHid4(path, host, context, clock);
    driver->AddRef();
    // The worker starts only after the constructor has finished, so Run never sees a half-built
    // driver. If the amplifier did not open there is no worker, and the object still answers
    // calls.
    if (startWorker && driver->m_Amplifier.IsOpen())
        driver->m_worker.Start([driver] { driver->Run(); });
    return driver;
}

CDrvHid4::CDrvHid4(const QString& path, DriverHost* host, UsbDeviceContext* context, DrvClock* clock)
    : CVmDrv(host, clock), m_strPath(path), m_pContext(context),
      m_Amplifier(context ? context->Opener() : DeviceNodeOpener::Instance()),
      m_Photic(context ? context->Opener() : DeviceNodeOpener::Instance()), m_Transfer(&Hid4Log())
{
    m_DeviceRate = m_Config.deviceRate;
    m_OutputRate = 200.0;
    // Holds until a configuration from the amplifier or a file replaces it.
    m_Config.cross_talk = float(kDefaultCrossTalk);
    const auto log = [](const QString& line) { Hid4Log().Printf("%s\n", qPrintable(line)); };
    m_Amplifier.SetLog(log);
    m_Photic.SetLog(log);
    if (!m_Amplifier.Open(path, kBuffers))
        DrvLog().Printf("The HID amplifier at %s does not open\n", qPrintable(path));
}

CDrvHid4::~CDrvHid4()
{
    CDrvConfigDialog* dialog = nullptr;
    {
        std::lock_guard lock(m_dialogLock);
        // The pointer is taken out under the lock but the dialog destroyed outside it, because
        // OnConfigDialogGone takes the same lock.
        std::swap(dialog, m_pConfigDlg);
    }
    if (dialog)
        dialog->Destroy();
    // The worker uses both streams in every pass, so it has to stop before they are closed.
    StopWorker();
    m_Amplifier.Close();
    m_Photic.Close();
}

void CDrvHid4::StopWorker()
{
    m_Amplifier.Interrupt();
    m_worker.Stop(&MainLog(), "CDrvHid4::~CDrvHid4() Wait for single object returns %d!\n");
}

void CDrvHid4::Run()
{
    while (!m_worker.StopRequested() && Pass()) {
        if (!m_worker.Sleep(kPassMs))
            break;
    }
    // Switches the stimulator off while its stream is still open; after the Close calls the
    // command could no longer be sent.
    Stimulate(0, 0, 0, 0);
    m_Amplifier.Close();
    m_Photic.Close();
    Hid4Log().Printf("Dispatch 1258 END!!\n");
}

// One round of the worker. False ends the thread and is returned only when the amplifier is not
// open; a timeout returns true, so that the next pass can try again.
bool CDrvHid4::Pass()
{
    if (!m_Amplifier.IsOpen()) {
        SetState(DRV_NO_DEVICE);
        return false;
    }
    // With an open amplifier this state means that the configuration has to be read. A read
    // timeout, a finished burn and RequestEepromRead all set it to get here.
    if (m_State.load(std::memory_order_acquire) == DRV_NO_DEVICE) {
        Hid4Log().Printf("read EEPROM\n");
        ReadEeprom();
    }
    bool any = false;
    // All waiting reports are handled before the timeouts below are judged, so an answer that has
    // already arrived counts.
    while (const BYTE* report = m_Amplifier.PollReport()) {
        OnReport(report);
        any = true;
    }
    // Polling itself can find the stream closed, hence the second check.
    if (!m_Amplifier.IsOpen()) {
        Hid4Log().Printf("The amplifier is gone\n");
        SetState(DRV_NO_DEVICE);
        return false;
    }
    const std::uint32_t now = m_Clock.GetTickCount();
    const int state = m_State.load(std::memory_order_acquire);
    // The unsigned difference stays right when the tick count wraps.
    if (state == DRV_LOADING_CONFIG && now - m_nEepromStart > kEepromTimeoutMs) {
        Hid4Log().Printf("EEPROM read timeout\n");
        SetState(DRV_NO_DEVICE);
        return true;
    }
    if (state == DRV_CALIBRATION_PENDING && double(now - m_nCalStart) > kCalibrationTimeoutMs) {
        Notify(IDS_CALIBRATION_TIMEOUT);
        std::lock_guard lock(m_Lock);
        // Ends the calibration with too few frames: the gains stay as they were, the signal is
        // switched off and start-up goes on.
        FinishCalibration();
    }
    // The state is read again, since FinishCalibration may have changed it just above or while a
    // report was handled. This pass only moves on to DRV_RECONFIGURE; the settings are loaded in
    // the next one.
    if (m_State.load(std::memory_order_acquire) == DRV_CALIBRATION_DONE) {
        SetState(DRV_RECONFIGURE);
        return true;
    }
    if (m_State.load(std::memory_order_acquire) == DRV_RECONFIGURE) {
        {
            std::lock_guard lock(m_Lock);
            // The settings key carries the channel count, so each count has its own schema: 25
            // channels give "DrvHid4_25", or "DrvHid4A_25" for a model A.
            m_Key = QString::asprintf(m_Config.IsModelA() ? "DrvHid4A_%d" : "DrvHid4_%d", int(m_Channels.size()));
            m_Impedance.PrepareKernels(m_Config);
        }
        // Called without m_Lock, which LoadSettings takes itself around the parts that need it.
        LoadSettings();
    }

    const int bytes = m_Photic.Poll();
    if (bytes > 0) {
        // Only whole reports are handled; a remainder shorter than kReportSize is left out.
        for (int offset = 0; offset + CHidStream::kReportSize <= bytes; offset += CHidStream::kReportSize)
            OnPhoticReport(m_Photic.GetBuffer() + offset);
        m_Photic.StartRead();
    } else if (!m_Photic.IsOpen()) {
        m_PhoticOn.store(0, std::memory_order_release);
        TryOpenPhotic();
    }

    if (any) {
        // Only passes in a row count: a single report starts the count again.
        m_nIdlePasses = 0;
    } else if (++m_nIdlePasses > kIdlePasses && m_State.load(std::memory_order_acquire) == DRV_READY) {
        SetState(DRV_NO_ADC_DATA);
        Hid4Log().Printf("No adc data are coming from the amplifier\n");
    }
    return true;
}

void CDrvHid4::SetState(int state)
{
    // Setting the state it already has adds no history entry. The history keeps the first
    // kHistoryLength changes and ignores later ones.
    if (m_State.exchange(state, std::memory_order_acq_rel) == state)
        return;
    std::lock_guard lock(m_historyLock);
    if (m_history.size() < kHistoryLength)
        m_history.push_back(state);
}

std::vector<int> CDrvHid4::GetStateHistory() const
{
    std::lock_guard lock(m_historyLock);
    return m_history;
}

void CDrvHid4::TryOpenPhotic()
{
    const QString path = m_pContext ? m_pContext->PhoticPath() : QString();
    if (path.isEmpty() || !m_Photic.Open(path, kBuffers))
        return;
    Hid4Log().Printf("The photic stimulator at %s is open\n", qPrintable(path));
    // The stimulator stays open even when the check fails; the host is only warned.
    if (!CheckHostControllers() && m_pHost)
        m_pHost->PostHostWarning();
}

// Finds out how far the frame counters of the two devices' host controllers are apart. On one
// controller, or when either device is not found, the difference is 0 and the check passes.
bool CDrvHid4::CheckHostControllers()
{
    const auto started = std::chrono::steady_clock::now();
    const QList<CUsbHostController> controllers = m_pContext ? m_pContext->HostControllers() : QList<CUsbHostController>();
    const int amplifier = m_pContext ? FindHostControllerIndex(controllers, m_pContext->DeviceInstance()) : -1;
    const int photic = m_pContext ? FindHostControllerIndex(controllers, m_pContext->PhoticInstance()) : -1;
    bool passed = true;
    int adjust = 0;
    if (amplifier >= 0 && photic >= 0 && amplifier != photic) {
        const int amplifierFrame = GetUsbFrameNumber(controllers[amplifier]);
        const int photicFrame = GetUsbFrameNumber(controllers[photic]);
        Hid4Log().Printf("Vm\t\t%d\t%d\nFlash\t%d\t%d\n", amplifier, amplifierFrame % 10000, photic,
                         photicFrame % 10000);
        // A frame number of -1 means it could not be read; a difference made with it would shift
        // every flash.
        if (amplifierFrame == -1 || photicFrame == -1) {
            passed = false;
            Hid4Log().Printf("The amplifier (%s) and the photic stimulator (%s) sit on different USB host "
                             "controllers, whose frame numbers cannot be read: flashes are timed without "
                             "the controllers' difference\n",
                             qPrintable(controllers[amplifier].m_strId), qPrintable(controllers[photic].m_strId));
        } else {
            // Added to a flash's frame number, this converts it to the amplifier's count. With the
            // amplifier at 500 and the stimulator at 300 it is 200, and a flash at 310 becomes
            // 510.
            adjust = amplifierFrame - photicFrame;
        }
    }
    m_nFlashAdjust.store(adjust, std::memory_order_release);
    Hid4Log().Printf("m_flash_sync_bus_time_adjust = %d\n", adjust & 0x7FF);
    Hid4Log().Printf("Sync takes %f\n",
                     std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    return passed;
}

void CDrvHid4::OnPhoticReport(const BYTE* payload)
{
    // The count comes from the device, so it is limited to the two-byte entries that fit behind
    // the two header bytes.
    const int count = std::min<int>(payload[1], (CHidStream::kReportSize - 2) / 2);
    std::lock_guard lock(m_Lock);
    std::lock_guard timeLock(m_TimeLock);
    if (!(m_DeviceRate > 0.0))
        return;
    // Frames are counted at the device rate, but marks are placed in output samples: frame 1000 at
    // 500 Hz is sample 400 at 200 Hz.
    const double base = double(GetFrameCount()) * m_OutputRate / m_DeviceRate;
    const int adjust = m_nFlashAdjust.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) {
        const int flash = payload[2 + 2 * i] | (payload[3 + 2 * i] << 8);
        const int d = FlashOffsetMs(flash, m_nLastFrameNumber, adjust);
        // The offset is in milliseconds and the delays in seconds, all turned into output samples:
        // 50 ms at 200 Hz move the mark by 10 samples. The chain delay is subtracted because the
        // output lags the input by it.
        AddSyncMark(base + d * 0.001 * m_OutputRate + m_OutputRate * (kAmplifierLatency - m_ChainDelay));
    }
}

// The signed distance in ms from the amplifier's frame to the flash, taken the short way round the
// 11-bit counter. A flash at 5 with the amplifier at 2040 gives -2035, plus 2048 is 13 ms after
// it.
int CDrvHid4::FlashOffsetMs(int flashFrame, int amplifierFrame, int adjust)
{
    int d = ((flashFrame + adjust) & 0x7FF) - (amplifierFrame & 0x7FF);
    if (d > 1000)
        d -= 2048;
    else if (d < -1000)
        d += 2048;
    return d;
}

// Three bytes, lowest first, form a signed 24-bit number. FF FF FF becomes 0xFFFFFF - 0x1000000 =
// -1, and 00 00 80 becomes -8388608.
std::int32_t CDrvHid4::DecodeSample(const BYTE* bytes)
{
    std::int32_t value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
    if (value & 0x800000)
        value -= 0x1000000;
    return value;
}

// Subtracts a share of the neighbouring slot in place, so the ascending order matters: slot 5 uses
// slot 0 as already corrected, slot 0 uses slot 20 as it came. The frame must reach to the end of
// its last bank of 25, since a bank's first slots read its last ones.
void CDrvHid4::CorrectCrossTalk(float* frame, int samples, float crossTalk)
{
    for (int s = 0; s < samples; ++s) {
        const int bank = s / 25 * 25;
        const int within = s - bank;
        // The first five slots of a bank take the last five, which are
        // corrected only after them.
        const int neighbour = within >= 5 ? s - 5 : bank + 20 + within;
        frame[s] -= frame[neighbour] * crossTalk;
    }
}

// Maps a channel to its place in the raw frame by swapping rows and columns of each 5 by 5 bank.
// Channel 7 has row 1 and column 2, so its slot is 5 * 2 + 1 = 11; channel 26 goes to slot 30.
// Applying it twice gives the channel back.
int CDrvHid4::SlotOf(int c)
{
    const int bank = c / 25 * 25;
    const int within = c - bank;
    return bank + 5 * (within % 5) + within / 5;
}

void CDrvHid4::Notify(UINT stringId)
{
    NotifyText(LoadStr(stringId));
}

void CDrvHid4::NotifyText(const QString& text)
{
    Hid4Log().Printf("%s\n", qPrintable(text));
    if (m_pHost)
        m_pHost->Notify(text);
}

// A failed write is logged and not reported to the caller. Loading and calibration then end by
// their timeouts in Pass.
void CDrvHid4::WriteAmplifier(const Hid4Report& report)
{
    if (!m_Amplifier.Write(report.data()))
        Hid4Log().Printf("Command %d did not reach the amplifier\n", report[0]);
}

// ---------------------------------------------------------------------------
// Reports

void CDrvHid4::OnReport(const BYTE* payload)
{
    // Held for the whole report. CalcCalibration, reached through OnFrame, locks it again on the
    // same thread, so m_Lock has to stay recursive.
    std::lock_guard lock(m_Lock);
    switch (payload[0]) {
    case HID4_EEPROM_DATA:
    case HID4_EEPROM_ACK:
        OnEepromReport(payload);
        break;
    // These three types are the successive parts of one ADC frame.
    case 16:
    case 17:
    case 18:
        OnAdcReport(payload);
        break;
    default:
        OnUnknownReport();
        break;
    }
}

void CDrvHid4::OnUnknownReport()
{
    m_nDiscarded.fetch_add(1, std::memory_order_acq_rel);
    // A stream of garbage logs once in a while, not per report.
    static thread_local std::uint32_t lastLog = 0;
    const std::uint32_t now = SteadyTickCount();
    if (lastLog == 0 || now - lastLog >= kGarbageLogMs) {
        // The lowest bit is set so that the stored tick is never 0, which stands for nothing
        // logged yet.
        lastLog = now | 1;
        Hid4Log().Printf("Хрень какая-то прилетела... \n");
    }
}

void CDrvHid4::OnEepromReport(const BYTE* payload)
{
    const CHid4EepromTransfer::Step step = m_Transfer.OnReport(payload, CHidStream::kReportSize);
    // An answer is sent before the outcome is looked at, as a step may carry both.
    if (step.send)
        WriteAmplifier(*step.send);
    if (step.outcome == CHid4EepromTransfer::Outcome::ReadDone) {
        if (step.messageId)
            Notify(step.messageId);
        // The configuration is in place before the state says so, because the next ADC report
        // starts a calibration sized by it.
        ApplyConfig(m_Transfer.Config());
        SetState(DRV_EEPROM_READ);
        PostEepromRead();
    } else if (step.outcome == CHid4EepromTransfer::Outcome::Burned) {
        // Sends the worker back to reading, so the driver takes over what the amplifier now holds.
        SetState(DRV_NO_DEVICE);
    }
}

// Makes a configuration the current one; the caller holds m_Lock. The chain and hookup are not
// touched here and follow at the next LoadSettings.
void CDrvHid4::ApplyConfig(const CHid4Config& config)
{
    m_Config = config;
    const int claimed = int(m_Config.channels.size());
    // This call can shorten m_Config itself, which is why the claimed channel count is noted
    // before it.
    if (!TakeWhatAFrameHolds(m_Config).isEmpty()) {
        Hid4Log().Printf("%d channels do not fit an ADC frame\n", claimed);
        Notify(IDS_EEPROM_WRONG_FORMAT);
    }
    m_Channels = m_Config.channels;
    // A rate that is not positive would break the divisions by m_DeviceRate, so the former one
    // stays.
    if (m_Config.deviceRate > 0.0f)
        m_DeviceRate = m_Config.deviceRate;
    m_Flags.store(m_Config.flags, std::memory_order_release);
    m_nSamplesPerFrame = m_Config.SamplesPerFrame();
    // A partly filled frame of the former width is dropped, and assembly waits for the first part
    // of a new one.
    m_nFill = 0;
    m_nExpectedType = 16;
}

// Adds one report to the frame being assembled and, once the frame is full, passes it to the
// calibration or to OnFrame depending on the state. The state is read once at the start and
// decides the whole call.
void CDrvHid4::OnAdcReport(const BYTE* payload)
{
    int state = m_State.load(std::memory_order_acquire);
    // The first ADC report after the configuration starts the calibration, so no time is lost
    // waiting when the amplifier is not sending yet. StartCalibration changes the state, hence the
    // second read.
    if (state == DRV_EEPROM_READ) {
        StartCalibration();
        state = m_State.load(std::memory_order_acquire);
    }
    // Without a chain there is nowhere to put frames, so the ready state comes back only when one
    // exists.
    if (state == DRV_NO_ADC_DATA && !m_Chain.empty()) {
        Hid4Log().Printf("ADC data are coming again\n");
        SetState(DRV_READY);
        state = DRV_READY;
    }
    const int counter = payload[1];
    if (state != DRV_EEPROM_READ && state != DRV_CALIBRATION_PENDING && state != DRV_READY) {
        // The counter is followed in these states too, so that no false gap is reported when
        // assembly resumes.
        m_nLastCounter = counter;
        return;
    }
    // The counter has 8 bits, so 0 properly follows 255. A negative m_nLastCounter means there is
    // nothing to compare with yet.
    if (m_nLastCounter >= 0 && counter != ((m_nLastCounter + 1) & 0xFF)) {
        MainLog().Printf("expacted ptk %d, got pkt %d\n", (m_nLastCounter + 1) & 0xFF, counter);
        // A frame that lost a part would join two frames.
        if (m_nFill > 0)
            m_nDiscarded.fetch_add(1, std::memory_order_acq_rel);
        m_nFill = 0;
        m_nExpectedType = 16;
    }
    m_nLastCounter = counter;
    const BYTE type = payload[0];
    if (type != m_nExpectedType) {
        if (m_nFill > 0)
            m_nDiscarded.fetch_add(1, std::memory_order_acq_rel);
        m_nFill = 0;
        Hid4Log().Printf("Unexpected adc packet! %x\t%d\n", type, counter);
    }
    // Samples start at byte 4, three bytes each, and the frame's width ends the loop: a frame of
    // 50 takes 20, 20 and 10 from its three parts.
    for (int i = 0; i < kSamplesPerReport && m_nFill < m_nSamplesPerFrame; ++i)
        m_Frame[size_t(m_nFill++)] = float(DecodeSample(payload + 4 + 3 * i));
    if (m_nFill < m_nSamplesPerFrame) {
        m_nExpectedType = BYTE(type + 1);
        return;
    }
    m_nAssembled.fetch_add(1, std::memory_order_acq_rel);
    // A configuration changed meanwhile may have widened the frame: the
    // buffer takes only frames of the width it was made for.
    if (state == DRV_CALIBRATION_PENDING
        && m_CalBuffer.size() >= size_t(m_nCalFrames + 1) * size_t(m_nSamplesPerFrame)) {
        double* row = m_CalBuffer.data() + size_t(m_nCalFrames) * size_t(m_nSamplesPerFrame);
        // Rows are kept in channel order, while m_Frame is in slot order. They are copied before
        // the cross-talk correction below, so the gains come from uncorrected samples.
        for (int c = 0; c < m_nSamplesPerFrame; ++c)
            row[c] = m_Frame[size_t(SlotOf(c))];
        if (++m_nCalFrames == kCalibrationFrames)
            FinishCalibration();
    }
    if (m_bCrossTalkOn)
        CorrectCrossTalk(m_Frame.data(), m_nSamplesPerFrame, m_Config.cross_talk);
    if (state == DRV_READY && !m_Chain.empty())
        OnFrame(payload);
    m_nFill = 0;
    m_nExpectedType = 16;
}

// Feeds one complete frame into the chain. Runs on the worker with m_Lock held by OnReport.
void CDrvHid4::OnFrame(const BYTE* payload)
{
    const int active = GetActiveCount();
    bool block = false;
    {
        std::lock_guard timeLock(m_TimeLock);
        // Changed together with the frame count under m_TimeLock, because GetCurrentTime combines
        // the two.
        m_nLastFrameNumber = FrameStamp(payload);
        if (active == 0) {
            CountEmptyFrame();
            return;
        }
        // m_Slots[k] is the raw slot of the k-th electrode, which puts the samples in the hookup's
        // order.
        for (int k = 0; k < active; ++k)
            m_ActiveFrame[size_t(k)] = m_Frame[size_t(m_Slots[size_t(k)])];
        m_Detector.Process(m_ActiveFrame.data());
        block = PushFrame(m_ActiveFrame.data());
    }
    // After the push, since the impedance is worked out from the first stage of the chain, where
    // this frame now is.
    if (m_CalibratorOn.load(std::memory_order_acquire))
        CalcCalibration();
    if (block)
        PostNewData();
}

void CDrvHid4::CalcCalibration()
{
    std::lock_guard lock(m_Lock);
    if (m_Chain.empty() || m_ImpChannels.empty())
        return;
    // The flag stays up until TestAndClearChanged takes it, so several new results before a query
    // count as one change.
    if (m_Impedance.Run(*m_Chain.front(), m_ImpChannels.data(), AppIsMasterMode(), m_ImpValues.data()))
        m_bChanged.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Start-up

void CDrvHid4::ReadEeprom()
{
    std::lock_guard lock(m_Lock);
    if (!m_Amplifier.IsOpen())
        return;
    const Hid4Report request = m_Transfer.StartRead();
    // The start time is set before the state, since the timeout in Pass measures from it as soon
    // as the state is DRV_LOADING_CONFIG.
    m_nEepromStart = m_Clock.GetTickCount();
    SetState(DRV_LOADING_CONFIG);
    WriteAmplifier(request);
}

bool CDrvHid4::WriteConfig()
{
    std::lock_guard lock(m_Lock);
    // Nothing is written, and the state stays, without an amplifier.
    if (!m_Amplifier.IsOpen())
        return false;
    QString error;
    // The transfer can refuse the configuration; the user then gets its text and the state does
    // not change.
    const std::optional<Hid4Report> begin = m_Transfer.StartWrite(m_Config, &error);
    if (!begin) {
        NotifyText(error);
        return false;
    }
    SetState(DRV_WRITING_CONFIG);
    WriteAmplifier(*begin);
    return true;
}

void CDrvHid4::StartCalibration()
{
    const int state = m_State.load(std::memory_order_acquire);
    // The comparison relies on the numeric order of the state constants: everything below
    // DRV_EEPROM_READ has no configuration to calibrate.
    if (state < DRV_EEPROM_READ || state == DRV_CALIBRATION_PENDING) {
        Hid4Log().Printf("m_State < EEPROM_READ || m_State == CALIBRATION_PENDING\n");
        return;
    }
    Hid4Log().Printf("Calibration %d\n", 1);
    m_nCalFrames = 0;
    // One row per frame, as wide as a frame is now.
    m_CalBuffer.assign(size_t(kCalibrationFrames) * size_t(m_nSamplesPerFrame), 0.0);
    m_nCalStart = m_Clock.GetTickCount();
    SetState(DRV_CALIBRATION_PENDING);
    WriteAmplifier(MakeHid4Report(HID4_CAL_SIGNAL_ON));
}

// Ends a calibration, either with all its frames or after the timeout. The caller holds m_Lock.
void CDrvHid4::FinishCalibration()
{
    Hid4Log().Printf("Calibration %d\n", 0);
    if (m_State.load(std::memory_order_acquire) != DRV_CALIBRATION_PENDING) {
        Hid4Log().Printf("m_State != CALIBRATION_PENDING\n");
        return;
    }
    // Gains are worked out from a complete set only; a partial one is thrown away.
    if (m_nCalFrames == kCalibrationFrames) {
        Hid4Log().Printf("Calculate\n");
        const bool suspicious = CalculateGains(m_Config, m_CalBuffer.data(), m_nSamplesPerFrame);
        // m_Channels is a separate copy, and LoadSettings takes the electrodes' gains from it.
        m_Channels = m_Config.channels;
        Hid4Log().Printf("Default is %f\n", double(m_Config.adc_to_uv));
        if (suspicious)
            Notify(IDS_CALIBRATION_SUSPICIOUS);
    }
    m_CalBuffer = {};
    m_nCalFrames = 0;
    WriteAmplifier(MakeHid4Report(HID4_CAL_SIGNAL_OFF));
    SetState(DRV_CALIBRATION_DONE);
}

// Builds the hookup, the slot list, the detector and the stage chain from the configuration and
// the saved schema, and ends in the ready state.
void CDrvHid4::LoadSettings()
{
    CChannelSchema schema;
    std::vector<CDrvChannel> channels;
    QString key;
    {
        // Channels and key are copied so that the schema can be loaded without holding up threads
        // that wait for m_Lock.
        std::lock_guard lock(m_Lock);
        channels = m_Channels;
        key = m_Key;
    }
    if (!channels.empty())
        LoadSchema(key, channels, schema);
    std::lock_guard lock(m_Lock);
    SetErrorText({});
    // With no channels the driver becomes ready without a new chain; the time starts afresh and
    // pending sync marks are dropped.
    if (m_Channels.empty()) {
        m_FrameCount.store(0, std::memory_order_release);
        m_StartTime = m_Clock.Now();
        m_SyncRead.store(0, std::memory_order_release);
        m_SyncWrite.store(0, std::memory_order_release);
        SetState(DRV_READY);
        return;
    }
    m_nSamplesPerFrame = m_Config.SamplesPerFrame();
    m_Speed = schema.m_nSpeed;
    m_Hookup.RemoveAllElectrodes();
    m_Slots.clear();
    m_ImpChannels.clear();
    // A channel beyond the frame's width has no sample to show.
    const int count = std::min(int(m_Channels.size()), m_nSamplesPerFrame);
    for (int i = 0; i < count; ++i) {
        if (!schema.IsActive(i))
            continue;
        const CDrvChannel& channel = m_Channels[size_t(i)];
        auto* electrode = new CElectrode;
        electrode->m_strName = schema.m_names[i].isEmpty() ? channel.name : schema.m_names[i];
        electrode->m_strConnector = channel.name;
        electrode->m_nType = channel.type;
        electrode->m_nGridCol = channel.x;
        electrode->m_nGridRow = channel.y;
        // A calibrated gain wins; 0 means there is none, and the nominal scale is adjusted by the
        // trim in thousandths. A trim of 50 gives 1.05 times adc_to_uv.
        electrode->m_dGain = channel.gain != 0.0 ? channel.gain
                                                 : (channel.gainTrim + 1000.0) * m_Config.adc_to_uv / 1000.0;
        electrode->m_dOffset = 0.0;
        m_Hookup.Add(electrode);
        // Electrodes, slots and impedance channels grow together, so index k means the same
        // channel in all three.
        m_Slots.push_back(SlotOf(i));
        m_ImpChannels.push_back({channel.flag, double(m_Config.ImpedanceScale(channel))});
    }
    const int active = int(m_Slots.size());
    // Every electrode carries a sample of the frame, in frame order.
    m_Hookup.ActiveSize = active;
    m_Hookup.m_montage.Copy(schema.m_montage);
    m_ActiveCount.store(active, std::memory_order_release);
    m_ActiveFrame.assign(size_t(active), 0.0f);
    // The detector sees raw counts, so the limit is divided by the scale: at 0.1 per count, 2000
    // becomes 20000 counts.
    m_Detector.Init(active, kDetectorRate, 2000.0 / m_Config.adc_to_uv, kAmplitudeLimit);
    m_bCrossTalkOn = true;

    std::vector<std::unique_ptr<CStreamStage>> stages;
    if (m_Speed == 0) {
        // Speed 0 halves the rate, for example from 500 Hz to 250 Hz, through the FIR filter.
        auto decimator = std::make_unique<CFirDecimatorStage>();
        decimator->Init(g_firDec2Final32, kRingSamples);
        stages.push_back(std::move(decimator));
        m_OutputRate = m_DeviceRate / 2.0;
    } else {
        // Speed 1 and the "140 Hz" choice both pass the device rate on.
        m_OutputRate = m_DeviceRate;
    }
    {
        // The new chain and the ready state appear together for GetCurrentTime, which reads the
        // frame count and start time under this lock.
        std::lock_guard timeLock(m_TimeLock);
        // Ready only once the chain is in, so that the history hears of it.
        InstallChain(std::move(stages), DRV_RECONFIGURE);
        SetState(DRV_READY);
    }
    // Whatever was collected before the rebuild is dropped, as the frame width may have changed.
    m_nFill = 0;
    m_nExpectedType = 16;
}

int CDrvHid4::OutputRingSize() const
{
    return FortySecondRing(m_OutputRate, GetActiveCount());
}

// ---------------------------------------------------------------------------
// The user-interface thread's side

int CDrvHid4::GetOverscaleMask(int* mask)
{
    std::lock_guard lock(m_Lock);
    return m_Detector.GetMask(mask);
}

CHookup* CDrvHid4::GetHookup()
{
    // The pointer stays the same for the driver's life, but LoadSettings replaces the electrodes
    // behind it.
    return &m_Hookup;
}

double CDrvHid4::GetSampleRate() const
{
    std::lock_guard lock(m_Lock);
    return m_OutputRate;
}

double CDrvHid4::GetLowCut() const
{
    return (m_Flags.load(std::memory_order_acquire) & CHid4Config::kModelAFlag) ? 0.5 : 0.15;
}

double CDrvHid4::GetHighCut() const
{
    return m_Speed == 0 ? 70.0 : 35.0;
}

void CDrvHid4::Reconfigure()
{
    int ready = DRV_READY;
    // Takes effect only from the ready state. During loading or calibration it does nothing, since
    // start-up reaches DRV_RECONFIGURE by itself.
    m_State.compare_exchange_strong(ready, DRV_RECONFIGURE, std::memory_order_acq_rel);
}

// Checks the request, sends the stimulator one command and returns 1 only when it went out. Mode 0
// switches the flashes off and skips the energy and frequency checks.
int CDrvHid4::Stimulate(int mode, int energy, int frequency, int flag)
{
    // Refreshes the clock difference first, so the flashes of this command are placed with a
    // current value.
    CheckHostControllers();
    if (!m_Photic.IsOpen())
        return 0;
    int onTime = 0;
    int offTime = 0;
    if (mode != 0) {
        const PhoticLimits limits = GetPhoticLimits();
        // The position of the energy in the list is also the index for its highest frequency and
        // its on-time; an energy not found gives count.
        const int row = int(std::find(limits.energies, limits.energies + limits.count, energy) - limits.energies);
        if (row == limits.count) {
            SetErrorText(LoadStr(IDS_WRONG_PHOTIC_ENERGY));
            return 0;
        }
        if (frequency < 1 || frequency > limits.maxFrequencies[row]) {
            SetErrorText(LoadStr(IDS_WRONG_PHOTIC_FREQUENCY));
            return 0;
        }
        onTime = kOnTimes[row];
        // 10000 / frequency is the period in ms, so the frequency counts tenths of a hertz. 70
        // gives 142.86, rounded to 143, less 10 ms on leaves 133 ms off.
        offTime = int(std::floor(10000.0 / frequency + 0.5)) - onTime;
    }
    BYTE report[CHidStream::kReportSize] = {};
    {
        std::lock_guard lock(m_Lock);
        m_nOnTime = std::uint16_t(onTime);
        m_nOffTime = std::uint16_t(offTime);
        m_nMode = std::uint16_t(mode);
        m_nFlag = std::uint16_t(flag);
        report[0] = kPhoticCommand;
        report[1] = BYTE(m_nMode & 0xFF);
        report[2] = BYTE(m_nOnTime & 0xFF);
        report[3] = BYTE(m_nOnTime >> 8);
        report[4] = BYTE(m_nOffTime & 0xFF);
        report[5] = BYTE(m_nOffTime >> 8);
        report[6] = BYTE(m_nFlag & 0xFF);
        report[7] = BYTE(m_nFlag >> 8);
    }
    // Raised before the write, so that the flag is already up when the first flash comes; below it
    // is set to match the mode.
    m_PhoticOn.store(1, std::memory_order_release);
    if (!m_Photic.Write(report)) {
        // The flash did not go out: no photic event may be recorded for it.
        m_PhoticOn.store(0, std::memory_order_release);
        Hid4Log().Printf("The photic command did not reach the stimulator\n");
        return 0;
    }
    m_PhoticOn.store(mode != 0, std::memory_order_release);
    SetErrorText({});
    return 1;
}

int CDrvHid4::SetCalibrator(int on, const ImpedanceValue** values)
{
    if (on && GetActiveCount() == 0) {
        // Nothing is sent: the amplifier's test current and the driver's
        // flag stay in step.
        Notify(IDS_SWITCH_ON_MONITOR_FIRST);
        return 0;
    }
    WriteAmplifier(MakeHid4Report(on ? HID4_IMPEDANCE_ON : HID4_IMPEDANCE_OFF));
    if (on) {
        std::lock_guard lock(m_Lock);
        // Starts at the current write position, so samples from before the test current was
        // switched on do not count.
        m_Impedance.Start(m_Chain.empty() ? 0 : m_Chain.front()->GetWritePos());
        if (values)
            *values = m_ImpValues.data();
    }
    // The flag goes up last: once it is set, the worker runs the calculation, which needs the
    // start position above.
    m_CalibratorOn.store(on ? 1 : 0, std::memory_order_release);
    return 1;
}

bool CDrvHid4::TestAndClearChanged()
{
    // Reading and clearing are one step, so a change set by the worker in between is not lost.
    return m_bChanged.exchange(false, std::memory_order_acq_rel);
}

int CDrvHid4::Query(DWORD code)
{
    // The upper half of the code selects the question and the lower half carries its argument.
    switch (code & 0xFFFF0000u) {
    case DRV_QUERY_NO_DEVICE:
        return 5000;
    case DRV_QUERY_FLOAT_SAMPLES:
        return 1;
    case DRV_QUERY_FLAGS:
        return m_Flags.load(std::memory_order_acquire);
    case DRV_QUERY_TOGGLE_CAL_SIGNAL: {
        // The lock makes reading, sending and storing one step, so two callers cannot both switch
        // from the same old value.
        std::lock_guard lock(m_Lock);
        const int on = m_nCalSignal.load(std::memory_order_acquire) ? 0 : 1;
        WriteAmplifier(MakeHid4Report(on ? HID4_CAL_SIGNAL_ON : HID4_CAL_SIGNAL_OFF));
        m_nCalSignal.store(on, std::memory_order_release);
        return on;
    }
    case DRV_QUERY_CAL_SIGNAL:
        return m_nCalSignal.load(std::memory_order_acquire);
    case DRV_QUERY_CHANNEL_COUNT: {
        std::lock_guard lock(m_Lock);
        return int(m_Channels.size());
    }
    case DRV_QUERY_BANDWIDTH:
        switch (code & 0xFFFFu) {
        case 0x0:
        case 0x100:
        case 0x150:
        case 0x200:
        case 0x500:
        case 0x3000:
            return 1;
        case 0x400:
            return 0;
        case 0x1500:
            return (m_Flags.load(std::memory_order_acquire) & CHid4Config::kModelAFlag) ? 0 : 1;
        default:
            return m_Photic.IsOpen() ? 1 : 0;
        }
    case DRV_QUERY_PHOTIC:
        return m_Photic.IsOpen() ? 1 : 0;
    case DRV_QUERY_CONFIG_DIALOG:
        // The call opens the dialog or closes an open one; the result tells which state it ended
        // in.
        ShowConfigDialog();
        return IsConfigDialogOpen() ? 1 : 0;
    default:
        return 0;
    }
}

// Start time plus the time of the counted frames, refined by the ms that passed on the USB bus
// since the last frame. Outside the ready state the clock is used directly.
COleDateTime CDrvHid4::GetCurrentTime() const
{
    if (m_State.load(std::memory_order_acquire) != DRV_READY)
        return m_Clock.Now();
    std::lock_guard timeLock(m_TimeLock);
    if (!(m_DeviceRate > 0.0))
        return m_StartTime;
    COleDateTime time = CarriedTime(m_StartTime, m_DeviceRate, GetFrameCount());
    if (m_pContext) {
        const QList<CUsbHostController> controllers = m_pContext->HostControllers();
        const int index = FindHostControllerIndex(controllers, m_pContext->DeviceInstance());
        const int frame = index >= 0 ? GetUsbFrameNumber(controllers[index]) : -1;
        if (frame != -1) {
            // Both numbers wrap at 2048: frame 10 after a last frame of 2040 gives -2030,
            // corrected to 18 ms.
            int ms = (frame & 0x7FF) - (m_nLastFrameNumber & 0x7FF);
            if (ms < 0)
                ms += 2048;
            // A COleDateTimeSpan counts in days, and a day has 86400000 ms.
            time += COleDateTimeSpan(ms / 86400000.0);
        }
    }
    return time;
}

int CDrvHid4::LoadConfigFile(const QString& path)
{
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw 0;
        CMemFile memory(file.readAll());
        CArchive ar(&memory, CArchive::load);
        ar.m_strFileName = path;
        // The member function checks and applies the file's configuration, so the WriteConfig that
        // follows sends just that.
        SerializeConfig(ar);
        // A write that cannot start is no configuration done.
        if (!WriteConfig())
            throw 0;
    } catch (const CUserException&) {
        // This handler must come before the general one, or the user would see a second message.
        return 0; // refused, and said why
    } catch (...) {
        AfxMessageBox(QStringLiteral("Error"));
        return 0;
    }
    AfxMessageBox(IDS_CONFIGURATED);
    return 1;
}

void CDrvHid4::SerializeConfig(CArchive& ar)
{
    // Works on a copy taken under the lock, so the archive is read or written without holding up
    // the worker.
    CHid4Config config = GetConfig();
    ::SerializeConfig(ar, config);
    if (ar.IsStoring())
        return;
    // A file is taken only as the amplifier would hold it: the driver never
    // swaps in a preset that a write would then burn over the amplifier's
    // serial number and calibration. Said outside the lock, which the
    // worker needs meanwhile.
    if (const QString refused = CheckConfigToBurn(config); !refused.isEmpty()) {
        AfxMessageBox(refused);
        AfxThrowUserException();
    }
    std::lock_guard lock(m_Lock);
    ApplyConfig(config);
}

QString CDrvHid4::GetDescription() const
{
    std::lock_guard lock(m_Lock);
    return QString::asprintf("CDrvHid4 dev ver %d, model %d, sn %d", m_Config.version, m_Config.model,
                             m_Config.serial);
}

QString CDrvHid4::GetDeviceName() const
{
    return QStringLiteral("usb");
}

QString CDrvHid4::DumpDebugText() const
{
    std::lock_guard lock(m_Lock);
    // The text compares the first stage with the second, so it needs a chain of exactly two.
    if (m_Chain.size() != 2)
        return {};
    const CStreamStage& input = *m_Chain[0];
    const CStreamStage& output = *m_Chain[1];
    const std::int64_t channels = std::max(1, GetActiveCount());
    // Starts 256 frames before the end of the input and 128 before the end of the output; each
    // output frame is printed beside two input frames.
    const std::int64_t in = input.GetWritePos() - 256 * channels;
    const std::int64_t out = output.GetWritePos() - 128 * channels;
    QString text;
    for (int i = 0; i < 256; ++i)
        text += QString::asprintf("%f\t%f\r\n", double(input.GetAt(in + i * channels)),
                                  double(output.GetAt(out + (i / 2) * channels)));
    return text;
}

int CDrvHid4::DumpDebug()
{
    const QString text = DumpDebugText();
    if (text.isEmpty())
        return 0;
    // The driver layer has no clipboard: the values go to the driver log.
    Hid4Log().Printf("%s", qPrintable(text));
    return 1;
}

QString CDrvHid4::GetErrorText() const
{
    // The text has its own lock, so reading it never waits for the worker's m_Lock.
    std::lock_guard lock(m_errorLock);
    return m_strError;
}

void CDrvHid4::SetErrorText(const QString& text)
{
    std::lock_guard lock(m_errorLock);
    m_strError = text;
}

CHid4Config CDrvHid4::GetConfig() const
{
    std::lock_guard lock(m_Lock);
    return m_Config;
}

void CDrvHid4::SetConfig(const CHid4Config& config)
{
    std::lock_guard lock(m_Lock);
    ApplyConfig(config);
    // The chain is built anew for the new channels.
    Reconfigure();
}

// ---------------------------------------------------------------------------
// The service dialog

void CDrvHid4::ShowConfigDialog()
{
    CDrvConfigDialog* open = nullptr;
    {
        std::lock_guard lock(m_dialogLock);
        // Taking the pointer out decides between the two uses of this call: an open dialog is
        // closed, otherwise a new one is made.
        std::swap(open, m_pConfigDlg);
    }
    if (open) {
        open->Destroy();
        return;
    }
    // Made outside the lock: the dialog reads the driver as it opens.
    CDrvConfigDialog* dialog = CreateConfigDialog();
    std::lock_guard lock(m_dialogLock);
    m_pConfigDlg = dialog;
}

CDrvConfigDialog* CDrvHid4::CreateConfigDialog()
{
    return m_pHost ? m_pHost->CreateHid4ConfigDialog(*this) : nullptr;
}

bool CDrvHid4::IsConfigDialogOpen() const
{
    std::lock_guard lock(m_dialogLock);
    return m_pConfigDlg != nullptr;
}

void CDrvHid4::OnConfigDialogGone(CDrvConfigDialog* dialog)
{
    std::lock_guard lock(m_dialogLock);
    // A late notice from an earlier dialog must not clear the pointer to a newer one.
    if (m_pConfigDlg == dialog)
        m_pConfigDlg = nullptr;
}

void CDrvHid4::PostEepromRead()
{
    // The lock is held during the call, so the dialog cannot be taken away meanwhile. The worker
    // gets here with m_Lock held, so m_Lock must not be taken by anyone already holding
    // m_dialogLock.
    std::lock_guard lock(m_dialogLock);
    if (m_pConfigDlg)
        m_pConfigDlg->PostEepromRead();
}

QString CDrvHid4::ExportEepromText() const
{
    std::lock_guard lock(m_Lock);
    return ::ExportEepromText(m_Config, m_State.load(std::memory_order_acquire));
}

QString CDrvHid4::CheckEepromText(const QString& text) const
{
    std::lock_guard lock(m_Lock);
    // A trial run on a copy that is thrown away; only the error text is returned.
    CHid4Config config = m_Config;
    return ::ImportEepromText(text, config);
}

QString CDrvHid4::ImportEepromText(const QString& text, bool applyOnly)
{
    std::lock_guard lock(m_Lock);
    // The text is read into a copy, so an error in it leaves the current configuration as it was.
    CHid4Config config = m_Config;
    const QString error = ::ImportEepromText(text, config);
    if (!error.isEmpty())
        return error;
    ApplyConfig(config);
    // What the amplifier gets is what the text says, or nothing.
    if (!(m_Config == config))
        return LoadStr(IDS_EEPROM_WRONG_FORMAT);
    if (!applyOnly && !WriteConfig())
        return LoadStr(IDS_DRV_NOT_CONNECTED);
    return {};
}

bool CDrvHid4::InitConfig(int id)
{
    std::lock_guard lock(m_Lock);
    CHid4Config config = m_Config;
    // The preset is tried on a copy, and an unknown id changes nothing. Only the driver's
    // configuration is set; sending it takes WriteConfig.
    if (!config.InitConfig(id))
        return false;
    ApplyConfig(config);
    return true;
}

void CDrvHid4::SetCalibrationSignal(bool on)
{
    std::lock_guard lock(m_Lock);
    WriteAmplifier(MakeHid4Report(on ? HID4_CAL_SIGNAL_ON : HID4_CAL_SIGNAL_OFF));
    // The same flag serves the toggle in Query, so both ways of switching agree on the current
    // state.
    m_nCalSignal.store(on ? 1 : 0, std::memory_order_release);
}

float CDrvHid4::GetCrossTalk() const
{
    std::lock_guard lock(m_Lock);
    return m_Config.cross_talk;
}

void CDrvHid4::SetCrossTalk(float crossTalk)
{
    std::lock_guard lock(m_Lock);
    // Used from the next complete frame on, and stored with the configuration when it is saved to
    // a file.
    m_Config.cross_talk = crossTalk;
}

bool CDrvHid4::IsCrossTalkCorrected() const
{
    std::lock_guard lock(m_Lock);
    return m_bCrossTalkOn;
}

void CDrvHid4::SetCrossTalkCorrected(bool on)
{
    std::lock_guard lock(m_Lock);
    // Lasts until the next LoadSettings, which switches the correction on again.
    m_bCrossTalkOn = on;
}

// Gives every channel the nominal scale in both copies of the list. The electrodes keep their
// gains until LoadSettings next builds them.
void CDrvHid4::ResetGains()
{
    std::lock_guard lock(m_Lock);
    for (CDrvChannel& channel : m_Config.channels)
        channel.gain = m_Config.adc_to_uv;
    for (CDrvChannel& channel : m_Channels)
        channel.gain = m_Config.adc_to_uv;
}

void CDrvHid4::RequestEepromRead()
{
    // Only the state is set here; the worker starts the read in its next pass.
    SetState(DRV_NO_DEVICE);
}
