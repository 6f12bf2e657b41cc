#pragma once
// The spectral analysis of a view's traces: the power spectrum of each trace
// averaged over half-overlapping epochs of a selection (or the newest epoch
// of live data), normalised to µV², the rhythm bands' amplitudes and the
// maps' scales. No widgets: the analysis window shows what it computes, on
// the user-interface thread or on a worker over caches of the worker's own.

#include "display/CBandBins.h"
#include "display/CEegViewParams.h"
#include "display/CTraceSpectrum.h"
#include "display/SpectralSettings.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CFft;
class CHookup;
class CSampleCache;

/// Record pixels [begin, end).
struct SpectralRange {
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

/// Everything one computation needs, taken on the user-interface thread.
struct SpectralRequest {
    CEegViewParams params;
    SpectralSettings settings;
    std::vector<SpectralRange> ranges; // a recorded document's
};

struct SpectralResult {
    int N = 0;          // epoch length, samples
    double Fs = 0;      // Hz; 0 when nothing set it
    int epochs = 0;     // averaged
    int screenScale = 100;
    std::vector<CTraceSpectrum> spectra; // in montage order
    std::vector<double> mapScales;       // per band
    double maxMapScale = 0;
};

/// Epochs of N samples over [first, last): how many, and the step between
/// their starts; none when the span is shorter than N.
struct EpochPlan {
    int count = 0;
    std::int64_t step = 1;
};
EpochPlan PlanEpochs(std::int64_t first, std::int64_t last, int N);

/// The bins of the enabled bands at N and Fs, each end kept to N/2 - 1.
std::vector<CBandBins> BandBins(const SpectralSettings::Bands& bands, int N, double Fs);

/// x of \a hz on an axis from \a minHz to \a maxHz over \a width pixels,
/// and back; an empty axis (min = max) puts everything at 0 / min.
int FreqToX(double hz, int minHz, int maxHz, int width);
double XToFreq(int x, int minHz, int maxHz, int width);

/// The width of a map cell (height width / 0.8) that fits \a n cells into
/// \a width x \a height with the largest area; 0 when none fits.
int MapCellWidth(int width, int height, int n);

/// The clipboard text of \a result for analysis type \a type.
QString SpectraToText(const SpectralResult& result, int type);

class CSpectralComputer
{
public:
    /// Progress of a walk, 0 .. 100.
    using Progress = std::function<void(int percent)>;

    /// \a places: the place of each montage trace (see CTraceSpectrum).
    CSpectralComputer(const SpectralRequest& request, std::vector<CPoint> places);
    ~CSpectralComputer();
    CSpectralComputer(const CSpectralComputer&) = delete;
    CSpectralComputer& operator=(const CSpectralComputer&) = delete;

    /// The newest epoch of a live cache.
    void AddNewest(CSampleCache& cache);
    /// The request's ranges over \a caches, in chunk order; false when
    /// \a stop was raised (the result is then incomplete).
    bool AddRanges(const std::vector<CSampleCache*>& caches, const std::atomic<bool>* stop = nullptr,
                   const Progress& progress = {});
    /// Normalises and works out bands and map scales.
    SpectralResult Finish();

    /// Frames the ranges take from \a caches (those of the first rate).
    static std::int64_t CountFrames(const std::vector<SpectralRange>& ranges,
                                    const std::vector<CSampleCache*>& caches, double pps);
    /// Whether trace \a t of \a params is analysed: not while it is hidden
    /// and hidden traces are left out.
    static bool IsAnalysed(const CEegViewParams& params, int t);
    /// The places of \a params' traces: their first electrode's in \a hookup.
    static std::vector<CPoint> TracePlaces(const CEegViewParams& params, const CHookup* hookup);

private:
    /// Frames read at a time, or one epoch when longer.
    static constexpr int kSpanFrames = 2048;
    struct Walk;
    void MakeRecords();
    /// Adds the \a count epochs at frames first + i * step of \a cache,
    /// read a span of several at a time; false when stopped.
    bool AddEpochs(CSampleCache& cache, std::int64_t first, std::int64_t step, int count, Walk* walk);
    /// The caches' epochs in one range; false when stopped.
    bool AddRange(const SpectralRange& range, const std::vector<CSampleCache*>& caches, Walk& walk);

    SpectralRequest m_Request;
    std::vector<CPoint> m_Places;
    SpectralResult m_Result;
    std::vector<int> m_Record; // per montage trace: its record, -1 when not analysed
    std::vector<float> m_Samples; // a span, interleaved
    std::vector<double> m_Rows;   // the span of each trace analysed, one row each
    std::unique_ptr<CFft> m_pFft;
};
