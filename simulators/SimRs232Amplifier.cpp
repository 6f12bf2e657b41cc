/*
 * Plays a serial amplifier with no clock or port of its own: the caller passes in host bytes and
 * the current time. Receive runs the bytes through the frame parser, and a command changes the
 * streaming, impedance or photic state or queues an answer. Output then drains the answers and
 * builds each frame that has fallen due, computing its samples from that state and spoiling some
 * while a scheduled fault lasts. The times must come from one clock that does not run backwards,
 * since stream, flashes and faults are all measured on it.
 */
#include "simulators/SimRs232Amplifier.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The parsing, the naming and the duration of faults all read this table, so a new Fault needs a
// row here to be parsed, named or ever active.
constexpr struct {
    SimRs232Amplifier::Fault kind;
    const char* name;
    double seconds;
} kFaults[] = {
    {SimRs232Amplifier::Fault::BadSum, "badsum", 1.0},
    {SimRs232Amplifier::Fault::Garbage, "garbage", 1.0},
    {SimRs232Amplifier::Fault::Len0, "len0", 1.0},
    {SimRs232Amplifier::Fault::Short, "short", 1.0},
    {SimRs232Amplifier::Fault::Silence, "silence", 2.0},
    {SimRs232Amplifier::Fault::Close, "close", 2.0},
};

// Microvolts per unit, and the impedance scales of channels and reference:
// what the amplifier's own circuits give.
double GainOf(int bios)
{
    if (bios == 0x80 || bios == 0x81)
        return 0.06930633544921876;
    return bios == 0x90 ? 0.128633947 : 0.147856483;
}
double ChannelScale(int bios)
{
    return bios == 0x90 ? 0.023448675 / 0.6944 : 0.008418809;
}
double ReferenceScale(int bios)
{
    return bios == 0x90 ? 0.023448675 / 0.9144 : 0.008418809;
}

// Photic ticks per second.
constexpr double kTicksPerSecond = 400.0;

} // namespace

double SimRs232Amplifier::FaultSeconds(Fault kind)
{
    for (const auto& f : kFaults) {
        if (f.kind == kind)
            return f.seconds;
    }
    return 0;
}

// Names match exactly, case included; on false, kind keeps its old value.
bool SimRs232Amplifier::ParseFault(const QString& name, Fault& kind)
{
    for (const auto& f : kFaults) {
        if (name == QLatin1String(f.name)) {
            kind = f.kind;
            return true;
        }
    }
    return false;
}

const char* SimRs232Amplifier::FaultName(Fault kind)
{
    for (const auto& f : kFaults) {
        if (f.kind == kind)
            return f.name;
    }
    return "?";
}

SimRs232Amplifier::SimRs232Amplifier(int bios, int channels)
    : m_bios(bios), m_channels(channels > 0 ? channels : (bios == 0x80 || bios == 0x81 ? 8 : 14))
{
}

// The window is half open: badsum scheduled at 3.0 holds from 3.0 up to but not at 4.0. Faults of
// different kinds may overlap.
bool SimRs232Amplifier::InFault(Fault kind, double seconds) const
{
    return std::any_of(m_faults.begin(), m_faults.end(), [&](const ScheduledFault& f) {
        return f.kind == kind && seconds >= f.at && seconds < f.at + FaultSeconds(kind);
    });
}

void SimRs232Amplifier::Receive(const BYTE* data, int size, double seconds)
{
    m_parser.Feed(data, size, [&](BYTE command, const BYTE* payload, int length) {
        OnCommand(command, payload, length, seconds);
    });
}

void SimRs232Amplifier::OnCommand(BYTE command, const BYTE* payload, int size, double seconds)
{
    switch (command) {
    case RsProtocol::kReset: {
        m_events << QStringLiteral("Reset");
        m_bStreaming = false;
        m_bImpedance = false;
        m_flashPeriod = 0;
        const BYTE info[2] = {BYTE(m_bios), BYTE(m_channels)};
        m_answers += RsProtocol::MakeFrame(RsProtocol::kInfo, info, 2);
        break;
    }
    case RsProtocol::kAdcInit:
        m_events << QStringLiteral("Adc Init");
        m_bStreaming = true;
        m_streamStart = seconds;
        m_nextFrame = 0;
        break;
    case RsProtocol::kPhotic: {
        // All seven bytes are read below, so a shorter payload is dropped without an event.
        if (size < 7)
            break;
        const int mode = payload[0];
        const int on = (payload[1] << 8) | payload[2];
        const int off = (payload[3] << 8) | payload[4];
        const int flag = (payload[5] << 8) | payload[6];
        m_events << QStringLiteral("photic mode %1 on %2 off %3 flag %4").arg(mode).arg(on).arg(off).arg(flag);
        // Mode 0 turns flashing off whatever the times say. On 5 and off 20 give a period of 25
        // ticks, 62.5 ms or 16 flashes a second.
        m_flashPeriod = mode != 0 ? on + off : 0;
        // The first flash at once.
        m_nextFlashTick = std::int64_t(std::ceil((seconds - m_streamStart) * kTicksPerSecond));
        break;
    }
    case RsProtocol::kImpedanceOn:
        m_events << QStringLiteral("impedance on");
        m_bImpedance = true;
        break;
    case RsProtocol::kImpedanceOff:
        m_events << QStringLiteral("impedance off");
        m_bImpedance = false;
        break;
    default:
        m_events << QStringLiteral("command %1 ignored").arg(command, 2, 16, QLatin1Char('0'));
        break;
    }
}

double SimRs232Amplifier::SampleValue(int k, double t)
{
    // Format A keeps its ordinary signal even with impedance on. For BIOS 0x91, channel 0 gets (5
    // + 2.2) / 0.008418809, about 855 units, at 70.6 Hz, and the reference adds about 736 at 63.2
    // Hz.
    if (m_bImpedance && !FormatA()) {
        // The test currents at both frequencies, the reference's on every
        // channel.
        const double a = (ChannelImpedance(k) + 2.2) / ChannelScale(m_bios);
        const double r = (ReferenceImpedance() + 2.2) / ReferenceScale(m_bios);
        return a * std::cos(2 * std::numbers::pi * double(float(1200.0 / 17.0)) * t)
             + r * std::cos(2 * std::numbers::pi * double(float(1200.0 / 19.0)) * t);
    }
    // An alpha rhythm growing from channel to channel over a slow wave.
    const double gain = GainOf(m_bios);
    const double alpha = (25.0 + 3.0 * k) / gain;
    const double slow = 15.0 / gain;
    return alpha * std::sin(2 * std::numbers::pi * 10.0 * t + 0.4 * k)
         + slow * std::sin(2 * std::numbers::pi * 1.3 * t) + double(int(m_noise() % 5) - 2);
}

QByteArray SimRs232Amplifier::SampleFrame(std::int64_t index, double seconds)
{
    const double rate = GetRate();
    const double t = double(index) / rate;
    const bool formatA = FormatA();
    const bool faultFrame = ++m_nFaultCounter % 4 == 0;
    // Only frames whose own bytes are spoiled go uncounted; noise or a false header in front
    // leaves the frame itself whole.
    bool counted = true;
    int words = m_channels;
    if (faultFrame && InFault(Fault::Short, seconds) && words > 0) {
        words /= 2; // fewer than the channels the host reads
        counted = false;
    }

    BYTE flash = 0;
    if (formatA && m_flashPeriod > 0) {
        const std::int64_t tickEnd = std::int64_t(std::ceil((t + 1.0 / rate) * kTicksPerSecond));
        if (m_nextFlashTick < tickEnd) {
            flash = 0x10;
            // Moves to the first flash beyond this frame, so a period shorter than a frame, or
            // flashes passed over during silence, give one mark and no backlog. The loop ends only
            // because the period was checked to be above zero.
            while (m_nextFlashTick < tickEnd)
                m_nextFlashTick += m_flashPeriod;
        }
    }
    BYTE payload[RsProtocol::kMaxPayload] = {};
    int size = formatA ? 2 : 1;
    // Keeps the words within the payload buffer, however many channels were asked for.
    words = std::min(words, (RsProtocol::kMaxPayload - size) / 2);
    BYTE overscale = 0;
    for (int k = 0; k < words; ++k) {
        const double value = SampleValue(k, t);
        if (formatA) {
            // Fourteen bits with 0x2000 as zero: a value of -3 becomes 0x1FFD and goes out high
            // byte first, while format B sends signed words low byte first.
            long word = std::lround(value) + 0x2000;
            if (word < 0 || word > 0x3FFF) {
                // There is one byte for the mark, so of several channels out of range the last one
                // is kept.
                overscale = BYTE(0x20 | (k & 0x1F));
                word = std::clamp(word, 0L, 0x3FFFL);
            }
            payload[size++] = BYTE(word >> 8);
            payload[size++] = BYTE(word);
        } else {
            const long word = std::clamp(std::lround(value), -32768L, 32767L);
            payload[size++] = BYTE(word);
            payload[size++] = BYTE(word >> 8);
        }
    }
    if (formatA) {
        payload[0] = overscale;
        payload[1] = flash;
    } else {
        payload[0] = BYTE(index);
    }
    QByteArray frame = RsProtocol::MakeFrame(RsProtocol::kSamples, payload, size);
    if (faultFrame && InFault(Fault::BadSum, seconds)) {
        frame[frame.size() - 1] = char(frame.back() ^ 0x5A);
        counted = false;
    }
    if (faultFrame && InFault(Fault::Garbage, seconds))
        frame.prepend(Noise());
    if (faultFrame && InFault(Fault::Len0, seconds)) {
        // The counter is a multiple of 4 here, so the lengths alternate: 1 at the 4th frame, 0 at
        // the 8th.
        const char header[2] = {char(RsProtocol::kSync), char(m_nFaultCounter % 8 == 0 ? 0 : 1)};
        frame.prepend(header, 2);
    }
    if (counted)
        ++m_nFramesSent;
    return frame;
}

QByteArray SimRs232Amplifier::Noise()
{
    // Every frame a sync byte in it seems to begin either has a length
    // below 2 or ends inside the noise with a wrong sum: the host loses no
    // real frame to it, however it searches.
    QByteArray noise;
    const int length = 1 + int(m_noise() % 24);
    for (int i = 0; i < length; ++i) {
        const BYTE b = BYTE(m_noise());
        noise.append(char(b == RsProtocol::kSync ? 0x55 : b));
    }
    // The last byte never becomes a sync byte, since the real frame's first byte would then be
    // taken for its length.
    for (int i = 0; i + 1 < length;) {
        if (m_noise() % 3 != 0) {
            ++i;
            continue;
        }
        const int after = length - i - 1;
        noise[i] = char(RsProtocol::kSync);
        if (after < 4) {
            noise[i + 1] = char(m_noise() % 2);
            i += 2;
            continue;
        }
        // Ranges from 2 to after - 1, which leaves room for the sum: with 10 bytes after the sync
        // byte, a length of 9 puts the sum on the last of them.
        const int frameLength = 2 + int(m_noise() % unsigned(after - 2));
        noise[i + 1] = char(frameLength);
        BYTE sum = 0;
        for (int k = 1; k <= frameLength; ++k)
            sum = BYTE(sum + BYTE(noise[i + k]));
        noise[i + 1 + frameLength] = char(BYTE(sum + 1) == RsProtocol::kSync ? sum + 2 : sum + 1);
        i += 2 + frameLength;
    }
    return noise;
}

QByteArray SimRs232Amplifier::Output(double seconds)
{
    QByteArray out = std::exchange(m_answers, QByteArray());
    // Answers waiting when silence holds are thrown away, not sent later.
    const bool silent = InFault(Fault::Silence, seconds);
    if (silent)
        out.clear();
    if (!m_bStreaming)
        return out;
    const double rate = GetRate();
    // A 200 Hz stream started at 0.5 and asked at 0.512 gives the frames of 0.5, 0.505 and 0.51.
    // During silence the index still moves on, so no burst follows; two seconds skip 400 frames,
    // and format B's number byte jumps by 144.
    while (m_streamStart + double(m_nextFrame) / rate <= seconds) {
        const std::int64_t index = m_nextFrame++;
        if (!silent)
            out += SampleFrame(index, seconds);
    }
    return out;
}

// Scheduled faults stay, with their times still counted on the caller's clock.
void SimRs232Amplifier::PowerCycle()
{
    m_bStreaming = false;
    m_bImpedance = false;
    m_flashPeriod = 0;
    m_answers.clear();
    m_parser.Restart();
    m_events << QStringLiteral("power cycled");
}

QStringList SimRs232Amplifier::TakeEvents()
{
    return std::exchange(m_events, QStringList());
}
