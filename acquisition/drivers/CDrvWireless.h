#pragma once
// What the drivers of the two wireless headsets share: a fixed hookup of
// twelve electrodes and the ear references, one chain built at once, and a
// reader that polls the USB receiver every 10 ms. The receiver being
// plugged and open is not enough: the device is ready only once packets
// have flowed for a while, and it falls back to "no link" when they stop.
// A receiver that fails is opened again at once; one that does not open
// ends the reader, and the application's next scan replaces the driver.
//
// Each receiver decodes its own packets (HandlePacket); the base keeps the
// states, the samples, the overscale flags and the link.

#include "acquisition/CDrvWorker.h"
#include "acquisition/CVmDrv.h"
#include "acquisition/drivers/WirelessProtocol.h"
#include "platform/CUsbDevice.h"

#include <array>
#include <atomic>
#include <cstdint>

class CDrvWireless : public CVmDrv
{
public:
    static constexpr int kChannels = WirelessProtocol::kChannels;
    /// The twelve acquired electrodes and the two references.
    static constexpr int kElectrodes = kChannels + 2;
    static constexpr double kGain = 0.14785648882389069;
    static constexpr int kInputBuffers = 256;
    static constexpr int kPollMs = 10;
    /// Empty passes in a row after which the link counts as lost.
    static constexpr int kIdleLimit = 10;
    /// Packets counted without a link before the device is ready.
    static constexpr int kLinkPackets = 256;
    /// A sample beyond this either way flags its channel as over scale.
    static constexpr float kOverscale = 30000.0f;
    /// The impedance of an electrode that was not measured.
    static constexpr double kNoMeasurement = -1000.0;

    ~CDrvWireless() override;

    int GetOverscaleMask(int* mask) override;
    CHookup* GetHookup() override;
    double GetSampleRate() const override;
    double GetLowCut() const override;
    double GetHighCut() const override;
    void EditProperties() override;
    void Reconfigure() override;
    int Stimulate(int mode, int energy, int frequency, int flag) override;
    /// Hands out values that all say "not measured": these receivers
    /// measure no impedance.
    int SetCalibrator(int on, const ImpedanceValue** values) override;
    int GetImpedanceCount() const override { return int(m_Impedance.size()); }
    int Query(DWORD code) override;
    int LoadConfigFile(const QString& path) override;
    QString GetDescription() const override;
    /// -1 unless ready; else 0..5 from the link value.
    int GetLinkLevel() const override;

    /// The level of a link value: below 80, 95, 110, 125, 150 give 0..4,
    /// anything higher 5.
    static int LinkLevel(int value);

    // The reader's steps, public so that tests can step them.

    /// Opens the receiver and sends what an opening asks for; false when it
    /// does not open.
    bool Connect();
    /// One pass: takes the packets that came, counts an empty pass, sends
    /// what is asked for. False when the receiver failed: it is closed, in
    /// state 0.
    bool Poll();
    /// One input report of kReportSize bytes.
    void HandlePacket(const BYTE* payload);

    /// False once the reader ended for a receiver that did not open.
    bool IsReading() const { return m_bReading.load(std::memory_order_acquire); }
    int GetPacketCount() const { return m_nPackets.load(std::memory_order_acquire); }
    const QString& GetDevicePath() const { return m_strPath; }

protected:
    struct Texts {
        const char* destructor; // logged when the driver goes
        const char* readerEnd;  // logged when the reader ends
    };

    /// \a host may be null; \a clock null is the steady clock. Builds the
    /// hookup and the chain (a decimator halves \a deviceRate when
    /// \a decimate), in state 9.
    CDrvWireless(const QString& path, DriverHost* host, DrvClock* clock, HidOpener& opener, double deviceRate,
                 bool decimate, CLogFile& log, Texts texts);

    /// What a receiver's Create hands out: \a driver with its first
    /// reference, its reader started when asked.
    template <class Driver>
    static Driver* Started(Driver* driver, bool startReader)
    {
        driver->AddRef();
        if (startReader)
            driver->StartReader();
        return driver;
    }
    void StartReader();
    /// Stops and joins the reader; every receiver's destructor calls it
    /// first, as the reader calls into the receiver.
    void StopReader();

    /// The receiver's packet, under m_Lock.
    virtual void OnPacket(const BYTE* payload) = 0;
    /// After each opening.
    virtual void OnOpened() {}
    /// At the end of every pass.
    virtual void OnPass() {}
    /// A pass found the receiver open and the device is ready again after
    /// it had failed.
    virtual void OnReopened() {}

    /// Counts a packet; in state 9 the count beyond kLinkPackets makes the
    /// device ready.
    void CountPacket();
    void ResetPacketCount() { m_nPackets.store(0, std::memory_order_release); }
    /// Pushes one frame; flags the channels over scale.
    void PushSamples(const std::array<std::int16_t, kChannels>& samples);
    /// Sets the state; coming back to ready starts the time base afresh,
    /// so that frames after a lost link carry the time they came.
    void SetState(int state);
    int State() const { return m_State.load(std::memory_order_acquire); }
    void SetLinkValue(int value) { m_nLinkValue.store(value, std::memory_order_release); }
    CLogFile& Log() const { return m_log; }
    CUsbDevice& Device() { return m_device; }
    /// The values SetCalibrator hands out.
    const ImpedanceValue* NoMeasurements() const { return m_Impedance.data(); }

private:
    void Run();

    const QString m_strPath;
    CLogFile& m_log;
    const Texts m_texts;
    CDrvWorker m_worker;
    CUsbDevice m_device;
    std::atomic<bool> m_bReading{true};
    std::atomic<int> m_nPackets{0};
    int m_nIdle = 0;
    std::atomic<int> m_nLinkValue{0};
    std::int64_t m_nPostedWrite = 0; // the output ring's write position last told
    std::array<std::atomic<int>, kChannels> m_Overscale{};
    std::atomic<int> m_nOverscale{0};
    std::array<ImpedanceValue, kElectrodes> m_Impedance;
};
