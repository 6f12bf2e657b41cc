#pragma once
// The samples and the look of the EEG strip drawn into exported video
// frames, kept apart from any view: file caches of their own over the
// document's chunks (the view's caches are not thread-safe, and a view
// resets and rebuilds its own while it paints), with the colours and the
// interpolation setting taken when they were made.
//
// Made on the user-interface thread; afterwards CEegDisplay::DrawEegVideo
// may use them from any one thread at a time (the drawing holds their
// lock). The caches read the chunk files under the document's container
// lock, and they walk the record forwards as an export does, so they keep
// only the blocks around the frame being drawn and add nothing to the
// application's count of cached samples.

#include "display/CFileSampleCache.h"
#include "platform/COleDateTime.h"
#include "platform/WinTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CVmDoc;

class EegStripSources
{
public:
    static constexpr int kTraceColours = 8;

    /// One cache per chunk of \a doc, which outlives the sources.
    explicit EegStripSources(CVmDoc* doc);
    ~EegStripSources();
    EegStripSources(const EegStripSources&) = delete;
    EegStripSources& operator=(const EegStripSources&) = delete;

    int GetCount() const { return int(m_Caches.size()); }
    CFileSampleCache& GetSource(int i) { return *m_Caches[size_t(i)]; }

    /// Where \a t lies along the record at \a pps, in pixels from the first
    /// chunk's start, the chunks side by side as the strip lays them out
    /// (each floor(frames / rate x pps) wide); a time in a gap lies at the
    /// end of the chunks before it.
    double TimeToPosition(const COleDateTime& t, double pps) const;

    // The application's look when the sources were made.
    std::array<COLORREF, kTraceColours> m_TraceColours{}; // "Trace Color1" ..
    COLORREF m_GridColour = RGB(192, 192, 192);            // "1s grid"
    COLORREF m_FragmentEndColour = RGB(0, 0, 0);           // "Fragment end"
    int m_nRestoreCoef = 2;                                // "RestoreCoef"

private:
    friend class CEegDisplay;
    std::vector<std::unique_ptr<CFileSampleCache>> m_Caches;
    // One strip at a time; its scratch buffers.
    std::mutex m_Mutex;
    std::vector<float> m_Samples;
    std::vector<float> m_Points;
};
