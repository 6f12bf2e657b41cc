// Measuring in the EEG view: the manual measuring mode and the hover
// measurement with their hint, the frequency ruler and the scale marker in
// the pane, and the value column of the trace labels, computed on idle.

#include "display/ui/CVmView.h"

#include "core/messages/CCmdUI.h"
#include "core/messages/CommandIds.h"
#include "core/settings/ProductSection.h"
#include "core/settings/Profile.h"
#include "display/LabelValues.h"
#include "display/PaneRects.h"
#include "display/ViewServices.h"
#include "display/ui/EEGWnd.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

namespace {

// The commands flip switches in the display, and the same switches decide what a mouse event over
// the pane does: OnPaneMeasureMouse moves the ruler, drags the scale marker or passes the press
// and drag on to Measure. Measure keeps its points in the display and shows their text as a cursor
// hint, with m_bMeasureHintShown recording that a hint is up. The value column runs apart from
// this: a dirty flag starts a pass in m_pLabelValues, repeated calls carry it forward in time
// slices, and GetValueText reads the texts of the last finished pass.
constexpr int kHintGap = 2;

} // namespace

void CVmView::RegisterMeasuringCommands()
{
    // Must exist before the first UpdateLabelValues with a value mode set, since that uses it
    // unchecked.
    m_pLabelValues = std::make_unique<CLabelValues>();
    On(ID_VIEW_MEASURE, [this] {
        if (m_Display.m_bMeasuring) {
            ClearMeasurement();
        } else {
            ClearSelection();
            m_Display.m_bMeasuring = true;
        }
        m_wndEeg->update();
    });
    CCommandMap::OnUpdate(ID_VIEW_MEASURE, [this](CCmdUI& ui) {
        ui.Enable(!m_Display.IsLive());
        ui.SetCheck(m_Display.m_bMeasuring ? 1 : 0);
    });
    On(ID_VIEW_RULER, [this] { SetRuler(!m_Display.m_bRuler); });
    CCommandMap::OnUpdate(ID_VIEW_RULER, [this](CCmdUI& ui) {
        ui.Enable();
        ui.SetCheck(m_Display.m_bRuler ? 1 : 0);
    });
    On(ID_VIEW_SCALE_MARKER, [this] {
        // Kept as 0 or 1 rather than toggled as a bool, since the same number goes into the
        // profile.
        m_Display.m_bScaleMarker = m_Display.m_bScaleMarker ? 0 : 1;
        InvalidateScaleMarker();
        WriteProfileInt(kProductSection, QStringLiteral("MaschtabMarker"), m_Display.m_bScaleMarker);
    });
    CCommandMap::OnUpdate(ID_VIEW_SCALE_MARKER, [this](CCmdUI& ui) {
        ui.Enable();
        ui.SetCheck(m_Display.m_bScaleMarker ? 1 : 0);
    });
    for (UINT id : {ID_VIEW_PEAK_TO_PEAK, ID_VIEW_MAX_MIN, ID_VIEW_MEAN_OFFSETS}) {
        // Peak-to-peak and max-min share one mode, so their check marks go on and off together.
        // Choosing the mode already active sets 0, which stops the column's computation.
        const int mode = id == ID_VIEW_MEAN_OFFSETS ? CLabelValues::kMeanOffset : CLabelValues::kPeakToPeak;
        On(id, [this, mode] { SetValueMode(m_nValueMode == mode ? 0 : mode); });
        CCommandMap::OnUpdate(id, [this, mode](CCmdUI& ui) {
            ui.Enable();
            ui.SetCheck(m_nValueMode == mode ? 1 : 0);
        });
    }
}

// --- measuring ---

void CVmView::InvalidateMeasure()
{
    const CRect rect = m_Display.GetMeasureRect();
    if (!rect.IsRectEmpty())
        m_wndEeg->update(ToQRect(rect));
}

// Action 0 looks for a trace under the pointer, 1 fixes the start there, 2 drags the end along
// that trace, and any other value measures the wave at the pointer.
void CVmView::Measure(int x, int y, int action)
{
    if (m_Animation.IsActive())
        return;
    // Repainted here and again after the switch, because the action may move the rectangle: the
    // old place has to be wiped and the new one drawn.
    InvalidateMeasure();
    CEegDisplay& d = m_Display;
    CMeasurePoint point;
    switch (action) {
    case 0:
        d.m_nMeasureTrace = d.HitTestTrace(x, y, &point, -1);
        if (d.m_nMeasureTrace >= 0)
            d.m_MeasureCursor = point;
        break;
    case 1:
        if (d.m_nMeasureTrace >= 0) {
            // The start is the cursor point stored by an earlier action 0, not this call's x and
            // y; with no trace found before, the press fixes nothing.
            d.m_MeasureStart = d.m_MeasureEnd = d.m_MeasureCursor;
            d.m_nMeasureFixedTrace = d.m_nMeasureTrace;
        }
        break;
    case 2:
        // A miss keeps the last good end point, so leaving the trace during a drag doesn't lose
        // the measurement.
        if (d.m_nMeasureTrace >= 0 && d.HitTestTrace(x, y, &point, d.m_nMeasureTrace) >= 0)
            d.m_MeasureEnd = d.m_MeasureCursor = point;
        break;
    default: {
        const ViewServices* services = GetViewServices();
        d.MeasureWaveAt(x, y, services ? services->GetMouseTolerance() : 3);
        break;
    }
    }
    InvalidateMeasure();
    ViewServices* services = GetViewServices();
    if (!services)
        return;
    const QString text = d.GetMeasureText();
    if (!text.isEmpty()) {
        const CRect rect = d.GetMeasureRect();
        // The hint follows the pointer sideways but sits above the measurement: with rect.top at
        // 50 it goes to y 48 in the pane, then to screen coordinates.
        services->ShowCursorHint(text, m_wndEeg->mapToGlobal(QPoint(x, rect.top - kHintGap)));
        m_bMeasureHintShown = true;
    } else {
        HideMeasureHint();
    }
}

void CVmView::ClearMeasurement()
{
    CEegDisplay& d = m_Display;
    // The mode counts even with no trace found; otherwise switching it off before the first hit
    // would end here.
    if (d.m_nMeasureTrace < 0 && d.m_nMeasureFixedTrace < 0 && !d.m_bMeasuring)
        return;
    // The measured stretch may lie anywhere on the pane.
    m_wndEeg->update();
    d.ClearMeasurePoints();
    HideMeasureHint();
}

void CVmView::DropHoverMeasurement()
{
    if (m_Display.m_bMeasuring)
        HideMeasureHint();
    else
        ClearMeasurement();
}

void CVmView::HideMeasureHint()
{
    // The scroll bar uses the same cursor hint, so it is hidden only if Measure put it up.
    if (std::exchange(m_bMeasureHintShown, false))
        if (ViewServices* services = GetViewServices())
            services->HideCursorHint();
}

// --- the overlays ---

void CVmView::SetRuler(bool on)
{
    if (on == m_Display.m_bRuler)
        return;
    m_Display.SetRuler(on);
    m_wndEeg->update(ToQRect(m_Display.m_rcRuler));
}

void CVmView::InvalidateScaleMarker()
{
    m_wndEeg->update(ToQRect(m_Display.GetScaleMarkerRect()));
}

// Returns true when the event is used up here, false to leave it to other handling.
bool CVmView::OnPaneMeasureMouse(QMouseEvent* event)
{
    CEegDisplay& d = m_Display;
    const QPoint at = event->position().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (event->button() != Qt::LeftButton || d.IsLive())
            return false;
        InvalidateMeasure();
        // The marker is tested first, so it can be dragged even in measuring mode.
        const bool marker = d.m_bScaleMarker && ToQRect(d.GetScaleMarkerRect()).contains(at);
        if (!marker && !d.m_bMeasuring)
            return false;
        if (!d.m_SelectedEvents.empty())
            SelectEvent(nullptr, false);
        if (marker) {
            const CRect rect = d.GetScaleMarkerRect();
            // Keeps the grabbed spot under the pointer: marker at (100, 50) gripped at (120, 60)
            // gives (20, 10), and a move to (130, 70) puts it at (110, 60).
            m_ptMarkerOffset = at - QPoint(rect.left, rect.top);
            m_bScaleMarkerDrag = true;
        } else {
            Measure(at.x(), at.y(), 1);
        }
        return true;
    }
    case QEvent::MouseMove:
        // Comes before the live test, so the ruler follows the pointer in a live display too and
        // takes the move from marker and measurement.
        if (d.m_bRuler) {
            m_wndEeg->update(ToQRect(d.m_rcRuler));
            d.MoveRuler(CPoint(at.x(), at.y()));
            m_wndEeg->update(ToQRect(d.m_rcRuler));
            return true;
        }
        if (d.IsLive())
            return false;
        if (m_bScaleMarkerDrag) {
            InvalidateScaleMarker();
            d.m_ptScaleMarker = CPoint(at.x() - m_ptMarkerOffset.x(), at.y() - m_ptMarkerOffset.y());
            InvalidateScaleMarker();
            WriteProfileInt(kProductSection, QStringLiteral("MaschtabMarkerX"), d.m_ptScaleMarker.x);
            WriteProfileInt(kProductSection, QStringLiteral("MaschtabMarkerY"), d.m_ptScaleMarker.y);
            return true;
        }
        if (d.m_bMeasuring && m_bButtonDown && (event->buttons() & Qt::LeftButton)) {
            Measure(at.x(), at.y(), 2);
            return true;
        }
        return false;
    // The drag flag is exchanged before measuring is tested; the other way round, measuring mode
    // would skip the exchange and leave the marker stuck to the pointer.
    case QEvent::MouseButtonRelease:
        if (event->button() != Qt::LeftButton)
            return false;
        // The measurement's text stays up after the button.
        return std::exchange(m_bScaleMarkerDrag, false) || d.m_bMeasuring;
    default:
        return false;
    }
}

// --- the value column ---

bool CVmView::UpdateLabelValues()
{
    // True means the pass needs another call. The flags stay untouched here, so a pending pass
    // resumes once the column is wanted again.
    if (m_Display.IsLive() || !m_bTraceLabels || m_nValueMode == 0)
        return false;
    // Cleared before the start, so a change during the pass sets it anew and the next call begins
    // over.
    if (m_bValuesDirty) {
        m_bValuesDirty = false;
        m_pLabelValues->Start(m_Display, m_Display.m_Selection, m_nValueMode);
        m_bValuesPending = true;
    }
    if (!m_bValuesPending)
        return false;
    // Pieces for a slice of the pass; the texts shown stay until the new
    // ones are done.
    QElapsedTimer slice;
    slice.start();
    // The step comes before the clock, so each call advances at least one piece: with a 5 ms slice
    // and 2 ms pieces, it returns after the third.
    while (!m_pLabelValues->Step(m_Display))
        if (slice.elapsed() >= m_nValuesSliceMs)
            return true;
    m_bValuesPending = false;
    m_ValueTexts = m_pLabelValues->GetTexts();
    InvalidateLabels();
    return false;
}

QString CVmView::GetValueText(int trace) const
{
    // The texts may be empty or fewer than the traces until a pass finishes, so an index outside
    // them gives an empty string.
    return trace >= 0 && size_t(trace) < m_ValueTexts.size() ? m_ValueTexts[size_t(trace)] : QString();
}
