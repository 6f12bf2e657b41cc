#pragma once
// What the EEG view, its caches and its drawing ask of the application:
// the colours, fonts and display settings of the workstation, the shared
// drawing surface and the count of samples the file caches hold. The
// application object implements it and registers itself at start-up; tests
// and tools register their own.

#include "display/SpectralSettings.h"
#include "platform/WinTypes.h"

#include <QFont>
#include <QPoint>
#include <QString>

#include <vector>

class CCmdTarget;
class CDibDC;
class CDrawPool;
class CVmDoc;
class CVmEvent;
class QComboBox;

/// The view's colours, in the order of the application's colour table.
enum class ViewColor : int {
    Background = 0, // "Bk color"
    NamedInterval,  // "Named interval"
    Selection,      // "Selection"
    Event,          // "Event"
    EventBackground,// "Event background"
    Grid1s,         // "1s grid"
    Grid02s,        // "0.2s grid"
    FragmentEnd,    // "Fragment end"
    Trace1,         // "Trace Color1" .. "Trace Color8"
    Map0 = 16,      // "Map color 0%" .. "Map color 100%"
    AnalysisBackground = 27, // "Analysis Bk color"
    AnalysisText,   // "Analysis text color"
    SpectraFill,    // "Spectra fill color"
    Spectra,        // "Spectra color"
};
inline constexpr int kViewTraceColors = 8;

enum class ViewFont : int {
    Traces, // the trace labels and event labels
    Small,  // time labels ("Small Fonts", 7 points)
    Banner, // the monitoring caption ("Arial", 36 pixels)
};

/// The application's lists of steps for the view's scales.
enum class ScaleList : int {
    PaperSpeed,  // "x_scale_tab", mm/s
    Sensitivity, // "y_scale_tab", µV/mm
    HighPass,    // "hp_scale_tab", Hz
    LowPass,     // "lp_scale_tab", Hz
};
/// A list's value when the settings have none: numbers separated by blanks.
QString ScaleListDefault(ScaleList list);

/// The main window's list windows that make room for recording.
enum class ListWindow : int { Events, EventsSummary, Intervals, IntervalsSummary, AddEvent };

class ViewServices
{
public:
    virtual ~ViewServices() = default;

    /// A colour of the table; Trace1 + n for trace colour n (0..7).
    virtual COLORREF GetViewColor(ViewColor color, int traceIndex = 0) const = 0;
    virtual QFont GetViewFont(ViewFont font) const = 0;
    /// "Mashtab": screen pixels in 30 mm of paper.
    virtual int GetScreenScale() const = 0;
    /// "RestoreCoef" as stored; the drawing makes it an allowed factor.
    virtual int GetRestoreCoef() const = 0;
    /// "Astronomic": time labels give the time of day, else the time since
    /// the record's start.
    virtual bool IsAstronomicTime() const = 0;
    /// "Scrolling": live data scroll the pane, else a cursor sweeps it.
    virtual bool IsScrolling() const = 0;
    /// "DischargeFilters": high-pass sections recover after artefacts.
    virtual bool GetDischargeFilters() const = 0;
    /// Switches "DischargeFilters" for the caches built from now on.
    virtual void SetDischargeFilters(bool) {}
    /// "Split": where a new view puts its analysis splitter (0..1).
    virtual double GetAnalysisSplit() const = 0;
    /// The caption shown while monitoring without recording.
    virtual QString GetMonitorBanner() const = 0;
    /// Adds (or, negative, removes) samples held by file caches; the
    /// application drops every view's file caches when they pass its limit.
    virtual void AddCachedSamples(long long count) = 0;
    /// The one off-screen surface the views paint through.
    virtual CDibDC& GetSharedSurface() = 0;
    /// Threads that help the painting thread draw traces; null: it draws
    /// alone.
    virtual CDrawPool* GetDrawPool() { return nullptr; }
    /// Where the view's context menus are updated and send their commands:
    /// the main window's route, which reaches the active view first and the
    /// frame's and the application's commands after it. Null: the view
    /// alone.
    virtual CCmdTarget* GetCommandRoute() { return nullptr; }

    // Navigation. The defaults are the settings' own defaults, for tools
    // and tests without an application around them.

    /// A list of scale steps, in increasing order.
    virtual std::vector<double> GetScaleList(ScaleList list) const;
    /// "SmoothDrive": the navigation keys and the wheel scroll smoothly.
    virtual bool IsSmoothDrive() const { return true; }
    /// "MouseTolerance" (0 .. 10).
    virtual int GetMouseTolerance() const { return 3; }
    virtual void SetMouseTolerance(int) {}
    /// A hint of \a text (lines separated by "\n") with its bottom edge at
    /// the screen point \a at, centred on it.
    virtual void ShowCursorHint(const QString& /*text*/, QPoint /*at*/) {}
    virtual void HideCursorHint() {}

    // Spectral analysis. The defaults are the settings' own defaults.

    /// "Spectums", the bands of "Map", "GridType", "MapsAbsVal", "Mashtab".
    virtual SpectralSettings GetSpectralSettings() const;
    /// The map colour of \a value 0..256 (256: the 100 % stop), or its
    /// grey; the default stops without settings.
    virtual COLORREF GetMapColor(int value, bool colour) const;

    // Live monitoring and recording. The defaults do nothing, for tools and
    // tests without an application around them.

    /// Power saving (screen saver, sleep) is held off while a view is live;
    /// the calls nest.
    virtual void AllowPowerSaving(bool) {}
    /// True while the driver runs without a real device behind it.
    virtual bool QueryDriverFlag() const { return false; }
    /// "DoLayout": the list windows make room for recording.
    virtual bool IsDoLayout() const { return false; }
    /// Shows or hides one of the main window's list windows.
    virtual void ShowListWindow(ListWindow, bool) {}
    /// Leaves the main window's full-screen mode; false when not in it.
    virtual bool LeaveFullScreen() { return false; }
    /// "ImpedanceSettings": the automatic impedance check.
    struct AutoImpedance {
        bool on = false;
        int intervalMinutes = 10; // "AutoInterval"
        int durationSeconds = 5;  // "AutoDuration"
    };
    virtual AutoImpedance GetAutoImpedance() const { return {}; }
    /// True while an impedance check runs; \a seconds: how long it runs, or
    /// how long ago the last one ended.
    virtual bool GetImpedanceElapsed(int& seconds) const
    {
        seconds = 0;
        return false;
    }
    /// Opens the impedance check, or closes the open one.
    virtual void ToggleImpedance() {}

    // Events and the tool bar. The defaults have none.

    /// The application's event templates, in order (no reference taken).
    virtual std::vector<CVmEvent*> GetEventTemplates() const { return {}; }
    /// The main window's combo box of command 32794, 32796, 32797, 32834
    /// or 32844; null when there is none.
    virtual QComboBox* GetToolbarCombo(UINT /*id*/) const { return nullptr; }

    /// A new, empty record in a window of its own; null when none opens.
    virtual CVmDoc* NewDocument() { return nullptr; }

    // Video in the view. The defaults do nothing.

    /// The status bar shows what changed in the active view.
    virtual void UpdateStatusBar() {}
    /// A folder where a missing video file was found goes first in the
    /// list of video folders ("VideoDir" .. "VideoDir5").
    virtual void AddVideoFolder(const QString& /*folder*/) {}
};

/// The registered services, or null before any registered.
ViewServices* GetViewServices();
/// Registers \a services (null to unregister); the caller keeps ownership.
void SetViewServices(ViewServices* services);
