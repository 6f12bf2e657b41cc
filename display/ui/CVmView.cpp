/*
 * Lays out the EEG view's label column, trace pane, scroll bar and analysis window, and keeps them
 * in step with the document, the settings and the user. Document changes come in through OnUpdate,
 * which requests repaints and marks the slower work as dirty; OnViewIdle takes that work up later.
 * GetSplitterRect and GetTraceRect are the common source of the geometry for layout, painting and
 * hit testing. Menu choices travel as bare command ids through CommandRoute, so a handler that
 * needs the clicked row or time reads it from a member set before the menu opens.
 */
#include "display/ui/CVmView.h"

#include "capture/ui/CWndCapture2.h"
#include "core/settings/ProductSection.h"
#include "playback/ui/CWndVideoClipExport.h"
#include "playback/ui/CWndVideoOut.h"
#include "core/drawing/CDibDC.h"
#include "core/keys/ShortcutTables.h"
#include "core/messages/AppMessages.h"
#include "core/messages/CommandIds.h"
#include "core/messages/UpdateHints.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "core/ui/CAccelActions.h"
#include "core/ui/CommandActions.h"
#include "core/ui/KeyEvents.h"
#include "core/ui/MenuUtils.h"
#include "display/DisplayStrings.h"
#include "display/LabelValues.h"
#include "display/PaneRects.h"
#include "display/ViewServices.h"
#include "display/ui/AnalisWnd.h"
#include "display/ui/CMyScrollBar.h"
#include "display/ui/EEGWnd.h"
#include "display/ui/EventListModel.h"
#include "display/ui/IntervalListModel.h"
#include "model/AppServices.h"
#include "model/MontageListModel.h"
#include "storage/CVmDoc.h"
#include "storage/Recorder.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// The name is a storage key: spelled differently, the reads in OnInitialUpdate would miss the
// stored values and fall back to their defaults.
const QString kViewDefaults = QStringLiteral("ViewDeafult");

// The command's text with its "%s" filled.
QString CommandWithName(UINT id, const QString& name)
{
    // The command's text is the format and the name only an argument, so a percent sign in a trace
    // or montage name is not read as a placeholder.
    return FormatString(LoadStr(id).toUtf8().constData(), name.toUtf8().constData());
}

} // namespace

CVmView::CVmView(CVmDoc* doc, QWidget* parent) : CMessageReceiver<QWidget>(parent), m_pDoc(doc)
{
    setObjectName(QStringLiteral("CVmView"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    m_Display.SetDocument(doc);
    m_Display.GetMontageLibrary().SetHost(this);
    m_pMontageList = std::make_unique<MontageListModel>(m_Display.GetMontageLibrary());
    m_Display.m_bNotch50 = GetProfileInt(kProductSection, QStringLiteral("Reject50"), 1);
    m_Display.m_bSynchro = GetProfileInt(kProductSection, QStringLiteral("Sinchro"), 1);
    m_Display.m_bTimeLabels = GetProfileInt(kProductSection, QStringLiteral("TimeLabels"), 1);
    m_Display.m_nSyncBandHeight = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (const ViewServices* services = GetViewServices())
        m_dSplit = services->GetAnalysisSplit();
    // The child windows are made before the view joins the document, because OnUpdate uses the
    // trace pane and the analysis window without checking for them.
    m_wndEeg = new EEGWnd(this);
    m_wndAnalysis = new AnalisWnd(this);
    m_wndScrollBar = new CMyScrollBar(this);
    if (m_pDoc)
        m_pDoc->AddView(this);

    // Idle work arrives as a message, not as a direct call, and its result goes back as the
    // message's result.
    m_messages.On(WM_VIEW_IDLE, [this](const AppMessageEvent&) { return OnViewIdle(); });
    RegisterSettingsCommands();
    RegisterLiveCommands();
    RegisterCaptureCommands();
    RegisterPlayerCommands();
    RegisterClipExportCommands();
    RegisterNavigation();
    // The view's accelerators, while the focus is in it or in a child of it.
    new CAccelActions(this, Qt::WidgetWithChildrenShortcut, g_hViewAccel, [this] { return &CommandRoute(); });
    RegisterMontageCommands();
    RegisterAnalysisCommands();
    RegisterPrintCommands();
    RegisterEventCommands();
    RegisterComboCommands();
    RegisterSelectionCommands();
    RegisterIntervalCommands();
    RegisterMeasuringCommands();

    On(ID_VIEW_ENTER, [this] { setFocus(); });
    On(ID_VIEW_TEST_PATIENT_BUTTON, [this] { postAppMessage(window(), WM_PATIENT_BUTTON); });
    // The row comes from the last context menu on the label column. It is forgotten after use, so
    // that the command does nothing when it arrives again without a new menu.
    On(ID_TRACE_HIDE, [this] {
        if (m_nMenuTrace >= 0)
            ToggleTraceShown(m_nMenuTrace);
        m_nMenuTrace = -1;
    });
    CCommandMap::OnUpdate(ID_TRACE_HIDE, [this](CCmdUI& ui) {
        const CVmTrace* trace = LaidOutTrace(m_nMenuTrace);
        ui.SetText(CommandWithName(ID_TRACE_HIDE, trace ? trace->GetDisplayName() : QString()));
        // The check means hidden: the item is ticked for a trace that is not active, and choosing
        // it toggles the state either way.
        ui.SetCheck(trace && !trace->m_nActive ? 1 : 0);
    });
    On(ID_TRACE_EDIT, [this] {
        if (m_nMenuTrace >= 0)
            GetMontageLibrary().EditTrace(m_nMenuTrace);
    });
    CCommandMap::OnUpdate(ID_TRACE_EDIT, [this](CCmdUI& ui) {
        const CVmTrace* trace = LaidOutTrace(m_nMenuTrace);
        ui.SetText(CommandWithName(ID_TRACE_EDIT, trace ? trace->GetDisplayName() : QString()));
        // The item is greyed without a clicked trace, and also where no montage dialogs are
        // available to open.
        ui.Enable(trace && MontageLibrary::Dialogs());
    });
    On(ID_TRACE_EDIT_MONTAGE, [this] { GetMontageLibrary().OnEditMontage(); });
    CCommandMap::OnUpdate(ID_TRACE_EDIT_MONTAGE, [this](CCmdUI& ui) {
        const CMontage* montage = GetCurrentMontage();
        ui.SetText(CommandWithName(ID_TRACE_EDIT_MONTAGE, montage ? montage->m_strName : QString()));
        ui.Enable(GetMontageLibrary().CanEdit());
    });
}

CVmView::~CVmView()
{
    // The windows and live input that work with this view are taken down first, while it is still
    // whole and registered. RemoveView follows, so that the document sends no update to a view
    // whose members are already being destroyed.
    m_pClipExport.reset();
    DestroyPlayers();
    DestroyCaptureWindows();
    StopLive(true);
    if (m_pDoc)
        m_pDoc->RemoveView(this);
    m_Display.FreeFileCaches();
}

// --- settings and document updates ---

void CVmView::OnInitialUpdate()
{
    // Stored settings come first and the reload last, since HINT_RELOAD overrides them with the
    // values of a record that has samples. Scales and filters are stored as whole hundredths: a
    // YScale of 700 means a sensitivity of 7.0, and a HiPass of 50 means 0.5.
    SetValueMode(GetProfileInt(kProductSection, QStringLiteral("Measure"), 0));
    m_Display.m_bScaleMarker = GetProfileInt(kProductSection, QStringLiteral("MaschtabMarker"), 1);
    m_Display.m_ptScaleMarker = CPoint(GetProfileInt(kProductSection, QStringLiteral("MaschtabMarkerX"), 2000),
                             GetProfileInt(kProductSection, QStringLiteral("MaschtabMarkerY"), 2000));
    // This replaces the value the constructor read from the product section, so for the view's
    // start the b50Reject setting decides.
    m_Display.m_bNotch50 = GetProfileInt(kViewDefaults, QStringLiteral("b50Reject"), 1);
    m_Display.m_nPaperSpeed = CEegDisplay::ClampPaperSpeed(
        GetProfileInt(kViewDefaults, QStringLiteral("XScale"), 30), CEegDisplay::IsMasterMode());
    // A stored sensitivity of 0 or less would make every trace infinite.
    const double sensitivity = GetProfileInt(kViewDefaults, QStringLiteral("YScale"), 700) / 100.0;
    if (sensitivity > 0)
        m_Display.m_dSensitivity = sensitivity;
    m_Display.m_dHighPass = std::clamp(GetProfileInt(kViewDefaults, QStringLiteral("HiPass"), 0) / 100.0,
                                       0.0, CEegDisplay::kMaxHighPass);
    m_Display.m_dLowPass = std::max(GetProfileInt(kViewDefaults, QStringLiteral("LoPass"), 0) / 100.0, 0.0);
    // A new record is recorded as the view shows it; one with samples keeps
    // the settings it was saved with.
    if (m_pDoc && m_pDoc->IsEmpty()) {
        m_pDoc->m_b50HzReject = m_Display.m_bNotch50;
        m_pDoc->m_nSpeed = m_Display.m_nPaperSpeed;
        m_pDoc->m_dYScale = m_Display.m_dSensitivity;
        m_pDoc->m_dLoPass = m_Display.m_dLowPass;
        m_pDoc->m_dHiPass = m_Display.m_dHighPass;
    }
    // Called directly rather than through the document, so only this view reloads.
    OnUpdate(nullptr, HINT_RELOAD, nullptr);
}

void CVmView::OnActivateView(bool activate)
{
    // Set on deactivation as well as activation; the flags only ask for a refresh, and the event
    // and interval lists are brought up to date in OnViewIdle.
    m_nEventsDirty = 1;
    m_bIntervalsDirty = true;
    GetMontageLibrary().m_bListRefresh = true;
    m_bUpdateMontageCombo = true;
    postAppMessage(window(), WM_VIEW_ACTIVATE, 1, activate ? 1 : 0);
    if (activate)
        RecalcLayout();
}

void CVmView::OnUpdate(CDocumentView* sender, UINT hint, CObject*)
{
    // Most hints only set flags and request repaints, so several in a row cost one rebuild on the
    // next idle. An unknown hint repaints the view and the trace pane without touching any cached
    // data.
    switch (hint) {
    case HINT_RELOAD: {
        RebuildFileCaches();
        // After a reload the document may hold other event objects, so everything that refers to
        // the old ones is dropped before the lists and marks are built again.
        m_ShownEvents.clear();
        m_Display.m_SelectedEvents.clear();
        m_pCurrentEvent = nullptr;
        m_pRenameEvent = nullptr;
        ForgetMissingEvents();
        ForgetMissingIntervals();
        GetMontageLibrary().InitMontages();
        if (m_pDoc && !m_pDoc->IsEmpty()) {
            // Zero or less in the record leaves the view's own speed, and likewise its
            // sensitivity, as it was. The filters are always taken, with negative values raised to
            // 0, which a zero must be able to do to switch off a stored filter.
            if (m_pDoc->m_nSpeed > 0)
                m_Display.m_nPaperSpeed = std::min(m_pDoc->m_nSpeed, CEegDisplay::kMaxPaperSpeed);
            if (m_pDoc->m_dYScale > 0)
                m_Display.m_dSensitivity = m_pDoc->m_dYScale;
            m_Display.m_dLowPass = std::max(m_pDoc->m_dLoPass, 0.0);
            m_Display.m_dHighPass = std::max(m_pDoc->m_dHiPass, 0.0);
            m_Display.m_bNotch50 = m_pDoc->m_b50HzReject;
            m_bTraceLabels = m_pDoc->m_bLabels;
            // Dividing the start point by 400 gives seconds: 4000 is 10 s, which at 30 pixels per
            // second scrolls to pixel 300.
            m_Display.m_nScrollX =
                std::int64_t(m_Display.GetPixelsPerSecond() * m_pDoc->m_nStartPoint / 400.0);
            // The players that were open and are not open now reopen.
            for (int camera = 0; camera < 2; ++camera)
                if ((m_pDoc->m_nCameraMask & (1 << camera)) && !m_pPlayer[size_t(camera)])
                    QMetaObject::invokeMethod(
                        this,
                        [this, camera] {
                            // The call is queued and runs after this update has finished, so the
                            // player is checked again: it may have been opened meanwhile, and the
                            // command could then act on an open one. Qt drops the call if the view
                            // is gone by then.
                            if (!m_pPlayer[size_t(camera)])
                                OnCommand(ID_PLAYER_FIRST + UINT(camera));
                        },
                        Qt::QueuedConnection);
            GetMontageLibrary().StoreMontagesInDoc();
            RestoreSelection(m_pDoc->m_Selection);
            for (qsizetype i = 0; i < m_pDoc->m_Events.GetSize(); ++i)
                m_pDoc->m_Events[i]->m_sizeLabel = CSize();
            m_bMarksDirty = true;
        }
        UpdateScrollBar();
        m_Display.SortEvents();
        m_nEventsDirty = 1;
        m_bIntervalsDirty = true;
        m_bHistoryDirty = true;
        MarkAnalysisDirty();
        // The values and the measurement were of the record as it was.
        m_bValuesDirty = true;
        if (m_pLabelValues)
            m_pLabelValues->Cancel();
        m_bValuesPending = false;
        ClearMeasurement();
        RecalcLayout();
        update();
        m_wndEeg->update();
        break;
    }
    case HINT_MODIFIED:
        m_Display.SortEvents();
        ForgetMissingEvents();
        ForgetMissingIntervals();
        m_nEventsDirty = 1;
        break;
    // The caches are emptied but stay in place, unlike HINT_RECORD_CHANGED, which rebuilds the set
    // of them.
    case HINT_DROP_FILE_CACHES:
        for (int i = 0; i < m_Display.GetFileCacheCount(); ++i)
            m_Display.GetFileCache(i)->Reset();
        InvalidateLabels();
        MarkAnalysisDirty();
        break;
    case HINT_RECORD_CHANGED:
        RebuildFileCaches();
        update();
        m_wndEeg->update();
        m_nEventsDirty = 1;
        m_bIntervalsDirty = true;
        InvalidateLabels();
        MarkAnalysisDirty();
        m_bMarksDirty = true;
        break;
    case HINT_RESET_LIVE_CACHE:
        m_Display.GetLiveCache().Reset();
        break;
    case HINT_INTERVALS:
        ForgetMissingIntervals();
        m_bIntervalsDirty = true;
        m_wndEeg->update();
        break;
    case HINT_VIDEO_SETTINGS:
        break;
    case HINT_MONTAGE_LIBRARY:
        // The view that made the change is the sender and skips its own notice.
        if (sender != this)
            GetMontageLibrary().OnLibraryChanged();
        break;
    case HINT_SPECTRAL_SETTINGS:
        SetAnalysisType(m_wndAnalysis->GetAnalysisType());
        break;
    case HINT_PHOTIC_STARTED:
    case HINT_PHOTIC_STOPPED:
        // Flashes must not make the cameras hunt for focus.
        SetCaptureAutofocus(hint == HINT_PHOTIC_STOPPED);
        break;
    case HINT_NEW_DATA: {
        // A live display does not draw from the growing record, so new data there needs no repaint
        // from this hint.
        if (m_Display.IsLive())
            return;
        const std::int64_t width = GetTotalWidth();
        if (width != m_nTotalWidth) {
            const std::int64_t scroll = m_Display.m_nScrollX;
            // Only the strip that grew is repainted, starting 4 pixels early to redraw the join.
            // With the width going from 1000 to 1030, a scroll of 400 and a pane 800 wide, that is
            // 596 to 630. When the new end lies left of the pane, right is not above left and
            // nothing is drawn.
            const std::int64_t left = std::max<std::int64_t>(m_nTotalWidth - scroll - 4, 0);
            const std::int64_t right = std::min<std::int64_t>(width - scroll, m_wndEeg->width());
            if (right > left)
                m_wndEeg->update(int(left), 0, int(right - left), m_wndEeg->height());
            UpdateScrollBar();
        }
        break;
    }
    case HINT_DRIVER_CHANGED:
        OnDriverChanged();
        break;
    case HINT_EVENTS:
        // Another view may have deleted what this one points at.
        m_Display.SortEvents();
        ForgetMissingEvents();
        m_nEventsDirty = 1;
        m_bMarksDirty = true;
        m_wndEeg->update();
        break;
    default:
        update();
        m_wndEeg->update();
        break;
    }
}

void CVmView::RebuildFileCaches()
{
    m_Display.RebuildFileCaches();
    // The caches decide what can be shown, so the scroll range is worked out again after each
    // rebuild.
    UpdateScrollBar();
}

void CVmView::FreeFileCaches()
{
    m_Display.FreeFileCaches();
}

LRESULT CVmView::OnViewIdle()
{
    if (m_Display.IsLive()) {
        const AppServices* app = GetAppServices();
        // A device that rebuilt its output (an amplifier that announced
        // itself anew) is met as a new device.
        const Recorder* recorder = m_Display.m_pRecorder;
        // A live display must have a recorder: it is used here without a check. A changed ring
        // generation counts as a new device even if the ring was not reported as replaced.
        if (!app || !app->IsDeviceReady() || recorder->IsRingReplaced()
            || recorder->GetRingGeneration() != m_nRecorderRing)
            OnUpdate(nullptr, HINT_DRIVER_CHANGED, nullptr);
        else
            UpdateAnalysis();
        return 0;
    }
    // The animated scrolling has a timer of its own; the label values take
    // their turn here.
    SyncPlayers();
    UpdateEventList();
    UpdateIntervalList();
    if (m_bMarksDirty) {
        // The flag is cleared first, so that a request raised while the marks are being updated is
        // kept for the next idle.
        m_bMarksDirty = false;
        UpdateEventMarks();
    }
    // During animated scrolling the visible stretch keeps changing, so the analysis waits until it
    // has come to rest.
    if (!m_Animation.IsActive())
        UpdateAnalysis();
    // Returns 1 as long as UpdateLabelValues reports true; the live branch above always answers 0.
    return UpdateLabelValues() ? 1 : 0;
}

bool CVmView::TimeAtScreenPoint(QPoint screen, QWidget** wnd, COleDateTime* t) const
{
    // The trace pane must be the topmost widget at the point: one covered by another window gives
    // false, and neither output is written. Either output pointer may be null.
    if (QApplication::widgetAt(screen) != m_wndEeg)
        return false;
    if (wnd)
        *wnd = m_wndEeg;
    if (t)
        *t = GetTimeAt(m_wndEeg->mapFromGlobal(screen).x());
    return true;
}

// --- layout ---

CRect CVmView::GetSplitterRect(int which) const
{
    // Splitter 1 parts the labels from the traces, splitter 2 the traces from the analysis. A
    // splitter that is not shown gets zero width at the left or right edge, so callers can compute
    // with it without a special case.
    const int w = width(), h = height();
    CRect first = m_bTraceLabels ? CRect(m_nLabelWidth, 0, m_nLabelWidth + kSplitterWidth, h)
                                 : CRect(0, 0, 0, h);
    if (which == 1)
        return first;
    if (m_wndAnalysis && m_wndAnalysis->isVisibleTo(this)) {
        // The split is a share of what lies right of the first splitter: with that ending at 104,
        // a width of 1000 and a split of 0.75, x is 104 + 672 = 776.
        const int x = first.right + int((w - first.right) * m_dSplit);
        return CRect(x, 0, x + kSplitterWidth, h);
    }
    return CRect(w, 0, w, h);
}

CRect CVmView::GetTraceRect(int index, int part) const
{
    // With the labels off every part is empty, so painting, clicks and repaints of the column come
    // to nothing by themselves.
    if (!m_bTraceLabels)
        return CRect();
    const CRect column(0, 0, GetSplitterRect(1).left, height());
    const CRect area = GetTraceArea();
    // Negative indexes name areas: -1 the strip below the rows, -2 the whole column, -3 the strip
    // above the rows. For a row, part 0 is the whole cell, 1 the name and 2 the value.
    switch (index) {
    case -1:
        return CRect(column.left, area.bottom, column.right, column.bottom);
    case -2:
        return column;
    case -3:
        return CRect(column.left, 0, column.right, area.top);
    default:
        break;
    }
    const int rows = m_Display.GetLaidOutTraceCount();
    if (index < 0 || rows <= 0)
        return CRect();
    // Multiplying before dividing spreads the rounding, so that neighbouring cells share an edge
    // and the last one ends at the area's bottom: three rows in 100 pixels are 0 to 33, 33 to 66
    // and 66 to 100.
    CRect cell(column.left, area.top + index * area.Height() / rows, column.right,
               area.top + (index + 1) * area.Height() / rows);
    if (part == 1 && m_nValueMode)
        cell.right = column.right / 2;
    // Outside value mode the value cell has zero width and the name keeps the full cell.
    if (part == 2)
        cell.left = m_nValueMode ? column.right / 2 : cell.right;
    return cell;
}

void CVmView::RecalcLayout()
{
    const CRect labels = GetSplitterRect(1);
    const CRect analysis = GetSplitterRect(2);
    const bool bar = m_wndScrollBar && m_wndScrollBar->isVisibleTo(this);
    const int h = bar ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    // A small window can leave less than nothing between the splitters; the pane then shrinks to 0
    // and not to a negative size.
    const int paneWidth = std::max(analysis.left - labels.right, 0);
    const int paneHeight = std::max(height() - h, 0);
    m_wndEeg->setGeometry(labels.right, 0, paneWidth, paneHeight);
    // The display draws by this size and not by the widget's, so both have to be set together.
    m_Display.SetPaneSize(paneWidth, paneHeight);
    if (m_wndScrollBar)
        m_wndScrollBar->setGeometry(labels.right, height() - h, paneWidth, h);
    if (m_wndAnalysis)
        m_wndAnalysis->setGeometry(analysis.right, 0, std::max(width() - analysis.right, 0), height());
    update();
}

void CVmView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A minimised view keeps its last layout. Otherwise the scroll bar is updated after the
    // layout, because it depends on the pane's new width.
    if (!isMinimized()) {
        setFocus();
        RecalcLayout();
        UpdateScrollBar();
    }
}

void CVmView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    update();
}

void CVmView::InvalidateLabels()
{
    update(ToQRect(GetTraceRect(-2)));
}

// --- painting ---

void CVmView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& palette = this->palette();
    const QColor face = palette.color(QPalette::Button);
    const QColor info = palette.color(QPalette::ToolTipBase);
    painter.fillRect(ToQRect(GetSplitterRect(1)), face);
    painter.fillRect(ToQRect(GetSplitterRect(2)), face);
    if (!m_bTraceLabels)
        return;
    painter.setPen(palette.color(QPalette::ButtonText));
    if (const ViewServices* services = GetViewServices())
        painter.setFont(services->GetViewFont(ViewFont::Traces));
    const int rows = m_Display.GetLaidOutTraceCount();
    if (rows > 0) {
        for (int i = 0; i < rows; ++i) {
            const CVmTrace* trace = LaidOutTrace(i);
            // A hidden trace that still has its row is told apart by the tooltip colour.
            const QColor fill = trace && trace->m_nActive ? face : info;
            const QRect name = ToQRect(GetTraceRect(i, 1));
            painter.fillRect(name, fill);
            painter.drawText(name, Qt::AlignCenter | Qt::TextSingleLine,
                             trace ? trace->GetDisplayName() : QString());
            // The value column is written by the label values on idle.
            if (m_nValueMode) {
                const QRect value = ToQRect(GetTraceRect(i, 2));
                painter.fillRect(value, fill);
                // Values are looked up by the place in the montage, not by the row: with the
                // second trace hidden and left out, row 1 is montage index 2.
                painter.drawText(value, Qt::AlignCenter | Qt::TextSingleLine, GetValueText(MontageIndexOfRow(i)));
            }
        }
    } else {
        painter.fillRect(ToQRect(GetTraceRect(-2)), face);
    }
    // The strip below the rows doubles as the switch for hidden traces, and its colour shows
    // whether they are left out at present.
    painter.fillRect(ToQRect(GetTraceRect(-1)), m_Display.m_bHideHidden ? info : face);
    painter.fillRect(ToQRect(GetTraceRect(-3)), face);
}

void CVmView::PaintPaneRect(CDC& dc, const CRect& rect)
{
    ViewServices* services = GetViewServices();
    if (!services)
        return;
    CDibDC& surface = services->GetSharedSurface();
    // Two spare columns on each side, so that the antialiased edges of
    // neighbouring strips match.
    const CRect pane = m_Display.GetPaneRect();
    surface.EnsureSize(pane.right + 2, pane.bottom + 2);
    // Shifting the origin by 2 makes room for the spare columns left of pixel 0. A strip from 100
    // to 120 is drawn as 98 to 122, lands in surface columns 100 to 124 and is copied from 102 to
    // 122.
    const CPoint origin = surface.SetViewportOrg(2, 0);
    CRect widened = rect;
    widened.InflateRect(2, 0);
    m_Display.DrawTraces(surface, widened);
    // The surface is shared, so its origin is put back for the next user; the copy below therefore
    // names its source column with the 2 added.
    surface.SetViewportOrg(origin.x, origin.y);
    surface.CopyTo(&dc, rect.left, rect.top, rect.Width(), rect.Height(), rect.left + 2, rect.top);
}

// --- the label column and the splitters ---

CVmTrace* CVmView::LaidOutTrace(int cell) const
{
    const CMontage* montage = GetCurrentMontage();
    // The cell counts laid-out rows, so which trace it means changes with m_bHideHidden. Gives
    // null without a montage or for a negative cell.
    return montage && cell >= 0 ? montage->GetTrace(cell, m_Display.m_bHideHidden != 0) : nullptr;
}

int CVmView::MontageIndexOfRow(int cell) const
{
    // Goes by the trace object itself, since the row number is no index into the montage once
    // hidden traces are left out.
    const CVmTrace* trace = LaidOutTrace(cell);
    const CMontage* montage = GetCurrentMontage();
    for (int i = 0; trace && montage && i < montage->GetTraceCount(); ++i)
        if (montage->TraceAt(i) == trace)
            return i;
    return -1;
}

int CVmView::LabelCellAt(QPoint point) const
{
    // Uses the painted cells, so a click hits what is seen; -1 for the strips above and below and
    // while the labels are off.
    const int rows = m_Display.GetLaidOutTraceCount();
    for (int i = 0; i < rows; ++i)
        if (ToQRect(GetTraceRect(i)).contains(point))
            return i;
    return -1;
}

void CVmView::ToggleTraceShown(int cell)
{
    CVmTrace* trace = LaidOutTrace(cell);
    if (!trace)
        return;
    trace->m_nActive = trace->m_nActive ? 0 : 1;
    // With hidden traces left out, a toggled row disappears and all the others change height, so
    // the column and the pane are repainted. Otherwise just the colour of its own cell changes.
    if (m_Display.m_bHideHidden) {
        InvalidateLabels();
        m_wndEeg->update();
    } else {
        update(ToQRect(GetTraceRect(cell)));
    }
}

void CVmView::OnLabelClick(QPoint point)
{
    if (!ToQRect(GetTraceRect(-2)).contains(point))
        return;
    const int cell = LabelCellAt(point);
    if (cell >= 0) {
        ToggleTraceShown(cell);
    } else if (ToQRect(GetTraceRect(-1)).contains(point)) {
        // Only the view's switch: the document keeps its own.
        m_Display.m_bHideHidden = m_Display.m_bHideHidden ? 0 : 1;
        InvalidateLabels();
        m_wndEeg->update();
    } else {
        return;
    }
    // The measurement goes with the rows it was made on.
    ClearMeasurement();
}

void CVmView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    if (ToQRect(GetSplitterRect(1)).contains(at))
        m_nDragMode = 1;
    else if (ToQRect(GetSplitterRect(2)).contains(at))
        m_nDragMode = 2;
    // The grab keeps the moves coming here when the mouse passes over the child windows, and
    // mouseReleaseEvent ends it.
    if (m_nDragMode) {
        grabMouse();
        return;
    }
    OnLabelClick(at);
}

void CVmView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_nDragMode == 0) {
        const bool over = ToQRect(GetSplitterRect(1)).contains(at) || ToQRect(GetSplitterRect(2)).contains(at);
        setCursor(over ? Qt::SizeHorCursor : Qt::ArrowCursor);
        return;
    }
    if (m_nDragMode == 1) {
        m_nLabelWidth = std::clamp(at.x(), 0, std::max(width() - kSplitterWidth, 0));
        // Moving the label splitter sets the analysis split back to the middle of what remains.
        m_dSplit = 0.5;
    } else {
        int x1 = GetSplitterRect(1).right;
        // With the label splitter at the right edge the divisor below would be 0; one pixel less
        // keeps it at 1.
        if (x1 == width())
            --x1;
        // The inverse of GetSplitterRect: with the first splitter ending at 104 and a width of
        // 1000, a mouse at 552 gives 448 / 896 = 0.5. The clamp holds a drag beyond the window
        // inside the range.
        m_dSplit = std::clamp(double(at.x() - x1) / double(width() - x1), 0.0, 1.0);
    }
    RecalcLayout();
    // Paints at once instead of queueing an update, so that the splitters keep up with the drag.
    repaint();
}

void CVmView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_nDragMode) {
        m_nDragMode = 0;
        releaseMouse();
    }
}

void CVmView::focusOutEvent(QFocusEvent* event)
{
    // A dialog, a menu or another window took the keys, maybe with the
    // mouse standing still: nothing would move the hint away.
    DropHoverMeasurement();
    QWidget::focusOutEvent(event);
}

void CVmView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int cell = event->button() == Qt::LeftButton ? LabelCellAt(event->position().toPoint()) : -1;
    // Elsewhere the base class handles the double click by calling mousePressEvent, so a splitter
    // can be grabbed and the strip below the rows toggled by it.
    if (cell >= 0)
        GetMontageLibrary().EditTrace(cell);
    else
        QWidget::mouseDoubleClickEvent(event);
}

void CVmView::OnPaneMouse(QMouseEvent* event)
{
    // The ruler follows the mouse, whatever else is under it.
    if (event->type() == QEvent::MouseMove && m_Display.m_bRuler) {
        // While the ruler is on, a move goes to the measuring alone; presses and releases still
        // take the path below.
        UpdatePaneCursor();
        OnPaneMeasureMouse(event);
        return;
    }
    // Event labels take the press first, then the mouse-scroll mode, the
    // scale marker and measuring, the follow position, then the selection.
    const bool events = OnPaneEventMouse(event);
    if (events && event->type() == QEvent::MouseButtonPress)
        ClearMeasurement();
    // The scroll handler sees every event that gets here, even one that an event label has taken.
    const bool scroll = OnPaneScrollMouse(event);
    // A follow-position drag under way comes before measuring and selecting, so that it is not
    // taken over when the mouse crosses something else.
    const bool dragging = m_bSyncDrag && OnPaneSyncMouse(event);
    const bool measure = !events && !dragging && OnPaneMeasureMouse(event);
    const bool sync = dragging || (!events && !measure && OnPaneSyncMouse(event));
    const bool selection = !events && !measure && !sync && OnPaneSelectionMouse(event);
    // Over the traces with no button and no hint of an event: the
    // measurement under the mouse.
    if (event->type() == QEvent::MouseMove && !(event->buttons() & Qt::LeftButton) && !m_Display.IsLive()
        && !m_bEventHintShown && (hasFocus() || m_wndEeg->hasFocus())) {
        const QPoint at = event->position().toPoint();
        Measure(at.x(), at.y(), m_Display.m_bMeasuring ? 0 : 3);
    }
    if (!scroll && !events && !measure && !sync && !selection)
        event->ignore();
}

// --- context menus ---

void CVmView::ShowContextMenu(QWidget* owner, QPoint globalPos, const std::vector<UINT>& ids,
                              bool insertEvents)
{
    // The menu goes through the main window's route, which starts at the
    // active view: a right click makes this one active, as any click does.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) {
            if (QMdiArea* area = frame->mdiArea())
                area->setActiveSubWindow(frame);
            break;
        }
    }
    // Asked for after the activation above, since the route starts at the active view and would
    // otherwise lead to another one.
    CCmdTarget& target = CommandRoute();
    QMenu menu(owner);
    BuildPopupMenu(&menu, ids);
    // The interval items go by their first line.
    for (QAction* action : menu.actions())
        if (CommandId(action) == ID_INTERVAL_CREATE || CommandId(action) == ID_INTERVAL_DELETE)
            action->setText(LoadStr(CommandId(action)).section(u'\n', 0, 0));
    if (insertEvents) {
        auto* events = new QMenu(LoadStr(ID_EVENT_INSERT_MENU).section(u'\n', 0, 0), &menu);
        QAction* add = events->addAction(LoadStr(IDS_NEW_EVENT) + QStringLiteral("..."));
        SetCommandId(add, ID_EVENT_NEW);
        AddTemplateItems(events);
        // The submenu's items are updated on their own here, against the same route as the menu's.
        UpdatePopupMenu(events, target);
        // Below the interval item, when there is one.
        const int at = !ids.empty() && ids.front() == ID_INTERVAL_CREATE ? 1 : 0;
        // If the menu has no action at that place, value gives null and insertMenu appends.
        menu.insertMenu(menu.actions().value(at), events);
    }
    UpdatePopupMenu(&menu, target);
    // Runs until the menu closes and gives null when it is dismissed; the id is then 0 and no
    // command is sent.
    QAction* chosen = menu.exec(globalPos);
    if (const UINT id = chosen ? CommandId(chosen) : 0)
        target.OnCommand(id);
}

void CVmView::OnPaneContextMenu(QPoint globalPos, bool keyboard)
{
    // A menu opened by key has no useful mouse position, so it opens at the pane's top left corner
    // and acts on what lies there.
    const QPoint at = keyboard ? QPoint(0, 0) : m_wndEeg->mapFromGlobal(globalPos);
    if (keyboard)
        globalPos = m_wndEeg->mapToGlobal(at);
    if (!m_Display.IsLive() && m_pDoc) {
        for (CVmEvent* e : m_ShownEvents) {
            if (!ToQRect(m_Display.GetEventRect(e)).contains(at))
                continue;
            // The commands carry no event of their own, so the clicked one becomes the whole
            // selection before the menu opens.
            m_Display.m_SelectedEvents.assign(1, e);
            m_wndEeg->update();
            ShowContextMenu(m_wndEeg, globalPos, {ID_EVENT_EDIT, ID_EVENT_DELETE}, false);
            return;
        }
    }
    // Taken before the menu opens, because the mouse has moved on by the time an item is chosen.
    m_InsertTime = GetTimeAt(at.x());
    std::vector<UINT> ids;
    const std::int64_t x = m_Display.m_nScrollX + at.x();
    const CSampleRangeList& selection = m_Display.m_Selection;
    for (qsizetype i = 0; i < selection.GetSize(); ++i) {
        const CSampleRange& r = selection.GetAt(i);
        // A range dragged from right to left has its end before its beginning, hence min and max.
        // The upper bound is outside: a range from 300 to 200 covers 200 to 299.
        if (x >= std::min(r.m_nBegin, r.m_nEnd) && x < std::max(r.m_nBegin, r.m_nEnd)) {
            // Put in first, because ShowContextMenu looks at the front of the list to place the
            // insert submenu below it. One hit is enough, so overlapping ranges do not add the
            // item twice.
            ids.push_back(ID_INTERVAL_CREATE);
            break;
        }
    }
    for (UINT id : {ID_VIEW_TRACE_LABELS, ID_VIEW_HIDDEN_TRACES, ID_VIEW_SYNCHRO, ID_VIEW_TIME_LABELS,
                    ID_VIEW_NOTCH50, ID_VIEW_PEAK_TO_PEAK, ID_VIEW_FULL_SCREEN, ID_ANALYSIS_SHOW})
        ids.push_back(id);
    ShowContextMenu(m_wndEeg, globalPos, ids, true);
}

CCmdTarget& CVmView::CommandRoute()
{
    ViewServices* services = GetViewServices();
    CCmdTarget* route = services ? services->GetCommandRoute() : nullptr;
    // Without services or a route of theirs the view handles its own commands.
    return route ? *route : *this;
}

void CVmView::contextMenuEvent(QContextMenuEvent* event)
{
    const QPoint at = event->pos();
    const CRect column = GetTraceRect(-2);
    if (!ToQRect(column).contains(at))
        return;
    // Set before the menu is built, because the update handlers read it for the items' texts and
    // checks; -1 in the strips above and below the rows.
    m_nMenuTrace = LabelCellAt(at);
    std::vector<UINT> ids;
    if (m_nMenuTrace >= 0)
        ids = {ID_TRACE_HIDE, ID_TRACE_EDIT, ID_TRACE_EDIT_MONTAGE, ID_SEPARATOR};
    else
        ids = {ID_TRACE_EDIT_MONTAGE, ID_SEPARATOR};
    for (UINT id : {ID_VIEW_TRACE_LABELS, ID_VIEW_HIDDEN_TRACES, ID_VIEW_PEAK_TO_PEAK})
        ids.push_back(id);
    // Opens 5 pixels to the right of the column, so that the menu does not cover the labels it is
    // about.
    ShowContextMenu(this, mapToGlobal(QPoint(column.right + 5, at.y())), ids, false);
}
