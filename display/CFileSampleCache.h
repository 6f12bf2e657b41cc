#pragma once
// The sample cache of one recorded chunk of a document. Samples are read
// and filtered on demand in blocks of 2000 frames, kept once filtered, and
// the filters' state at the end of every block is saved, so that any block
// can be filtered on from the block before it; a block whose predecessor is
// unknown starts from a one-block warm-up whose filters begin in the steady
// state of its first frame.
//
// A cache keeps the samples of as many blocks as its largest read touched
// (reads each starting where the last ended count as one), and at least
// kMinHeldBlocks: a block beyond them takes the memory of the one read
// longest ago (its end state stays, so it filters again exactly
// as before when it is read again). A page turn thus reuses the memory of
// the page before instead of taking fresh memory.
//
// The chunk may grow while it is recorded: a read past the length last seen
// loads the last block again. Reads of the chunk file take the document's
// container lock; a read that comes back short gives zeros for what is
// missing (and one line in the cache log).

#include "display/CSampleCache.h"

#include "core/CRefObject.h"

#include <memory>
#include <vector>

class CBiquadCascade;
class CChunk;
class CVmDoc;

class CFileSampleCache : public CSampleCache
{
public:
    static constexpr int kBlockFrames = 2000;
    static constexpr int kMinHeldBlocks = 8;

    CFileSampleCache();
    ~CFileSampleCache() override;

    /// Binds the cache to chunk \a index of \a doc's chunk list (the cache
    /// holds a reference on the chunk).
    void Attach(CVmDoc* doc, int index);
    CChunk* GetChunk() const { return m_pChunk.get(); }
    /// For a worker that walks the chunk forwards: the cache is left out of
    /// the application's count of cached samples, and a read drops the
    /// samples of the blocks before it (their filter states stay).
    void SetStreaming() { m_bStreaming = true; }
    /// One streaming cache per chunk of \a doc, for a worker that reads
    /// the record apart from the views; the high-pass sections' discharge
    /// switch is fixed to \a discharge. Made on the user-interface thread.
    static std::vector<std::unique_ptr<CFileSampleCache>> MakeWorkerCaches(CVmDoc* doc, bool discharge);
    COleDateTime GetEndTime() const;

    double GetSampleRate() const override;
    std::int64_t GetSampleCount() const override;
    void ReadSamples(const CEegViewParams& params, std::int64_t first, int count,
                     float* out) override;
    CHookup* GetHookup() const override;
    COleDateTime GetStartTime() const override;
    void Reset() override;
    int GetSyncCount() const override;
    double GetSyncPosition(int i) const override;
    bool IsTraceActive(int t) const override;

    /// Blocks read from the file so far (warm-ups included), for tests and
    /// benchmarks.
    long long GetBlockLoads() const { return m_nBlockLoads; }
    /// Blocks' memory taken anew rather than from a block let go, for tests.
    long long GetBufferAllocations() const { return m_nBufferAllocations; }
    /// Blocks whose filtered samples are held now.
    int GetHeldBlockCount() const;
    /// Block \a b holds its filtered samples / a saved end state.
    bool HasBlockSamples(int b) const;
    bool HasBlockState(int b) const;

private:
    struct Block {
        std::unique_ptr<unsigned char[]> state;
        std::unique_ptr<float[]> samples;
        long long lastRead = 0; // the read that last used the samples
    };
    struct TraceInputs {
        const float* first = nullptr;
        const float* second = nullptr;
        bool valid = false;
    };
    struct PseudoAverage {
        QString name;
        std::vector<int> rows;
        std::vector<float> averaged; // empty when a name is unknown
    };

    void Build();
    const float* ResolveRow(const QString& name) const;
    /// Reads and filters block \a b into \a out (2000 x traces floats).
    void LoadBlock(int b, bool preload, float* out);
    /// Reads block \a b's frames into the scratch rows; returns the frames.
    int ReadRows(int b);
    void SaveState(Block& block) const;
    void RestoreState(const Block& block);
    /// Memory for block \a b's samples; lets go of the block read longest
    /// ago outside blocks \a firstBlock .. \a lastBlock when the cache
    /// holds its share.
    void TakeSamples(int b, int firstBlock, int lastBlock);
    void FreeSamples(int b);
    void GrowTable();
    void Count(long long samples);

    CVmDoc* m_pDoc = nullptr;
    CRefPtr<CChunk> m_pChunk;
    bool m_bBuilt = false;
    std::vector<Block> m_Blocks;
    int m_nKnownLength = 0;
    int m_nRows = 0;                 // R: channels stored per frame
    std::vector<float> m_Scratch;    // (R + 1) rows of 2000, row R zeros
    std::vector<TraceInputs> m_Inputs;
    std::vector<PseudoAverage> m_Pseudo;
    int m_nStateSize = 0;            // bytes of one block's saved state
    std::vector<float> m_WarmUp;     // the output of a warm-up block
    std::vector<unsigned char> m_Raw;
    long long m_nCounted = 0;        // samples added to the application's count
    long long m_nBlockLoads = 0;
    long long m_nBufferAllocations = 0;
    long long m_nReads = 0;
    int m_nLargestRead = 0;                // blocks, of one read or of reads in a row
    int m_nSpanFirstBlock = 0;             // of the reads in a row
    std::int64_t m_nLastReadEnd = -1;      // data frame just after the last read
    std::vector<int> m_Held;               // blocks holding samples
    std::unique_ptr<float[]> m_pSpare;     // the memory of a block let go
    bool m_bShortReadLogged = false;
    bool m_bStreaming = false;
    int m_nHeldFrom = 0;             // streaming: no samples held below this block
};
