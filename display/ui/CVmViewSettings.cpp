// The view's display settings: the setters that repaint, store the value in
// the document and write it to the profile, and the commands that switch
// them.

#include "display/ui/CVmView.h"

#include "acquisition/CVmDrv.h"
#include "core/messages/CommandIds.h"
#include "core/messages/UpdateHints.h"
#include "core/settings/ProductSection.h"
#include "core/settings/Profile.h"
#include "display/ViewServices.h"
#include "display/ui/EEGWnd.h"
#include "model/AppServices.h"
#include "storage/CVmDoc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

namespace {

const QString kViewDefaults = QStringLiteral("ViewDeafult");

// The profile keeps these in hundredths, truncated.
int Hundredths(double v)
{
    // The clamp comes before the conversion, since turning a double outside the range of int into
    // an int is undefined. 0.537 becomes 53.7 and is kept as 53.
    return int(std::clamp(std::trunc(v * 100.0), double(INT_MIN), double(INT_MAX)));
}

} // namespace

// The display decides whether the speed changes anything: when ApplyPaperSpeed returns false,
// nothing is repainted, stored or saved, though the measurement is already cleared by then.
void CVmView::SetPaperSpeed(int mmPerSecond, int anchorX)
{
    ClearMeasurement();
    if (!m_Display.ApplyPaperSpeed(mmPerSecond, anchorX, CEegDisplay::IsMasterMode()))
        return;
    UpdateScrollBar();
    m_wndEeg->update();
    MarkAnalysisDirty();
    if (m_pDoc)
        m_pDoc->m_nSpeed = m_Display.m_nPaperSpeed;
    // Read back from the display rather than taken from the argument, so the document and the
    // profile get the value the display holds.
    WriteProfileInt(kViewDefaults, QStringLiteral("XScale"), m_Display.m_nPaperSpeed);
}

void CVmView::SetSensitivity(double uVPerMm)
{
    ClearMeasurement();
    if (!m_Display.ApplySensitivity(uVPerMm))
        return;
    m_wndEeg->update();
    MarkAnalysisDirty();
    if (m_pDoc)
        m_pDoc->m_dYScale = m_Display.m_dSensitivity;
    // The document gets the sensitivity as it is, the profile only whole hundredths: 7.5 is
    // written as 750.
    WriteProfileInt(kViewDefaults, QStringLiteral("YScale"), Hundredths(m_Display.m_dSensitivity));
}

void CVmView::SetLowPass(double hz)
{
    ClearMeasurement();
    if (m_Display.ApplyLowPass(hz))
        OnFilterChanged(&CVmDocContent::m_dLoPass, QStringLiteral("LoPass"), m_Display.m_dLowPass);
}

void CVmView::SetHighPass(double hz)
{
    ClearMeasurement();
    if (m_Display.ApplyHighPass(hz, CEegDisplay::IsMasterMode()))
        OnFilterChanged(&CVmDocContent::m_dHiPass, QStringLiteral("HiPass"), m_Display.m_dHighPass);
}

// Common tail of both filter setters, reached only when the display reports a change. The member
// pointer picks the document's field and the entry names the profile value, so the two must belong
// to the same filter.
void CVmView::OnFilterChanged(double CVmDocContent::*field, const QString& entry, double hz)
{
    m_wndEeg->update();
    // The value column shows filtered values: they are read again.
    if (m_nValueMode) {
        InvalidateLabels();
        m_bValuesDirty = true;
    }
    MarkAnalysisDirty();
    if (m_pDoc)
        m_pDoc->*field = hz;
    WriteProfileInt(kViewDefaults, entry, Hundredths(hz));
}

void CVmView::SetHideHidden(int on)
{
    // Folded to 0 or 1 first, so that 2 against a stored 1 counts as no change.
    on = on ? 1 : 0;
    if (on == m_Display.m_bHideHidden)
        return;
    m_Display.m_bHideHidden = on;
    m_wndEeg->update();
    update();
    MarkAnalysisDirty();
    if (m_pDoc)
        m_pDoc->m_nHidden = on;
}

void CVmView::SetTraceLabels(int on)
{
    on = on ? 1 : 0;
    if (on == m_bTraceLabels)
        return;
    m_bTraceLabels = on;
    RecalcLayout();
    if (m_pDoc)
        m_pDoc->m_bLabels = on;
}

void CVmView::SetValueMode(int mode)
{
    if (mode == m_nValueMode)
        return;
    const bool wasShown = m_nValueMode != 0;
    m_nValueMode = mode;
    // Only a change between zero and nonzero touches the width: 80 goes to 160 when the column
    // appears and back to 80 when it goes, while a switch from mode 1 to 2 leaves it alone.
    if (wasShown != (mode != 0)) {
        // The value column takes the right half of the label column.
        m_nLabelWidth = mode ? m_nLabelWidth * 2 : m_nLabelWidth / 2;
        RecalcLayout();
    }
    if (mode)
        m_bValuesDirty = true;
    update();
}

void CVmView::RescaleTime(int oldMashtab)
{
    m_Display.RescaleTime(oldMashtab);
    UpdateScrollBar();
    m_wndEeg->update();
}

// Handlers that capture the view must not run once it is gone. Check marks are worked out anew at
// each update from the current state, so the setters have no menu state to refresh.
void CVmView::RegisterSettingsCommands()
{
    const auto check = [this](UINT id, std::function<bool()> checked) {
        CCommandMap::OnUpdate(id, [checked = std::move(checked)](CCmdUI& ui) { ui.SetCheck(checked() ? 1 : 0); });
    };
    // Switches of the view's own, kept in the profile.
    const auto toggle = [this](int& flag, const QString& entry) {
        flag = flag ? 0 : 1;
        WriteProfileInt(kProductSection, entry, flag);
        m_wndEeg->update();
    };

    On(ID_VIEW_TRACE_LABELS, [this] { SetTraceLabels(!m_bTraceLabels); });
    check(ID_VIEW_TRACE_LABELS, [this] { return m_bTraceLabels != 0; });
    On(ID_VIEW_HIDDEN_TRACES, [this] { SetHideHidden(!m_Display.m_bHideHidden); });
    // Checked while hidden traces are shown, hence the inverted flag.
    check(ID_VIEW_HIDDEN_TRACES, [this] { return m_Display.m_bHideHidden == 0; });
    // The helper is captured by copy because it is local to this function and the handler runs
    // after it has returned.
    On(ID_VIEW_SYNCHRO, [this, toggle] {
        toggle(m_Display.m_bSynchro, QStringLiteral("Sinchro"));
        // The sync band's height comes off the rows, so the labels move too.
        InvalidateLabels();
    });
    check(ID_VIEW_SYNCHRO, [this] { return m_Display.m_bSynchro != 0; });
    On(ID_VIEW_TIME_LABELS, [this, toggle] { toggle(m_Display.m_bTimeLabels, QStringLiteral("TimeLabels")); });
    check(ID_VIEW_TIME_LABELS, [this] { return m_Display.m_bTimeLabels != 0; });
    On(ID_VIEW_REJECT50, [this, toggle] { toggle(m_Display.m_bNotch50, QStringLiteral("Reject50")); });
    check(ID_VIEW_REJECT50, [this] { return m_Display.m_bNotch50 != 0; });
    // Flips the same flag as ID_VIEW_REJECT50, but also stores it in the document and saves it
    // under another section and entry.
    On(ID_VIEW_NOTCH50, [this] {
        m_Display.m_bNotch50 = m_Display.m_bNotch50 ? 0 : 1;
        if (m_pDoc)
            m_pDoc->m_b50HzReject = m_Display.m_bNotch50;
        update();
        m_wndEeg->update();
        WriteProfileInt(kViewDefaults, QStringLiteral("b50Reject"), m_Display.m_bNotch50);
    });
    check(ID_VIEW_NOTCH50, [this] { return m_Display.m_bNotch50 != 0; });

    // The application's switch: live caches of every view rebuild their
    // filters.
    On(ID_VIEW_DISCHARGE_FILTERS, [this] {
        ViewServices* services = GetViewServices();
        if (!services)
            return;
        services->SetDischargeFilters(!services->GetDischargeFilters());
        if (AppServices* app = GetAppServices())
            app->UpdateAllDocViews(nullptr, HINT_RESET_LIVE_CACHE);
        else if (m_pDoc)
            m_pDoc->UpdateAllViews(nullptr, HINT_RESET_LIVE_CACHE);
    });
    CCommandMap::OnUpdate(ID_VIEW_DISCHARGE_FILTERS, [](CCmdUI& ui) {
        const ViewServices* services = GetViewServices();
        if (!services)
            return;
        const bool on = services->GetDischargeFilters();
        ui.SetCheck(on ? 1 : 0);
        // Saved here, each time the command's state is asked for; the command handler itself
        // writes nothing to the profile.
        WriteProfileInt(kProductSection, QStringLiteral("DischargeFilters"), on ? 1 : 0);
    });

    On(ID_VIEW_CALIBRATION, [] {
        if (CVmDrv* driver = CEegDisplay::CurrentDriver())
            driver->Query(DRV_QUERY_TOGGLE_CAL_SIGNAL);
    });
    // The driver holds the signal's state, so the mark comes from a query, and the command is
    // disabled with no driver.
    CCommandMap::OnUpdate(ID_VIEW_CALIBRATION, [](CCmdUI& ui) {
        CVmDrv* driver = CEegDisplay::CurrentDriver();
        ui.Enable(driver != nullptr);
        ui.SetCheck(driver && driver->Query(DRV_QUERY_CAL_SIGNAL) ? 1 : 0);
    });
}
