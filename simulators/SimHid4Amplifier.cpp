/*
 * Simulates an EEG amplifier and a photic stimulator on top of the HID device classes. Commands
 * from the host switch the amplifier's signal or go to its memory; FrameReports asks Sample for
 * each channel, places the values in slots and packs them into stamped reports. The constructor
 * measures how the driver's own analysis responds to a unit sine, so that Sample can choose
 * amplitudes that yield the set gains and impedances. Both devices take their time from
 * SimUsbClockMs, which lets flashes and frames be compared.
 */
#include "simulators/SimHid4Amplifier.h"

#include "acquisition/amplifier/CHid4EepromImage.h"
#include "acquisition/amplifier/CHid4Impedance.h"
#include "acquisition/drivers/CDrvHid4.h"
#include "core/signal/CFft.h"
#include "core/signal/WindowFunctions.h"
#include "simulators/SimDeviceSet.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The common-mode signal of the reference electrode, in counts.
constexpr double kReferenceCounts = 200.0;
// The resting signal of each channel, in microvolts.
constexpr double kRestingUv = 50.0;
// The calibration signal's frequency, at any rate: bin 12.8 of the
// driver's 256 points.
constexpr double kCalBin = 12.8;
// What the memory of "hid4-2000" says: the driver halves it at its default
// speed, so the workstation shows 2000 Hz.
constexpr double kFastRate = 4000.0;

// Calibration estimate of a sine of amplitude 1, as the driver measures it.
double CalibrationResponse()
{
    // Runs a unit sine through a 256-point Hann FFT and sums the power of bins 8 to 17 around bin
    // 12.8. The result is the estimate per count of amplitude, by which Sample divides.
    CFft fft(256, WindowHann);
    std::vector<double> points(256);
    for (int i = 0; i < 256; ++i)
        points[size_t(i)] = std::sin(kTwoPi * kCalBin / 256.0 * (206 + i));
    fft.Transform(points.data());
    double power = 0.0;
    for (int bin = 8; bin < 18; ++bin)
        power += fft.Out()[bin].re * fft.Out()[bin].re + fft.Out()[bin].im * fft.Out()[bin].im;
    return std::sqrt(power) / 128.0;
}

// Impedance the driver reads from a test signal of amplitude 1 count at
// a scale of 1 kOhm per count.
double ImpedanceResponse(const CHid4Config& config)
{
    // Channel 0 of the interleaved block carries a unit sine at the first test frequency and
    // channel 1 stays at zero, so the value returned is the response to a known amplitude. With
    // fewer than two frequencies, or a result that is not positive, 1.0 is returned, because
    // Sample divides by it.
    CHid4Impedance impedance;
    impedance.PrepareKernels(config);
    if (impedance.GetFrequencyCount() < 2)
        return 1.0;
    std::vector<float> block(size_t(2 * CHid4Impedance::kBlockFrames), 0.0f);
    for (int k = 0; k < CHid4Impedance::kBlockFrames; ++k)
        block[size_t(2 * k)] = float(std::sin(kTwoPi * config.imp_freqs[0] * k / config.deviceRate));
    const CHid4Impedance::Channel channels[2] = {{0, 1.0}, {1, 1.0}};
    double values[2] = {};
    impedance.ComputeBlock(block.data(), 2, channels, true, values);
    return values[0] > 0.0 ? values[0] : 1.0;
}

} // namespace

double SimUsbClockMs()
{
    // Set by the first call and shared by later ones, so the devices count from the same origin.
    static const auto epoch = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - epoch).count();
}

SimHid4Amplifier::SimHid4Amplifier(int channels, WORD product, double rate)
    : SimHidStreamer(kVendor, product, QStringLiteral("HID amplifier"), rate, 7)
{
    // Any count up to 25 gives the 25-channel layout, anything above it the 50-channel one.
    m_config.InitConfig(channels > 25 ? 50 : 25);
    m_config.serial = 4242;
    // Must be set before the image is built and the impedance kernels are prepared, since both
    // work from this configuration.
    m_config.deviceRate = float(rate);
    CHid4EepromImage image;
    image.Build(m_config);
    m_memory = SimEepromHid4(QByteArray(reinterpret_cast<const char*>(image.Data()), CHid4EepromImage::kSize));
    const size_t n = m_config.channels.size();
    m_trueGain.assign(n, double(m_config.adc_to_uv));
    m_impedance.assign(n, 0.0);
    // Defaults run 5, 7, 9 and so on to 23 kOhm, then repeat from channel 10, so neighbouring
    // channels can be told apart.
    for (size_t c = 0; c < n; ++c)
        m_impedance[c] = 5.0 + double(c % 10) * 2.0;
    m_calScale = CalibrationResponse();
    m_impScale = ImpedanceResponse(m_config);
}

SimHid4Amplifier::~SimHid4Amplifier()
{
    // The thread calls this class's overrides, so it has to end before the members they use are
    // destroyed; the base destructor would stop it too late.
    StopRunning();
}

void SimHid4Amplifier::SetTrueGain(int channel, double gain)
{
    // A channel outside the configuration is ignored without an error.
    std::lock_guard lock(m_stateLock);
    if (channel >= 0 && size_t(channel) < m_trueGain.size())
        m_trueGain[size_t(channel)] = gain;
}

void SimHid4Amplifier::SetImpedance(int channel, double kOhm)
{
    std::lock_guard lock(m_stateLock);
    if (channel >= 0 && size_t(channel) < m_impedance.size())
        m_impedance[size_t(channel)] = kOhm;
}

double SimHid4Amplifier::Impedance(int channel) const
{
    std::lock_guard lock(m_stateLock);
    return channel >= 0 && size_t(channel) < m_impedance.size() ? m_impedance[size_t(channel)] : 0.0;
}

void SimHid4Amplifier::SetOverscale(int channel, std::int64_t fromFrame)
{
    std::lock_guard lock(m_stateLock);
    m_overChannel = channel;
    m_overFrom = fromFrame;
}

void SimHid4Amplifier::SetImpulse(int channel, std::int64_t frame, float value)
{
    std::lock_guard lock(m_stateLock);
    // Impulses accumulate: two at the same channel and frame add up in Sample.
    m_impulses.push_back({channel, frame, value});
}

void SimHid4Amplifier::BreakCrc()
{
    std::lock_guard lock(m_stateLock);
    // The length is stored low byte first at 16 and 17, and the byte at length - 2 is the one to
    // spoil. With length 1000, a 40-byte answer from address 960 has it at data offset 38. The
    // length is captured now, so a later rewrite of the memory does not move the target.
    const int length = m_memory.Memory()[16] | (m_memory.Memory()[17] << 8);
    m_memory.SetAnswerFilter([length](Hid4Report& answer) {
        const int address = answer[2] | (answer[3] << 8);
        const int at = length - 2 - address;
        if (answer[0] == HID4_EEPROM_DATA && at >= 0 && at < answer[1])
            answer[size_t(kHid4EepromDataOffset + at)] ^= 0x5A;
    });
}

void SimHid4Amplifier::BreakLength()
{
    std::lock_guard lock(m_stateLock);
    // Flips one bit in the answer that starts at address 0, while the stored bytes stay intact.
    // There is one filter, so this replaces the one set by BreakCrc, and the reverse.
    m_memory.SetAnswerFilter([](Hid4Report& answer) {
        const int address = answer[2] | (answer[3] << 8);
        if (answer[0] == HID4_EEPROM_DATA && address == 0)
            answer[size_t(kHid4EepromDataOffset + 18)] ^= 0x01;
    });
}

std::vector<int> SimHid4Amplifier::Commands() const
{
    std::lock_guard lock(m_stateLock);
    return m_commands;
}

void SimHid4Amplifier::OnOutput(const QByteArray& report)
{
    if (report.size() < 2)
        return;
    // Byte 0 is the report id and is skipped. A short report is padded with zeros and a long one
    // is cut to the command's size.
    Hid4Report command{};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(report.constData()) + 1,
                std::min<qsizetype>(report.size() - 1, qsizetype(command.size())), command.begin());
    // Filled under the lock but sent after its release, so no socket write happens while
    // m_stateLock is held.
    std::vector<Hid4Report> answers;
    {
        std::lock_guard lock(m_stateLock);
        m_commands.push_back(command[0]);
        switch (command[0]) {
        case HID4_IMPEDANCE_ON: m_impOn = true; break;
        case HID4_IMPEDANCE_OFF: m_impOn = false; break;
        case HID4_CAL_SIGNAL_ON: m_calOn = true; break;
        case HID4_CAL_SIGNAL_OFF: m_calOn = false; break;
        default: answers = m_memory.OnOutput(command); break;
        }
    }
    for (const Hid4Report& answer : answers)
        Send(QByteArrayView(reinterpret_cast<const char*>(answer.data()), qsizetype(answer.size())));
}

float SimHid4Amplifier::Sample(int channel, std::int64_t frame) const
{
    const double t = double(frame) / Rate();
    double value = 0.0;
    const CDrvChannel& descriptor = m_config.channels[size_t(channel)];
    // Calibration wins when both signals are on. The amplitude is chosen so that the measured
    // estimate comes to cal_amp divided by the true gain.
    if (m_calOn) {
        // Counted in frames, not seconds: 12.8 cycles in 256 points is one cycle per 20 frames at
        // any rate.
        const double phase = kTwoPi * kCalBin / 256.0 * double(frame);
        value = m_config.cal_amp / (m_trueGain[size_t(channel)] * m_calScale) * std::sin(phase);
    } else if (m_impOn) {
        // A flag beyond the last test frequency uses the last one.
        const int own = std::min<int>(descriptor.flag, m_config.n_imp_freq - 1);
        // Inverts the measurement: this amplitude times the scale and the unit response gives back
        // the set kOhm.
        const double amplitude = m_impedance[size_t(channel)] / (m_config.ImpedanceScale(descriptor) * m_impScale);
        value = amplitude * std::sin(kTwoPi * m_config.imp_freqs[size_t(own)] * t);
        // The same sum is added to each channel, at all test frequencies, so the difference of two
        // channels cancels it.
        for (int i = 0; i < m_config.n_imp_freq; ++i)
            value += kReferenceCounts * std::sin(kTwoPi * m_config.imp_freqs[size_t(i)] * t + 0.3);
    } else if (channel == m_overChannel && frame >= m_overFrom) {
        // The largest 24-bit signed value, 2^23 - 1, which a float still holds exactly.
        value = 8388607.0;
    } else {
        // Channel 10, for example, gets a 9 Hz sine on an offset of 1000 counts, so a swapped
        // channel shows in both frequency and level.
        value = kRestingUv / m_config.adc_to_uv * std::sin(kTwoPi * (8.0 + 0.1 * channel) * t) + 100.0 * channel;
    }
    // Added in each mode, even on top of an overscaled channel; FrameReports clamps the sum.
    for (const Impulse& impulse : m_impulses)
        if (impulse.channel == channel && impulse.frame == frame)
            value += impulse.value;
    return float(value);
}

std::vector<Hid4Report> SimHid4Amplifier::FrameReports(std::int64_t frame)
{
    std::vector<Hid4Report> reports;
    const int samples = m_config.SamplesPerFrame();
    // Slots that no channel fills go out as zero.
    std::vector<std::int32_t> slots(size_t(samples), 0);
    for (int c = 0; c < samples && size_t(c) < m_config.channels.size(); ++c) {
        const double value = std::clamp(std::round(double(Sample(c, frame))), -8388608.0, 8388607.0);
        slots[size_t(CDrvHid4::SlotOf(c))] = std::int32_t(value);
    }
    // The frame number has 11 bits and wraps at 2048: a sending time of 2100.3 ms gives 2100 -
    // 2048 = 52. All parts of one frame share this stamp.
    const int stamp = int(std::floor(m_startMs + FrameTimeMs(frame) + kLatencyMs)) & 0x7FF;
    // Twenty samples of 3 bytes follow a 4-byte header, so 45 samples would need three reports,
    // the last with 5 samples and zeros after them.
    for (int part = 0; part * 20 < samples; ++part) {
        Hid4Report report{};
        report[0] = std::uint8_t(16 + part);
        // Counts reports, not frames, and wraps from 255 to 0.
        report[1] = m_counter++;
        report[2] = std::uint8_t(stamp & 0xFF);
        report[3] = std::uint8_t(stamp >> 8);
        for (int i = 0; i < 20 && part * 20 + i < samples; ++i) {
            // The unsigned cast keeps the two's complement bits, so -2 is sent as FE FF FF, low
            // byte first.
            const std::uint32_t v = std::uint32_t(slots[size_t(part * 20 + i)]);
            report[size_t(4 + 3 * i)] = std::uint8_t(v);
            report[size_t(5 + 3 * i)] = std::uint8_t(v >> 8);
            report[size_t(6 + 3 * i)] = std::uint8_t(v >> 16);
        }
        reports.push_back(report);
    }
    return reports;
}

// ---------------------------------------------------------------------------

SimPhoticStimulator::SimPhoticStimulator(int offsetMs)
    : SimHidDevice(kVendor, kProduct, QStringLiteral("Photic stimulator")), m_offset(offsetMs)
{
}

SimPhoticStimulator::~SimPhoticStimulator()
{
    StopRunning();
}

int SimPhoticStimulator::FlashAt(double ms)
{
    // With an offset of 37, a flash at 2030 ms is stamped 2067 - 2048 = 19.
    const int stamp = int(std::floor(ms + m_offset)) & 0x7FF;
    QByteArray report(kReportSize, '\0');
    report[1] = 1;
    report[2] = char(stamp & 0xFF);
    report[3] = char(stamp >> 8);
    // Counted even if no host receives the report; the return value tells how many connections
    // did.
    m_flashes.fetch_add(1, std::memory_order_acq_rel);
    return Send(report);
}

void SimPhoticStimulator::Start()
{
    Run(std::chrono::milliseconds(1));
}

void SimPhoticStimulator::OnOutput(const QByteArray& report)
{
    // Report id, then the command.
    if (report.size() < 9 || BYTE(report[1]) != 0x20)
        return;
    // Low byte first. The BYTE casts keep values from 0x80 up from being sign-extended.
    const auto word = [&](int at) { return BYTE(report[at]) | (BYTE(report[at + 1]) << 8); };
    m_mode.store(BYTE(report[2]), std::memory_order_release);
    m_on.store(word(3), std::memory_order_release);
    m_off.store(word(5), std::memory_order_release);
    // Makes the first flash due at the next tick instead of a period later.
    m_nextFlashMs = SimUsbClockMs();
}

void SimPhoticStimulator::OnTick()
{
    const int period = OnTime() + OffTime();
    if (Mode() == 0 || period <= 0)
        return;
    const double now = SimUsbClockMs();
    if (now >= m_nextFlashMs) {
        FlashAt(now);
        // Advancing from the due time keeps lateness from adding up: period 100, due 1000, now
        // 1002 gives 1100. At 1250 it gives 1250, so one flash follows at once and the other
        // missed ones are dropped.
        m_nextFlashMs = std::max(m_nextFlashMs + period, now);
    }
}

// ---------------------------------------------------------------------------

bool IsSimulatedHid4Kind(const QString& kind)
{
    return kind == QLatin1String("hid4") || kind == QLatin1String("hid4-50") || kind == QLatin1String("hid4-2000")
           || kind == QLatin1String("photic") || kind == QLatin1String("photic-other")
           || kind.section(u':', 0, 0) == QLatin1String("hid4-overscale");
}

void PlugSimulatedHid4(SimDeviceSet& set, const QString& kind)
{
    // Whatever lacks this prefix becomes a photic stimulator, so the kind should have passed
    // IsSimulatedHid4Kind first.
    if (kind.startsWith(QLatin1String("hid4"))) {
        const int channels = kind == QLatin1String("hid4-50") ? 50 : 25;
        const double rate = kind == QLatin1String("hid4-2000") ? kFastRate : SimHid4Amplifier::kRate;
        auto amplifier = std::make_shared<SimHid4Amplifier>(channels, 0x0005, rate);
        // "hid4-overscale:CHANNEL:SECONDS": that channel goes over scale
        // SECONDS after the start (channel 0 and 10 s when not given).
        if (kind.section(u':', 0, 0) == QLatin1String("hid4-overscale")) {
            const int channel = std::max(0, kind.section(u':', 1, 1).toInt());
            const QString after = kind.section(u':', 2, 2);
            // Text that is no number reads as 0. For "hid4-overscale:3:2.5" at 199.50125 Hz,
            // channel 3 goes over from frame 498, the fraction being cut.
            const double seconds = after.isEmpty() ? 10.0 : std::max(0.0, after.toDouble());
            amplifier->SetOverscale(channel, std::int64_t(seconds * amplifier->Rate()));
        }
        set.Plug(amplifier);
        amplifier->Start();
        return;
    }
    const bool other = kind == QLatin1String("photic-other");
    // Another controller's clock runs apart from the amplifier's.
    auto photic = std::make_shared<SimPhoticStimulator>(other ? 37 : 0);
    set.Plug(photic, other ? set.AddController() : 1);
    photic->Start();
}
