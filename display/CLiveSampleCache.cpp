/*
 * Each read drives the work: ReadSamples settles the parameters, builds the row tables and the
 * ring if a Reset has dropped them, pulls the frames that came in since the last read, then copies
 * the requested span out of the ring. Pull cuts the new frames into pieces, and FilterPiece turns
 * each from interleaved raw frames into one row per electrode, filters the rows into traces and
 * writes the result. Frame numbers count from the recorder's position at Attach, so they may be
 * negative, and m_nStartFrame is added whenever the recorder is asked. m_nValidFrom and
 * m_nNextFrame bound what has been written, and reads rely on them because ring memory is not
 * cleared.
 */
#include "display/CLiveSampleCache.h"

#include "acquisition/CVmDrv.h"
#include "core/signal/CBiquadCascade.h"
#include "model/AppServices.h"
#include "storage/Recorder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Frames filtered in one go, so that a long first pull needs little memory.
constexpr int kPieceFrames = 4096;
// The trailing zero count is the base-two logarithm only while kSegmentFloats is a power of two; 1
// << 18 gives 18.
constexpr int kSegmentShift = std::countr_zero(unsigned(CLiveSampleCache::kSegmentFloats));

} // namespace

CLiveSampleCache::CLiveSampleCache() = default;

CLiveSampleCache::~CLiveSampleCache() = default;

void CLiveSampleCache::Attach(Recorder* recorder)
{
    Reset();
    m_pRecorder = recorder;
    m_nStartFrame = recorder ? recorder->GetFramePosition() : 0;
    const AppServices* app = GetAppServices();
    const CVmDrv* driver = app ? app->GetDriver() : nullptr;
    m_dRate = driver ? driver->GetSampleRate() : 0.0;
    m_StartTime = AppGetTime();
}

std::int64_t CLiveSampleCache::GetSampleCount() const
{
    return m_pRecorder ? m_pRecorder->GetFramePosition() - m_nStartFrame : 0;
}

CHookup* CLiveSampleCache::GetHookup() const
{
    return m_pRecorder ? m_pRecorder->GetHookup() : nullptr;
}

int CLiveSampleCache::GetSyncCount() const
{
    return m_pRecorder ? int(m_pRecorder->GetSyncMarks().size()) : 0;
}

// Marks are kept in recorder frames, so one set before Attach comes out negative. The caller keeps
// i between 0 and GetSyncCount() - 1.
double CLiveSampleCache::GetSyncPosition(int i) const
{
    return m_pRecorder ? m_pRecorder->GetSyncMarks()[size_t(i)] - double(m_nStartFrame) : 0.0;
}

bool CLiveSampleCache::IsTraceActive(int t) const
{
    return t >= 0 && size_t(t) < m_Active.size() && m_Active[size_t(t)];
}

// Counts whole segments, however little of each is written: three segments at shift 18 give 786432
// floats.
std::int64_t CLiveSampleCache::GetRingAllocated() const
{
    const auto taken =
        std::count_if(m_Segments.begin(), m_Segments.end(), [](const auto& s) { return s != nullptr; });
    return std::int64_t(taken) << m_nSegmentShift;
}

// The recorder, start frame, rate and start time stay, so the next read rebuilds against the same
// frame 0.
void CLiveSampleCache::Reset()
{
    m_bBuilt = false;
    m_Segments.clear();
    m_Segments.shrink_to_fit();
    m_nRingSize = 0;
    m_nMask = 0;
    m_Pseudo.clear();
    m_First.clear();
    m_Second.clear();
    FreeCascades();
    m_Active.clear();
    m_Frames = {};
    m_Rows = {};
    m_FirstIn.clear();
    m_SecondIn.clear();
    m_Output = {};
}

// Rows 0 to R - 1 are electrodes, row R is zeros and pseudo-electrode p is row R + 1 + p. With R =
// 32 an empty name gives 32 and the first pseudo-electrode 33. An electrode wins over a
// pseudo-electrode of the same name.
int CLiveSampleCache::ResolveRow(const QString& name) const
{
    if (name.isEmpty())
        return m_nRows;
    const CHookup* hookup = GetHookup();
    const int index = hookup ? hookup->FindElectrode(name) : -1;
    // An electrode past the active size has no row of its own and reads the zero row.
    if (index >= 0)
        return std::min(index, m_nRows);
    for (size_t p = 0; p < m_Pseudo.size(); ++p)
        if (m_Pseudo[p].name == name)
            return m_Pseudo[p].rows.empty() ? -1 : m_nRows + 1 + int(p);
    return -1;
}

std::int64_t CLiveSampleCache::RingFrames() const
{
    return m_nTraces > 0 ? m_nRingSize / m_nTraces : 0;
}

// Needs m_Params and m_nTraces up to date. The row count and pseudo-electrodes must be set before
// the traces are resolved, since ResolveRow looks them up.
void CLiveSampleCache::Build(std::int64_t available)
{
    m_bBuilt = true;
    const double fs = m_dRate;
    const std::int64_t seconds = std::int64_t(fs) * kRingSeconds;
    // Starting a full ring time back makes the first pull fetch history. At 256 Hz with nothing
    // available yet this is frame -153600. Equal m_nValidFrom and m_nNextFrame mean that nothing
    // is written.
    m_nNextFrame = available - seconds;
    m_nValidFrom = m_nNextFrame;
    const CHookup* hookup = GetHookup();
    m_nRows = hookup ? std::max(hookup->ActiveSize, 0) : 0;
    m_nChannels = m_pRecorder ? m_pRecorder->GetChannelCount() : 0;

    const CMontage& montage = m_Params.m_Montage;
    m_Pseudo.clear();
    for (qsizetype p = 0; p < montage.m_pseudoEls.GetSize(); ++p) {
        const PseudoEl& el = *montage.m_pseudoEls[p];
        m_Pseudo.push_back({el.m_strName, PseudoRows(el, hookup, m_nRows)});
    }

    m_First.assign(size_t(m_nTraces), -1);
    m_Second.assign(size_t(m_nTraces), -1);
    m_Active.assign(size_t(m_nTraces), false);
    for (int t = 0; t < m_nTraces; ++t) {
        const CVmTrace& trace = *montage.m_traces[t];
        m_First[size_t(t)] = ResolveRow(trace.m_strFirst);
        m_Second[size_t(t)] = ResolveRow(trace.m_strSecond);
        // The same row twice is no signal at all.
        m_Active[size_t(t)] = m_First[size_t(t)] >= 0 && m_Second[size_t(t)] >= 0
                              && m_First[size_t(t)] != m_Second[size_t(t)] && fs > 0;
    }
    BuildCascades(m_Active, fs);

    // A power of two lets a mask do the wrapping. At 256 Hz with 20 traces, 3072000 floats are
    // needed and the size becomes 4194304, which is 16 segments.
    std::int64_t size = 2048;
    while (size < seconds * std::max(m_nTraces, 1))
        size *= 2;
    m_nRingSize = size;
    m_nMask = size - 1;
    // A ring smaller than a segment becomes one segment of its own size; otherwise the shift below
    // would leave no segments.
    m_nSegmentShift = std::min(kSegmentShift, std::countr_zero(std::uint64_t(size)));
    m_Segments.clear();
    m_Segments.resize(size_t(size >> m_nSegmentShift));
}

void CLiveSampleCache::ForRingPieces(std::int64_t frame, std::int64_t frames, const RingPiece& piece)
{
    // Consecutive values of the frames are consecutive ring slots.
    const std::int64_t segment = std::int64_t(1) << m_nSegmentShift;
    std::int64_t done = 0;
    // The mask also wraps negative frames: frame -1 of 20 traces in 4194304 floats starts at slot
    // 4194284. The ring size need not be a multiple of the trace count, so a frame may straddle
    // the end.
    std::int64_t at = (frame * m_nTraces) & m_nMask;
    for (const std::int64_t values = frames * m_nTraces; done < values;) {
        const std::int64_t offset = at & (segment - 1);
        const std::int64_t part = std::min(values - done, segment - offset);
        piece(m_Segments[size_t(at >> m_nSegmentShift)], offset, part);
        done += part;
        at = (at + part) & m_nMask;
    }
}

// New segments are left uninitialised, so slots outside the written frames must not be handed to a
// reader.
void CLiveSampleCache::WriteRing(std::int64_t frame, const float* values, int frames)
{
    ForRingPieces(frame, frames, [&](std::unique_ptr<float[]>& memory, std::int64_t offset, std::int64_t n) {
        if (!memory)
            memory = std::make_unique_for_overwrite<float[]>(size_t(1) << m_nSegmentShift);
        std::memcpy(memory.get() + offset, values, size_t(n) * sizeof(float));
        values += n;
    });
}

void CLiveSampleCache::ReadRing(std::int64_t frame, float* values, std::int64_t frames)
{
    ForRingPieces(frame, frames, [&](std::unique_ptr<float[]>& memory, std::int64_t offset, std::int64_t n) {
        // Written frames lie in taken segments only.
        if (memory)
            std::memcpy(values, memory.get() + offset, size_t(n) * sizeof(float));
        else
            std::fill_n(values, n, 0.0f);
        values += n;
    });
}

// Without frames the zeros bypass the filters, whose state does not move; Pull therefore asks for
// a preload on the next real piece.
void CLiveSampleCache::FilterPiece(std::int64_t next, int n, bool haveFrames, bool preload)
{
    const int traces = m_nTraces;
    m_Output.resize(size_t(n) * size_t(traces));
    if (!haveFrames) {
        std::fill(m_Output.begin(), m_Output.end(), 0.0f);
        WriteRing(next, m_Output.data(), n);
        return;
    }
    const int rows = m_nRows + 1 + int(m_Pseudo.size());
    m_Rows.assign(size_t(rows) * size_t(n), 0.0f);
    const CHookup* hookup = GetHookup();
    // Electrodes beyond the recorder's channels keep the zeros set above, as does row R.
    const int stored = std::min(m_nRows, m_nChannels);
    for (int e = 0; e < stored; ++e) {
        const CElectrode* electrode = hookup ? hookup->GetAt(e) : nullptr;
        const float gain = electrode ? float(electrode->m_dGain) : 1.0f;
        const float shift = electrode ? float(electrode->m_dOffset) : 0.0f;
        float* row = m_Rows.data() + size_t(e) * size_t(n);
        const float* in = m_Frames.data() + e;
        for (int j = 0; j < n; ++j)
            row[j] = in[size_t(j) * size_t(m_nChannels)] * gain + shift;
    }
    for (size_t p = 0; p < m_Pseudo.size(); ++p) {
        const std::vector<int>& sources = m_Pseudo[p].rows;
        if (sources.empty())
            continue;
        float* row = m_Rows.data() + size_t(m_nRows + 1 + int(p)) * size_t(n);
        std::memcpy(row, m_Rows.data() + size_t(sources[0]) * size_t(n), size_t(n) * sizeof(float));
        for (size_t k = 1; k < sources.size(); ++k) {
            const float* add = m_Rows.data() + size_t(sources[k]) * size_t(n);
            for (int j = 0; j < n; ++j)
                row[j] += add[j];
        }
        const float count = float(sources.size());
        for (int j = 0; j < n; ++j)
            row[j] /= count;
    }

    // The pointers depend on n and on the memory of m_Rows, so they are set again for each piece.
    // Inactive traces stay null, as their row may be -1.
    m_FirstIn.assign(size_t(traces), nullptr);
    m_SecondIn.assign(size_t(traces), nullptr);
    for (int t = 0; t < traces; ++t) {
        if (!m_Active[size_t(t)])
            continue;
        m_FirstIn[size_t(t)] = m_Rows.data() + size_t(m_First[size_t(t)]) * size_t(n);
        m_SecondIn[size_t(t)] = m_Rows.data() + size_t(m_Second[size_t(t)]) * size_t(n);
    }
    FilterTraces(m_FirstIn, m_SecondIn, n, preload, m_Output.data());
    WriteRing(next, m_Output.data(), n);
}

void CLiveSampleCache::Pull(std::int64_t available, bool preload)
{
    if (!m_pRecorder || m_nTraces <= 0)
        return;
    const std::int64_t limit = std::int64_t(m_dRate * kRingSeconds);
    std::int64_t n = available - m_nNextFrame;
    // After a long pause only the newest ring time is fetched. At 256 Hz, 200000 waiting frames
    // skip 46400, and moving m_nValidFrom gives up all older samples.
    if (n > limit) {
        m_nNextFrame += n - limit;
        m_nValidFrom = m_nNextFrame;
        n = limit;
        preload = true;
    }
    if (n <= 0)
        return;
    // Frames before the recorder's first, or older than its ring still
    // holds, cannot be had: they read as 0 and the filters start after them.
    const std::int64_t oldest = std::max<std::int64_t>(m_pRecorder->GetOldestFrame(), 0);
    // If Attach came at recorder frame 1000 and frame 0 is still held, a first pull from -153600
    // misses 152600 frames and goes on at -1000.
    const std::int64_t missing =
        std::min(n, std::max<std::int64_t>(oldest - (m_nStartFrame + m_nNextFrame), 0));
    // A piece longer than the ring would overwrite its own start.
    const int piece = int(std::clamp<std::int64_t>(RingFrames(), 1, kPieceFrames));
    if (m_nValidFrom == m_nNextFrame || missing >= RingFrames()) {
        // Nothing written before them stays: they need no zeros of their own.
        m_nValidFrom = m_nNextFrame + missing;
    } else {
        // A gap after frames the ring keeps.
        for (std::int64_t done = 0; done < missing;) {
            const int part = int(std::min<std::int64_t>(missing - done, piece));
            FilterPiece(m_nNextFrame + done, part, false, false);
            done += part;
        }
    }
    if (missing > 0)
        preload = true;
    m_nNextFrame += missing;
    n -= missing;

    m_Frames.resize(size_t(piece) * size_t(std::max(m_nChannels, 1)));
    while (n > 0) {
        const int part = int(std::min<std::int64_t>(n, piece));
        const int copied =
            m_nChannels > 0 ? m_pRecorder->CopyFrames(m_Frames.data(), m_nStartFrame + m_nNextFrame, part)
                            : 0;
        // A short copy is dropped whole and its frames are not asked for again, as m_nNextFrame
        // moves on either way. After a good piece the filters carry on without a preload.
        if (copied == part) {
            FilterPiece(m_nNextFrame, part, true, preload);
            preload = false;
        } else {
            // Overwritten meanwhile: nothing of it is shown as data.
            FilterPiece(m_nNextFrame, part, false, false);
            preload = true;
        }
        m_nNextFrame += part;
        n -= part;
    }
}

void CLiveSampleCache::ReadSamples(const CEegViewParams& params, std::int64_t first, int count,
                                   float* out)
{
    UpdateParams(params);
    const std::int64_t available = GetSampleCount();
    bool preload = false;
    if (!m_bBuilt) {
        Build(available);
        preload = true;
    }
    Pull(available, preload);
    const int traces = m_nTraces;
    // Returning here also keeps the clamp bounds below in order, which a negative count would
    // swap.
    if (count <= 0 || traces <= 0)
        return;
    // Older than the ring holds, never written, or not yet drained: zeros.
    const std::int64_t from =
        std::clamp(std::max(m_nValidFrom, m_nNextFrame - RingFrames()), first, first + count);
    // Using from as the lower bound keeps the copied length from going negative. For 100 frames
    // from -1050 with valid samples from -1000, 50 frames are zeros and 50 come from the ring.
    const std::int64_t to = std::clamp(std::min(available, m_nNextFrame), from, first + count);
    std::fill_n(out, size_t(from - first) * size_t(traces), 0.0f);
    ReadRing(from, out + size_t(from - first) * size_t(traces), to - from);
    std::fill_n(out + size_t(to - first) * size_t(traces), size_t(first + count - to) * size_t(traces), 0.0f);
}
