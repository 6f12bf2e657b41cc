#pragma once
// Everything of the EEG view that is not a window: the record it shows
// through its sample caches, the display settings, the time axis that maps
// record time to pixels, the layout of the trace pane and the drawing of
// any rectangle of it into a surface. CVmView (display/ui) wraps one and
// adds the windows; tools draw pages of a record with one directly.
//
// Record pixels count from the first chunk's start, the chunks side by side
// without gaps; they are 64-bit. Pane pixels are record pixels minus the
// scroll position (while live: minus the live offset). Pixels per second
// are always the double "Mashtab" x paper speed / 30.

#include "core/drawing/CDibDC.h"
#include "display/CEegViewParams.h"
#include "display/CFileSampleCache.h"
#include "display/CLiveSampleCache.h"
#include "model/CHookup.h"
#include "model/COwnedArray.h"
#include "model/CSampleRangeList.h"
#include "model/MontageLibrary.h"
#include "platform/COleDateTime.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class CVmDrv;
class CVmDoc;
class CVmEvent;
class EegStripSources;
class Recorder;

/// A point of a measurement: x in record pixels, y in pane pixels, the
/// value in µV.
struct CMeasurePoint {
    double x = 0;
    double y = 0;
    double value = 0;
};

class CEegDisplay
{
public:
    CEegDisplay();
    ~CEegDisplay();
    CEegDisplay(const CEegDisplay&) = delete;
    CEegDisplay& operator=(const CEegDisplay&) = delete;

    // --- the record ---

    /// Shows \a doc (not owned; null for none). The caches follow with
    /// RebuildFileCaches.
    void SetDocument(CVmDoc* doc);
    CVmDoc* GetDocument() const { return m_pDoc; }
    /// One file cache per chunk of the document, in chunk order.
    void RebuildFileCaches();
    void FreeFileCaches();
    /// 2 while live (both the live cache), else the number of file caches.
    int GetSampleCacheCount() const;
    CSampleCache* GetSampleCache(int i) const;
    CFileSampleCache* GetFileCache(int i) const { return m_FileCaches[size_t(i)].get(); }
    int GetFileCacheCount() const { return int(m_FileCaches.size()); }
    CLiveSampleCache& GetLiveCache() { return m_LiveCache; }
    bool IsLive() const { return m_pRecorder != nullptr; }

    /// The view's montage list: the library's montages and the record's.
    MontageLibrary& GetMontageLibrary() { return m_MontageLibrary; }
    /// For tools that show a record as it is stored, without the library:
    /// the record's montages, else the default montage of its hookup, else
    /// one trace per electrode; the current one as the record keeps it.
    void InitRecordMontages();
    CMontage* GetCurrentMontage() const { return m_MontageLibrary.GetCurrentMontage(); }
    /// Traces that take a row: all, or the shown ones under hide-hidden.
    int GetLaidOutTraceCount() const;

    // --- the time axis ---

    double GetPixelsPerSecond() const;
    /// The width of one source at \a pps: floor(frames / rate x pps).
    static std::int64_t SourceWidth(const CSampleCache& cache, double pps);
    std::int64_t GetTotalWidth() const;
    /// The first file cache whose right edge is at or beyond record pixel
    /// \a x, with the seconds from its left edge; -1 outside the record.
    int GetChunkIndexAt(std::int64_t x, double* seconds = nullptr) const;
    COleDateTime XToTime(std::int64_t x) const;
    /// The time under pane pixel \a x.
    COleDateTime GetTimeAt(int x) const;
    /// The record pixel of \a t at \a pps (0: the current one); \a inGap
    /// tells whether t fell outside every chunk (always while live).
    std::int64_t TimeToPixel(const COleDateTime& t, bool* inGap = nullptr, double pps = 0) const;
    /// The same walk in floating point over every chunk; with a sampling
    /// rate as \a rate the position is in samples.
    double TimeToSamplePos(const COleDateTime& t, bool* inGap, double rate) const;
    /// The x offset of the drawing: the scroll position, or while live the
    /// record pixel of the pane's left edge in live pixels.
    std::int64_t GetDrawOffset() const;

    /// The hookup in force: the recorder's while live, else that of the
    /// chunk at the pane's left edge, else the driver's; null when none.
    CHookup* GetHookup() const;
    /// The low-pass in force, limited to ceil(0.35 x Fs) of the chunk at
    /// record pixel \a x (the driver's rate without one, else 100 Hz).
    double GetLowPass(std::int64_t x = 0) const;
    double GetHighPass() const { return m_dHighPass; }
    /// m_Params filled from the current settings.
    CEegViewParams* GetViewParams();

    // --- the limits of the display settings (CEegDisplaySettings.cpp) ---

    static constexpr int kMinPaperSpeed = 10;       // mm/s
    static constexpr int kMinPaperSpeedMaster = 1;  // mm/s, in master mode
    static constexpr int kMaxPaperSpeed = 100000;   // mm/s
    static constexpr double kMaxHighPass = 35.0;    // Hz
    /// True while the application runs in master mode.
    static bool IsMasterMode();
    /// The application's current driver; null without one.
    static CVmDrv* CurrentDriver();
    /// \a v within the paper speeds allowed, whose floor is lower in master
    /// mode.
    static int ClampPaperSpeed(int v, bool master);
    /// The sampling rate the filters at record pixel \a x answer to: the
    /// live cache's while live, else that of the chunk under x, else the
    /// driver's, else 100 Hz.
    double GetFilterSampleRate(std::int64_t x) const;
    /// The hardware high-pass under the traces: the driver's while live,
    /// else the one stored with the chunk at the pane's left edge, else the
    /// driver's; 0 without any.
    double GetHardwareHighPass() const;
    // Each Apply returns false and changes nothing when the value, within
    // its limits, is the current one, or when it is refused.
    /// The record pixel under pane pixel \a anchorX stays under it; the
    /// selection scales with the speed.
    bool ApplyPaperSpeed(int v, int anchorX, bool master);
    /// Refuses 0, negative and non-finite values.
    bool ApplySensitivity(double v);
    /// A non-zero \a v below 1 Hz becomes 1, above the sampling rate at the
    /// pane's left edge that rate; 0 stands for the highest allowed.
    bool ApplyLowPass(double v);
    /// Within [0, 35] Hz, and outside master mode not below the hardware
    /// high-pass.
    bool ApplyHighPass(double v, bool master);
    /// The screen scale changed from \a oldScale: the scroll position
    /// (rounded to a multiple of 8) and the selection follow.
    void RescaleTime(int oldScale);
    /// \a text with its macros replaced, in one pass: &N the patient's
    /// names, &n the ID, &B the birth year, &A the age, &D the record date,
    /// &b the birth date, &V the paper speed, &S the sensitivity, &F the
    /// filters, &T the document's title. Anything else stays as it is.
    /// Macros insert kMaxHeaderInsert characters at most in all (names read
    /// from a file may be long, and each "&N" repeats them), and each is
    /// worked out once however often the text repeats it.
    QString ExpandHeaderText(const QString& text) const;
    static constexpr qsizetype kMaxHeaderInsert = 4096;

    // --- the pane ---

    /// The pane's client size.
    void SetPaneSize(int width, int height);
    CRect GetPaneRect() const { return CRect(0, 0, m_nPaneWidth, m_nPaneHeight); }
    /// Where the traces are laid out: below half a time label, above the
    /// time labels and the sync band.
    CRect GetTraceArea() const;

    // --- the follow position of the players ---

    /// The pane x of the follow position: trunc(pane width x m_dSyncPos).
    int GetSyncX() const;
    /// Its band, 8 pixels wide over the pane's height; false (no band)
    /// while live or without a player (m_bSyncCursor clear).
    bool GetSyncCursorRect(CRect& rect) const;
    /// Puts the follow position under pane x \a x, within 1 % of the
    /// pane's edges.
    void SetSyncPos(int x);
    static constexpr double kMinSyncPos = 0.01;
    static constexpr double kMaxSyncPos = 0.99;
    static constexpr int kSyncHalfWidth = 4;
    // Width of the mark at a fragment's end, in pixels.
    static constexpr int kFragmentEndWidth = 3;

    // --- events ---

    /// Sorts the document's events by time and links neighbours.
    void SortEvents();
    /// The label rectangle of \a e in pane pixels (empty in a gap); labels
    /// that would cover older neighbours stack downwards.
    CRect GetEventRect(CVmEvent* e);
    bool IsEventSelected(const CVmEvent* e) const;

    // --- drawing ---

    /// Draws everything of the pane inside \a update (pane pixels) into
    /// \a dc, whose origin is the pane's.
    void DrawTraces(CDibDC& dc, const CRect& update);
    void DrawBackgroundBands(CDibDC& dc, const CRect& update);
    /// The EEG strip of a video frame at \a time into \a rect of \a surface
    /// (which the caller filled white), the time at rect.left + \a cursorX:
    /// \a params' pixels per second and sensitivities scaled by its screen
    /// scale / 100 and / 30, its filters and montage (hidden traces take no
    /// row under its hide-hidden switch), one-second lines, chunk ends
    /// strictly inside, the cursor bar, nothing outside \a rect. It reads
    /// \a sources and its arguments only, so another thread may draw while
    /// the view paints.
    static void DrawEegVideo(CDibDC& surface, const CRect& rect, COleDateTime time,
                             const CEegViewParams& params, int cursorX, EegStripSources& sources);
    /// What a clip frame writes over that strip, in \a font: each trace's
    /// name at the top of the row the strip gives it, and at the right
    /// bottom a bar of 10 mm at \a params' screen scale with its microvolts
    /// beside it, in black on a transparent ground.
    static void DrawEegVideoLabels(CDibDC& surface, const CRect& rect, const CEegViewParams& params,
                                   const CFont& font);

    // --- measuring and the overlays (EegMeasuring.cpp) ---
    // The traces are read and interpolated here as they are drawn, so that
    // what is pointed at is what is drawn. Nothing is measured while live.

    /// The trace whose drawn point lies nearest to pane point (x, y): over
    /// every trace for \a trace -1, else over that one only; \a out takes
    /// the point. -1 when no point lies within kHitDistance pixels.
    int HitTestTrace(int x, int y, CMeasurePoint* out, int trace = -1);
    /// Puts the measurement on the wave or half-wave under pane point
    /// (x, y), swings below \a tolerance x 5 % of the largest one merged
    /// away; false (and the measurement cleared) when no trace is hit.
    bool MeasureWaveAt(int x, int y, int tolerance);
    static double PointDistance2(const CMeasurePoint& a, const CMeasurePoint& b);
    /// Drops the measurement and leaves the measuring mode.
    void ClearMeasurePoints();
    /// What the measurement reads: the amplitude, or the height above the
    /// line from start to end with the frequency of that period; empty
    /// when the cursor is not on the measured trace between its ends.
    QString GetMeasureText() const;
    /// Where the measurement's marks lie, pane pixels; empty without one.
    CRect GetMeasureRect() const;
    /// The measuring marks: crosses at the points, the line from start to
    /// end and the cursor's height above it (in the measuring mode only).
    void DrawMeasure(CDibDC& dc, std::int64_t scrollX);
    /// Shows or hides the frequency ruler, 80 x 40 mm of screen.
    void SetRuler(bool on);
    void DrawRuler(CDibDC& dc, const CRect& clip);
    /// Moves the ruler's centre to pane point \a at.
    void MoveRuler(CPoint at);
    /// One wheel step of the ruler's frequency, within kRulerMin .. kRulerMax.
    void RulerStep(bool towardUser);
    /// The scale marker, kept 10 mm inside the pane (m_ptScaleMarker is
    /// clamped in place).
    CRect GetScaleMarkerRect();
    void DrawScaleMarker(CDibDC& dc, const CRect& clip);
    /// "<sensitivity x 10> uV": the amplitude of 10 mm.
    QString TenMillimetreText() const;

    static constexpr int kHitDistance = 50;   // pixels
    static constexpr double kRulerStep = 1.02;
    static constexpr double kRulerMin = 1.0;  // Hz
    static constexpr double kRulerMax = 50.0; // Hz

    // Display settings (see the view), kept here so that the drawing and
    // the caches read them.
    int m_nPaperSpeed = 30;        // mm/s
    double m_dSensitivity = 7.0;   // µV/mm
    double m_dLowPass = 150.0;     // Hz; 0: the highest allowed
    double m_dHighPass = 0.0;      // Hz
    int m_bNotch50 = 1;
    int m_bHideHidden = 0;
    int m_bSynchro = 1;
    int m_bTimeLabels = 1;
    std::int64_t m_nScrollX = 0;   // record pixel at the pane's left edge
    int m_nSyncBandHeight = 17;    // the system's scroll-bar height

    // Live (set by the view's monitoring).
    Recorder* m_pRecorder = nullptr;
    int m_bRecording = 0;
    int m_nWriteX = 0;             // pane x of the newest drawn data
    double m_dDrawnFrame = 0;      // recorder frame drawn up to
    std::int64_t m_nStartFrame = 0;
    COleDateTime m_LiveStart;

    // Selection, selected events and the measurement.
    CSampleRangeList m_Selection;  // record pixels
    std::vector<CVmEvent*> m_SelectedEvents; // sorted by address
    bool m_bMeasuring = false;     // the manual measuring mode
    int m_nMeasureTrace = -1;      // the trace under the measuring cursor
    int m_nMeasureFixedTrace = -1; // the trace measured
    CMeasurePoint m_MeasureCursor;
    CMeasurePoint m_MeasureStart;
    CMeasurePoint m_MeasureEnd;

    // The overlays: the frequency ruler and the scale marker.
    bool m_bRuler = false;
    CRect m_rcRuler{100, 100, 400, 250}; // pane pixels
    double m_dRulerFreq = 8.0;           // Hz
    int m_bScaleMarker = 1;
    CPoint m_ptScaleMarker{2000, 2000};  // pane pixels

    // The follow position: a fraction of the pane's width, shown while a
    // player is open.
    double m_dSyncPos = 0.5;
    bool m_bSyncCursor = false;

    CEegViewParams m_Params;

private:
    /// The samples of one source around a record pixel, read and
    /// interpolated as the drawing does (see EegMeasuring.cpp).
    struct MeasureWindow;
    bool OpenMeasureWindow(std::int64_t X, MeasureWindow& w);
    void WindowPoints(const MeasureWindow& w, int trace, int row, std::vector<CMeasurePoint>& out);
    /// The centre of row \a row of \a rows in \a area, as the traces are
    /// laid out.
    static int RowCentre(const CRect& area, int row, int rows);
    /// Pixels per µV of \a trace: its own sensitivity, else the view's.
    static double TraceScale(const CVmTrace& trace, const CEegViewParams& params, int screenScale);
    /// Calls \a f(t, row, trace) for each trace of \a params' montage that
    /// takes a row under its hide-hidden switch, the rows counted from 0.
    template <class F>
    static void ForEachLaidOutTrace(const CEegViewParams& params, F&& f)
    {
        int row = 0;
        for (int t = 0; t < params.m_Montage.GetTraceCount(); ++t) {
            const CVmTrace& trace = *params.m_Montage.TraceAt(t);
            if (!(params.m_HideHidden && !trace.m_nActive))
                f(t, row++, trace);
        }
    }

    struct Strip;
    // The samples of one strip and where their points go.
    struct TraceRun {
        const float* samples = nullptr; // frame 0 of the strip, 8 read before it
        int stride = 0;                 // traces per frame
        int frames = 0;
        int factor = 1;
        double step = 1;                // pixels between points
        double xFirst = 0;
        double measuredFrom = 0, measuredTo = 0; // pane pixels
    };
    // One trace of a strip.
    struct TraceJob {
        int trace = 0;
        float scale = 1;  // pixels per µV
        float offset = 0; // its row's centre
        COLORREF colour = 0;
        bool measured = false;
    };
    // A helper thread's surface for a group of traces: rows top .. bottom
    // of the pane.
    struct GroupSurface {
        CDibDC surface;
        std::vector<float> points;
        int top = 0;
        int bottom = 0;
    };
    void DrawStripTraces(CDibDC& dc, const Strip& strip);
    static void DrawEegVideoSources(CDibDC& dc, const CRect& rect, const COleDateTime& time,
                                    const CEegViewParams& params, int cursorX,
                                    EegStripSources& sources, double pps);
    void DrawTraceJobs(CDibDC& dc, const TraceRun& run, const std::vector<TraceJob>& jobs);
    static void DrawTraceJob(CDibDC& dc, const TraceRun& run, const TraceJob& job, float* points);
    void DrawTimeGrid(CDibDC& dc, const CRect& update, const Strip& strip);
    void DrawSyncMarks(CDibDC& dc, const Strip& strip);
    void DrawEventLabels(CDibDC& dc, const CRect& update);
    void DrawLiveEventLabels(CDibDC& dc, std::int64_t offset);
    void DrawEventLabel(CDibDC& dc, CVmEvent* e, const CRect& rect);
    void DrawMonitorCaption(CDibDC& dc, std::int64_t offset);
    /// The bands end at \a bottom, the trace area's top.
    void DrawVideoBands(CDibDC& dc, const CRect& update, std::int64_t offset, int bottom);
    /// The text height of the small font ("1234").
    int SmallTextHeight() const;
    /// GetTraceArea with the small font's text height already measured.
    CRect TraceArea(int textHeight) const;
    QSize LabelSize(CVmEvent* e) const;
    /// The default montage of the record's (else the driver's) hookup, else
    /// one trace per electrode in use; empty without a hookup.
    CMontage* MakeHookupMontage() const;
    /// The current driver's hookup, copied under the driver's lock into
    /// m_DriverHookup at each call; null without a driver or hookup.
    CHookup* DriverHookup() const;

    CVmDoc* m_pDoc = nullptr;
    mutable CHookup m_DriverHookup;
    MontageLibrary m_MontageLibrary;
    std::vector<std::unique_ptr<CFileSampleCache>> m_FileCaches;
    CLiveSampleCache m_LiveCache;
    int m_nPaneWidth = 0;
    int m_nPaneHeight = 0;
    std::vector<float> m_Samples; // one strip's frames
    std::vector<float> m_Points;  // one trace's points
    std::vector<std::unique_ptr<GroupSurface>> m_Groups;
};
