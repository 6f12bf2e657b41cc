/*
 * Simulates wireless receivers by building packets of twelve 16-bit samples and handing them to
 * Send. OnTick compares the packets due by the clock with those made and asks SendPackets for the
 * difference; callers may also use SendPackets directly. For each packet SendPackets takes an
 * index, fills the samples and lets the subclass's MakePacket lay out the bytes, then drops or
 * sends the result. m_sendLock serialises the senders, while the atomics let other threads change
 * the value, type or loss count without it.
 */
#include "simulators/SimWirelessReceiver.h"

#include <climits>
#include <cmath>
#include <numbers>

namespace {

void PutSamples(QByteArray& packet, int at, const std::array<std::int16_t, SimWirelessReceiver::kChannels>& samples)
{
    for (int k = 0; k < SimWirelessReceiver::kChannels; ++k) {
        // Low byte first: -2 is 0xFFFE and goes out as FE FF.
        packet[at + 2 * k] = char(samples[size_t(k)] & 0xFF);
        packet[at + 2 * k + 1] = char((samples[size_t(k)] >> 8) & 0xFF);
    }
}

} // namespace

SimWirelessReceiver::SimWirelessReceiver(WORD vendor, WORD product, QString name, int rate)
    : SimHidDevice(vendor, product, std::move(name)), m_nRate(rate), m_nValue(INT_MIN)
{
}

std::shared_ptr<SimWirelessReceiver> SimWirelessReceiver::FromKind(const QString& kind)
{
    const QString name = kind.section(u':', 0, 0).trimmed();
    std::shared_ptr<SimWirelessReceiver> receiver;
    if (name == QLatin1String("nrf24"))
        receiver = std::make_shared<SimNrf24Receiver>();
    else if (name == QLatin1String("radio"))
        receiver = std::make_shared<SimRadioReceiver>();
    // Streaming starts only once the object is complete, because the ticks end in MakePacket,
    // which is pure virtual in the base class.
    if (receiver)
        receiver->Stream();
    return receiver;
}

void SimWirelessReceiver::Stream()
{
    {
        std::lock_guard lock(m_sendLock);
        m_started = std::chrono::steady_clock::now();
        m_bStreaming = true;
    }
    Run(std::chrono::milliseconds(5));
}

void SimWirelessReceiver::OnTick()
{
    std::int64_t due = 0;
    {
        // The lock ends with this block: SendPackets takes the same non-recursive mutex and would
        // deadlock if it were still held.
        std::lock_guard lock(m_sendLock);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
        // At 200 a second, 1.0 s elapsed and 190 packets made leave 10 due. Lost packets and those
        // sent by hand count as made, and a result of zero or less sends nothing.
        due = std::int64_t(seconds * m_nRate) - PacketsMade();
    }
    // A host that stalled gets no flood: the headset's packets would have
    // been lost in the air.
    SendPackets(int(std::min<std::int64_t>(due, m_nRate / 10)));
}

int SimWirelessReceiver::SendPackets(int count)
{
    std::lock_guard lock(m_sendLock);
    int reached = 0;
    for (int i = 0; i < count; ++i) {
        const std::int64_t index = m_nMade.fetch_add(1, std::memory_order_acq_rel);
        std::array<std::int16_t, kChannels> samples{};
        const int value = m_nValue.load(std::memory_order_acquire);
        for (int k = 0; k < kChannels; ++k) {
            const double t = double(index) / m_nRate;
            // INT_MIN lies outside the sample range, so it can stand for the sines: channel 0 runs
            // at 2 Hz, channel 11 at 13 Hz. Other values are clamped, so 40000 becomes 32767.
            samples[size_t(k)] = value == INT_MIN
                                     ? std::int16_t(std::lround(kAmplitude * std::sin(2.0 * std::numbers::pi * (2.0 + k) * t)))
                                     : std::int16_t(std::clamp(value, -32768, 32767));
        }
        // The exchange uses the type up for one packet, even if that packet is then lost.
        const int type = m_nNextType.exchange(-1, std::memory_order_acq_rel);
        const QByteArray packet = MakePacket(index, type, samples);
        int lose = m_nLose.load(std::memory_order_acquire);
        // Claims one loss without going below zero or overwriting a concurrent LosePackets. On
        // success lose keeps the value from before the decrement, so a count of 1 is stored as 0
        // but still drops this packet below.
        while (lose > 0 && !m_nLose.compare_exchange_weak(lose, lose - 1, std::memory_order_acq_rel)) {
        }
        if (lose > 0)
            continue;
        reached += Send(packet) > 0 ? 1 : 0;
    }
    return reached;
}

SimNrf24Receiver::SimNrf24Receiver() : SimWirelessReceiver(0x4321, 0x2403, QStringLiteral("nRF24 receiver"), 200) {}

QByteArray SimNrf24Receiver::MakePacket(std::int64_t index, int type,
                                         const std::array<std::int16_t, kChannels>& samples)
{
    QByteArray packet(kReportSize, '\0');
    // Wraps from 255 to 0. A lost packet has used its index too, so the host sees a gap.
    packet[0] = char(index & 0xFF);
    packet[3] = char(type < 0 ? 1 : type);
    PutSamples(packet, 4, samples);
    return packet;
}

SimRadioReceiver::SimRadioReceiver() : SimWirelessReceiver(0x4321, 0x000A, QStringLiteral("Radio receiver"), 400) {}

QByteArray SimRadioReceiver::MakePacket(std::int64_t, int type, const std::array<std::int16_t, kChannels>& samples)
{
    QByteArray packet(kReportSize, '\0');
    // Yields the value before the increment, so after SetCounter(0) the next packet carries 0.
    const std::uint32_t counter = m_nCounter.fetch_add(1, std::memory_order_acq_rel);
    packet[0] = char(type < 0 ? 1 : type);
    packet[1] = char(m_nLink.load(std::memory_order_acquire));
    packet[2] = char(0x5A);
    for (int b = 0; b < 4; ++b)
        packet[4 + b] = char((counter >> (8 * b)) & 0xFF);
    PutSamples(packet, 10, samples);
    return packet;
}
