#include "acquisition/amplifier/Hid4Calibration.h"

#include "acquisition/amplifier/CHid4Config.h"
#include "core/signal/CFft.h"
#include "core/signal/WindowFunctions.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Frames 206 .. 461 are transformed: the signal has settled by then.
constexpr int kFirstFrame = 206;
constexpr int kPoints = 256;
// The calibration signal lies at bin 12.8 of the transform; the sum takes
// the bins around it, 8 .. 17.
constexpr double kSignalBin = 12.8000018;
const int kFirstBin = int(std::floor(kSignalBin)) - 4;
const int kEndBin = int(std::ceil(kSignalBin)) + 5;
constexpr double kTolerance = 0.1;

} // namespace

bool CalculateGains(CHid4Config& config, const double* frames, int samplesPerFrame)
{
    CFft fft(kPoints, WindowHann);
    std::vector<double> points(kPoints);
    const int channels = int(config.channels.size());
    bool suspicious = false;
    for (int group = 0; group < (channels + 4) / 5; ++group) {
        const int probe = 5 * group + 2;
        if (probe >= samplesPerFrame)
            break;
        for (int i = 0; i < kPoints; ++i)
            points[size_t(i)] = frames[size_t((kFirstFrame + i) * samplesPerFrame + probe)];
        fft.Transform(points.data());
        double power = 0.0;
        for (int bin = kFirstBin; bin < kEndBin; ++bin)
            power += fft.Out()[bin].re * fft.Out()[bin].re + fft.Out()[bin].im * fft.Out()[bin].im;
        const double estimate = config.cal_amp / (std::sqrt(power) / (kPoints / 2));
        const double factory = config.adc_to_uv;
        // A flat channel gives an infinite estimate; NaN fails the test too.
        const bool off = !(std::fabs(estimate - factory) / factory <= kTolerance);
        suspicious = suspicious || off;
        for (int c = 5 * group; c < std::min(5 * group + 5, channels); ++c)
            config.channels[size_t(c)].gain = off ? factory : estimate;
    }
    return suspicious;
}
