#pragma once
// The HID amplifier's electrode-impedance measurement. Each channel carries
// a test current at one of the configured frequencies; a block of 266
// frames, taken every 66 frames, is weighed with a Blackman-Harris kernel
// per frequency. What the channels driven at the other frequency show at a
// channel's own frequency is the common reference electrode, which is
// subtracted.

#include "acquisition/CVmDrv.h"

#include <complex>
#include <cstdint>
#include <vector>

struct CHid4Config;
class CStreamStage;

class CHid4Impedance
{
public:
    static constexpr int kBlockFrames = 266;
    static constexpr int kBlockStep = 66;
    /// A channel without a reference measurement.
    static constexpr double kNoReference = -1000.0;
    /// A channel over scale or beyond 1000 kilo-ohms.
    static constexpr double kInvalid = 1000.0;
    /// Counts beyond this make a block invalid for the channel.
    static constexpr double kSampleLimit = 7864320.0;
    /// Kilo-ohms taken off every value outside the service mode.
    static constexpr double kLeadOffset = 2.2;

    struct Channel {
        int freqIndex = 0; // into the configuration's imp_freqs
        double scale = 0.0; // kilo-ohms per count
    };

    /// The kernels of the configuration's test frequencies at its device rate.
    void PrepareKernels(const CHid4Config& config);
    int GetFrequencyCount() const { return m_frequencies; }

    /// Kilo-ohms of each of the \a active channels from \a block, 266 frames
    /// of \a active samples each; a channel whose frequency index lies
    /// outside the kernels has no measurement (kNoReference).
    void ComputeBlock(const float* block, int active, const Channel* channels, bool serviceMode,
                      double* values) const;

    /// The next block begins at \a writePos of stage 0 (at switch-on).
    void Start(std::int64_t writePos) { m_blockStart = writePos; }
    /// Once stage 0 holds a whole block past the block start: computes it
    /// into \a values (one per active channel), moves the start on by 66
    /// frames and returns true.
    bool Run(const CStreamStage& stage, const Channel* channels, bool serviceMode,
             ImpedanceValue* values);

    /// Once stage 0 holds a whole block past the block start: copies it
    /// (Block(), 266 frames of the stage's channels), moves the start on by
    /// 66 frames and returns true.
    bool TakeBlock(const CStreamStage& stage);
    const float* Block() const { return m_block.data(); }
    /// The kernel of frequency \a freq over channel \a channel of \a block
    /// (266 frames of \a active samples).
    std::complex<double> KernelSum(const float* block, int active, int channel, int freq) const;

private:
    int m_frequencies = 0;
    std::vector<std::complex<double>> m_kernels; // m_frequencies x kBlockFrames
    std::int64_t m_blockStart = 0;
    std::vector<float> m_block;
    std::vector<double> m_values;
};
