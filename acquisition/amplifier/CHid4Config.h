#pragma once
// What the HID amplifier says about itself: its scale factors, test-signal
// frequencies, flags and channels. The driver reads it from the amplifier's
// memory at every start; the configuration dialog edits it as text; ".rom"
// files keep it; built-in presets stand in when the memory cannot be read.

#include "acquisition/CDrvChannel.h"

#include <array>
#include <cstdint>
#include <vector>

struct CHid4Config
{
    static constexpr int kMaxImpFreqs = 4;
    static constexpr int kMaxChannels = 128;
    /// Flags bit of the model A series ("SeriaA").
    static constexpr std::int32_t kModelAFlag = 2;
    /// Frames of up to this many channels use two ADC reports, larger ones three.
    static constexpr int kSmallFrame = 25;
    static constexpr int kLargeFrame = 50;

    /// The factory scale: 0.5208333 mV over the gain of 21, per count, in uV.
    static float DefaultAdcToUv();
    /// The impedance scale that goes with it.
    static float DefaultAdcToKohm();

    std::uint16_t version = 1;
    std::uint16_t model = 0;
    std::uint16_t serial = 0;
    float deviceRate = 199.50125f;  // "Fs", Hz
    float adc_to_uv = DefaultAdcToUv();
    float adc_to_kohm = DefaultAdcToKohm();
    float cal_amp = 18263.066f;     // amplitude of the calibration signal, uV
    float cross_talk = 7.5e-05f;
    std::int32_t flags = 0;
    std::uint16_t n_imp_freq = 2;   // at most kMaxImpFreqs
    std::array<float, kMaxImpFreqs> imp_freqs{65.835f, 62.843f, 0.0f, 0.0f};
    std::vector<CDrvChannel> channels; // at most kMaxChannels

    /// Replaces everything by preset \a id (20, 25, 35, 50, 362 or 522); 0
    /// changes nothing. False, and nothing changed, for any other id (the
    /// caller says IDS_WRONG_INIT_CONFIG_ID).
    bool InitConfig(int id);

    bool IsModelA() const { return (flags & kModelAFlag) != 0; }
    /// Samples of one ADC frame: 25 for up to 25 channels, else 50.
    int SamplesPerFrame() const;
    /// Kilo-ohms per impedance count of \a channel: its per-mille trim on
    /// adc_to_kohm.
    float ImpedanceScale(const CDrvChannel& channel) const
    {
        return float((channel.auxTrim / 1000.0 + 1.0) * adc_to_kohm);
    }

    friend bool operator==(const CHid4Config&, const CHid4Config&) = default;
};
