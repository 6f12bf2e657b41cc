#pragma once
// Watches the amplifier's raw frames for channels near full scale and for
// channels that disagree with the others once their drift is removed. Flags
// collect per pair of channels until the mask is read.

#include "core/signal/CBiquad.h"

#include <vector>

class CChannelDetector
{
public:
    static constexpr int kMaxChannels = 128;
    /// The high-pass that removes the drift before channels are compared.
    static constexpr double kHighPassHz = 0.5;

    /// Starts afresh for \a channels (at most kMaxChannels) at \a rate Hz:
    /// pairs whose high-passed difference exceeds \a diffLimit are flagged,
    /// and a channel whose raw value exceeds \a ampLimit is flagged against
    /// every other.
    void Init(int channels, double rate, double diffLimit, double ampLimit);
    /// One frame of raw values, one per channel.
    void Process(const float* frame);
    /// Writes one flag (0 or 1) per channel into \a out, as seen from the
    /// channel that agreed with the most others since the last call, and
    /// returns their OR; clears every flag.
    int GetMask(int* out);

    int GetChannelCount() const { return m_nChannels; }

private:
    int m_nChannels = 0;
    double m_dAmpLimit = 0.0;
    double m_dDiffLimit = 0.0;
    std::vector<CBiquad> m_sections;
    std::vector<int> m_flags; // m_nChannels x m_nChannels, row-major
    std::vector<double> m_highPassed;
};
