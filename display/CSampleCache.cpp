/*
 * Holds the filtering shared by the sample sources: deciding when cached samples are stale,
 * designing each trace's filters and running them. UpdateParams stores the clamped settings that
 * DesignTrace later reads, so it has to come before BuildCascades, which in turn has to come
 * before FilterTraces. Trace number t links the montage, the cascades, the preload depths and the
 * interleaved samples, so these lists must stay the same length and order.
 */
#include "display/CSampleCache.h"

#include "core/signal/CBiquadCascade.h"
#include "display/ViewServices.h"
#include "model/CHookup.h"
#include "model/PseudoEl.h"

#include <algorithm>

namespace {

// The second-order Bessel coefficients of the display filters.
constexpr double kBesselA = 1.3617;
constexpr double kBesselB = 0.6180;

// Traces and pseudo-electrodes are compared by position, so a mere change of order also counts as
// different.
bool SameInputs(const CMontage& a, const CMontage& b)
{
    if (a.m_traces.GetSize() != b.m_traces.GetSize()
        || a.m_pseudoEls.GetSize() != b.m_pseudoEls.GetSize())
        return false;
    for (qsizetype i = 0; i < a.m_traces.GetSize(); ++i) {
        const CVmTrace& x = *a.m_traces[i];
        const CVmTrace& y = *b.m_traces[i];
        if (x.m_strFirst != y.m_strFirst || x.m_strSecond != y.m_strSecond
            || x.m_dHighPass != y.m_dHighPass || x.m_dLowPass != y.m_dLowPass)
            return false;
    }
    // An edited pseudo-electrode changes the samples of the traces that use
    // it as much as a renamed input does.
    for (qsizetype i = 0; i < a.m_pseudoEls.GetSize(); ++i)
        if (!a.m_pseudoEls[i]->IsEqual(*b.m_pseudoEls[i]))
            return false;
    return true;
}

} // namespace

CSampleCache::CSampleCache() = default;

CSampleCache::~CSampleCache() = default;

bool CSampleCache::UpdateParams(const CEegViewParams& params)
{
    const double fs = GetSampleRate();
    // The inner max keeps the upper bound from falling below the lower one, which clamp requires.
    // At 500 Hz the high-pass is held to 0 .. 200 Hz.
    const double highPass = std::clamp(params.m_HighPass, 0.0, std::max(0.4 * fs, 0.0));
    double lowPass = params.m_LowPass;
    // A low-pass of 0 means none is asked for and becomes the upper limit. At 200 Hz that is 80
    // Hz, and the lower limit is 1 Hz.
    if (lowPass == 0 || lowPass > 0.4 * fs)
        lowPass = 0.4 * fs;
    lowPass = std::max(lowPass, 0.005 * fs);

    if (highPass == m_Params.m_HighPass && lowPass == m_Params.m_LowPass
        && params.m_Notch == m_Params.m_Notch && SameInputs(params.m_Montage, m_Params.m_Montage)) {
        for (qsizetype i = 0; i < m_Params.m_Montage.m_traces.GetSize(); ++i)
            m_Params.m_Montage.m_traces[i]->m_nActive = params.m_Montage.m_traces[i]->m_nActive;
        return false;
    }
    Reset();
    m_Params.m_HighPass = highPass;
    m_Params.m_LowPass = lowPass;
    m_Params.m_Notch = params.m_Notch;
    m_Params.m_Montage.Copy(params.m_Montage);
    m_nTraces = m_Params.m_Montage.GetTraceCount();
    return true;
}

int CSampleCache::DesignTrace(CBiquadCascade& cascade, const CVmTrace& trace, double fs) const
{
    // A trace's own cut-off takes precedence; -1 means it uses the common one.
    const double highPass = trace.m_dHighPass != -1 ? trace.m_dHighPass : m_Params.m_HighPass;
    const double lowPass = trace.m_dLowPass != -1 ? trace.m_dLowPass : m_Params.m_LowPass;
    if (m_Params.m_Notch != 0 && fs > 100) {
        cascade.AddNotch(fs, 49.8, 0.1);
        cascade.AddNotch(fs, 50.2, 0.1);
    }
    // The upper limit of 0.4 fs set by UpdateParams fails this test, so an open low-pass adds no
    // section. At 200 Hz, sections are added only below 70 Hz.
    if (lowPass > 0 && lowPass < 0.35 * fs)
        cascade.AddLowPass(fs, lowPass, kBesselA, kBesselB);
    // Counted before the high-pass is added, so that the preload depth leaves it out.
    const int depth = cascade.GetCount();
    const ViewServices* services = m_nDischarge < 0 ? GetViewServices() : nullptr;
    double limit = 0;
    // A fixed switch of 0 or 1 decides alone. At -1 the application's setting is asked, and the
    // limit also applies when there are no services; otherwise it stays 0.
    if (m_nDischarge > 0 || (m_nDischarge < 0 && (!services || services->GetDischargeFilters())))
        limit = trace.m_dSensitivity != -1 ? kDischargeOwnSensitivity : kDischargeDefault;
    cascade.AddHighPass(fs, highPass, kBesselA, kBesselB, limit);
    return depth;
}

void CSampleCache::BuildCascades(const std::vector<bool>& active, double fs)
{
    m_Cascades.clear();
    m_CascadeList.clear();
    m_PreloadDepth.assign(size_t(m_nTraces), 0);
    for (int t = 0; t < m_nTraces; ++t) {
        // Inactive traces get an empty cascade rather than none, which keeps index t valid in
        // every list.
        auto cascade = std::make_unique<CBiquadCascade>(kMaxSections);
        if (active[size_t(t)])
            m_PreloadDepth[size_t(t)] = DesignTrace(*cascade, *m_Params.m_Montage.TraceAt(t), fs);
        // The raw pointer stays good after the move below, since only the ownership moves, not the
        // cascade.
        m_CascadeList.push_back(cascade.get());
        m_Cascades.push_back(std::move(cascade));
    }
}

void CSampleCache::FreeCascades()
{
    m_Cascades.clear();
    m_CascadeList.clear();
    m_PreloadDepth.clear();
    m_Input = {};
}

std::vector<int> CSampleCache::PseudoRows(const PseudoEl& el, const CHookup* hookup, int rows)
{
    std::vector<int> found;
    for (const QString& name : el.m_electrodes) {
        const int index = hookup ? hookup->FindElectrode(name) : -1;
        // One missing electrode voids the whole list, so no average is formed from only some of
        // the inputs.
        if (index < 0)
            return {};
        found.push_back(std::min(index, rows));
    }
    return found;
}

void CSampleCache::FilterTraces(const std::vector<const float*>& first,
                                const std::vector<const float*>& second, int n, bool preload, float* out)
{
    const int traces = m_nTraces;
    m_Input.resize(size_t(n) * size_t(traces));
    for (int t = 0; t < traces; ++t) {
        // Writing starts at the trace's own offset and steps by the trace count: with 3 traces,
        // frame 2 of trace 1 lands at index 7.
        float* dst = m_Input.data() + t;
        const float* a = first[size_t(t)];
        const float* b = second[size_t(t)];
        if (!a || !b) {
            // No sections: the zeros pass through.
            for (int j = 0; j < n; ++j)
                dst[size_t(j) * size_t(traces)] = 0.0f;
            continue;
        }
        for (int j = 0; j < n; ++j)
            dst[size_t(j) * size_t(traces)] = a[j] - b[j];
        if (preload && n > 0) {
            // Starting from the first difference spares the sections before the high-pass a step
            // from 0 to the input's offset.
            const double v = double(a[0] - b[0]);
            m_CascadeList[size_t(t)]->Preload(m_PreloadDepth[size_t(t)], v, v);
        }
    }
    CBiquadCascade::ProcessFrames(m_CascadeList.data(), traces, m_Input.data(), out, n);
}
