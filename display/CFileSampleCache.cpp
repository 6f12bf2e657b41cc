/*
 * Serves filtered samples of one recorded chunk, working in blocks of kBlockFrames frames.
 * ReadSamples drives the rest: it builds the row and trace tables when needed, pads with zeros
 * outside the chunk, loads missing blocks and copies the asked frames out. Loading reads raw
 * frames into scratch rows, one per electrode, and runs the trace filters over them. The filters
 * are shared by all blocks, so a block's end state is saved for the next one to start from. That
 * state outlives the block's samples, so a return to an old block needs no run from the chunk's
 * start.
 */
#include "display/CFileSampleCache.h"

#include "core/log/CLogFile.h"
#include "core/signal/CBiquadCascade.h"
#include "display/ViewServices.h"
#include "platform/CException.h"
#include "storage/CVmDoc.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

CLogFile& CacheLog()
{
    static CLogFile log("VmCache.log");
    return log;
}

} // namespace

CFileSampleCache::CFileSampleCache() = default;

CFileSampleCache::~CFileSampleCache()
{
    Count(-m_nCounted);
}

// A null doc or an index out of range leaves the cache without a chunk: the getters then give 0,
// null or a default time, and ReadSamples writes zeros.
void CFileSampleCache::Attach(CVmDoc* doc, int index)
{
    Reset();
    m_pDoc = doc;
    m_pChunk.reset(doc && index >= 0 && index < doc->m_Chunks.GetSize() ? doc->m_Chunks[index]
                                                                          : nullptr);
    m_nKnownLength = 0;
}

// Entry i reads chunk i. Streaming is set before anything is read, so Count leaves these caches
// out of the application's total.
std::vector<std::unique_ptr<CFileSampleCache>> CFileSampleCache::MakeWorkerCaches(CVmDoc* doc, bool discharge)
{
    std::vector<std::unique_ptr<CFileSampleCache>> caches;
    for (qsizetype i = 0; doc && i < doc->m_Chunks.GetSize(); ++i) {
        auto cache = std::make_unique<CFileSampleCache>();
        cache->SetStreaming();
        cache->FixDischargeFilters(discharge);
        cache->Attach(doc, int(i));
        caches.push_back(std::move(cache));
    }
    return caches;
}

COleDateTime CFileSampleCache::GetEndTime() const
{
    return m_pChunk ? m_pChunk->m_timeEnd : COleDateTime();
}

double CFileSampleCache::GetSampleRate() const
{
    return m_pChunk ? m_pChunk->m_dSamplingRate : 0.0;
}

std::int64_t CFileSampleCache::GetSampleCount() const
{
    return m_pChunk ? std::max<std::int64_t>(m_pChunk->GetSampleCount(), 0) : 0;
}

CHookup* CFileSampleCache::GetHookup() const
{
    return m_pChunk ? &m_pChunk->m_hookup : nullptr;
}

COleDateTime CFileSampleCache::GetStartTime() const
{
    return m_pChunk ? m_pChunk->m_timeStart : COleDateTime();
}

int CFileSampleCache::GetSyncCount() const
{
    return m_pChunk ? int(m_pChunk->m_syncValues.size()) : 0;
}

double CFileSampleCache::GetSyncPosition(int i) const
{
    return m_pChunk ? double(m_pChunk->m_syncValues[size_t(i)]) : 0.0;
}

bool CFileSampleCache::IsTraceActive(int t) const
{
    return t >= 0 && size_t(t) < m_Inputs.size() && m_Inputs[size_t(t)].valid;
}

int CFileSampleCache::GetHeldBlockCount() const
{
    return int(m_Held.size());
}

bool CFileSampleCache::HasBlockSamples(int b) const
{
    return b >= 0 && size_t(b) < m_Blocks.size() && m_Blocks[size_t(b)].samples;
}

// Can be true while HasBlockSamples is false: FreeSamples keeps the state, and a warm-up saves
// nothing else.
bool CFileSampleCache::HasBlockState(int b) const
{
    return b >= 0 && size_t(b) < m_Blocks.size() && m_Blocks[size_t(b)].state;
}

void CFileSampleCache::Count(long long samples)
{
    if (samples == 0 || m_bStreaming)
        return;
    m_nCounted += samples;
    if (ViewServices* services = GetViewServices())
        services->AddCachedSamples(samples);
}

void CFileSampleCache::Reset()
{
    // What the application counts for this cache goes with its blocks.
    Count(-m_nCounted);
    m_bBuilt = false;
    m_Blocks.clear();
    m_nHeldFrom = 0;
    m_Blocks.shrink_to_fit();
    m_Held.clear();
    // The spare buffer is sized for the present number of traces, which the next build may change.
    m_pSpare.reset();
    m_nLargestRead = 0;
    // No read position equals -1, so the next read starts a new span.
    m_nLastReadEnd = -1;
    m_Scratch = {};
    m_Inputs.clear();
    m_Pseudo.clear();
    FreeCascades();
    m_WarmUp = {};
    m_Raw = {};
    m_nStateSize = 0;
}

// Null makes the trace invalid, while the row of zeros keeps it valid: that row serves an empty
// name and an electrode beyond the recorded rows. Electrodes are looked up first, so one hides a
// pseudo-electrode of the same name.
const float* CFileSampleCache::ResolveRow(const QString& name) const
{
    const float* zero = m_Scratch.data() + size_t(m_nRows) * kBlockFrames;
    if (name.isEmpty())
        return zero;
    const int index = m_pChunk->m_hookup.FindElectrode(name);
    if (index >= 0)
        return index < m_nRows ? m_Scratch.data() + size_t(index) * kBlockFrames : zero;
    for (const PseudoAverage& pseudo : m_Pseudo)
        if (pseudo.name == name)
            return pseudo.averaged.empty() ? nullptr : pseudo.averaged.data();
    return nullptr;
}

void CFileSampleCache::Build()
{
    m_bBuilt = true;
    if (!m_pChunk)
        return;
    const CHookup& hookup = m_pChunk->m_hookup;
    m_nRows = std::max(hookup.ActiveSize, 0);
    // One extra row at the end holds the zeros. ResolveRow hands out pointers into this buffer, so
    // it must keep its size until the next build.
    m_Scratch.assign(size_t(m_nRows + 1) * kBlockFrames, 0.0f);

    const CMontage& montage = m_Params.m_Montage;
    m_Pseudo.clear();
    for (qsizetype p = 0; p < montage.m_pseudoEls.GetSize(); ++p) {
        const PseudoEl& el = *montage.m_pseudoEls[p];
        PseudoAverage pseudo;
        pseudo.name = el.m_strName;
        pseudo.rows = PseudoRows(el, &hookup, m_nRows);
        if (!pseudo.rows.empty())
            pseudo.averaged.assign(kBlockFrames, 0.0f);
        m_Pseudo.push_back(std::move(pseudo));
    }

    const double fs = GetSampleRate();
    m_Inputs.assign(size_t(m_nTraces), {});
    std::vector<bool> active(static_cast<size_t>(m_nTraces));
    for (int t = 0; t < m_nTraces; ++t) {
        const CVmTrace& trace = *montage.m_traces[t];
        TraceInputs& in = m_Inputs[size_t(t)];
        in.first = ResolveRow(trace.m_strFirst);
        in.second = ResolveRow(trace.m_strSecond);
        in.valid = in.first && in.second && fs > 0;
        active[size_t(t)] = in.valid;
    }
    BuildCascades(active, fs);
    m_nStateSize = 0;
    for (int t = 0; t < m_nTraces; ++t)
        if (active[size_t(t)])
            m_nStateSize += m_Cascades[size_t(t)]->GetStateSize();

    m_nKnownLength = std::max(m_pChunk->m_nLength, 0);
    m_Blocks.clear();
    // Rounds up: kBlockFrames frames take one block, one frame more takes two.
    m_Blocks.resize(size_t((m_nKnownLength - 1) / kBlockFrames + 1));
}

// Follows a chunk that got longer since the table was made. Earlier blocks were full and stay as
// they are. The resize may move the entries, so no reference to a Block may be held across this
// call.
void CFileSampleCache::GrowTable()
{
    // The last block was filtered while the chunk was shorter.
    if (!m_Blocks.empty()) {
        const int last = (m_nKnownLength - 1) / kBlockFrames;
        FreeSamples(last);
        m_Blocks[size_t(last)].state.reset();
    }
    m_nKnownLength = m_pChunk->m_nLength;
    m_Blocks.resize(size_t((m_nKnownLength - 1) / kBlockFrames + 1));
}

// Gives block b a buffer for LoadBlock to fill, freeing another block first when the limit is
// reached. Blocks of the current read are passed over; as the limit is at least the length of that
// read and b itself is not held, some other block can then be freed.
void CFileSampleCache::TakeSamples(int b, int firstBlock, int lastBlock)
{
    if (int(m_Held.size()) >= std::max(kMinHeldBlocks, m_nLargestRead)) {
        // The block read longest ago; of those read as long ago, the one
        // farthest from this one.
        int oldest = -1;
        for (int h : m_Held) {
            if (h >= firstBlock && h <= lastBlock)
                continue;
            if (oldest < 0) {
                oldest = h;
                continue;
            }
            const long long a = m_Blocks[size_t(h)].lastRead, o = m_Blocks[size_t(oldest)].lastRead;
            // With b = 10 and blocks 3 and 9 last read together, the distances are 7 and 1, so
            // block 3 goes.
            if (a < o || (a == o && std::abs(h - b) > std::abs(oldest - b)))
                oldest = h;
        }
        if (oldest >= 0)
            FreeSamples(oldest);
    }
    Block& block = m_Blocks[size_t(b)];
    if (m_pSpare) {
        block.samples = std::move(m_pSpare);
    } else {
        block.samples = std::make_unique_for_overwrite<float[]>(size_t(kBlockFrames) * size_t(m_nTraces));
        ++m_nBufferAllocations;
    }
    m_Held.push_back(b);
    Count((long long)(m_nTraces) * kBlockFrames);
}

void CFileSampleCache::FreeSamples(int b)
{
    Block& block = m_Blocks[size_t(b)];
    if (!block.samples)
        return;
    // Kept for the next block: fresh memory costs more than filtering.
    m_pSpare = std::move(block.samples);
    std::erase(m_Held, b);
    Count(-(long long)(m_nTraces) * kBlockFrames);
}

// Fills the scratch rows and pseudo averages for block b. The result is the number of frames the
// chunk has in this block, even if fewer could be read. The file holds whole frames, one sample
// per row, so a row's next sample lies frameSize bytes further on.
int CFileSampleCache::ReadRows(int b)
{
    const CChunk& chunk = *m_pChunk;
    const int n = std::clamp(chunk.m_nLength - b * kBlockFrames, 0, kBlockFrames);
    const int width = chunk.m_b32Bit ? 4 : 2;
    const qint64 frameSize = qint64(m_nRows) * width;
    const LONGLONG offset = chunk.m_nFileOffset + LONGLONG(b) * kBlockFrames * frameSize;
    m_Raw.resize(size_t(n * frameSize));

    qint64 got = 0;
    if (m_nRows > 0 && n > 0) {
        // The document's save and rewrite move the data under the lock.
        std::lock_guard lock(m_pDoc->m_ContainerLock);
        // An exception ends the reading but leaves got as it was, so the frames read before it are
        // still used.
        try {
            if (m_pChunk->SeekData(offset) == offset) {
                CFile* file = m_pChunk->GetDataFile();
                while (got < qint64(m_Raw.size())) {
                    const qint64 part = file->Read(m_Raw.data() + got, qint64(m_Raw.size()) - got);
                    if (part <= 0)
                        break;
                    got += part;
                }
            }
        } catch (const CFileException&) {
        }
    }
    // An incomplete last frame is dropped: 90 bytes at 40 per frame make 2 frames.
    const int frames = frameSize > 0 ? int(got / frameSize) : 0;
    if (frames < n && m_nRows > 0 && !m_bShortReadLogged) {
        m_bShortReadLogged = true;
        CacheLog().Printf("%s: %d of %d frames of block %d could be read; the rest shows as 0\n",
                          qPrintable(chunk.m_strFileName), frames, n, b);
    }

    // Frames that were not read are zeros, never what the rows held before.
    for (int e = 0; e < m_nRows; ++e) {
        float* row = m_Scratch.data() + size_t(e) * kBlockFrames;
        const CElectrode* electrode = chunk.m_hookup.GetAt(e);
        const double gain = electrode ? electrode->m_dGain : 1.0;
        const double shift = electrode ? electrode->m_dOffset : 0.0;
        if (width == 2) {
            const unsigned char* p = m_Raw.data() + size_t(e) * 2;
            for (int j = 0; j < frames; ++j, p += frameSize) {
                // Low byte first, then reinterpreted as signed: bytes FE FF give 65534, which
                // becomes -2.
                const qint16 s = qint16(quint16(p[0] | (p[1] << 8)));
                row[j] = float(s * gain + shift);
            }
        } else {
            const unsigned char* p = m_Raw.data() + size_t(e) * 4;
            for (int j = 0; j < frames; ++j, p += frameSize) {
                const qint32 s = qint32(quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16)
                                        | (quint32(p[3]) << 24));
                row[j] = float(s * gain + shift);
            }
        }
        std::fill(row + frames, row + n, 0.0f);
    }
    std::fill_n(m_Scratch.data() + size_t(m_nRows) * kBlockFrames, n, 0.0f);

    // Averages are taken from the scaled rows, so this must follow the conversion above. Averages
    // without rows were left empty by Build, which also keeps the divisor from being 0.
    for (PseudoAverage& pseudo : m_Pseudo) {
        if (pseudo.averaged.empty())
            continue;
        const float scale = float(pseudo.rows.size());
        for (int j = 0; j < kBlockFrames; ++j) {
            float sum = 0;
            for (int row : pseudo.rows)
                sum += m_Scratch[size_t(row) * kBlockFrames + size_t(j)];
            pseudo.averaged[size_t(j)] = sum / scale;
        }
    }
    return n;
}

// Without preload the filters go on from the state they hold, so the caller must first restore the
// end state of block b - 1. Afterwards they hold the end state of b, ready for SaveState. The
// buffer takes kBlockFrames frames of one value per trace.
void CFileSampleCache::LoadBlock(int b, bool preload, float* out)
{
    ++m_nBlockLoads;
    const int n = ReadRows(b);
    const int traces = m_nTraces;
    std::vector<const float*> first(static_cast<size_t>(traces)), second(static_cast<size_t>(traces));
    for (int t = 0; t < traces; ++t) {
        const TraceInputs& in = m_Inputs[size_t(t)];
        first[size_t(t)] = in.valid ? in.first : nullptr;
        second[size_t(t)] = in.valid ? in.second : nullptr;
    }
    FilterTraces(first, second, n, preload, out);
    // What the chunk does not have reads 0.
    std::fill(out + size_t(n) * size_t(traces), out + size_t(kBlockFrames) * size_t(traces), 0.0f);
}

// Packs the states of the valid traces one after another. RestoreState must visit the same traces
// in the same order, as nothing in the buffer tells them apart.
void CFileSampleCache::SaveState(Block& block) const
{
    // A block filtered again keeps its buffer: the size is fixed by the build.
    if (!block.state && m_nStateSize > 0)
        block.state.reset(new unsigned char[size_t(m_nStateSize)]);
    void* p = block.state.get();
    for (int t = 0; t < m_nTraces; ++t)
        if (m_Inputs[size_t(t)].valid)
            p = m_Cascades[size_t(t)]->SaveState(p);
}

void CFileSampleCache::RestoreState(const Block& block)
{
    const void* p = block.state.get();
    for (int t = 0; t < m_nTraces; ++t)
        if (m_Inputs[size_t(t)].valid)
            p = m_Cascades[size_t(t)]->RestoreState(p);
}

// Position 0 is the chunk's frame m_nLeftMargin. The buffer must hold count frames of one float
// per trace, and all of it is written, with zeros where the chunk has no data.
void CFileSampleCache::ReadSamples(const CEegViewParams& params, std::int64_t first, int count,
                                   float* out)
{
    UpdateParams(params);
    if (!m_bBuilt)
        Build();
    const int traces = m_nTraces;
    if (count <= 0 || traces <= 0)
        return;
    if (!m_pChunk) {
        std::fill_n(out, size_t(count) * size_t(traces), 0.0f);
        return;
    }
    std::int64_t a = first + m_pChunk->m_nLeftMargin;
    if (a < 0) {
        // For a = -30 and count = 100, 30 frames of zeros are written and 70 remain from a = 0.
        const int zeros = int(std::min<std::int64_t>(-a, count));
        std::fill_n(out, size_t(zeros) * size_t(traces), 0.0f);
        out += size_t(zeros) * size_t(traces);
        count -= zeros;
        a += zeros;
    }
    const std::int64_t length = std::max(m_pChunk->m_nLength, 0);
    if (a + count > length) {
        // With length 1000, a = 950 and count = 100, the last 50 frames are zeros; from a = 1200
        // all 100 are.
        const int zeros = int(std::min<std::int64_t>(a + count - length, count));
        count -= zeros;
        std::fill_n(out + size_t(count) * size_t(traces), size_t(zeros) * size_t(traces), 0.0f);
    }
    if (count <= 0)
        return;
    // The end was just cut to the present length, so passing the known one means the chunk has
    // grown.
    if (a + count > m_nKnownLength)
        GrowTable();

    const int firstBlock = int(a / kBlockFrames);
    const int lastBlock = int((a + count - 1) / kBlockFrames);
    ++m_nReads;
    // A read that starts where the last one ended goes on with it: a reader
    // that takes a span piece by piece needs the blocks of the whole span.
    if (a != m_nLastReadEnd)
        m_nSpanFirstBlock = firstBlock;
    m_nLastReadEnd = a + count;
    // If a read of blocks 4 to 5 is continued by one of 6 to 7, the span is 4 blocks, and
    // TakeSamples lets that many stay.
    m_nLargestRead = std::max(m_nLargestRead, lastBlock - m_nSpanFirstBlock + 1);
    // A streaming reader moves forward, so blocks behind it go at once; otherwise an unbroken run
    // of reads would keep raising the limit and hold the whole run in memory.
    if (m_bStreaming) {
        for (int b = m_nHeldFrom; b < firstBlock; ++b)
            FreeSamples(b);
        m_nHeldFrom = firstBlock;
    }
    for (int b = firstBlock; b <= lastBlock; ++b) {
        Block& block = m_Blocks[size_t(b)];
        block.lastRead = m_nReads;
        if (!block.samples) {
            TakeSamples(b, firstBlock, lastBlock);
            if (b == 0) {
                LoadBlock(0, true, block.samples.get());
            } else {
                Block& previous = m_Blocks[size_t(b - 1)];
                // The filters may hold the state of some other block, so they are set to the end
                // of the previous one before this block is filtered.
                if (previous.state) {
                    RestoreState(previous);
                } else {
                    // Warm-up: the block before, filtered from the steady
                    // state of its first frame; only its end state is kept.
                    m_WarmUp.resize(size_t(kBlockFrames) * size_t(traces));
                    LoadBlock(b - 1, true, m_WarmUp.data());
                    SaveState(previous);
                }
                LoadBlock(b, false, block.samples.get());
            }
            // Must come before the filters are used for another block, or this block's end state
            // is lost.
            SaveState(block);
        }
        // Only the first block starts part-way and only the last may end early. With blocks longer
        // than 20 frames, a = kBlockFrames - 10 and count = 30 copy the last 10 frames of block 0,
        // then frames 0 to 19 of block 1.
        const std::int64_t from = b == firstBlock ? a - std::int64_t(b) * kBlockFrames : 0;
        const std::int64_t to =
            std::min<std::int64_t>(kBlockFrames, a + count - std::int64_t(b) * kBlockFrames);
        const size_t values = size_t(to - from) * size_t(traces);
        std::memcpy(out, block.samples.get() + size_t(from) * size_t(traces), values * sizeof(float));
        out += values;
    }
}
