#pragma once
// The sample cache of a view that monitors or records: it pulls what the
// recorder drained since the last read, filters it like the file caches do,
// and keeps the filtered samples of at least the last 600 seconds in a ring.
//
// Frame 0 is the recorder's frame at Attach; frames before it (down to the
// recorder's first) can be read too. A pull never reaches further back than
// the driver's ring still holds, and frames the cache cannot give (too old
// for either ring, or not yet drained) read as 0.
//
// The ring takes its memory a segment at a time as frames are written, so
// that the first picture costs what it pulls, not ten minutes of zeros.

#include "display/CSampleCache.h"

#include <functional>
#include <memory>
#include <vector>

class CBiquadCascade;
class Recorder;

class CLiveSampleCache : public CSampleCache
{
public:
    /// Seconds of filtered samples the ring holds at least.
    static constexpr int kRingSeconds = 600;
    /// The ring takes its memory in pieces of this many floats (1 MiB).
    static constexpr int kSegmentFloats = 1 << 18;

    CLiveSampleCache();
    ~CLiveSampleCache() override;

    /// Takes the recorder's frame position as frame 0, the current driver's
    /// rate and the application time; the next read builds the cache.
    void Attach(Recorder* recorder);
    Recorder* GetRecorder() const { return m_pRecorder; }
    std::int64_t GetStartFrame() const { return m_nStartFrame; }

    double GetSampleRate() const override { return m_dRate; }
    std::int64_t GetSampleCount() const override;
    void ReadSamples(const CEegViewParams& params, std::int64_t first, int count,
                     float* out) override;
    CHookup* GetHookup() const override;
    COleDateTime GetStartTime() const override { return m_StartTime; }
    void Reset() override;
    int GetSyncCount() const override;
    double GetSyncPosition(int i) const override;
    bool IsTraceActive(int t) const override;

    /// Floats of the ring (0 before the first read), for tests.
    std::int64_t GetRingSize() const { return m_nRingSize; }
    /// Floats of the ring's memory taken so far, for tests.
    std::int64_t GetRingAllocated() const;

private:
    void Build(std::int64_t available);
    int ResolveRow(const QString& name) const;
    /// Filters the frames drained since the last pull into the ring.
    void Pull(std::int64_t available, bool preload);
    /// Filters \a n frames starting at cache frame \a next, whose raw
    /// values are in m_Frames; zeros when \a frames is null.
    void FilterPiece(std::int64_t next, int n, bool haveFrames, bool preload);
    void WriteRing(std::int64_t frame, const float* values, int frames);
    void ReadRing(std::int64_t frame, float* values, std::int64_t frames);
    using RingPiece =
        std::function<void(std::unique_ptr<float[]>& segment, std::int64_t offset, std::int64_t count)>;
    /// Calls \a piece with each segment, offset and length of the ring
    /// slots of \a frames frames from \a frame on.
    void ForRingPieces(std::int64_t frame, std::int64_t frames, const RingPiece& piece);
    std::int64_t RingFrames() const;

    Recorder* m_pRecorder = nullptr;
    std::int64_t m_nStartFrame = 0;
    double m_dRate = 0;
    COleDateTime m_StartTime;
    bool m_bBuilt = false;
    std::int64_t m_nNextFrame = 0;
    std::int64_t m_nValidFrom = 0; // frames before it were never written
    std::int64_t m_nRingSize = 0;  // floats, a power of two
    std::int64_t m_nMask = 0;
    int m_nSegmentShift = 0;       // a segment holds 1 << shift floats
    std::vector<std::unique_ptr<float[]>> m_Segments; // null until written

    int m_nRows = 0;     // R: the hookup's active size
    int m_nChannels = 0; // values per frame of the recorder's ring
    struct Pseudo {
        QString name;
        std::vector<int> rows; // empty when a name is unknown
    };
    std::vector<Pseudo> m_Pseudo;
    std::vector<int> m_First, m_Second; // row per trace, -1 unresolved
    std::vector<bool> m_Active;

    std::vector<float> m_Frames; // raw frames of one piece
    std::vector<float> m_Rows;   // its rows: electrodes, zeros, pseudo-electrodes
    std::vector<const float*> m_FirstIn, m_SecondIn; // each trace's inputs in m_Rows
    std::vector<float> m_Output;
};
