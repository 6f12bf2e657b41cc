// What an EEG view asks of the application: the list windows around
// recording, full screen, the automatic impedance check, the route of its
// context menus, the scale lists and hints of navigating.

#include "shell/ui/CVmApp.h"

#include "core/ui/CHintWnd.h"
#include "shell/ShellCommandIds.h"
#include "shell/ui/CDateStatusBar.h"
#include "shell/ui/CMainFrame.h"

namespace {

// How long a passing notice of the record's durability stays.
constexpr int kPassingNoticeMs = 15000;

} // namespace

// The main window knows each list window by its command id, so the switch only translates. While
// there is no main window the request is dropped.
void CVmApp::ShowListWindow(ListWindow window, bool show)
{
    if (!m_pMainWnd)
        return;
    UINT id = 0;
    switch (window) {
    case ListWindow::Events: id = ID_WINDOW_EVENTS; break;
    case ListWindow::EventsSummary: id = ID_WINDOW_EVENTS_SUMMARY; break;
    case ListWindow::Intervals: id = ID_WINDOW_INTERVALS; break;
    case ListWindow::IntervalsSummary: id = ID_WINDOW_INTERVALS_SUMMARY; break;
    case ListWindow::AddEvent: id = ID_WINDOW_EVENT_TEMPLATES; break;
    }
    m_pMainWnd->ShowToolWindow(id, show);
}

CCmdTarget* CVmApp::GetCommandRoute()
{
    return m_pMainWnd ? &m_pMainWnd->GetRouter() : nullptr;
}

void CVmApp::UpdateStatusBar()
{
    // After the view's work, as a posted message would.
    if (m_pMainWnd)
        QMetaObject::invokeMethod(
            m_pMainWnd.get(), [frame = QPointer<CMainFrame>(m_pMainWnd.get())] {
                // The call runs later, from the event loop, so the frame is checked again through
                // the QPointer when its turn comes.
                if (frame)
                    frame->UpdateStatusBar();
            },
            Qt::QueuedConnection);
}

bool CVmApp::LeaveFullScreen()
{
    // True only when the window really was full screen, so a caller can tell a handled request
    // from one with nothing to leave.
    if (!m_pMainWnd || !m_pMainWnd->IsFullScreen())
        return false;
    m_pMainWnd->SetFullScreen(false);
    return true;
}

ViewServices::AutoImpedance CVmApp::GetAutoImpedance() const
{
    return {m_Impedance.autoCheck != 0, m_Impedance.autoInterval, m_Impedance.autoDuration};
}

bool CVmApp::GetImpedanceElapsed(int& seconds) const
{
    // Set first, so the caller reads 0 when no device hook is installed.
    seconds = 0;
    return m_devices.impedanceElapsed && m_devices.impedanceElapsed(seconds);
}

std::vector<double> CVmApp::GetScaleList(ScaleList list) const
{
    switch (list) {
    case ScaleList::PaperSpeed: return m_xScaleTab;
    case ScaleList::Sensitivity: return m_yScaleTab;
    case ScaleList::HighPass: return m_hpScaleTab;
    case ScaleList::LowPass: return m_lpScaleTab;
    }
    return {};
}

std::vector<CVmEvent*> CVmApp::GetEventTemplates() const
{
    // Plain pointers without a reference of their own: they stay valid only while
    // m_EventTemplates, or another CRefPtr, holds the events.
    std::vector<CVmEvent*> templates;
    for (const CRefPtr<CVmEvent>& t : m_EventTemplates)
        templates.push_back(t.get());
    return templates;
}

QComboBox* CVmApp::GetToolbarCombo(UINT id) const
{
    return m_pMainWnd ? m_pMainWnd->GetToolbarCombo(id) : nullptr;
}

void CVmApp::ShowCursorHint(const QString& text, QPoint at)
{
    if (m_pMainWnd)
        m_pMainWnd->ShowCursorHint(text, at, CHintWnd::kBottomAtY, 0);
}

void CVmApp::HideCursorHint()
{
    if (m_pMainWnd)
        m_pMainWnd->HideCursorHint();
}

void CVmApp::ShowDurabilityNotice(const QString& text, bool lasting)
{
    CDateStatusBar* bar = m_pMainWnd ? m_pMainWnd->GetStatusBar() : nullptr;
    if (!bar)
        return;
    // A passing notice clears the idle message too, so it ends an earlier lasting one; its own
    // text goes after 15000 ms, that is 15 seconds. A lasting text becomes the idle message and is
    // given no time limit here.
    bar->SetIdleMessage(lasting ? text : QString());
    if (!lasting)
        bar->showMessage(text, kPassingNoticeMs);
}
