#pragma once
// The two wireless headsets' USB receivers. The headset samples twelve
// channels (each a sine of its own) and the receiver hands one packet per
// frame to the host, paced by the clock when it streams on its own thread.
// Faults: silence (the link is lost: the headset goes on counting, its
// packets do not arrive), a link restart, lost packets, any counter, and
// packets of a type other than data; unplugging is the device set's.

#include "simulators/SimHidDevice.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

class SimWirelessReceiver : public SimHidDevice
{
public:
    static constexpr int kChannels = 12;
    /// The sines' amplitude, in sample units.
    static constexpr int kAmplitude = 2000;

    ~SimWirelessReceiver() override { StopRunning(); }

    /// Packets a second.
    int Rate() const { return m_nRate; }
    /// Sends packets at the rate on the device's own thread.
    void Stream();
    /// Sends the next \a count packets now; the number that reached a
    /// connection (0 while silent).
    int SendPackets(int count);
    /// Packets made so far, sent or lost.
    std::int64_t PacketsMade() const { return m_nMade.load(std::memory_order_acquire); }

    /// The next packet restarts the link.
    virtual void RestartLink() = 0;
    /// The next \a count packets are lost on the way.
    void LosePackets(int count) { m_nLose.fetch_add(count, std::memory_order_acq_rel); }
    /// The next packet has type \a type.
    void SendType(int type) { m_nNextType.store(type, std::memory_order_release); }
    /// Every channel carries \a value from now on; INT_MIN: the sines again.
    void SetValue(int value) { m_nValue.store(value, std::memory_order_release); }

    /// The receiver VELMORA_SIMULATE's \a kind names ("nrf24" or "radio"),
    /// streaming; null for any other kind.
    static std::shared_ptr<SimWirelessReceiver> FromKind(const QString& kind);

protected:
    SimWirelessReceiver(WORD vendor, WORD product, QString name, int rate);

    /// The packet of frame \a index with \a samples; \a type -1 is data.
    virtual QByteArray MakePacket(std::int64_t index, int type, const std::array<std::int16_t, kChannels>& samples) = 0;
    void OnTick() override;

private:
    const int m_nRate;
    std::mutex m_sendLock;
    std::atomic<std::int64_t> m_nMade{0};
    std::atomic<int> m_nLose{0};
    std::atomic<int> m_nNextType{-1};
    std::atomic<int> m_nValue;
    std::chrono::steady_clock::time_point m_started;
    bool m_bStreaming = false;
};

/// 200 packets a second: [3] type (0 link restart, 1 data), [4..27] samples.
/// Keeps what the host writes (the opening and request reports).
class SimNrf24Receiver final : public SimWirelessReceiver
{
public:
    SimNrf24Receiver();
    ~SimNrf24Receiver() override { StopRunning(); }
    void RestartLink() override { SendType(0); }

protected:
    QByteArray MakePacket(std::int64_t index, int type, const std::array<std::int16_t, kChannels>& samples) override;
};

/// 400 packets a second: [0] type 1, [1] link quality, [2] status, [4..7]
/// counter, [10..33] samples.
class SimRadioReceiver final : public SimWirelessReceiver
{
public:
    SimRadioReceiver();
    ~SimRadioReceiver() override { StopRunning(); }
    /// The counter starts again from 0.
    void RestartLink() override { SetCounter(0); }
    /// The counter of the next packet.
    void SetCounter(std::uint32_t counter) { m_nCounter.store(counter, std::memory_order_release); }
    void SetLinkQuality(int quality) { m_nLink.store(quality, std::memory_order_release); }

protected:
    QByteArray MakePacket(std::int64_t index, int type, const std::array<std::int16_t, kChannels>& samples) override;

private:
    std::atomic<std::uint32_t> m_nCounter{1};
    std::atomic<int> m_nLink{160};
};
