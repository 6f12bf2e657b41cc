#pragma once
// The spectral analysis beside an EEG view's trace pane, in one of three
// forms (the analysis type): 1 one power spectrum per trace as bars over a
// frequency axis, 2 one map of the head per rhythm band, 3 a table of band
// values; 0 hides it. While the view is live it analyses the newest epoch;
// for a record it averages the epochs of the selection, or of the visible
// stretch without one. It recomputes only when marked, at most every
// 500 ms; a long stretch is computed on a worker while the previous result
// stays shown with a progress text.

#include "core/drawing/CDibDC.h"
#include "display/CMapInterpolation.h"
#include "display/CSpectralWorker.h"
#include "display/SpectralAnalysis.h"

#include <QElapsedTimer>
#include <QWidget>

#include <cstdint>
#include <memory>

class CHookup;
class CVmView;
class QTimer;

/// One printed page of the analysis, as the printing hands it over.
struct AnalysisPage {
    CRect printable;          // the page setup's printable rectangle, device pixels
    int lineWidth = 6;        // the page setup's "LineWidth"
    bool blackAndWhite = false;
    bool preview = false;
    double pixelsPerMm = 0;   // the device's horizontal resolution
    int logPixelsY = 96;      // for the font's point size
    int page = 1;
    QString header;           // expanded already
    QString footer;
};

class AnalisWnd : public QWidget
{
public:
    static constexpr int kTimerMs = 500;
    /// Frames above which a record's computation runs on the worker.
    static constexpr std::int64_t kWorkerFrames = 1 << 17;

    explicit AnalisWnd(CVmView* view);
    ~AnalisWnd() override;

    /// -1 the stored "AnalysisType", 0 hides (nothing stored), else stored;
    /// anything but 1, 2 and 3 becomes 1.
    void SetAnalysisType(int type);
    int GetAnalysisType() const { return m_nType; }
    /// The analysed data or their scaling may have changed; a computation
    /// under way for the old data is never shown.
    void SetRecalc();
    bool IsRecalc() const { return m_bRecalc; }
    /// Computes when marked and the view has a hookup.
    void Compute();
    /// The last computation is 500 ms old (or there was none).
    bool IsDue() const { return !m_LastCompute.isValid() || m_LastCompute.elapsed() >= kTimerMs; }
    /// True while a worker computes the next result.
    bool IsComputing() const { return m_bComputing; }
    /// Waits for the worker's result and takes it (tests, tools).
    void WaitForResult();
    void SetWorkerFrames(std::int64_t frames) { m_nWorkerFrames = frames; }

    const SpectralResult& GetResult() const { return m_Result; }
    /// Why the result holds no spectrum, shown under the epoch count; empty
    /// when it holds one.
    QString GetNote() const;
    const SpectralSettings& GetSettings() const { return m_Settings; }

    /// Draws one page through \a dc (a printer or a picture).
    void Print(CDC& dc, const AnalysisPage& page);
    /// Puts the results on the clipboard as text.
    void CopyText();
    QString GetText() const { return SpectraToText(m_Result, m_nType); }

    /// The label under band \a band's map on screen: name, scale, unit.
    QString GetMapLabel(int band) const;

    int FreqToX(double hz) const;
    double XToFreq(int x) const;
    static int GetMapCellWidth(int width, int height, int n) { return MapCellWidth(width, height, n); }

    /// The frequency selection (Hz): anchor and moving end; equal: none.
    double m_dSelAnchor = 0;
    double m_dSelEnd = 0;

    /// Draws the window's content into \a dc, \a width x \a height.
    void Draw(CDibDC& dc, int width, int height);

    /// Makes the maps' raster for the view's montage and \a hookup, unless
    /// the one made last covers the same electrodes, places and method.
    /// It is shown with the result of the computation that made it.
    void BuildMapGrid(const CHookup* hookup);
    void FreeMapGrid();
    /// One band's map of the shown result into \a rect, over the head;
    /// only the head while no raster fits the "GridType" of the settings.
    void DrawMap(CDibDC& dc, const CRect& rect, int band, double scale, bool grey);
    /// The raster shown (tests).
    const CMapInterpolation* GetMapGrid() const { return m_pMapGrid.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString MapLabel(size_t band, double scale) const;
    void OnTimer();
    void OnResult(std::uint64_t generation, SpectralResult result);
    void DrawSpectra(CDibDC& dc, int W, int B, int h);
    void DrawMaps(CDibDC& dc, int W, int H, int B, int h);
    void DrawValues(CDibDC& dc, int B);
    void PrintSpectra(CDC& dc, const AnalysisPage& page, const CRect& P, int usable, int h, int cw10, int pen);
    void PrintMaps(CDC& dc, const AnalysisPage& page, const CRect& P, int usable, int h);
    void PrintValues(CDC& dc, const CRect& P, int h);
    /// The amplitude of a record over the selected bins.
    double SelectionValue(const CTraceSpectrum& s) const;

    CVmView* m_pView;
    int m_nType = 0;
    bool m_bRecalc = true;
    QTimer* m_pTimer = nullptr;
    QElapsedTimer m_LastCompute;
    SpectralSettings m_Settings;
    SpectralResult m_Result;
    CSpectralWorker m_Worker;
    std::uint64_t m_nGeneration = 0;
    bool m_bComputing = false;
    std::int64_t m_nWorkerFrames = kWorkerFrames;
    CDibDC m_Surface;
    QPoint m_lastMove{-1, -1};
    std::shared_ptr<CMapInterpolation> m_pMapGrid;  // the shown result's
    std::shared_ptr<CMapInterpolation> m_pNextMapGrid; // the computation's under way
};
