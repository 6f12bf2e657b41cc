#pragma once
// The HID amplifier, simulated: its memory holds a 25- or 50-channel
// configuration, it answers the memory commands, and it sends ADC frames
// at the rate its memory gives (199.50125 Hz unless told) as reports 16,
// 17 (and 18), stamped with the USB frame number of the moment they
// leave, 50 ms after their samples were taken.
// The samples are the calibration sine while that signal is on, each
// channel's impedance test signal while the test current is on, and
// otherwise a sine of the channel's own level. A test steps it frame by
// frame (EmitFrames); Start runs it in real time on its own thread.
//
// Faults: silence, garbage reports, reordered and dropped reports, a bad
// memory checksum, a length that disagrees with its copy; unplugging is
// the device set's (SimDeviceSet::Unplug).

#include "acquisition/amplifier/CHid4Config.h"
#include "simulators/SimEepromHid4.h"
#include "simulators/SimHidStreamer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

class SimHid4Amplifier : public SimHidStreamer
{
public:
    static constexpr WORD kVendor = 0x049A;
    static constexpr double kRate = 199.50125;
    static constexpr double kLatencyMs = 50.0;

    /// \a channels 25 or 50; \a product 4 or 5; \a rate in Hz, the "Fs" of
    /// its memory.
    explicit SimHid4Amplifier(int channels = 25, WORD product = 0x0005, double rate = kRate);
    ~SimHid4Amplifier() override;

    const CHid4Config& Config() const { return m_config; }
    int SamplesPerFrame() const { return m_config.SamplesPerFrame(); }

    /// What the calibration will find for each channel's gain (uV per
    /// count); by default the factory scale.
    void SetTrueGain(int channel, double gain);
    /// The impedance each channel shows while the test current is on (kOhm).
    void SetImpedance(int channel, double kOhm);
    double Impedance(int channel) const;
    /// A value added to channel \a channel's samples at frame \a frame.
    void SetImpulse(int channel, std::int64_t frame, float value);
    /// From frame \a fromFrame on, channel \a channel sits at the top of
    /// the converter's range while the amplifier sends EEG (-1: none).
    void SetOverscale(int channel, std::int64_t fromFrame = 0);

    /// Corrupts the memory's checksum, or makes the length disagree with
    /// its copy: the next read of the memory fails.
    void BreakCrc();
    void BreakLength();

    bool CalibrationSignalOn() const { return m_calOn.load(std::memory_order_acquire); }
    bool ImpedanceOn() const { return m_impOn.load(std::memory_order_acquire); }
    /// The kinds of the commands received, oldest first.
    std::vector<int> Commands() const;

protected:
    void OnOutput(const QByteArray& report) override;
    std::vector<Hid4Report> FrameReports(std::int64_t frame) override;

private:
    float Sample(int channel, std::int64_t frame) const;

    CHid4Config m_config; // and what follows, under m_stateLock
    SimEepromHid4 m_memory;
    std::vector<double> m_trueGain;
    std::vector<double> m_impedance;
    struct Impulse {
        int channel;
        std::int64_t frame;
        float value;
    };
    std::vector<Impulse> m_impulses;
    int m_overChannel = -1;
    std::int64_t m_overFrom = 0;
    std::vector<int> m_commands;
    double m_calScale = 1.0; // calibration estimate per count of amplitude
    double m_impScale = 1.0; // impedance estimate per count of amplitude

    std::atomic<bool> m_calOn{false};
    std::atomic<bool> m_impOn{false};
    std::uint8_t m_counter = 0;
};

/// The photic stimulator, simulated: it takes the photic command and, while
/// a mode is on, flashes every on + off milliseconds, each flash one report
/// stamped with its own controller's frame number. On the amplifier's
/// controller its clock is the amplifier's; on another it runs \a offset
/// milliseconds apart.
class SimPhoticStimulator : public SimHidDevice
{
public:
    static constexpr WORD kVendor = 0x049A;
    static constexpr WORD kProduct = 0x0600;

    explicit SimPhoticStimulator(int offsetMs = 0);
    ~SimPhoticStimulator() override;

    /// One flash at controller time \a ms: its report goes out now.
    int FlashAt(double ms);
    /// Flashes by the commanded period on the device's own thread, timed by
    /// the real clock shared with the simulated amplifier.
    void Start();

    int Mode() const { return m_mode.load(std::memory_order_acquire); }
    int OnTime() const { return m_on.load(std::memory_order_acquire); }
    int OffTime() const { return m_off.load(std::memory_order_acquire); }
    int Flashes() const { return m_flashes.load(std::memory_order_acquire); }

protected:
    void OnOutput(const QByteArray& report) override;
    void OnTick() override;

private:
    const int m_offset;
    std::atomic<int> m_mode{0}, m_on{0}, m_off{0}, m_flashes{0};
    double m_nextFlashMs = 0.0;
};

class SimDeviceSet;

/// True for the kinds of VELMORA_SIMULATE this file answers: "hid4",
/// "hid4-50", "hid4-2000", "hid4-overscale:C:S", "photic" and
/// "photic-other".
bool IsSimulatedHid4Kind(const QString& kind);
/// Plugs the device of \a kind into \a set and starts it in real time.
void PlugSimulatedHid4(SimDeviceSet& set, const QString& kind);
