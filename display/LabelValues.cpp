/*
 * Gathers the extremes, sum, first and last value of each trace over one selected range and turns
 * them into label texts. Start resets the job and splits the selection into blocks, Step folds at
 * most one piece per call into the running sums, and Finish formats them. The reading position
 * survives between calls as a block index plus the frames already read of that block, so the texts
 * stay empty until the last piece is in.
 */
#include "display/LabelValues.h"

#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "display/CEegDisplay.h"
#include "display/CFileSampleCache.h"
#include "model/CSampleRangeList.h"

#include <algorithm>

namespace {

constexpr UINT IDS_UNIT_MV = 40600; // "mV"

} // namespace

CLabelValues::CLabelValues() = default;
CLabelValues::~CLabelValues() = default;

void CLabelValues::Start(CEegDisplay& display, const CSampleRangeList& selection, int mode)
{
    m_bRunning = false;
    m_pStream.reset();
    m_nMode = mode;
    // Held in a member so that later pieces are read with these parameters and not with whatever
    // the display shows by then.
    m_Params = *display.GetViewParams();
    m_nTraces = m_Params.m_Montage.GetTraceCount();
    m_Texts.assign(size_t(std::max(m_nTraces, 0)), QString());
    m_Sums.assign(m_Texts.size(), Sums());
    m_Blocks.clear();
    m_nBlock = 0;
    m_nDone = 0;
    // The texts are sized before this test, so a refused selection still leaves one empty text per
    // trace, and the next Step reports done.
    if (selection.GetSize() != 1 || selection.GetLength() == 0 || m_nTraces <= 0)
        return;
    m_Blocks = SelectionText::Blocks(display, selection);
    m_bRunning = true;
}

bool CLabelValues::Step(CEegDisplay& display)
{
    if (!m_bRunning)
        return true;
    if (m_nBlock >= m_Blocks.size()) {
        Finish();
        return true;
    }
    const SelectionBlock& block = m_Blocks[m_nBlock];
    CSampleCache* cache = display.GetSampleCache(block.cache);
    if (!cache) {
        // The record changed under the job: what it read no longer counts.
        m_bRunning = false;
        return true;
    }
    // Each chunk through a cache of its own that keeps nothing behind the
    // piece read: the view's caches stay as they are.
    if (!display.IsLive() && display.GetDocument()) {
        if (!m_pStream) {
            m_pStream = std::make_unique<CFileSampleCache>();
            m_pStream->Attach(display.GetDocument(), block.cache);
            m_pStream->SetStreaming();
        }
        cache = m_pStream.get();
    }
    // The last piece of a block is shorter: with 2500 frames and 2048 done, n is 452.
    const int n = int(std::min<std::int64_t>(kPieceFrames, block.count - m_nDone));
    m_Samples.resize(size_t(n) * size_t(m_nTraces));
    cache->ReadSamples(m_Params, block.first + m_nDone, n, m_Samples.data());
    for (int t = 0; t < m_nTraces; ++t) {
        Sums& s = m_Sums[size_t(t)];
        for (int f = 0; f < n; ++f) {
            // Values are interleaved by frame: with 3 traces, frame 2 of trace 1 is at index 7.
            const double v = m_Samples[size_t(f) * size_t(m_nTraces) + size_t(t)];
            // The first value seeds the extremes, as the initial zeros would otherwise count as a
            // sample. The count runs on across pieces and blocks, so this happens once per trace.
            if (s.count == 0) {
                s.max = s.min = s.first = v;
            } else {
                s.max = std::max(s.max, v);
                s.min = std::min(s.min, v);
            }
            s.sum += v;
            s.last = v;
            ++s.count;
        }
    }
    m_nDone += n;
    // The streaming cache is attached for this block's cache index, so the next block needs a new
    // one.
    if (m_nDone >= block.count) {
        ++m_nBlock;
        m_nDone = 0;
        m_pStream.reset();
    }
    if (m_nBlock < m_Blocks.size())
        return false;
    Finish();
    return true;
}

void CLabelValues::Finish()
{
    for (size_t t = 0; t < m_Sums.size(); ++t)
        m_Texts[t] = m_Sums[t].count > 0 ? Format(m_nMode, m_Sums[t]) : QString();
    m_bRunning = false;
    m_pStream.reset();
}

QString CLabelValues::Format(int mode, const Sums& sums)
{
    switch (mode) {
    case kPeakToPeak:
        return FormatValueUnit(sums.max - sums.min, QString());
    case kLastMinusFirst:
        return FormatValueUnit(sums.last - sums.first, QString());
    default:
        return FormatValueUnit(sums.count > 0 ? sums.sum / double(sums.count) / 1000.0 : 0.0, LoadStr(IDS_UNIT_MV));
    }
}
