#pragma once
// The view of one EEG record inside its child frame: from left to right the
// trace labels, a splitter, the trace pane EEGWnd and (when shown) the
// analysis window behind a second splitter; the scroll bar lies under the
// pane. The record, its caches, the display settings and the drawing are
// those of the view's CEegDisplay; the view adds the windows, the document
// updates, the idle work, the context menus and its commands.
//
// User-interface thread only.

#include "core/messages/AppMessage.h"
#include "core/CRefObject.h"
#include "core/messages/CCmdTarget.h"
#include "display/CEegDisplay.h"
#include "display/ScrollAnimation.h"
#include "storage/CDocumentView.h"
#include "storage/RecorderView.h"

#include <QImage>

#include <array>
#include <functional>
#include <memory>
#include <QPointer>
#include <QWidget>

class ARange;
class AnalisWnd;
class IntervalListModel;
class CDC;
class CLabelValues;
class CMyScrollBar;
class CVmDoc;
class CVmDocContent;
class CWndCapture2;
class CVideoSegment;
class CWndVideoOut;
class EEGWnd;
class EegStripSources;
class QKeyEvent;
class MontageListModel;
class QMouseEvent;
class CNoDeviceDlg;
class CWndVideoClipExport;
class QTimer;
class QWheelEvent;
class ViewPlayer;
class EventListModel;
class QComboBox;
class QMenu;

class CVmView : public CMessageReceiver<QWidget>,
                public CDocumentView,
                public RecorderView,
                public CCommandMap,
                public MontageLibraryHost
{
    Q_OBJECT
public:
    static constexpr int kSplitterWidth = 6;

    /// A view of \a doc, which it joins; the document outlives the view.
    explicit CVmView(CVmDoc* doc, QWidget* parent = nullptr);
    ~CVmView() override;

    CVmDoc* GetDocument() const { return m_pDoc; }
    EEGWnd* GetEegWnd() const { return m_wndEeg; }
    AnalisWnd* GetAnalysisWnd() const { return m_wndAnalysis; }
    CEegDisplay& GetDisplay() { return m_Display; }

    /// Takes the view's settings from the profile, then the document's
    /// (update hint 0).
    void OnInitialUpdate();
    /// The frame made this view active (or not).
    void OnActivateView(bool activate);
    void OnUpdate(CDocumentView* sender, UINT hint, CObject* hintObject) override;
    QObject* GetViewWindow() override { return this; }

    // The record and its time axis (see CEegDisplay).
    CMontage* GetCurrentMontage() const { return m_Display.GetCurrentMontage(); }
    MontageLibrary& GetMontageLibrary() { return m_Display.GetMontageLibrary(); }
    /// The rows of the montage list window for this view.
    MontageListModel* GetMontageListModel() const { return m_pMontageList.get(); }
    int GetPaperSpeed() const { return m_Display.m_nPaperSpeed; }
    double GetSensitivity() const { return m_Display.m_dSensitivity; }
    double GetPixelsPerSecond() const { return m_Display.GetPixelsPerSecond(); }
    double GetLowPass(std::int64_t x = 0) const { return m_Display.GetLowPass(x); }
    double GetHighPass() const { return m_Display.GetHighPass(); }
    CEegViewParams* GetViewParams() { return m_Display.GetViewParams(); }
    CHookup* GetHookup() const { return m_Display.GetHookup(); }
    Recorder* GetLiveRecorder() const { return m_Display.m_pRecorder; }
    /// The window shown while a start waits for the device.
    CNoDeviceDlg* GetNoDeviceDlg() const { return m_pNoDevice; }
    CSampleRangeList& GetSelectionRanges() { return m_Display.m_Selection; }
    int GetSampleCacheCount() const { return m_Display.GetSampleCacheCount(); }
    CSampleCache* GetSampleCache(int i) const { return m_Display.GetSampleCache(i); }
    std::int64_t GetTotalWidth() const { return m_Display.GetTotalWidth(); }
    int GetChunkIndexAt(std::int64_t x, double* seconds = nullptr) const
    {
        return m_Display.GetChunkIndexAt(x, seconds);
    }
    COleDateTime XToTime(std::int64_t x) const { return m_Display.XToTime(x); }
    COleDateTime GetTimeAt(int x) const { return m_Display.GetTimeAt(x); }
    std::int64_t TimeToPixel(const COleDateTime& t, bool* inGap = nullptr, double pps = 0) const
    {
        return m_Display.TimeToPixel(t, inGap, pps);
    }
    double TimeToSamplePos(const COleDateTime& t, bool* inGap, double rate) const
    {
        return m_Display.TimeToSamplePos(t, inGap, rate);
    }
    /// When the trace pane lies under \a screen: the pane and the time
    /// under the point.
    bool TimeAtScreenPoint(QPoint screen, QWidget** wnd, COleDateTime* t) const;
    void RebuildFileCaches();
    void FreeFileCaches();

    // Layout.
    /// 1: the label splitter, 2: the analysis splitter.
    CRect GetSplitterRect(int which) const;
    /// Cell \a index of the label column (part 0 whole, 1 name, 2 value);
    /// -1 the cell under the traces, -3 the one above them, -2 the column.
    CRect GetTraceRect(int index, int part = 0) const;
    void RecalcLayout();
    CRect GetTraceArea() const { return m_Display.GetTraceArea(); }

    /// Paints \a rect of the pane through the shared surface into \a dc.
    void PaintPaneRect(CDC& dc, const CRect& rect);
    void DrawTraces(CDibDC* surface, const CRect& update) { m_Display.DrawTraces(*surface, update); }
    /// The EEG strip of a video clip's frame (see CEegDisplay).
    void DrawEegVideo(CDibDC& surface, const CRect& rect, COleDateTime time, const CEegViewParams& params,
                      int cursorX, EegStripSources& sources)
    {
        m_Display.DrawEegVideo(surface, rect, time, params, cursorX, sources);
    }
    /// The pane's mouse, forwarded by EEGWnd; selection, events and
    /// measuring take it up.
    void OnPaneMouse(QMouseEvent* event);
    void OnPaneContextMenu(QPoint globalPos, bool keyboard);
    /// The analysis window's menu (CVmViewAnalysis.cpp).
    void OnAnalysisContextMenu(QPoint globalPos);
    /// Print (with the print dialog, or \a withDialog false: at once) and
    /// print preview of the view (CVmViewPrint.cpp).
    void OnFilePrint(bool withDialog);
    void OnFilePrintPreview();

    // Moving along the record (CVmViewNavigation.cpp). Nothing moves while
    // the view is live.
    /// Moves the record by \a dx pixels, so that the pane's left edge stays
    /// within [0, the total width]; only the strip that comes into view
    /// repaints. A scroll started from inside a scroll (of any view) does
    /// nothing.
    void ScrollBy(std::int64_t dx);
    void ScrollTo(std::int64_t x) { ScrollBy(x - m_Display.m_nScrollX); }
    /// Moves the pane's pixels by \a shift, less than its width; the scale
    /// marker, the ruler and the follow position stay where they are.
    void ScrollPanePixels(int shift);
    /// What the analysis window shows may have changed: a result under way
    /// for the data as they were is dropped, and the window computes again.
    void MarkAnalysisDirty();
    /// The scroll bar follows the record's width, the pane and the scroll
    /// position; it hides while live and while the record fits the pane.
    void UpdateScrollBar();
    /// The scroll bar's marks follow the document's events.
    void UpdateEventMarks();
    CMyScrollBar* GetScrollBar() const { return m_wndScrollBar; }
    /// Smooth scrolling towards a speed of \a target (100: 0.2 px/ms at
    /// the default screen scale); 0 stops it at once.
    void StartAnimation(int target);
    /// One step of the smooth scrolling (WM_VIEW_ANIMATE, every 10 ms
    /// while it runs).
    void AnimationStep();
    /// Nothing is selected and the mouse-scroll key is held: a drag in the
    /// pane moves the record.
    bool IsMouseScrollMode() const;
    /// Scrolls \a e's label to the middle of the pane.
    void CenterOnEvent(CVmEvent* e);

    // Events (CVmViewEvents.cpp).
    /// Puts a copy of \a e into the record (while live: into the
    /// recording), never \a e itself: a state's text makes it that state,
    /// a state repeated warns, and a zero time stands for now (live) or for
    /// the pane's centre. Not live, the insertion is an undo step and the
    /// copy becomes the selected event.
    void InsertEvent(CVmEvent* e);
    /// Selects \a e alone, or with \a add among the selected; null
    /// selects none.
    void SelectEvent(CVmEvent* e, bool add);
    const std::vector<CVmEvent*>& GetSelectedEvents() const { return m_Display.m_SelectedEvents; }
    /// The add-event list's notifications: 1080 inserts \a e now, 1081
    /// takes back the last insertion of this view, once.
    LRESULT OnAddEventNotify(UINT code, CVmEvent* e);
    /// One minute of a running hyperventilation (timer 16).
    void OnHyperventilationMinute();
    bool IsHyperventilationTimed() const;
    /// The events list's refresh on the update pass.
    void UpdateEventList();
    EventListModel* GetEventListModel() const { return m_pEventList.get(); }
    /// The events list's own notifications.
    void OnEventRowsSelected(const std::vector<int>& rows);
    void OnEventColumnClick(int column);
    /// One event the user may change is selected, and it shows its label
    /// (a state shows its fixed text, whatever its label says).
    bool CanRenameEvent() const;
    /// A new text for the selected event; false when nothing changed.
    bool RenameSelectedEvent(const QString& text);
    /// The document's events as the clipboard text of command 333.
    QString EventListText() const;
    /// The templates' items of the insert-event popup, 20 at most.
    void AddTemplateItems(QMenu* menu);
    int m_nEventSortColumn = 1;
    bool m_bEventSortDesc = false;
    int m_nCurrentEventSide = -1;
    bool m_bEventsUpdating = false;
    CVmEvent* m_pRenameEvent = nullptr;
    int m_nLastStateGroup = -1;
    int m_nLastStateValue = -1;
    int m_nHvMinutes = 0;
    /// The status bar's time picker: the time it shows when it takes the
    /// focus, and a time of day picked in it, which the record jumps to on
    /// the nearest day.
    COleDateTime OnTimePickerFocus() const;
    void OnTimePickerChange(int hour, int minute, int second);

    // The selection, the clipboard and editing (CVmViewSelection.cpp). The
    // selection is pairs of record pixels; the document keeps it as times.
    /// Starts a pair at record pixel \a x, replacing the selection when
    /// \a clear is set.
    void StartSelection(std::int64_t x, bool clear);
    /// Moves the last pair's end to \a x (a new selection when none).
    void ExtendSelection(std::int64_t x);
    void ClearSelection();
    /// Selects \a times, replacing the selection or (\a replace false)
    /// adding to it; scrolls them into view when they lie outside the pane.
    void SetSelection(const ARange& times, bool replace);
    /// The selection as times, ranges merged.
    void SelectionToRange(ARange& out) const;
    bool HasSelection() const;
    /// The samples under the selection as text (see SelectionText).
    void SelectionToText(QString& out);
    /// The picture of the selection's one pair at 3 px/mm, as Copy puts it
    /// on the clipboard; a null image when the selection is not one pair
    /// narrower than kMaxPictureWidth.
    QImage RenderClipboardPicture();
    /// Writes the selection's text to \a path in pieces, with the
    /// progress window; false after a message said why.
    bool CopySelectionToTextFile(const QString& path);
    /// Copy to file with the file already chosen: by its extension.
    void CopySelectionToFile(const QString& path);
    static constexpr int kMaxPictureWidth = 2048;
    /// Above this the text goes to a file, not to the clipboard.
    static constexpr std::int64_t kMaxClipboardText = 64 << 20;

    // Named intervals (CVmViewIntervals.cpp).
    /// Pane rectangle over the interval's ranges, above the trace area.
    CRect GetIntervalRect(const ARange* interval) const;
    IntervalListModel* GetIntervalListModel() const { return m_pIntervalList.get(); }
    /// The intervals list's refresh on the update pass.
    void UpdateIntervalList();
    /// The user selected \a rows of the list; \a focused: the list has
    /// the keyboard focus (a selection made without it changes nothing).
    void OnIntervalRowsSelected(const std::vector<int>& rows, bool focused);
    void OnIntervalColumnClick(int column);
    /// A new name for \a interval, as an undo step; false when nothing
    /// changed.
    bool RenameInterval(ARange* interval, const QString& name);
    /// The intervals in list order.
    const std::vector<CRefPtr<ARange>>& GetShownIntervals() const { return m_ShownIntervals; }
    const std::vector<CRefPtr<ARange>>& GetSelectedIntervals() const { return m_SelectedIntervals; }
    /// "Interval %d" for the first number no interval is named with.
    QString NewIntervalName() const;
    int m_nIntervalSortColumn = 1;
    bool m_bIntervalSortDesc = false;

    // Video in the view (CVmViewPlayers.cpp). Playback around scrolling:
    // the pauses nest; the active player stops on the first and goes on
    // after the last.
    void PausePlayback();
    void ResumePlayback();
    /// The record and the players meet at the follow position: the record
    /// scrolls to the active player while it plays, every paused player
    /// moves to the time at the line, and the status bar hears of a new
    /// time there.
    void SyncPlayers();
    /// The player that was activated last; null for none.
    void SetActivePlayer(ViewPlayer* player) { m_pActivePlayer = player; }
    ViewPlayer* GetActivePlayer() const { return m_pActivePlayer; }
    /// The open player of camera index \a camera (0, 1); null for none.
    CWndVideoOut* GetPlayer(int camera) const;
    /// The follow position's band; false when it has none.
    bool GetSyncCursorRect(CRect& rect) const { return m_Display.GetSyncCursorRect(rect); }
    /// The selection meets the record's video and the view is not live:
    /// what enables the clip export (33105) while its window is closed.
    bool CanMakeVideoClip() const;
    /// Asks the user where the missing file of \a segment lies
    /// (WM_VIDEO_MISSING); its path changes only when the file is there.
    void LocateMissingVideo(CVideoSegment* segment);
    /// How a player is made (tests give theirs a clock and sound).
    std::function<std::unique_ptr<CWndVideoOut>(int camera)> m_MakePlayer;
    int m_nPlaybackHold = 0;
    bool m_bSyncDrag = false;

    CScrollAnimation m_Animation;
    bool m_bKeyScrolling = false;   // a navigation key paused playback
    bool m_bThumbScrolling = false; // the scroll bar paused playback
    bool m_bPlayKeyDown = false;
    bool m_bPlayKeyCancelled = false;
    bool m_bButtonDown = false;     // the left button is down in the pane
    QPoint m_ptMouse;               // where it was last, pane pixels

    // Measuring and the overlays (CVmViewMeasuring.cpp).
    /// A measurement at pane point (x, y): 0 the cursor in the measuring
    /// mode, 1 its press, 2 its drag, 3 the wave under the mouse outside
    /// the measuring mode. The text shows as a hint above the marks.
    void Measure(int x, int y, int action);
    CRect GetMeasureRect() const { return m_Display.GetMeasureRect(); }
    void ClearMeasurement();
    /// The mouse's measurement goes, with its hint; a manual one keeps its
    /// marks and loses only the hint.
    void DropHoverMeasurement();
    void SetRuler(bool on);
    /// The label values on idle: one piece of the selection's values per
    /// pass, the texts shown so far kept until the new ones are done; true
    /// while work remains.
    bool UpdateLabelValues();
    /// The value column's text of montage trace \a trace.
    QString GetValueText(int trace) const;
    /// An idle pass takes pieces of the values for this long at most
    /// (0: one piece).
    int m_nValuesSliceMs = 15;

    // Display settings (CVmViewSettings.cpp). An unchanged value changes
    // nothing. The paper speed, sensitivity and filter setters first clear
    // the measurement and keep the value within its limits, and store a
    // change in the document and the profile; hide-hidden and trace labels
    // store theirs in the document only.
    void SetPaperSpeed(int mmPerSecond, int anchorX);
    void SetSensitivity(double uVPerMm);
    void SetLowPass(double hz);
    void SetHighPass(double hz);
    void SetHideHidden(int on);
    void SetTraceLabels(int on);
    /// 0 hides the value column, 1 or 3 shows it (the label column twice
    /// as wide).
    void SetValueMode(int mode);
    /// The screen scale changed from \a oldMashtab.
    void RescaleTime(int oldMashtab);
    QString ExpandHeaderText(const QString& text) const { return m_Display.ExpandHeaderText(text); }

    // Members of the view's own (the rest are m_Display's).
    int m_nLabelWidth = 64;
    double m_dSplit = 0.6;
    int m_nDragMode = 0;           // 1 label splitter, 2 analysis splitter
    int m_nMenuTrace = -1;
    int m_bTraceLabels = 1;
    int m_nValueMode = 0;          // the label value column: 0 off
    std::int64_t m_nTotalWidth = 0;
    int m_nEventsDirty = 1;
    bool m_bMarksDirty = true;
    bool m_bIntervalsDirty = true;
    bool m_bValuesDirty = false;
    bool m_bUpdateMontageCombo = true;
    bool m_bHistoryDirty = true;
    std::vector<CVmEvent*> m_ShownEvents;
    CVmEvent* m_pCurrentEvent = nullptr;
    COleDateTime m_InsertTime;

    // Live monitoring and recording (CVmViewLive.cpp).
    void OnMonitor();
    void OnRecord();
    void OnStop();
    /// The step on the recorder's new frames, also the wake-up of a start
    /// that waits for a device (WM_DRV_NEWDATA).
    LRESULT OnNewData();
    /// Around a rewrite of the record: a recording stops, and starts again
    /// in a new chunk after (WM_VIEW_SUSPEND, WM_VIEW_RESUME).
    LRESULT OnSuspend();
    LRESULT OnResume();
    bool IsRecording() const { return m_Display.m_bRecording != 0; }
    /// Before the window closes: a recording of this view asks whether to
    /// stop it. False when the user keeps it recording; true once nothing
    /// records here any more (monitoring goes on until the view goes).
    bool QueryStopRecording();
    // The capture windows of cameras 1 and 2 (CVmViewCapture.cpp).
    void RegisterCaptureCommands();
    void ToggleCaptureWindow(int camera);
    /// Closes them, answering the suspension flags 2 (one was open) and 4
    /// (one recorded video); reopening takes those flags.
    DWORD CloseCaptureWindows();
    void ReopenCaptureWindows(DWORD flags);
    void SetCaptureRecording(bool on);
    void SetCaptureAutofocus(bool on);
    void DestroyCaptureWindows();
    std::array<std::unique_ptr<CWndCapture2>, 2> m_pCapture;
    // The players of cameras 1 and 2 (CVmViewPlayers.cpp).
    void RegisterPlayerCommands();
    /// Opens the camera's player at the time in the middle of the pane, or
    /// closes it; a camera without video gets a message instead.
    void TogglePlayer(int camera);
    void DestroyPlayers();
    void RegisterVideoMessages();
    void InvalidateSyncCursor();
    /// The pane's mouse on the follow position: false when the rest of the
    /// pane's mouse handling takes the event.
    bool OnPaneSyncMouse(QMouseEvent* event);
    void OnDeleteVideo();
    /// The active player as a window; null when none.
    CWndVideoOut* ActivePlayerWindow() const;
    /// Where the play key goes: the active player, else camera 1's, else
    /// camera 2's.
    ViewPlayer* PlayKeyTarget() const;
    std::array<std::unique_ptr<CWndVideoOut>, 2> m_pPlayer;
    // The clip export window of the selection (CVmViewClipExport.cpp).
    void RegisterClipExportCommands();
    /// Opens the window over the video inside the selection, or closes it.
    void ToggleClipExport();
    CWndVideoClipExport* GetClipExport() const { return m_pClipExport.get(); }
    std::unique_ptr<CWndVideoClipExport> m_pClipExport;
    int m_nPendingStart = 0;       // 1 monitor, 2 record once a device runs
    int m_nRecorderRing = 0;       // the recorder's ring generation the view started on
    bool m_bAutoImpedance = false; // this view opened the impedance check
    std::vector<DWORD> m_SuspendStack;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    // The montage list's view (CVmViewMontages.cpp).
    MontageRecord GetMontageRecord() override;
    const CHookup* GetMontageHookup() const override { return GetHookup(); }
    bool IsHideHidden() const override { return m_Display.m_bHideHidden != 0; }
    void OnCurrentMontageChanged() override;
    void OnMontageRenamed() override { m_bUpdateMontageCombo = true; }
    void OnMontageTraceChanged() override;
    void UpdateAllDocViews(UINT hint) override;

private:
    // Events (CVmViewEvents.cpp).
    void RegisterEventCommands();
    void OnInsertEventDialog();
    void OnEditEvent();
    void OnDeleteEvents();
    void OnStateCommand(int group, int value);
    void OnInsertMenuEvent(UINT id);
    void InvalidateEvent(CVmEvent* e);
    void MarkEventsDirty(int level);
    /// The single selected event that the user may change; null when none.
    CVmEvent* EditableSelectedEvent() const;
    /// Selected, shown, current and renamed events that the record holds no
    /// longer are forgotten.
    void ForgetMissingEvents();
    /// The events of the pane's mouse: selecting, dragging and the hints;
    /// false when the rest of the pane's mouse handling takes the event.
    bool OnPaneEventMouse(QMouseEvent* event);
    void ShowEventHints(QPoint at);
    /// Builds the events list's rows afresh; the list is laid out again
    /// only when they differ from the rows shown.
    void RefillEventList();
    /// The row of the event nearest \a centre (days), the first in the
    /// list's order of those equally near; -1 without rows.
    int NearestEventRow(double centre) const;
    /// The row of \a e in the list, -1 when it is not shown; \a hint is
    /// where it stood last.
    int ShownEventRow(const CVmEvent* e, int hint) const;
    bool m_bEventHintShown = false;
    // The rows built on a refill, beside the shown ones; the room is kept
    // so that a refill of a long list allocates nothing.
    std::vector<CVmEvent*> m_RefilledEvents;
    // The rows are in time order (or its reverse) and every time lies on
    // or after the epoch, where the stored value orders as the time does.
    bool m_bShownByTime = false;
    int m_nCurrentEventRow = -1;
    CRefPtr<CVmEvent> m_pLastInserted; // what 1081 takes back
    bool m_bLastInsertedLive = false;
    bool m_bEventMoved = false;
    bool m_bPaneClick = false;
    CVmEvent* m_pDragEvent = nullptr;
    QPoint m_ptDragOffset;
    ulong m_dwButtonTime = 0;
    QTimer* m_pHvTimer = nullptr;
    std::unique_ptr<EventListModel> m_pEventList;

    // The tool bar's combos (CVmViewCombos.cpp).
    void RegisterComboCommands();
    void OnValueCombo(UINT id);
    void UpdateValueCombo(UINT id, CCmdUI& ui);
    void OnMontageCombo();
    void UpdateMontageCombo(CCmdUI& ui);
    void FillMontageCombo(QComboBox* combo);

    /// Where the view's menus and keys send their commands: the main
    /// window's route, else the view alone.
    CCmdTarget& CommandRoute();

    // The analysis window's commands and its recomputation on idle
    // (CVmViewAnalysis.cpp).
    void RegisterAnalysisCommands();
    // Printing (CVmViewPrint.cpp).
    void RegisterPrintCommands();
    void UpdateAnalysis();
    /// Shows type \a type (as AnalisWnd::SetAnalysisType) and lays out.
    void SetAnalysisType(int type);

    // The montage commands (CVmViewMontages.cpp).
    void RegisterMontageCommands();

    // The display settings' commands (CVmViewSettings.cpp).
    void RegisterSettingsCommands();
    // Measuring (CVmViewMeasuring.cpp).
    void RegisterMeasuringCommands();
    void InvalidateMeasure();
    void InvalidateScaleMarker();
    /// The pane's mouse for the ruler, the scale marker and measuring;
    /// false when the rest of the pane's mouse handling takes the event.
    bool OnPaneMeasureMouse(QMouseEvent* event);
    void HideMeasureHint();
    bool m_bScaleMarkerDrag = false;
    QPoint m_ptMarkerOffset;
    bool m_bMeasureHintShown = false;
    std::unique_ptr<CLabelValues> m_pLabelValues;
    bool m_bValuesPending = false;
    std::vector<QString> m_ValueTexts; // per trace of the montage
    /// Repaints, and stores \a hz in the document's \a field and the
    /// profile's \a entry.
    void OnFilterChanged(double CVmDocContent::*field, const QString& entry, double hz);

    // Live monitoring and recording (CVmViewLive.cpp).
    void RegisterLiveCommands();
    /// Stop without touching the windows (the view is going).
    void StopLive(bool destroying);
    /// The recording ends; monitoring goes on.
    void EndRecording();
    /// A record whose file is opened read-only takes no recording: false
    /// after telling the user.
    bool CanRecordIntoDocument() const;
    void OnDriverChanged();
    void ArrangeListWindows(bool recording);
    void CheckAutoImpedance();
    void StopForFullDisk();
    void ApplyLiveStep();
    CNoDeviceDlg* m_pNoDevice = nullptr; // shown while a start waits for the device

    // Navigation (CVmViewNavigation.cpp).
    void RegisterNavigation();
    LRESULT OnHScroll(WPARAM wParam);
    /// The pane's mouse while it scrolls the record: false when the rest of
    /// the pane's mouse handling takes the event.
    bool OnPaneScrollMouse(QMouseEvent* event);
    /// Carries out a key's command of the view's own table; false when the
    /// command is none of the navigation and scale keys.
    bool OnNavigationKey(UINT id);
    /// The first navigation key pauses playback until the key goes up.
    void PauseForKeys();
    /// One wheel step on the ruler's frequency.
    void RulerStep(bool towardUser);
    /// The pane's cursor: the mouse-scroll one, or the arrow.
    void UpdatePaneCursor();
    /// The hint above the scroll bar at the cursor.
    void ShowBarHint(const QString& text);
    void RegisterStatusPanes();
    QTimer* m_pAnimateTimer = nullptr;

    LRESULT OnViewIdle();
    void OnLabelClick(QPoint point);
    /// The montage trace laid out in label cell \a cell; null when none.
    CVmTrace* LaidOutTrace(int cell) const;
    /// The montage index of the trace laid out in \a cell; -1 when none.
    int MontageIndexOfRow(int cell) const;
    int LabelCellAt(QPoint point) const;
    void InvalidateLabels();
    void ToggleTraceShown(int cell);
    /// The document's selection in record pixels, as a reload restores it.
    void RestoreSelection(const ARange& range);
    // Selection (CVmViewSelection.cpp).
    void RegisterSelectionCommands();
    /// The pane's mouse for selecting; false when it does not take it.
    bool OnPaneSelectionMouse(QMouseEvent* event);
    void InvalidatePaneStrip(std::int64_t from, std::int64_t to);
    void OnSelectAll();
    void OnEditCopy();
    void OnCopyToFile();
    void OnDeleteSelection();
    void OnInvertSelection();
    void OnNewFromSelection();
    // Intervals (CVmViewIntervals.cpp).
    void RegisterIntervalCommands();
    void OnCreateInterval();
    void OnDeleteIntervals();
    /// Selected and renamed intervals that the record holds no longer are
    /// forgotten.
    void ForgetMissingIntervals();
    /// The pane's double click: the interval under the mouse.
    bool SelectIntervalAt(int paneX);
    std::vector<CRefPtr<ARange>> m_SelectedIntervals;
    std::vector<CRefPtr<ARange>> m_ShownIntervals;
    CRefPtr<ARange> m_pRenameInterval;
    bool m_bIntervalsUpdating = false;
    std::unique_ptr<IntervalListModel> m_pIntervalList;
    void ShowContextMenu(QWidget* owner, QPoint globalPos, const std::vector<UINT>& ids,
                         bool insertEvents);

    CVmDoc* m_pDoc;
    CEegDisplay m_Display;
    // Goes before the montage list it shows.
    std::unique_ptr<MontageListModel> m_pMontageList;
    EEGWnd* m_wndEeg = nullptr;
    AnalisWnd* m_wndAnalysis = nullptr;
    CMyScrollBar* m_wndScrollBar = nullptr;
    ViewPlayer* m_pActivePlayer = nullptr;
};
