/*
 * Answers the host's memory and impedance commands and computes the ADC reports of a simulated
 * amplifier. Commands arrive in OnOutput, which either switches the test current or passes them to
 * the memory model, whose answers go back as input reports. FrameReports builds one report per
 * frame from the record's scale factors, the impedances and any raw overrides. These share
 * m_stateLock, because the test, the device thread and the host's commands all reach the same
 * state.
 */
#include "simulators/SimModelAAmplifier.h"

#include "simulators/SimHid4Amplifier.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kSamples = 20;
constexpr int kEcgSlot = 19;
// Added to a frame's sampling time to give the stamp its report carries.
constexpr double kLatencyMs = 50.0;
// What the driver's kernel reads of a sine of amplitude 1: its window is
// normalised, so 2|S|/266 is the amplitude itself.
constexpr double kKernelGain = 1.0;

} // namespace

// ---------------------------------------------------------------------------

SimEepromModelA::SimEepromModelA(const ModelAEeprom::Image& contents) : m_memory(contents), m_pending(contents) {}

// Byte 1 of a command is the count and bytes 2 and 3 the address, low byte first. Reads see the
// burned memory, so bytes written but not yet burned do not show up in them.
std::vector<Hid4Report> SimEepromModelA::OnOutput(const Hid4Report& command)
{
    const int count = command[1];
    const int address = command[2] | (command[3] << 8);
    // Limits the count to the end of the image and to the room in a report. In a 328-byte image,
    // 32 bytes asked at 320 give 8, and an address past the end gives 0, so nothing outside the
    // image is copied.
    const int n = std::clamp(std::min(count, ModelAEeprom::kImageSize - address), 0,
                             int(command.size()) - kModelAEepromDataOffset);
    switch (command[0]) {
    case HID4_READ_EEPROM: {
        Hid4Report data = MakeModelAReport(HID4_EEPROM_DATA, 0, address);
        data[4] = std::uint8_t(n);
        if (n > 0)
            std::memcpy(data.data() + kModelAEepromDataOffset, m_memory.data() + address, size_t(n));
        return {data};
    }
    case HID4_WRITE_EEPROM: {
        const int written = std::min(n, kModelAEepromChunk);
        if (written > 0)
            std::memcpy(m_pending.data() + address, command.data() + kHid4EepromDataOffset, size_t(written));
        // The acknowledgement repeats the address and tells how many bytes were taken, which can
        // be fewer than the command asked for.
        Hid4Report ack = MakeModelAReport(HID4_EEPROM_ACK, 0, address);
        ack[4] = std::uint8_t(written);
        return {ack};
    }
    case HID4_BURN_EEPROM:
        m_memory = m_pending;
        ++m_burns;
        return {};
    default:
        return {};
    }
}

// Plays both ends of a transfer without a device or a thread. It stops at an outcome, when no
// further command is due, or after 1000 commands, so a transfer that never settles cannot hang a
// test.
CModelAEepromTransfer::Step RunModelATransfer(CModelAEepromTransfer& transfer, SimEepromModelA& memory,
                                              const Hid4Report& first)
{
    CModelAEepromTransfer::Step last;
    std::optional<Hid4Report> next = first;
    for (int sent = 0; next && sent < 1000; ++sent) {
        const Hid4Report command = *next;
        // Cleared before the answers are read, so a command without an answer ends the loop
        // instead of being sent again.
        next.reset();
        for (const Hid4Report& answer : memory.OnOutput(command)) {
            last = transfer.OnReport(answer.data(), answer.size());
            next = last.send;
            if (last.outcome != CModelAEepromTransfer::Outcome::None) {
                // A final step can still carry a command. The memory must get it, but its answer
                // no longer matters.
                if (next)
                    memory.OnOutput(*next);
                return last;
            }
        }
    }
    return last;
}

ModelAEeprom::Image BuildOldModelAImage(const CEepromRecord& record)
{
    std::array<std::uint8_t, CEepromRecord::kOldSize> old{};
    const auto put16 = [&old](int at, std::uint16_t v) {
        old[size_t(at)] = std::uint8_t(v);
        old[size_t(at + 1)] = std::uint8_t(v >> 8);
    };
    put16(0, record.GetType());
    put16(2, record.GetSerial());
    put16(4, record.GetChannelCount());
    const float uv = record.GetAdcToUv();
    const float kohm = record.GetAdcToKohm();
    std::memcpy(old.data() + 8, &uv, 4);
    std::memcpy(old.data() + 12, &kohm, 4);
    // The slot values start at byte 14 of the record but at byte 16 in the older layout.
    std::memcpy(old.data() + 16, record.m_bytes.data() + 14, 4 * CEepromRecord::kSlots);
    const std::int32_t flags = record.GetFlags();
    std::memcpy(old.data() + 104, &flags, 4);
    // Taken once the other fields are in place, because it is computed from them.
    put16(CEepromRecord::kOldSumOffset, CEepromRecord::OldLayoutSum(old.data()));
    ModelAEeprom::Image image{};
    std::memcpy(image.data() + ModelAEeprom::kFirstCopy, old.data(), old.size());
    std::memcpy(image.data() + ModelAEeprom::kOldSecondCopy, old.data(), old.size());
    return image;
}

// ---------------------------------------------------------------------------

SimModelAAmplifier::SimModelAAmplifier(int series, int channels, bool oldLayout)
    : SimHidStreamer(kVendor, kProduct, QStringLiteral("Model A amplifier"), kRate, 11)
{
    ModelAEeprom::InitRecord(series, channels, m_record);
    m_record.SetSerial(kSerial);
    // The serial number changes the record, so the CRC follows it, and the memory image is built
    // from the finished record.
    m_record.UpdateCrc();
    m_memory.SetMemory(oldLayout ? BuildOldModelAImage(m_record) : ModelAEeprom::Build(m_record));
    m_impedance.assign(kSamples, 0.0);
    // Channels 0 to 7 get 4.0 to 14.5 kOhm in steps of 1.5, and channel 8 starts again at 4.0.
    for (int c = 0; c < kSamples; ++c)
        m_impedance[size_t(c)] = 4.0 + (c % 8) * 1.5;
    m_raw.assign(size_t(kSamples) + 10, -1);
}

SimModelAAmplifier::~SimModelAAmplifier()
{
    // The thread calls this class's OnOutput and FrameReports, so it has to end while their
    // members still exist; the base destructor would be too late.
    StopRunning();
}

CEepromRecord SimModelAAmplifier::Record() const
{
    std::lock_guard lock(m_stateLock);
    return m_record;
}

ModelAEeprom::Image SimModelAAmplifier::Memory() const
{
    std::lock_guard lock(m_stateLock);
    return m_memory.Memory();
}

void SimModelAAmplifier::SetMemory(const ModelAEeprom::Image& image)
{
    std::lock_guard lock(m_stateLock);
    m_memory.SetMemory(image);
}

int SimModelAAmplifier::BurnCount() const
{
    std::lock_guard lock(m_stateLock);
    return m_memory.BurnCount();
}

void SimModelAAmplifier::BreakFirstCopy()
{
    std::lock_guard lock(m_stateLock);
    ModelAEeprom::Image image = m_memory.Memory();
    // Flipping bits guarantees a changed byte whatever it held; a second call would restore it.
    // SetMemory also replaces the pending copy, so writes not yet burned are lost.
    image[ModelAEeprom::kFirstCopy + CEepromRecord::kCrcOffset] ^= 0x5A;
    m_memory.SetMemory(image);
}

void SimModelAAmplifier::SetImpedance(int channel, double kOhm)
{
    std::lock_guard lock(m_stateLock);
    if (channel >= 0 && channel < kSamples)
        m_impedance[size_t(channel)] = kOhm;
}

void SimModelAAmplifier::SetCommonImpedance(double kOhm)
{
    std::lock_guard lock(m_stateLock);
    m_commonImpedance = kOhm;
}

void SimModelAAmplifier::SetRawSample(int slot, int raw)
{
    std::lock_guard lock(m_stateLock);
    if (slot >= 0 && size_t(slot) < m_raw.size())
        m_raw[size_t(slot)] = raw;
}

std::vector<int> SimModelAAmplifier::Commands() const
{
    std::lock_guard lock(m_stateLock);
    return m_commands;
}

void SimModelAAmplifier::OnOutput(const QByteArray& report)
{
    if (report.size() < 2)
        return;
    // The report id is skipped. A short report is filled up with zeros and a long one is cut.
    Hid4Report command{};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(report.constData()) + 1,
                std::min<qsizetype>(report.size() - 1, qsizetype(command.size())), command.begin());
    std::vector<Hid4Report> answers;
    {
        std::lock_guard lock(m_stateLock);
        m_commands.push_back(command[0]);
        switch (command[0]) {
        case HID4_IMPEDANCE_ON: m_impOn = true; break;
        case HID4_IMPEDANCE_OFF: m_impOn = false; break;
        default: answers = m_memory.OnOutput(command); break;
        }
    }
    // Sent after the lock is released. Switching the test current leaves this list empty and so
    // gets no answer.
    for (const Hid4Report& answer : answers)
        Send(QByteArrayView(reinterpret_cast<const char*>(answer.data()), qsizetype(answer.size())));
}

// The value is in ADC counts, before rounding and clamping. The caller holds m_stateLock.
double SimModelAAmplifier::Sample(int slot, std::int64_t frame) const
{
    const double t = double(frame) / kRate;
    // The fallback avoids a division by zero when the record has no scale: 50 µV at 0.144 is then
    // about 347 counts.
    const float uv = m_record.GetAdcToUv() > 0.0f ? m_record.GetAdcToUv() : 0.144f;
    if (m_impOn) {
        const double scale = m_record.GetAdcToKohm() > 0.0f ? m_record.GetAdcToKohm() : 0.0063;
        // Each channel's own current at the first frequency, the common
        // electrode's at the second.
        const double amplitude = m_impedance[size_t(slot)] / (scale * kKernelGain);
        const double common = m_commonImpedance / (scale * kKernelGain);
        return amplitude * std::sin(kTwoPi * (1200.0 / 17.0) * t)
               + common * std::sin(kTwoPi * (1200.0 / 19.0) * t + 0.3);
    }
    if (slot == kEcgSlot) {
        // A heartbeat a second: a narrow peak of 1 mV.
        const double phase = std::fmod(t, 1.0);
        return 1000.0 / uv * std::exp(-std::pow((phase - 0.5) / 0.02, 2.0));
    }
    // A 50 µV sine whose frequency rises by 0.25 Hz per slot, from 8 Hz in slot 0 to 12.5 Hz in
    // slot 18, so that swapped channels can be told apart.
    return 50.0 / uv * std::sin(kTwoPi * (8.0 + 0.25 * slot) * t);
}

std::vector<Hid4Report> SimModelAAmplifier::FrameReports(std::int64_t frame)
{
    Hid4Report report{};
    report[0] = 1;
    // Counts frames as they are built, before a fault can drop their report, so a dropped one
    // leaves a gap. It wraps from 255 to 0.
    report[1] = m_counter++;
    // The stamp keeps 11 bits and wraps every 2048 ms. Stepped from a start of 0, frame 800 falls
    // at 2000 ms, and 2050 with the latency is sent as 2.
    const int stamp = int(std::floor(m_startMs + FrameTimeMs(frame) + kLatencyMs)) & 0x7FF;
    report[2] = std::uint8_t(stamp & 0xFF);
    report[3] = std::uint8_t(stamp >> 8);
    const bool offset = m_record.GetType() == 1;
    for (int slot = 0; slot < kSamples; ++slot) {
        int raw = m_raw[size_t(slot)];
        if (raw < 0) {
            const int value = int(std::clamp(std::round(Sample(slot, frame)), -32768.0, 32767.0));
            // Type 1 sends offset binary, other types two's complement: -1 becomes 0x7FFF in the
            // first and 0xFFFF in the second.
            raw = (offset ? value + 0x8000 : value) & 0xFFFF;
        }
        report[size_t(4 + 2 * slot)] = std::uint8_t(raw & 0xFF);
        report[size_t(5 + 2 * slot)] = std::uint8_t(raw >> 8);
    }
    return {report};
}

// ---------------------------------------------------------------------------

bool IsSimulatedModelAKind(const QString& kind)
{
    return kind == QLatin1String("modela") || kind == QLatin1String("modela-1")
           || kind == QLatin1String("modela-old");
}

std::shared_ptr<SimModelAAmplifier> MakeSimulatedModelA(const QString& kind)
{
    // Any kind other than the one compared here gives series 2, so the kind is to be checked with
    // IsSimulatedModelAKind first.
    return std::make_shared<SimModelAAmplifier>(kind == QLatin1String("modela-1") ? 1 : 2, 20,
                                                kind == QLatin1String("modela-old"));
}
