#pragma once
// The value column of the trace labels: per trace of the montage (hidden
// ones included) a value over the one selected range, read as the traces
// are drawn (filtered): the peak-to-peak value, the last minus the first
// value, or the mean offset in mV. A long selection is read in pieces, one
// at a time, so that the caller can spread the work over idle passes.

#include "display/CEegViewParams.h"
#include "display/SelectionText.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CEegDisplay;
class CFileSampleCache;
class CSampleRangeList;

class CLabelValues
{
public:
    /// The value modes: 0 no column.
    static constexpr int kPeakToPeak = 1;
    static constexpr int kLastMinusFirst = 2;
    static constexpr int kMeanOffset = 3;
    /// Frames read at a time.
    static constexpr int kPieceFrames = 1024;

    CLabelValues();
    ~CLabelValues();

    /// Starts over for \a selection in \a mode, the montage and filters of
    /// the display as they are now. Anything but one range of non-zero
    /// length gives empty texts at once.
    void Start(CEegDisplay& display, const CSampleRangeList& selection, int mode);
    /// Reads one piece; true once the texts are done (also when nothing
    /// runs).
    bool Step(CEegDisplay& display);
    bool IsRunning() const { return m_bRunning; }
    void Cancel() { m_bRunning = false; }
    /// One text per trace of the montage, once done.
    const std::vector<QString>& GetTexts() const { return m_Texts; }

    /// What a trace's values give in \a mode.
    struct Sums {
        double max = 0, min = 0, sum = 0, first = 0, last = 0;
        std::int64_t count = 0;
    };
    static QString Format(int mode, const Sums& sums);

private:
    void Finish();

    bool m_bRunning = false;
    int m_nMode = 0;
    CEegViewParams m_Params;
    int m_nTraces = 0;
    std::vector<SelectionBlock> m_Blocks;
    size_t m_nBlock = 0;
    std::int64_t m_nDone = 0; // frames of the current block read
    std::unique_ptr<CFileSampleCache> m_pStream;
    std::vector<Sums> m_Sums;
    std::vector<float> m_Samples;
    std::vector<QString> m_Texts;
};
