/*
 * Runs a serial amplifier from one reader thread: Run opens the port, Poll sends queued commands
 * and reads bytes, and the parser passes whole frames to OnFrame. An announcement makes OnInfo
 * choose an electrode table and Reconfigure build hookup and chain; sample frames then go through
 * OnSamples into that chain. A failed line, a silent one and a repeated announcement end in
 * Disconnect, after which Run opens the port anew, while an unknown amplifier ends the thread.
 * Other threads send through QueueFrame under m_txLock; m_Lock guards the channels, the hookup and
 * the chain.
 */
#include "acquisition/drivers/CDrvRs.h"

#include "acquisition/DriverHost.h"
#include "acquisition/DrvStrings.h"
#include "core/log/CLogFile.h"
#include "core/settings/Profile.h"
#include "core/signal/CFirDecimatorStage.h"
#include "core/signal/CFirRecord.h"
#include "core/signal/WindowFunctions.h"
#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "model/AppServices.h"
#include "platform/SerialPort.h"

#include <cmath>
#include <numbers>
#include <span>
#include <thread>

namespace {

// A row's index is also the place of that electrode's word in a sample frame, because m_ChannelMap
// stores the index and OnSamples reads the word there. Reordering rows would swap signals.
struct TableEntry {
    const char* name;
    std::uint8_t x, y;
};

// The electrodes of each amplifier model and their places on the head grid;
// the ear references come last.
constexpr TableEntry kTable10[] = {
    {"F3", 1, 0}, {"C3", 1, 1}, {"P3", 1, 2}, {"O1", 1, 3}, {"F4", 2, 0},
    {"C4", 2, 1}, {"P4", 2, 2}, {"O2", 2, 3}, {"A1", 0, 2}, {"A2", 3, 2},
};
constexpr TableEntry kTable12[] = {
    {"Fp1", 1, 0}, {"F3", 1, 1}, {"C3", 1, 2}, {"P3", 1, 3}, {"O1", 1, 4}, {"Fp2", 2, 0},
    {"F4", 2, 1},  {"C4", 2, 2}, {"P4", 2, 3}, {"O2", 2, 4}, {"A1", 0, 4}, {"A2", 3, 4},
};
constexpr TableEntry kTable14[] = {
    {"Fp1", 1, 0}, {"F3", 1, 1}, {"C3", 1, 2}, {"P3", 1, 3}, {"O1", 1, 4},
    {"X1", 1, 5},  {"Fp2", 2, 0}, {"F4", 2, 1}, {"C4", 2, 2}, {"P4", 2, 3},
    {"O2", 2, 4},  {"X2", 2, 5}, {"A1", 0, 5}, {"A2", 3, 5},
};
constexpr TableEntry kTable18[] = {
    {"F7", 0, 1}, {"T3", 0, 2}, {"T5", 0, 3}, {"Fp1", 1, 0}, {"F3", 1, 1}, {"C3", 1, 2},
    {"P3", 1, 3}, {"O1", 1, 4}, {"Fp2", 2, 0}, {"F4", 2, 1}, {"C4", 2, 2}, {"P4", 2, 3},
    {"O2", 2, 4}, {"F8", 3, 1}, {"T4", 3, 2}, {"T6", 3, 3}, {"A1", 0, 5}, {"A2", 3, 5},
};

// The count may be told with or without the two ears: 8 and 10 both give kTable10, 16 and 18 both
// kTable18. BIOS 0x92 gets its table whatever the count. An empty span means an unknown amplifier,
// and OnInfo then ends the reader.
std::span<const TableEntry> SelectTable(int bios, int count)
{
    switch (bios) {
    case 0x80:
    case 0x81:
        if (count == 8 || count == 10)
            return kTable10;
        if (count == 16 || count == 18)
            return kTable18;
        return {};
    case 0x90:
    case 0x91:
        if (count == 12)
            return kTable12;
        if (count == 14)
            return kTable14;
        return {};
    case 0x92:
        return kTable14;
    default:
        return {};
    }
}

// Format A: status bytes, then big-endian words offset by 0x2000.
bool IsFormatA(int bios)
{
    return bios == 0x80 || bios == 0x81;
}
// Format B: a counter, then little-endian signed words.
bool IsFormatB(int bios)
{
    return bios >= 0x90 && bios <= 0x92;
}

// Microvolts per unit of the amplifier's samples.
double GainOf(int bios)
{
    if (IsFormatA(bios))
        return 0.06930633544921876;
    return bios == 0x90 ? 0.128633947 : 0.147856483;
}

// The photic stimulator's energies, the highest frequency each allows (0.1
// Hz) and its flash time in the amplifier's ticks of 2.5 ms.
constexpr int kEnergies[] = {100, 150, 200, 250};
// Shares its index with kEnergies and kOnTicks: energy 200 is entry 2, which allows up to 10.0 Hz
// and flashes for 13 ticks, or 32.5 ms.
constexpr int kMaxFrequencies[] = {320, 160, 100, 80};
constexpr int kOnTicks[] = {3, 5, 13, 20};

// The line's error bits and their names, in the order they are told.
constexpr struct {
    DWORD bit;
    const char* name;
} kLineErrorNames[] = {
    {SerialPort::CE_RXOVER, "CE_RXOVER "}, {SerialPort::CE_OVERRUN, "CE_OVERRUN "},
    {SerialPort::CE_RXPARITY, "CE_RXPARITY "}, {SerialPort::CE_FRAME, "CE_FRAME "},
    {SerialPort::CE_BREAK, "CE_BREAK "}, {SerialPort::CE_TXFULL, "CE_TXFULL "},
    {SerialPort::CE_PTO, "CE_PTO "}, {SerialPort::CE_IOE, "CE_IOE "},
    {SerialPort::CE_DNS, "CE_DNS "}, {SerialPort::CE_OOP, "CE_OOP "},
    {SerialPort::CE_MODE, "CE_MODE "},
};

// What one pass takes of the line: all that came since the last one, as a
// reader that a loaded machine held back must catch up at once.
constexpr int kReadBytes = 1024;
constexpr double kBadSample = 30000.0;
// Both the limit above which a channel counts as bad and the value reported for a bad one.
constexpr double kBadImpedance = 1000.0;

// Shared by the process, so a driver made anew does not repeat the warning until ForgetBiosWarning
// clears it.
std::atomic<bool> s_biosWarned{false};

} // namespace

CDrvRs* CDrvRs::Create(DriverHost* host, DrvClock* clock)
{
    return Create(host, clock, std::make_unique<TermiosSerialPort>(), true);
}

CDrvRs* CDrvRs::Create(DriverHost* host, DrvClock* clock, std::unique_ptr<SerialPort> port,
                       bool startReader)
{
    auto* driver = new CDrvRs(host, clock, std::move(port));
    driver->AddRef();
    if (startReader)
        driver->m_worker.Start([driver] { driver->Run(); });
    return driver;
}

CDrvRs::CDrvRs(DriverHost* host, DrvClock* clock, std::unique_ptr<SerialPort> port)
    : CVmDrv(host, clock), m_pPort(std::move(port))
{
    m_Flags.store(2, std::memory_order_relaxed);
    m_DeviceRate = 200.0;
    m_OutputRate = 100.0;
    m_Speed = 0;
}

CDrvRs::~CDrvRs()
{
    // The thread works on the port, so it has to end before Disconnect closes it.
    m_worker.Stop(&DrvLog(), "CDrvRs::~CDrvRs() Wait for single object returns %d!\n");
    Disconnect();
}

void CDrvRs::ForgetBiosWarning()
{
    s_biosWarned.store(false, std::memory_order_release);
}

void CDrvRs::Run()
{
    while (m_bRun.load(std::memory_order_acquire) && !m_worker.StopRequested()) {
        if (!IsConnected()) {
            m_State.store(DRV_NO_DEVICE, std::memory_order_release);
            // The wait comes before every attempt, the first included, so a port that refuses at
            // once is not tried in a tight loop.
            if (!m_worker.Sleep(kReopenMs))
                break;
            if (!Connect())
                continue;
        }
        Poll();
        std::this_thread::yield();
    }
    Disconnect();
}

bool CDrvRs::Connect()
{
    // The name is read at each attempt, so a changed setting is picked up at the next opening.
    const QString name =
        GetProfileString(QStringLiteral("Velmora"), QStringLiteral("ComPort"), QStringLiteral("COM1"));
    const QString path = SerialDevicePath(name);
    m_State.store(DRV_NO_DEVICE, std::memory_order_release);
    if (!m_pPort->Open(path)) {
        // A port that stays away, or that the user may not open, would
        // otherwise fill the log once a second.
        const QString failure = path + QStringLiteral(": ") + m_pPort->LastErrorText();
        if (failure != m_strOpenFailure)
            DrvLog().Printf("The serial port %s does not open\n", qPrintable(failure));
        m_strOpenFailure = failure;
        return false;
    }
    m_strOpenFailure.clear();
    DrvLog().Printf("The serial port %s is open\n", qPrintable(path));
    {
        std::lock_guard lock(m_txLock);
        // Commands meant for the former line must not reach the new one; the buffer is emptied
        // before the reset is queued.
        m_tx.clear();
    }
    // Half a frame left from the old line would otherwise be joined to the first bytes of the new
    // one.
    m_parser.Restart();
    ReloadWatchdog();
    // Tells OnSamples to rebuild the chain if samples arrive before an announcement does.
    m_bFreshLine = true;
    m_bRestartLine = false;
    m_bConnected.store(true, std::memory_order_release);
    QueueFrame(RsProtocol::kReset);
    return true;
}

// Drops the port, the state and the waiting commands but keeps the BIOS, the channels and the
// chain. A reopened line can therefore go on with samples even when no announcement precedes them.
void CDrvRs::Disconnect()
{
    m_pPort->Close();
    m_bConnected.store(false, std::memory_order_release);
    m_State.store(DRV_NO_DEVICE, std::memory_order_release);
    std::lock_guard lock(m_txLock);
    m_tx.clear();
}

// Restarts all three measures of silence together: passes, bytes and time.
void CDrvRs::ReloadWatchdog()
{
    m_nWatchdog = kWatchdogPolls;
    m_nWatchdogBytes = 0;
    m_nWatchdogTick = m_Clock.GetTickCount();
}

void CDrvRs::Poll()
{
    if (!IsConnected())
        return;
    bool failed = false;
    {
        std::lock_guard lock(m_txLock);
        if (!m_tx.isEmpty()) {
            const int sent = m_pPort->Write(reinterpret_cast<const BYTE*>(m_tx.constData()), int(m_tx.size()));
            if (sent < 0)
                failed = true;
            else
                m_tx.remove(0, sent); // the rest goes with the next pass
        }
    }
    BYTE bytes[kReadBytes];
    // A failed write is treated as a failed read, so both end in OnLineFailed.
    const int read = failed ? -1 : m_pPort->Read(bytes, kReadBytes, 1);
    if (read < 0) {
        OnLineFailed();
        return;
    }
    // Compared again at the end of the pass, so PostNewData is called once per read and only if
    // the last stage has gained samples.
    const std::int64_t before = OutputWritePos();
    Receive(bytes, read);
    // OnInfo runs inside the parser's callback and only sets the flag; the line is closed here,
    // after Feed has returned.
    if (m_bRestartLine) {
        Disconnect();
        PostNewData();
        return;
    }
    // Added after Receive, which may have reloaded the watchdog, so the bytes of a read that
    // brought a good frame still count towards the next period.
    m_nWatchdogBytes += read;
    // A pass that brought bytes and ended inside a frame does not use up the watchdog's count;
    // idle passes and bytes outside a frame do.
    const bool frameOnItsWay = read > 0 && m_parser.IsInFrame();
    if (!frameOnItsWay && m_nWatchdog >= 0)
        --m_nWatchdog;
    const std::uint32_t quietMs = m_Clock.GetTickCount() - m_nWatchdogTick;
    // Passes alone could run out quickly on a fast loop, so the port closes only when kWatchdogMs
    // have gone by as well. The 32-bit difference survives a wrap of the tick count: from
    // 0xFFFFFFF0 to 0x10 is 32 ms.
    if ((m_nWatchdog < 0 || m_nWatchdogBytes > kWatchdogBytes) && quietMs >= kWatchdogMs) {
        DrvLog().Printf("No frame from the amplifier in %u ms (%d bytes): the port is closed\n",
                        unsigned(quietMs), m_nWatchdogBytes);
        Disconnect();
        PostNewData();
        return;
    }
    if (OutputWritePos() != before)
        PostNewData();
}

void CDrvRs::OnLineFailed()
{
    // Code, bits and text are fetched before Disconnect closes the port they describe.
    const int code = m_pPort->LastError();
    const DWORD bits = m_pPort->TakeLineErrors();
    QString text = FormatString("!!Write Com error %x ", code);
    for (const auto& error : kLineErrorNames) {
        if (bits & error.bit)
            text += QLatin1String(error.name);
    }
    DrvLog().Printf("The serial line failed (%s): the port is closed\n",
                    qPrintable(m_pPort->LastErrorText()));
    Disconnect();
    PostNewData();
    if (m_pHost)
        m_pHost->Notify(text);
    else
        DrvLog().Printf("%s\n", qPrintable(text));
}

// Puts a whole frame into the buffer or nothing, so a full buffer never leaves half a command on
// the line. True means queued: Poll sends it later, and a Disconnect before that discards it.
bool CDrvRs::QueueFrame(BYTE command, const BYTE* payload, int size)
{
    const QByteArray frame = RsProtocol::MakeFrame(command, payload, size);
    std::lock_guard lock(m_txLock);
    if (m_tx.size() + frame.size() > kTransmitCapacity) {
        DrvLog().Printf("Command %02X not sent: %lld bytes wait for the line\n", command,
                        static_cast<long long>(m_tx.size()));
        return false;
    }
    m_tx.append(frame);
    return true;
}

void CDrvRs::Receive(const BYTE* data, int size)
{
    m_parser.Feed(data, size, [this](BYTE command, const BYTE* payload, int length) {
        OnFrame(command, payload, length);
    });
    // Frames rejected by the parser and frames too short for their content are added up and
    // published for GetDroppedFrames, which may be called from another thread.
    m_nDropped.store(m_parser.GetRejected() + m_nShortFrames, std::memory_order_release);
}

void CDrvRs::OnFrame(BYTE command, const BYTE* payload, int size)
{
    if (m_bRestartLine)
        return; // what is left of this read belongs to a line about to close
    if (command == RsProtocol::kInfo)
        OnInfo(payload, size);
    else if (command == RsProtocol::kSamples)
        OnSamples(payload, size);
    // Any frame the parser accepts feeds the watchdog, but only once a BIOS is known. An amplifier
    // that has never announced itself thus runs into the time-out, and the reopened line sends it
    // a reset again.
    if (GetBios() != 0)
        ReloadWatchdog();
}

void CDrvRs::OnInfo(const BYTE* payload, int size)
{
    if (size < 2) {
        ++m_nShortFrames;
        DrvLog().Printf("An announcement of %d bytes dropped\n", size);
        return;
    }
    const int bios = payload[0];
    const int count = payload[1];
    if (m_State.load(std::memory_order_acquire) == DRV_READY) {
        // The amplifier started afresh while frames flowed. Its chain is not
        // rebuilt under those who read the output: the line is opened anew,
        // as after a loss, and they let go of the chain meanwhile.
        DrvLog().Printf("The amplifier announced itself again (BIOS %02X, %d channels): its port "
                        "is opened anew\n",
                        bios, count);
        m_bRestartLine = true;
        return;
    }
    // Stored ahead of Reconfigure, which takes the gain and the device rate from it.
    m_nBios.store(bios, std::memory_order_release);
    const std::span<const TableEntry> table = SelectTable(bios, count);
    if (table.empty()) {
        DrvLog().Printf("An amplifier of BIOS %02X with %d channels is not known: the reader ends\n",
                        bios, count);
        if (!s_biosWarned.exchange(true, std::memory_order_acq_rel)) {
            const QString text = FormatString(LoadStr(IDS_INCORRECT_BIOS).toUtf8().constData(), bios);
            if (m_pHost)
                m_pHost->Notify(text);
        }
        // Ends the loop in Run for good; the port is not tried again by this thread.
        m_bRun.store(false, std::memory_order_release);
        return;
    }
    {
        std::lock_guard lock(m_Lock);
        m_Channels.clear();
        for (size_t i = 0; i < table.size(); ++i) {
            CDrvChannel channel;
            channel.name = QString::fromLatin1(table[i].name);
            channel.x = table[i].x;
            channel.y = table[i].y;
            // The last two rows are the ears. In kTable10 rows 0 to 7 get type 0 and rows 8 and 9
            // the unused type, which keeps them in the hookup but out of the samples.
            channel.type = i + 2 < table.size() ? 0 : CElectrode::kUnusedType;
            m_Channels.push_back(channel);
        }
        // The key follows the table's size and not the announced count, so amplifiers telling 8 or
        // 10 channels share the schema under DrvRs10.
        m_Key = QStringLiteral("DrvRs%1").arg(table.size());
    }
    Reconfigure();
    m_bFreshLine = false;
    QueueFrame(RsProtocol::kAdcInit);
    // Has to follow Reconfigure, because the tones are computed for the m_DeviceRate set there.
    BuildImpedanceTables();
    // A reset amplifier measures impedances again only when asked.
    if (m_CalibratorOn.load(std::memory_order_acquire) && IsFormatB(bios))
        QueueFrame(RsProtocol::kImpedanceOn);
    if (m_pHost)
        m_pHost->PostBeep();
}

// Rebuilds hookup, channel map and chain from m_Channels and the stored schema. It runs after an
// announcement, and also from OnSamples when a reopened line delivers samples first.
void CDrvRs::Reconfigure()
{
    std::lock_guard lock(m_Lock);
    if (m_Channels.empty())
        return; // nothing announced yet
    CChannelSchema schema;
    LoadSchema(m_Key, m_Channels, schema, DefaultActive::All);
    const int bios = GetBios();
    const double gain = GainOf(bios);
    m_Speed = schema.m_nSpeed;
    m_Hookup.RemoveAllElectrodes();
    m_ChannelMap.clear();
    for (int i = 0; i < int(m_Channels.size()); ++i) {
        if (!schema.IsActive(i))
            continue;
        const CDrvChannel& channel = m_Channels[size_t(i)];
        auto* electrode = new CElectrode;
        // An unnamed electrode would leave its place among those with samples.
        electrode->m_strName = schema.m_names[i].isEmpty() ? channel.name : schema.m_names[i];
        electrode->m_strConnector = channel.name;
        electrode->m_nType = channel.type;
        electrode->m_nGridCol = channel.x;
        electrode->m_nGridRow = channel.y;
        electrode->m_dGain = gain;
        electrode->m_dOffset = 0.0;
        m_Hookup.Add(electrode);
        // The map leads from the n-th active sample to its word in the frame. With position 1
        // switched off it begins 0, 2, 3, so the samples stay dense while the words keep their
        // places.
        if (channel.type != CElectrode::kUnusedType)
            m_ChannelMap.push_back(i);
    }
    m_Hookup.PackElectrodes();
    m_Hookup.m_montage.Copy(schema.m_montage);
    m_ActiveCount.store(int(m_ChannelMap.size()), std::memory_order_release);

    m_DeviceRate = bios == 0x92 ? 400.0 : 200.0;
    // At 200 Hz, speed 0 halves once to 100 Hz and other speeds keep 200. BIOS 0x92 starts at 400
    // Hz, so speed 0 halves twice to 100, speed 1 once to 200, and the rest keep 400.
    int decimators = m_Speed == 0 ? 1 : 0;
    if (bios == 0x92)
        decimators = m_Speed == 0 ? 2 : m_Speed == 1 ? 1 : 0;
    std::vector<std::unique_ptr<CStreamStage>> stages;
    for (int i = 0; i < decimators; ++i) {
        auto decimator = std::make_unique<CFirDecimatorStage>();
        decimator->Init(g_firDec2Final32, kRingSamples);
        stages.push_back(std::move(decimator));
    }
    m_OutputRate = m_DeviceRate / double(1 << decimators);
    // The state stays: ready comes with the first frame that flows.
    InstallChain(std::move(stages), kKeepState);
    // Positions in the new chain start afresh, so an old window start would make MeasureImpedance
    // wait for samples far ahead.
    m_nWindowStart = 0;
    m_nLastCounter = -1;
    for (auto& flag : m_Overscale)
        flag.store(0, std::memory_order_relaxed);
}

void CDrvRs::OnSamples(const BYTE* payload, int size)
{
    const int bios = GetBios();
    const bool formatA = IsFormatA(bios);
    if (!formatA && !IsFormatB(bios))
        return;
    if (m_bFreshLine) {
        // Frames after an opening that no announcement preceded: the
        // channels stay, the time base starts anew.
        m_bFreshLine = false;
        Reconfigure();
    }
    std::lock_guard lock(m_Lock);
    if (m_Chain.empty())
        return;
    const int header = formatA ? 2 : 1;
    // The farthest word in use sets the least size. Format B with position 11 active needs 1 + 2 *
    // 12 = 25 bytes; with no channel active the header alone is enough.
    int highest = -1;
    for (int position : m_ChannelMap)
        highest = std::max(highest, position);
    if (size < header + 2 * (highest + 1)) {
        // Every short frame is counted, but only the first is logged, as they could come at the
        // full frame rate.
        if (m_nShortFrames++ == 0)
            DrvLog().Printf("A frame of %d bytes is too short for the channels; such frames are dropped\n",
                            size);
        return;
    }
    const int active = int(m_ChannelMap.size());
    float frame[kMaxChannels];
    for (int k = 0; k < active; ++k) {
        const BYTE* word = payload + header + 2 * m_ChannelMap[size_t(k)];
        // The high byte comes first and 0x2000 is zero: bytes 20 01 give 1 and 1F FF give -1. In
        // format B below the low byte comes first, with no offset.
        if (formatA)
            frame[k] = float(std::int16_t(std::uint16_t(((word[0] << 8) | word[1]) - 0x2000)));
        else
            frame[k] = float(std::int16_t(std::uint16_t(word[0] | (word[1] << 8))));
    }
    if (formatA) {
        const BYTE s1 = payload[0];
        const BYTE s2 = payload[1];
        // The low five bits name the channel by its place on the amplifier: 0x43 marks position 3.
        // GetOverscaleMask translates places into active channels.
        if (s1 & 0x60)
            m_Overscale[s1 & 0x1F].store(1, std::memory_order_relaxed);
        if (s2 & 0x11)
            AddSyncMark(m_OutputRate * m_ChainDelay
                        + double(GetFrameCount()) * m_OutputRate / m_DeviceRate);
    } else {
        m_nLastCounter = payload[0];
    }
    if (active > 0)
        PushFrame(frame);
    else
        CountEmptyFrame();
    // Ready is set once a frame has gone through; from then on another announcement restarts the
    // line instead of rebuilding the chain.
    m_State.store(DRV_READY, std::memory_order_release);
    if (!formatA && m_CalibratorOn.load(std::memory_order_acquire))
        MeasureImpedance();
}

// Prepares the scales and a kernel of two windowed complex tones, stored one after the other: the
// first kImpedanceWindow entries serve the channels, the rest the reference.
void CDrvRs::BuildImpedanceTables()
{
    std::lock_guard lock(m_Lock);
    const int bios = GetBios();
    m_TestFrequencies[0] = float(1200.0 / 17.0);
    m_TestFrequencies[1] = float(1200.0 / 19.0);
    if (IsFormatA(bios)) {
        m_fChannelScale = m_fReferenceScale = 10.5f;
    } else if (bios == 0x90) {
        m_fChannelScale = float(0.023448675 / 0.6944);
        m_fReferenceScale = float(0.023448675 / 0.9144);
    } else {
        m_fChannelScale = m_fReferenceScale = 0.008418809f;
    }
    double window[kImpedanceWindow];
    MakeWindow(window, kImpedanceWindow, WindowBlackmanHarris, false);
    m_Kernel.resize(2 * kImpedanceWindow);
    for (int k = 0; k < 2; ++k) {
        for (int n = 0; n < kImpedanceWindow; ++n) {
            // The phase advances by frequency over device rate: 1200/17 Hz at 200 Hz is about 127
            // degrees a sample, or 6 full turns in 17 samples.
            const double theta = 2.0 * std::numbers::pi * n * double(m_TestFrequencies[k]) / m_DeviceRate;
            m_Kernel[size_t(k * kImpedanceWindow + n)] = window[n] * std::polar(1.0, theta);
        }
    }
}

// Correlates one window of each channel with both tones. The first tone gives the channel's own
// value; the second is averaged over the good channels and gives the reference. The caller holds
// m_Lock and has checked that a chain exists.
void CDrvRs::MeasureImpedance()
{
    const int channels = GetActiveCount();
    if (channels <= 0 || m_Kernel.empty())
        return;
    const CStreamStage& first = *m_Chain.front();
    // Ring positions count single samples, so a window takes kImpedanceWindow times the number of
    // channels.
    if (first.GetWritePos() - m_nWindowStart < std::int64_t(kImpedanceWindow) * channels)
        return;
    const bool master = AppIsMasterMode();
    // Outside master mode 2.2 is taken off and the result stops at zero: 5.0 becomes 2.8, and 1.5
    // becomes 0.
    const auto result = [master](double value) { return master ? value : std::max(value - 2.2, 0.0); };
    std::complex<double> reference;
    int good = 0;
    for (int j = 0; j < channels; ++j) {
        std::complex<double> sum0, sum1;
        bool ok = true;
        for (int n = 0; n < kImpedanceWindow; ++n) {
            // Channels are interleaved, so sample n of channel j lies n whole frames after the
            // start, plus j.
            const double x = first.GetAt(m_nWindowStart + j + std::int64_t(n) * channels);
            if (std::fabs(x) > kBadSample)
                ok = false;
            sum0 += x * m_Kernel[size_t(n)];
            sum1 += x * m_Kernel[size_t(kImpedanceWindow + n)];
        }
        // Half of a real tone's strength falls on the negative frequency, hence the doubling after
        // the division by the window's length.
        const double value = std::abs(sum0) / kImpedanceWindow * 2.0 * m_fChannelScale;
        if (value > kBadImpedance)
            ok = false;
        if (ok) {
            // The sums are added as complex numbers, so phase counts: what the channels share adds
            // up, while parts of opposite phase cancel.
            reference += sum1;
            ++good;
        }
        m_Impedance[size_t(j)].store(ok ? result(value) : kBadImpedance, std::memory_order_relaxed);
    }
    // The next window begins 66 frames on, whatever its length; with 10 channels that is 660
    // positions.
    m_nWindowStart += std::int64_t(66) * first.GetChannels();
    double referenceValue = kBadImpedance;
    if (good > 0)
        referenceValue = result(std::abs(reference / double(good)) / kImpedanceWindow * 2.0 * m_fReferenceScale);
    // One reference value fills both places behind the channels; without a good channel it is
    // kBadImpedance.
    m_Impedance[size_t(channels)].store(referenceValue, std::memory_order_relaxed);
    m_Impedance[size_t(channels) + 1].store(referenceValue, std::memory_order_relaxed);
    m_bChanged.store(true, std::memory_order_release);
}

std::int64_t CDrvRs::OutputWritePos() const
{
    std::lock_guard lock(m_Lock);
    return m_Chain.empty() ? 0 : m_Chain.back()->GetWritePos();
}

int CDrvRs::GetOverscaleMask(int* mask)
{
    std::lock_guard lock(m_Lock);
    // Each channel's flag is kept by its place on the amplifier.
    for (size_t k = 0; k < m_ChannelMap.size(); ++k) {
        // Reading and clearing are one step, so a flag set by the reader meanwhile is not lost. A
        // null mask just clears the flags.
        const int flag = m_Overscale[size_t(m_ChannelMap[k])].exchange(0, std::memory_order_relaxed);
        if (mask)
            mask[k] = flag;
    }
    return 0;
}

CHookup* CDrvRs::GetHookup()
{
    return &m_Hookup;
}

double CDrvRs::GetSampleRate() const
{
    std::lock_guard lock(m_Lock);
    return m_OutputRate;
}

double CDrvRs::GetLowCut() const
{
    return 0.5;
}

double CDrvRs::GetHighCut() const
{
    return m_Speed == 0 ? 70.0 : 35.0;
}

// Checks energy and frequency, then queues the command; 1 means queued, while 0 leaves the reason
// in GetErrorText. Mode 0 skips the checks and sends zero times.
int CDrvRs::Stimulate(int mode, int energy, int frequency, int flag)
{
    int onTicks = 0;
    int period = 0;
    if (mode != 0) {
        const auto row = std::find(std::begin(kEnergies), std::end(kEnergies), energy);
        if (row == std::end(kEnergies)) {
            SetErrorText(LoadStr(IDS_WRONG_PHOTIC_ENERGY));
            return 0;
        }
        const size_t i = size_t(row - std::begin(kEnergies));
        if (frequency < 1 || frequency > kMaxFrequencies[i]) {
            SetErrorText(LoadStr(IDS_WRONG_PHOTIC_FREQUENCY));
            return 0;
        }
        onTicks = kOnTicks[i];
        // Frequency is in 0.1 Hz and a second has 400 ticks: 100 (10 Hz) gives a period of 40.
        // With energy 200 the light is on for 13 ticks and off for 27. The limits in
        // kMaxFrequencies keep the off time positive.
        period = int(std::floor(4000.0 / frequency + 0.5));
    }
    // Nothing would reach the amplifier: the line is cleared when it opens.
    if (!IsConnected()) {
        SetErrorText(LoadStr(IDS_DRV_NOT_CONNECTED));
        return 0;
    }
    const int offTicks = period - onTicks;
    // On time, off time and flag travel as 16-bit words, high byte first.
    const BYTE payload[7] = {BYTE(mode),         BYTE(onTicks >> 8), BYTE(onTicks),
                             BYTE(offTicks >> 8), BYTE(offTicks),    BYTE(flag >> 8),
                             BYTE(flag)};
    if (!QueueFrame(RsProtocol::kPhotic, payload, int(sizeof payload))) {
        SetErrorText(LoadStr(IDS_DRV_CONNECTION_ERROR));
        return 0;
    }
    SetErrorText({});
    return 1;
}

int CDrvRs::SetCalibrator(int on, const ImpedanceValue** values)
{
    const bool impedanceCommands = IsFormatB(GetBios());
    if (on) {
        {
            std::lock_guard lock(m_Lock);
            // Set before the calibrator is switched on, so that the first window holds only
            // samples taken from now on.
            m_nWindowStart = m_Chain.empty() ? 0 : m_Chain.front()->GetWritePos();
        }
        m_CalibratorOn.store(1, std::memory_order_release);
        // Points into the driver's own array, which MeasureImpedance keeps updating; it is valid
        // only while the driver lives.
        if (values)
            *values = m_Impedance.data();
        if (impedanceCommands)
            QueueFrame(RsProtocol::kImpedanceOn);
    } else {
        m_CalibratorOn.store(0, std::memory_order_release);
        if (impedanceCommands)
            QueueFrame(RsProtocol::kImpedanceOff);
    }
    return 1;
}

bool CDrvRs::TestAndClearChanged()
{
    // Clears the flag as it reads it, so each change is reported to one caller only.
    return m_bChanged.exchange(false, std::memory_order_acq_rel);
}

int CDrvRs::Query(DWORD code)
{
    switch (code & 0xFFFF0000u) {
    case DRV_QUERY_NO_DEVICE:
        return 85;
    case DRV_QUERY_CHANNEL_COUNT: {
        std::lock_guard lock(m_Lock);
        return int(m_Channels.size());
    }
    case DRV_QUERY_BANDWIDTH:
        switch (code & 0xFFFFu) {
        case DRV_BANDWIDTH_70HZ:
            return AppIsMasterMode() ? 1 : 0;
        case DRV_BANDWIDTH_140HZ:
            return 0;
        default:
            return 1;
        }
    case DRV_QUERY_PHOTIC:
        return 1;
    default:
        return 0;
    }
}

PhoticLimits CDrvRs::GetPhoticLimits() const
{
    // The same tables that Stimulate checks against, so the limits offered and those enforced
    // cannot differ.
    return {kEnergies, kMaxFrequencies, int(std::size(kEnergies))};
}

QString CDrvRs::GetErrorText() const
{
    // A lock of its own, so that asking for the text does not wait for a frame being processed
    // under m_Lock.
    std::lock_guard lock(m_errorLock);
    return m_strError;
}

void CDrvRs::SetErrorText(const QString& text)
{
    std::lock_guard lock(m_errorLock);
    m_strError = text;
}

std::int64_t CDrvRs::GetDroppedFrames() const
{
    // The total as of the last Receive.
    return m_nDropped.load(std::memory_order_acquire);
}
