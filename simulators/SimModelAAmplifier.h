#pragma once
// The model A amplifier, simulated: a 328-byte memory with the record of
// either series in both copies (or in the older 112-byte layout), answered
// in 32-byte chunks, and ADC frames at 400 Hz, one report each, with the
// ECG input in sample 19. Samples are a sine of each channel's own level,
// or each channel's impedance test signal while the test current is on.
// A test steps it frame by frame (EmitFrames); Start runs it in real time.
//
// Faults as the HID amplifier's: silence (SetSilent), garbage, reordered
// and dropped reports, a damaged first copy of the record.

#include "acquisition/amplifier/CEepromRecord.h"
#include "acquisition/amplifier/CModelAEepromTransfer.h"
#include "acquisition/amplifier/ModelAEeprom.h"
#include "simulators/SimHidStreamer.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

/// The memory of a simulated model A amplifier. Writes go to a pending
/// copy that the burn makes the memory.
class SimEepromModelA
{
public:
    explicit SimEepromModelA(const ModelAEeprom::Image& contents = {});

    /// The reports the memory answers \a command with (none for the burn
    /// and for commands that are not about the memory).
    std::vector<Hid4Report> OnOutput(const Hid4Report& command);

    const ModelAEeprom::Image& Memory() const { return m_memory; }
    void SetMemory(const ModelAEeprom::Image& memory) { m_memory = m_pending = memory; }
    int BurnCount() const { return m_burns; }

private:
    ModelAEeprom::Image m_memory;
    ModelAEeprom::Image m_pending;
    int m_burns = 0;
};

/// Runs \a transfer against \a memory from \a first until an outcome, as
/// the driver would; the last step.
CModelAEepromTransfer::Step RunModelATransfer(CModelAEepromTransfer& transfer, SimEepromModelA& memory,
                                              const Hid4Report& first);

/// The older layout's image of \a record: 112-byte copies at 16 and 144
/// with their sums.
ModelAEeprom::Image BuildOldModelAImage(const CEepromRecord& record);

class SimModelAAmplifier : public SimHidStreamer
{
public:
    static constexpr WORD kVendor = 0x049A;
    static constexpr WORD kProduct = 0x0416;
    static constexpr double kRate = 400.0;
    static constexpr int kSerial = 2718;

    /// \a series 1 or 2 with \a channels; \a oldLayout keeps the record in
    /// the older layout.
    explicit SimModelAAmplifier(int series = 2, int channels = 20, bool oldLayout = false);
    ~SimModelAAmplifier() override;

    CEepromRecord Record() const;
    ModelAEeprom::Image Memory() const;
    void SetMemory(const ModelAEeprom::Image& image);
    int BurnCount() const;
    /// Damages the CRC of the first copy in the memory.
    void BreakFirstCopy();

    /// The impedance channel \a channel shows while the test current is on.
    void SetImpedance(int channel, double kOhm);
    /// The impedance of the common electrode (10 kOhm unless set).
    void SetCommonImpedance(double kOhm);
    /// From now on every sample \a slot carries \a raw (as sent); -1 stops it.
    void SetRawSample(int slot, int raw);

    bool ImpedanceOn() const { return m_impOn.load(std::memory_order_acquire); }
    std::vector<int> Commands() const;

protected:
    void OnOutput(const QByteArray& report) override;
    std::vector<Hid4Report> FrameReports(std::int64_t frame) override;

private:
    double Sample(int slot, std::int64_t frame) const;

    CEepromRecord m_record; // and what follows, under m_stateLock
    SimEepromModelA m_memory;
    std::vector<double> m_impedance;
    double m_commonImpedance = 10.0;
    std::vector<int> m_raw;
    std::vector<int> m_commands;
    std::uint8_t m_counter = 0;

    std::atomic<bool> m_impOn{false};
};

class SimDeviceSet;

/// True for the kinds of VELMORA_SIMULATE this file answers: "modela"
/// (20-channel model A2), "modela-1" (20-channel model A) and "modela-old"
/// (model A2 in the older layout).
bool IsSimulatedModelAKind(const QString& kind);
/// The amplifier of \a kind, not yet plugged.
std::shared_ptr<SimModelAAmplifier> MakeSimulatedModelA(const QString& kind);
