/*
 * Computes averaged power spectra and band amplitudes, with helpers for axes, map layout and
 * clipboard text. A CSpectralComputer is filled by AddNewest or AddRanges, both of which end in
 * AddEpochs, where squared FFT magnitudes are summed into one record per analysed trace. Finish
 * then turns the sums into scaled averages, derives bands and map scales from them and moves the
 * result out, so it comes last and once. The sample buffers, the FFT and the result are shared by
 * these steps without a lock; only the stop flag is atomic.
 */
#include "display/SpectralAnalysis.h"

#include "core/signal/CFft.h"
#include "core/text/TextFormat.h"
#include "display/CEegDisplay.h"
#include "display/CSampleCache.h"
#include "model/CElectrode.h"
#include "model/CHookup.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Spreads the epochs so that they reach as close to the end as whole steps allow. For L = 1024 and
// N = 256, Q is 2046 / 256 = 7, the step 768 / 6 = 128 and the count 7, an overlap of one half.
// For L = 300, Q is 2 and the step 44, giving two epochs that overlap more. L = N leaves Q at 1
// and gives a single epoch.
EpochPlan PlanEpochs(std::int64_t first, std::int64_t last, int N)
{
    EpochPlan plan;
    const std::int64_t L = last - first;
    if (N <= 0 || L < N)
        return plan;
    const std::int64_t Q = (2 * L - 2) / N;
    plan.step = Q > 1 ? std::max<std::int64_t>((L - N) / (Q - 1), 1) : 1;
    plan.count = int((L - N) / plan.step + 1);
    return plan;
}

// Finish sums from the first bin up to but not including the end bin, so bands that meet at a
// frequency do not share a bin. With N = 256 and Fs = 250, 8 to 13 Hz becomes 8.19 and 13.3,
// truncated to bins 8 and 13, and bins 8 to 12 are summed.
std::vector<CBandBins> BandBins(const SpectralSettings::Bands& bands, int N, double Fs)
{
    std::vector<CBandBins> bins;
    if (!(Fs > 0) || N < 2)
        return bins;
    const auto bin = [&](double hz) {
        const double b = std::trunc(N * hz / Fs);
        return int(std::clamp(b, 0.0, double(N / 2 - 1)));
    };
    for (const CBandSetting& band : bands)
        if (band.m_bEnabled)
            bins.push_back({band.m_strName, bin(band.m_fLow), bin(band.m_fHigh)});
    return bins;
}

int FreqToX(double hz, int minHz, int maxHz, int width)
{
    if (maxHz == minHz)
        return 0;
    return int((hz - minHz) * width / (maxHz - minHz));
}

double XToFreq(int x, int minHz, int maxHz, int width)
{
    if (width <= 0)
        return minHz;
    return minHz + double(maxHz - minHz) * x / width;
}

// Neither pass suffices alone: the first lets the width set the cell size for each column count,
// the second lets the height set it for each row count. Four cells in 400 x 300 get at most width
// 100 from the first pass (four columns), but 120 from the second (two rows of height 150), so 120
// is returned.
int MapCellWidth(int width, int height, int n)
{
    long long bestArea = 0;
    int best = 0;
    for (int c = 1; c <= n; ++c) {
        const int w = width / c;
        const int g = int(std::floor(w / 0.8));
        const int rows = (n + c - 1) / c;
        if ((long long)g * rows <= height && (long long)w * g > bestArea) {
            bestArea = (long long)w * g;
            best = w;
        }
    }
    for (int r = 1; r <= n; ++r) {
        const int g = height / r;
        const int w = int(std::floor(g * 0.8));
        const int columns = (n + r - 1) / r;
        if ((long long)w * columns <= width && (long long)w * g > bestArea) {
            bestArea = (long long)w * g;
            best = w;
        }
    }
    return best;
}

// Type 1 gives one column per FFT bin, headed by its frequency, with the square root of the power
// as the value; other types give one column per band. Each line starts with the trace name column,
// which the header leaves blank.
QString SpectraToText(const SpectralResult& result, int type)
{
    QString text;
    if (result.spectra.empty())
        return text;
    const auto value = [](double v) { return FormatSignificant(v, 3) + u'\t'; };
    if (type == 1) {
        const int bins = result.N / 2;
        for (int k = 0; k < bins; ++k)
            text += u'\t' + FormatSignificant(k * result.Fs / result.N, 3);
        text += QStringLiteral("\t\n");
        for (const CTraceSpectrum& s : result.spectra) {
            text += s.m_strName + u'\t';
            for (double power : s.m_Spectrum)
                text += value(std::sqrt(power));
            text += u'\n';
        }
        return text;
    }
    // The first record can head the table for all of them because Finish gives every record the
    // same bands in the same order.
    const std::vector<CBandValue>& header = result.spectra.front().m_Bands;
    if (header.empty())
        return text;
    for (const CBandValue& b : header)
        text += u'\t' + b.m_strName;
    text += QStringLiteral("\t\n");
    for (const CTraceSpectrum& s : result.spectra) {
        text += s.m_strName + u'\t';
        for (const CBandValue& b : s.m_Bands)
            text += value(b.m_dValue);
        text += u'\n';
    }
    return text;
}

// --- the computation ---

struct CSpectralComputer::Walk {
    std::int64_t total = 0; // frames of all ranges
    std::int64_t done = 0;
    // Starts below 0 so that a first report of 0 percent still counts as a change.
    int percent = -1;
    const std::atomic<bool>* stop = nullptr;
    const Progress* progress = nullptr;
};

CSpectralComputer::CSpectralComputer(const SpectralRequest& request, std::vector<CPoint> places)
    : m_Request(request), m_Places(std::move(places))
{
    const int N = m_Request.settings.GetEpochLength();
    const int T = m_Request.params.m_Montage.GetTraceCount();
    m_Result.N = N;
    m_Result.screenScale = m_Request.params.m_ScreenScale;
    // The span must hold at least one whole epoch, and AddEpochs uses the same formula to place
    // its rows.
    const size_t span = size_t(std::max(kSpanFrames, N));
    m_Samples.assign(span * size_t(std::max(T, 1)), 0.0f);
    m_Rows.assign(span * size_t(std::max(T, 1)), 0.0);
    m_pFft = std::make_unique<CFft>(N, m_Request.settings.window);
    // Guarantees a place for each trace index, whatever length the caller passed.
    m_Places.resize(size_t(T));
}

// Defined here because unique_ptr needs the complete CFft to delete it, and the header only
// declares that class.
CSpectralComputer::~CSpectralComputer() = default;

bool CSpectralComputer::IsAnalysed(const CEegViewParams& params, int t)
{
    const CVmTrace* trace = params.m_Montage.GetTrace(t);
    return trace && !(params.m_HideHidden && !trace->m_nActive);
}

// Has to run before AddEpochs, which looks up m_Record. Once records exist further calls return at
// once, so AddRange can call it for each cache without losing the sums.
void CSpectralComputer::MakeRecords()
{
    if (!m_Result.spectra.empty())
        return;
    const int T = m_Request.params.m_Montage.GetTraceCount();
    m_Record.assign(size_t(T), -1);
    for (int t = 0; t < T; ++t) {
        if (!IsAnalysed(m_Request.params, t))
            continue;
        const CVmTrace* trace = m_Request.params.m_Montage.GetTrace(t);
        CTraceSpectrum record;
        record.m_strName = trace->GetDisplayName();
        // -1 (or any value a typed check would refuse) takes the view's.
        record.m_dSensitivity = trace->m_dSensitivity > 0 ? trace->m_dSensitivity
                                                          : m_Request.params.m_Sensitivity;
        record.m_Spectrum.assign(size_t(m_Result.N / 2), 0.0);
        record.m_Place = m_Places[size_t(t)];
        record.m_nTrace = t;
        m_Record[size_t(t)] = int(m_Result.spectra.size());
        m_Result.spectra.push_back(std::move(record));
    }
}

// Epochs overlap, so reading several in one span avoids fetching shared frames again. With N =
// 256, step = 128 and a span of 2048, perSpan is 1792 / 128 + 1 = 15, and 15 epochs need 14 * 128
// + 256 = 2048 frames. A step too long for a second epoch leaves one per span.
bool CSpectralComputer::AddEpochs(CSampleCache& cache, std::int64_t first, std::int64_t step, int count, Walk* walk)
{
    const int N = m_Result.N;
    const int T = m_Request.params.m_Montage.GetTraceCount();
    const int span = std::max(kSpanFrames, N);
    const std::int64_t perSpan = std::max<std::int64_t>((span - N) / step + 1, 1);
    std::vector<std::pair<int, double*>> traces; // montage trace, its spectrum
    for (int i = 0; i < count;) {
        // Checked once per span, so a stop takes effect after the current span at the latest.
        // Relaxed order is enough for a flag that announces no other data.
        if (walk && walk->stop && walk->stop->load(std::memory_order_relaxed))
            return false;
        const int n = int(std::min<std::int64_t>(perSpan, count - i));
        const int frames = int((n - 1) * step + N);
        // One read re-keys the cache once for the whole span.
        cache.ReadSamples(m_Request.params, first + i * step, frames, m_Samples.data());
        traces.clear();
        for (int t = 0; t < T; ++t) {
            const int r = m_Record[size_t(t)];
            // These pointers stay valid because spectra does not grow while epochs are added.
            if (r >= 0 && cache.IsTraceActive(t))
                traces.emplace_back(t, m_Result.spectra[size_t(r)].m_Spectrum.data());
        }
        // Each trace's samples into a row of its own, a few frames at a time
        // so that what is read stays in the cache.
        constexpr int kFrames = 16;
        for (int f0 = 0; f0 < frames; f0 += kFrames) {
            const int f1 = std::min(f0 + kFrames, frames);
            for (size_t j = 0; j < traces.size(); ++j) {
                const float* in = m_Samples.data() + traces[j].first;
                // Rows are packed by position in traces, not by montage index, so inactive traces
                // leave no gaps.
                double* row = m_Rows.data() + j * size_t(span);
                for (int f = f0; f < f1; ++f)
                    row[f] = in[size_t(f) * size_t(T)];
            }
        }
        for (size_t j = 0; j < traces.size(); ++j) {
            const double* row = m_Rows.data() + j * size_t(span);
            double* power = traces[j].second;
            for (int e = 0; e < n; ++e) {
                m_pFft->Transform(row + e * step);
                const CComplex* out = m_pFft->Out();
                for (int k = 0; k < N / 2; ++k)
                    power[k] += out[k].re * out[k].re + out[k].im * out[k].im;
            }
        }
        i += n;
        m_Result.epochs += n;
        if (walk && walk->progress && *walk->progress && walk->total > 0) {
            // i already includes the span just finished. i * step approximates the frames covered,
            // since neighbouring epochs overlap, and the callback runs only when the whole percent
            // changes.
            const std::int64_t done = walk->done + i * step;
            const int percent = int(std::min<std::int64_t>(done * 100 / walk->total, 100));
            if (percent != walk->percent)
                (*walk->progress)(walk->percent = percent);
        }
    }
    return true;
}

void CSpectralComputer::AddNewest(CSampleCache& cache)
{
    MakeRecords();
    m_Result.Fs = cache.GetSampleRate();
    m_Result.epochs = 0;
    AddEpochs(cache, cache.GetSampleCount() - m_Result.N, 1, 1, nullptr);
}

// Walks the caches along the pixel axis with p as the left edge, which must advance for skipped
// caches too. At 100 pixels and 250 frames per second, range 150 to 350 over two caches of 500
// frames and 200 pixels takes frames 375 to 500 of the first and 0 to 375 of the second. Epochs
// are planned within each cache, so none straddles a boundary.
bool CSpectralComputer::AddRange(const SpectralRange& range, const std::vector<CSampleCache*>& caches,
                                 Walk& walk)
{
    const double pps = m_Request.params.m_PixelsPerSecond;
    const int N = m_Result.N;
    std::int64_t p = 0;
    for (CSampleCache* cache : caches) {
        MakeRecords();
        const std::int64_t w = CEegDisplay::SourceWidth(*cache, pps);
        const double rate = cache->GetSampleRate();
        if (p + w < range.begin || p >= range.end || !(rate > 0)) {
            p += w;
            continue;
        }
        if (m_Result.Fs == 0)
            m_Result.Fs = rate;
        // Bin k stands for k * Fs / N, so spectra taken at different rates cannot be summed bin by
        // bin. The first rate accepted holds for all later ranges.
        if (rate != m_Result.Fs) {
            p += w;
            continue;
        }
        const std::int64_t count = cache->GetSampleCount();
        const std::int64_t first =
            std::max<std::int64_t>(std::int64_t(std::floor((range.begin - p) / pps * rate)), 0);
        const std::int64_t last =
            std::min<std::int64_t>(std::int64_t(std::floor((range.end - p) / pps * rate)), count);
        const EpochPlan plan = PlanEpochs(first, last, N);
        if (!AddEpochs(*cache, first, plan.step, plan.count, &walk))
            return false;
        // Counts the whole piece, even one too short for an epoch, because CountFrames included it
        // in the total.
        walk.done += std::max<std::int64_t>(last - first, 0);
        p += w;
    }
    return true;
}

bool CSpectralComputer::AddRanges(const std::vector<CSampleCache*>& caches, const std::atomic<bool>* stop,
                                  const Progress& progress)
{
    Walk walk;
    walk.stop = stop;
    walk.progress = &progress;
    // Without a callback the count is skipped, and a total of 0 keeps AddEpochs from dividing by
    // it.
    if (progress)
        walk.total = CountFrames(m_Request.ranges, caches, m_Request.params.m_PixelsPerSecond);
    if (!(m_Request.params.m_PixelsPerSecond > 0))
        return true;
    for (const SpectralRange& range : m_Request.ranges)
        if (!AddRange(range, caches, walk))
            return false;
    return true;
}

// Selects caches and clips frames by the same tests as AddRange; a change to one must be made in
// both or the percentages drift. fs persists across ranges as m_Result.Fs does.
std::int64_t CSpectralComputer::CountFrames(const std::vector<SpectralRange>& ranges,
                                            const std::vector<CSampleCache*>& caches, double pps)
{
    if (!(pps > 0))
        return 0;
    std::int64_t total = 0;
    double fs = 0;
    for (const SpectralRange& range : ranges) {
        std::int64_t p = 0;
        for (CSampleCache* cache : caches) {
            const std::int64_t w = CEegDisplay::SourceWidth(*cache, pps);
            const double rate = cache->GetSampleRate();
            if (p + w >= range.begin && p < range.end && rate > 0 && (fs == 0 || rate == fs)) {
                fs = rate;
                const std::int64_t first =
                    std::max<std::int64_t>(std::int64_t(std::floor((range.begin - p) / pps * rate)), 0);
                const std::int64_t last = std::min<std::int64_t>(
                    std::int64_t(std::floor((range.end - p) / pps * rate)), cache->GetSampleCount());
                total += std::max<std::int64_t>(last - first, 0);
            }
            p += w;
        }
    }
    return total;
}

// Scaling comes first because the bands are summed from the scaled power. With no epochs the
// spectra stay zero, which also avoids dividing by E = 0.
SpectralResult CSpectralComputer::Finish()
{
    const int N = m_Result.N;
    const int E = m_Result.epochs;
    if (E > 0) {
        // Dividing by E makes the sum an average. N = 256, E = 7 and norm = 3 give 2 / 65536 / 7 *
        // 8, about 0.000035.
        const double factor = 2.0 / N / N / E * std::ldexp(1.0, m_Request.settings.norm);
        for (CTraceSpectrum& s : m_Result.spectra)
            for (double& power : s.m_Spectrum)
                power *= factor;
    }
    // Without a rate no bin has a frequency.
    const std::vector<CBandBins> bins = BandBins(m_Request.settings.bands, N, m_Result.Fs);
    for (CTraceSpectrum& s : m_Result.spectra)
        for (const CBandBins& b : bins) {
            double sum = 0;
            for (int k = b.m_nFirst; k < b.m_nEnd; ++k)
                sum += s.m_Spectrum[size_t(k)];
            // Powers are added before the root is taken, so the band value is an amplitude. Entry
            // b here matches bins[b] and mapScales[b].
            s.m_Bands.push_back({b.m_strName, std::sqrt(sum)});
        }
    m_Result.mapScales.assign(bins.size(), 0.0);
    m_Result.maxMapScale = 0;
    for (size_t b = 0; b < bins.size(); ++b) {
        // A place of (0, 0) counts as no place, so such a trace cannot stretch the scale of the
        // maps.
        for (const CTraceSpectrum& s : m_Result.spectra)
            if (s.m_Place.x != 0 || s.m_Place.y != 0)
                m_Result.mapScales[b] = std::max(m_Result.mapScales[b], s.m_Bands[b].m_dValue);
        m_Result.maxMapScale = std::max(m_Result.maxMapScale, m_Result.mapScales[b]);
    }
    return std::move(m_Result);
}

std::vector<CPoint> CSpectralComputer::TracePlaces(const CEegViewParams& params, const CHookup* hookup)
{
    const int T = params.m_Montage.GetTraceCount();
    std::vector<CPoint> places(static_cast<size_t>(T));
    for (int t = 0; t < T; ++t) {
        const CVmTrace* trace = params.m_Montage.GetTrace(t);
        const CElectrode* el = hookup && trace ? hookup->GetElectrode(trace->m_strFirst) : nullptr;
        if (el)
            places[size_t(t)] = el->GetPlace();
    }
    return places;
}
