/*
 * Computes electrode impedances from blocks of raw samples. PrepareKernels has to run first, as it
 * sets the frequency count and kernels that the sums use; Start then places the first block. Run
 * takes a block from the stage with TakeBlock, hands it to ComputeBlock and publishes the results,
 * while KernelSum gives a single unscaled sum for callers that take blocks themselves.
 */
#include "acquisition/amplifier/CHid4Impedance.h"

#include "acquisition/amplifier/CHid4Config.h"
#include "core/signal/CStreamStage.h"
#include "core/signal/WindowFunctions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void CHid4Impedance::PrepareKernels(const CHid4Config& config)
{
    m_frequencies = std::min<int>(config.n_imp_freq, CHid4Config::kMaxImpFreqs);
    std::vector<double> window(kBlockFrames);
    MakeWindow(window.data(), kBlockFrames, WindowBlackmanHarris, false);
    m_kernels.resize(size_t(m_frequencies * kBlockFrames));
    for (int i = 0; i < m_frequencies; ++i) {
        const double step = 2.0 * std::numbers::pi * config.imp_freqs[size_t(i)] / config.deviceRate;
        for (int k = 0; k < kBlockFrames; ++k)
            m_kernels[size_t(i * kBlockFrames + k)] = window[size_t(k)] * std::polar(1.0, step * k);
    }
}

void CHid4Impedance::ComputeBlock(const float* block, int active, const Channel* channels,
                                  bool serviceMode, double* values) const
{
    const int n = m_frequencies;
    std::vector<std::complex<double>> sums(size_t(active * n));
    std::vector<bool> valid(size_t(active), true);
    for (int c = 0; c < active; ++c) {
        for (int k = 0; k < kBlockFrames; ++k) {
            // Samples are interleaved by frame: channel c of frame k is at c + k * active.
            const double x = block[size_t(c + k * active)];
            if (std::fabs(x) > kSampleLimit)
                valid[size_t(c)] = false;
            for (int i = 0; i < n; ++i)
                sums[size_t(c * n + i)] += m_kernels[size_t(i * kBlockFrames + k)] * x;
        }
        // A channel whose own amplitude is already over the limit is marked here, before the
        // averaging, so that it cannot distort the reference.
        const int own = channels[c].freqIndex;
        if (own >= 0 && own < n
            && 2.0 * std::abs(sums[size_t(c * n + own)]) / kBlockFrames * channels[c].scale > kInvalid)
            valid[size_t(c)] = false;
    }

    // The reference electrode at each frequency: what the valid channels
    // driven at another frequency show there.
    std::vector<std::complex<double>> reference(static_cast<size_t>(n));
    std::vector<int> count(size_t(n), 0);
    for (int c = 0; c < active; ++c) {
        const int own = channels[c].freqIndex;
        if (!valid[size_t(c)] || own < 0 || own >= n)
            continue;
        for (int i = 0; i < n; ++i) {
            // A channel driven at frequency 0 adds to the reference at 1, but not at 0. With a
            // single frequency there is thus no reference, and the channels all get kNoReference.
            if (i != own) {
                reference[size_t(i)] += sums[size_t(c * n + i)];
                ++count[size_t(i)];
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        if (count[size_t(i)] > 0)
            reference[size_t(i)] /= double(count[size_t(i)]);
    }

    for (int c = 0; c < active; ++c) {
        const int own = channels[c].freqIndex;
        // Tested before validity, so an over-range channel without a reference reports -1000, not
        // 1000.
        if (own < 0 || own >= n || count[size_t(own)] == 0) {
            values[c] = kNoReference;
        } else if (!valid[size_t(c)]) {
            values[c] = kInvalid;
        } else {
            // The subtraction is done on complex sums, so phase counts; the magnitude is taken
            // afterwards.
            double value = 2.0 * std::abs(sums[size_t(c * n + own)] - reference[size_t(own)])
                           / kBlockFrames * channels[c].scale;
            // Outside the service mode 5.0 becomes 2.8, and 1.5 becomes 0 rather than negative.
            if (!serviceMode)
                value = std::max(value - kLeadOffset, 0.0);
            values[c] = value;
        }
    }
}

bool CHid4Impedance::TakeBlock(const CStreamStage& stage)
{
    const int active = stage.GetChannels();
    const std::int64_t blockSamples = std::int64_t(active) * kBlockFrames;
    // Positions count samples, not frames. With 25 channels a block is 6650 samples and the write
    // position must be past its end; the start then moves by 1650, so successive blocks share 200
    // frames. A call takes one block at most.
    if (active <= 0 || stage.GetWritePos() - m_blockStart <= blockSamples)
        return false;
    m_block.resize(size_t(blockSamples));
    stage.CopyOut(m_blockStart, m_block.data(), blockSamples);
    m_blockStart += std::int64_t(active) * kBlockStep;
    return true;
}

std::complex<double> CHid4Impedance::KernelSum(const float* block, int active, int channel, int freq) const
{
    std::complex<double> sum;
    if (freq < 0 || freq >= m_frequencies)
        return sum;
    for (int k = 0; k < kBlockFrames; ++k)
        sum += m_kernels[size_t(freq * kBlockFrames + k)] * double(block[size_t(channel + k * active)]);
    return sum;
}

bool CHid4Impedance::Run(const CStreamStage& stage, const Channel* channels, bool serviceMode,
                         ImpedanceValue* values)
{
    if (!TakeBlock(stage))
        return false;
    const int active = stage.GetChannels();
    m_values.resize(size_t(active));
    ComputeBlock(m_block.data(), active, channels, serviceMode, m_values.data());
    // Relaxed stores make each value whole by itself, but a reader may see values of two blocks
    // mixed.
    for (int c = 0; c < active; ++c)
        values[c].store(m_values[size_t(c)], std::memory_order_relaxed);
    return true;
}
