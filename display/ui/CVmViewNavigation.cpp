// Moving along the record in the EEG view: the scroll position and the
// scroll bar with its event marks, the view's navigation and scale keys, the
// wheel, the smooth scrolling, dragging the record with the mouse-scroll key
// held, the time picker, and the status panes of time, length, states and
// scales.

#include "display/ui/CVmView.h"

#include "core/keys/ShortcutTables.h"
#include "core/messages/AppMessages.h"
#include "core/messages/CommandIds.h"
#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "core/ui/KeyEvents.h"
#include "display/DisplayStrings.h"
#include "display/Navigation.h"
#include "display/ViewPlayer.h"
#include "display/PaneRects.h"
#include "display/ViewServices.h"
#include "display/ui/CMyScrollBar.h"
#include "display/ui/EEGWnd.h"
#include "model/AppServices.h"
#include "model/CEventStateList.h"
#include "storage/CVmDoc.h"
#include "storage/Recorder.h"

#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>
#include <QSvgRenderer>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

// The pictures sit in a static library: without this call the linker would
// drop them. (Outside any namespace, as the resource's symbol is global.)
static void InitViewPictures()
{
    Q_INIT_RESOURCE(pictures);
}

namespace {

// Set while any view scrolls: a scroll that a repaint of the first one
// would start waits for the first to end.
bool g_bScrolling = false;

constexpr int kAnimateMs = 10;   // the smooth scrolling's steps
constexpr int kLinePixels = 10;  // an arrow of the scroll bar
constexpr int kKeyTarget = 100;  // the navigation keys' speed
constexpr int kMaxMouseTolerance = 10;
const QString kThumbHintFormat = QStringLiteral("%H:%M:%S\n%d.%m");

// The cursor of the mouse-scroll mode, drawn for this program.
QCursor MouseScrollCursor()
{
    static const QImage picture = [] {
        InitViewPictures();
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer renderer(QStringLiteral(":/pictures/cursors/164.svg"));
        QPainter painter(&image);
        renderer.render(&painter);
        return image;
    }();
    return QCursor(QPixmap::fromImage(picture), 16, 16);
}

double NextScale(ScaleList list, double value, bool up)
{
    const ViewServices* services = GetViewServices();
    const std::vector<double> steps = services ? services->GetScaleList(list) : std::vector<double>();
    return SnapToStep(value, up, steps.data(), int(steps.size()));
}

} // namespace

void CVmView::RegisterNavigation()
{
    m_messages.On(WM_HSCROLL, [this](const AppMessageEvent& m) { return OnHScroll(m.wParam()); });
    m_messages.On(WM_VIEW_ANIMATE, [this](const AppMessageEvent&) {
        AnimationStep();
        return LRESULT(0);
    });
    m_pAnimateTimer = new QTimer(this);
    m_pAnimateTimer->setInterval(kAnimateMs);
    connect(m_pAnimateTimer, &QTimer::timeout, this, [this] { sendAppMessage(this, WM_VIEW_ANIMATE); });
    RegisterStatusPanes();
    connect(m_wndScrollBar, &CMyScrollBar::hotMarkCleared, this, [] {
        if (ViewServices* services = GetViewServices())
            services->HideCursorHint();
    });
}

// --- the scroll position ---

void CVmView::ScrollBy(std::int64_t dx)
{
    if (g_bScrolling || m_Display.IsLive())
        return;
    g_bScrolling = true;
    const auto done = qScopeGuard([] { g_bScrolling = false; });
    ClearMeasurement();
    const std::int64_t old = m_Display.m_nScrollX;
    const std::int64_t total = GetTotalWidth();
    // The record's end may reach the pane's left edge.
    const std::int64_t x = std::max<std::int64_t>(dx >= total - old ? total : old + dx, 0);
    if (x != old) {
        // The ruler, the scale marker and the follow position stay where
        // they are while the traces move: they repaint here once drawn.
        m_Display.m_nScrollX = x;
        UpdateScrollBar();
        const std::int64_t shift = old - x;
        if (std::abs(shift) < m_wndEeg->width()) {
            ScrollPanePixels(int(shift));
        } else {
            m_wndEeg->update();
        }
        InvalidateLabels();
        if (m_Display.m_Selection.IsEmpty() || (m_bButtonDown && !IsMouseScrollMode()))
            MarkAnalysisDirty();
        if (m_pDoc) {
            const double points = std::trunc(double(x) / GetPixelsPerSecond() * 400.0);
            m_pDoc->m_nStartPoint = int(std::clamp(points, 0.0, double(INT_MAX)));
        }
    }
    // The events list re-marks the event nearest the centre (unless it is
    // to be refilled anyway).
    if (m_nEventsDirty == 0)
        m_nEventsDirty = 2;
}

void CVmView::ScrollPanePixels(int shift)
{
    m_wndEeg->scroll(shift, 0);
    // What stands still on the pane went with the pixels: it is drawn
    // again where it stands, and the copy is wiped where it went.
    std::vector<CRect> fixed;
    CRect band;
    if (m_Display.GetSyncCursorRect(band))
        fixed.push_back(band);
    if (m_Display.m_bScaleMarker)
        fixed.push_back(m_Display.GetScaleMarkerRect());
    if (m_Display.m_bRuler)
        fixed.push_back(m_Display.m_rcRuler);
    for (CRect rect : fixed) {
        m_wndEeg->update(ToQRect(rect));
        rect.OffsetRect(shift, 0);
        m_wndEeg->update(ToQRect(rect));
    }
}

void CVmView::UpdateScrollBar()
{
    m_nTotalWidth = GetTotalWidth();
    if (!m_wndScrollBar)
        return;
    const int pane = m_wndEeg->width();
    const std::int64_t scroll = m_Display.m_nScrollX;
    const bool show = !m_Display.IsLive() && (scroll != 0 || m_nTotalWidth >= pane);
    if (show) {
        m_wndScrollBar->SetScrollInfo({0, Navigation::kBarRange, Navigation::BarPage(pane, m_nTotalWidth),
                                       Navigation::BarPosition(scroll, m_nTotalWidth)});
    }
    // Only the bar's coming or going changes the layout.
    if (show != m_wndScrollBar->isVisibleTo(this)) {
        m_wndScrollBar->setVisible(show);
        RecalcLayout();
    }
}

void CVmView::UpdateEventMarks()
{
    std::vector<CMyScrollBar::Mark> marks;
    if (m_pDoc) {
        const std::int64_t total = GetTotalWidth();
        for (qsizetype i = 0; i < m_pDoc->m_Events.GetSize(); ++i) {
            CVmEvent* e = m_pDoc->m_Events[i];
            bool inGap = false;
            const std::int64_t x = TimeToPixel(e->m_time, &inGap);
            if (!inGap)
                marks.push_back({Navigation::BarPosition(x, total), e});
        }
    }
    m_wndScrollBar->SetMarks(std::move(marks));
}

void CVmView::ShowBarHint(const QString& text)
{
    ViewServices* services = GetViewServices();
    if (!services)
        return;
    const int top = m_wndScrollBar->mapToGlobal(QPoint(0, 0)).y();
    services->ShowCursorHint(text, QPoint(QCursor::pos().x(), top - 3));
}

LRESULT CVmView::OnHScroll(WPARAM wParam)
{
    const int code = int(wParam & 0xFFFF);
    const int value = int(wParam >> 16);
    if (code == CMyScrollBar::SB_ENDSCROLL) {
        // The thumb's time goes with the button.
        if (ViewServices* services = GetViewServices())
            services->HideCursorHint();
        if (std::exchange(m_bThumbScrolling, false))
            ResumePlayback();
        return 0;
    }
    if (m_Display.IsLive())
        return 0;
    const std::vector<CMyScrollBar::Mark>& marks = m_wndScrollBar->GetMarks();
    const auto markEvent = [&]() -> CVmEvent* {
        if (value < 0 || size_t(value) >= marks.size() || !m_pDoc)
            return nullptr;
        CVmEvent* e = marks[size_t(value)].event.get();
        // The mark may outlive its event's place in the record.
        for (qsizetype i = 0; i < m_pDoc->m_Events.GetSize(); ++i)
            if (m_pDoc->m_Events[i] == e)
                return e;
        return nullptr;
    };
    if (code == CMyScrollBar::kMarkHovered) {
        // Only a hint: hovering pauses nothing.
        if (const CVmEvent* e = markEvent())
            ShowBarHint(e->GetText());
        return 0;
    }
    if (!m_bThumbScrolling) {
        m_bThumbScrolling = true;
        PausePlayback();
    }
    const int pane = m_wndEeg->width();
    switch (code) {
    case CMyScrollBar::SB_LINELEFT: ScrollBy(-kLinePixels); break;
    case CMyScrollBar::SB_LINERIGHT: ScrollBy(kLinePixels); break;
    case CMyScrollBar::SB_PAGELEFT: ScrollBy(-pane); break;
    case CMyScrollBar::SB_PAGERIGHT: ScrollBy(pane); break;
    case CMyScrollBar::SB_THUMBPOSITION:
    case CMyScrollBar::SB_THUMBTRACK:
        ScrollTo(Navigation::PixelAtBarPosition(value, GetTotalWidth()));
        ShowBarHint(GetTimeAt(0).Format(kThumbHintFormat));
        break;
    case CMyScrollBar::kMarkClicked:
        if (CVmEvent* e = markEvent())
            CenterOnEvent(e);
        break;
    default:
        break;
    }
    SyncPlayers();
    return 0;
}

void CVmView::CenterOnEvent(CVmEvent* e)
{
    if (!e || m_Display.IsLive())
        return;
    const std::int64_t x = TimeToPixel(e->m_time);
    const int label = m_Display.GetEventRect(e).Width();
    // The follow position of the players takes the label once they exist.
    const std::int64_t left = (m_wndEeg->width() - label) / 2;
    ScrollBy(x - m_Display.m_nScrollX - left);
}

// --- keys ---

void CVmView::PauseForKeys()
{
    if (!m_bKeyScrolling) {
        m_bKeyScrolling = true;
        PausePlayback();
    }
}

void CVmView::RulerStep(bool towardUser)
{
    m_Display.RulerStep(towardUser);
    m_wndEeg->update(ToQRect(m_Display.m_rcRuler));
}

bool CVmView::OnNavigationKey(UINT id)
{
    const bool live = m_Display.IsLive();
    ViewServices* services = GetViewServices();
    // While a button drags in the pane the arrows change the paper speed.
    if (m_bButtonDown && (id == ID_NAV_TO_START || id == ID_NAV_TO_END))
        id = id == ID_NAV_TO_START ? ID_SPEED_DOWN : ID_SPEED_UP;
    const int pane = m_wndEeg->width();
    switch (id) {
    case ID_NAV_TO_START:
    case ID_NAV_TO_END: {
        if (live)
            return true;
        PauseForKeys();
        const int sign = id == ID_NAV_TO_START ? -1 : 1;
        if (!services || services->IsSmoothDrive())
            StartAnimation(sign * kKeyTarget);
        else
            ScrollBy(sign * services->GetScreenScale());
        return true;
    }
    case ID_SPEED_UP:
    case ID_SPEED_DOWN: {
        const double speed = NextScale(ScaleList::PaperSpeed, GetPaperSpeed(), id == ID_SPEED_UP);
        SetPaperSpeed(int(std::clamp(speed, 0.0, double(INT_MAX))), m_bButtonDown ? m_ptMouse.x() : 0);
        return true;
    }
    case ID_HIGHPASS_UP:
    case ID_HIGHPASS_DOWN:
        SetHighPass(NextScale(ScaleList::HighPass, GetHighPass(), id == ID_HIGHPASS_UP));
        return true;
    case ID_SENSITIVITY_UP:
    case ID_SENSITIVITY_DOWN:
        SetSensitivity(NextScale(ScaleList::Sensitivity, GetSensitivity(), id == ID_SENSITIVITY_UP));
        return true;
    case ID_LOWPASS_UP:
    case ID_LOWPASS_DOWN:
        SetLowPass(NextScale(ScaleList::LowPass, GetLowPass(m_Display.m_nScrollX), id == ID_LOWPASS_UP));
        return true;
    case ID_PAGE_BACK:
    case ID_PAGE_FORWARD:
        if (live)
            return true;
        PauseForKeys();
        ScrollBy(id == ID_PAGE_BACK ? -pane : pane);
        SyncPlayers();
        return true;
    case ID_NAV_HOME:
        ScrollTo(0);
        return true;
    case ID_NAV_END:
        ScrollTo(GetTotalWidth() - pane);
        return true;
    case ID_TOLERANCE_UP:
    case ID_TOLERANCE_DOWN:
        if (m_Display.m_bRuler) {
            RulerStep(id == ID_TOLERANCE_DOWN);
        } else if (services) {
            const int step = id == ID_TOLERANCE_UP ? 1 : -1;
            services->SetMouseTolerance(std::clamp(services->GetMouseTolerance() + step, 0, kMaxMouseTolerance));
        }
        return true;
    default:
        return false;
    }
}

void CVmView::keyPressEvent(QKeyEvent* event)
{
    // The keys the view looks up itself (after the table's marker); a key
    // of no command, or of one nobody carries out, goes on as usual.
    const UINT id = g_ViewShortcuts.FindCommandForKey(VirtualKeyOf(*event), ModifiersOf(*event));
    if (!OnNavigationKey(id) && (id == 0 || !CommandRoute().OnCommand(id)))
        QWidget::keyPressEvent(event);
    if (!m_bPlayKeyDown) {
        m_bPlayKeyDown = id == ID_PLAY_KEY;
        m_bPlayKeyCancelled = false;
    }
    UpdatePaneCursor();
}

void CVmView::keyReleaseEvent(QKeyEvent* event)
{
    // A held key repeats as release and press: it is still down.
    if (event->isAutoRepeat()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    m_Animation.ReleaseHold();
    const UINT id = g_ViewShortcuts.FindCommandForKey(VirtualKeyOf(*event), ModifiersOf(*event));
    if (m_bPlayKeyDown && !m_bPlayKeyCancelled && id == ID_PLAY_KEY && PlayKeyTarget()) {
        QMetaObject::invokeMethod(
            this, [this] { if (ViewPlayer* player = PlayKeyTarget()) player->OnPlayKey(); }, Qt::QueuedConnection);
    }
    m_bPlayKeyDown = false;
    if (std::exchange(m_bKeyScrolling, false)) {
        SyncPlayers();
        ResumePlayback();
    }
    UpdatePaneCursor();
    QWidget::keyReleaseEvent(event);
}

// --- the wheel and the smooth scrolling ---

void CVmView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    if (m_Display.m_bRuler) {
        RulerStep(delta < 0);
        return;
    }
    if (event->buttons() & Qt::MiddleButton) {
        SetSensitivity(NextScale(ScaleList::Sensitivity, GetSensitivity(), delta < 0));
        return;
    }
    if (m_Display.IsLive())
        return;
    if (m_pActivePlayer && m_pActivePlayer->IsPlaying()) {
        PausePlayback();
        ScrollBy(-delta);
        SyncPlayers();
        ResumePlayback();
        return;
    }
    StartAnimation(Navigation::WheelTarget(delta));
}

void CVmView::StartAnimation(int target)
{
    m_Animation.Start(target, m_Display.m_nScrollX);
    if (!m_Animation.IsActive())
        m_pAnimateTimer->stop();
    else if (!m_pAnimateTimer->isActive())
        m_pAnimateTimer->start();
}

void CVmView::AnimationStep()
{
    if (!m_Animation.IsActive() || m_Display.IsLive()) {
        m_Animation.Start(0, m_Display.m_nScrollX);
        m_pAnimateTimer->stop();
        return;
    }
    const ViewServices* services = GetViewServices();
    CScrollAnimation::StepInput input;
    input.screenScale = services ? services->GetScreenScale() : 100;
    input.smoothDrive = !services || services->IsSmoothDrive();
    const int target = m_Animation.m_nAnimTarget;
    input.arrowHeld = target != 0 && g_ViewShortcuts.IsShortcutDown(target < 0 ? ID_NAV_TO_START : ID_NAV_TO_END);
    // A selection dragged against the pane's edge follows the motion here
    // once selections are made in the pane.
    input.drag = [this](int) { return m_bButtonDown && !IsMouseScrollMode(); };
    if (const std::optional<std::int64_t> x = m_Animation.Step(input, m_Display.m_nScrollX)) {
        ScrollTo(*x);
        // Beyond either end the motion goes on from the end.
        if (m_Display.m_nScrollX != *x)
            m_Animation.ClampPosition(m_Display.m_nScrollX);
        // A selection dragged against the pane's edge follows to that edge.
        if (m_bButtonDown && !IsMouseScrollMode() && !m_Display.m_Selection.IsEmpty())
            ExtendSelection(m_Display.m_nScrollX + (target > 0 ? m_wndEeg->width() : 0));
        SyncPlayers();
    }
    if (!m_Animation.IsActive())
        m_pAnimateTimer->stop();
}

// --- dragging the record with the mouse ---

bool CVmView::IsMouseScrollMode() const
{
    return m_Display.m_Selection.IsEmpty() && g_ViewShortcuts.IsShortcutDown(ID_MOUSE_SCROLL_KEY);
}

void CVmView::UpdatePaneCursor()
{
    const bool scrolling = !m_Display.IsLive() && IsMouseScrollMode();
    if ((m_wndEeg->cursor().shape() == Qt::BitmapCursor) == scrolling)
        return;
    if (scrolling)
        m_wndEeg->setCursor(MouseScrollCursor());
    else
        m_wndEeg->setCursor(Qt::ArrowCursor);
}

bool CVmView::OnPaneScrollMouse(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (event->button() != Qt::LeftButton)
            return false;
        // A click while the play key is down makes it no play key.
        m_bPlayKeyCancelled = true;
        setFocus(Qt::MouseFocusReason);
        SetRuler(false);
        if (m_Display.IsLive())
            return true;
        StartAnimation(0);
        PausePlayback();
        m_bButtonDown = true;
        m_ptMouse = at;
        // Event labels, the scale marker, measuring and the follow position
        // take the press before the mouse-scroll mode; selections after it.
        return true;
    case QEvent::MouseMove:
        UpdatePaneCursor();
        if (m_Display.IsLive() || !m_bButtonDown)
            return false;
        if (IsMouseScrollMode())
            ScrollBy(std::int64_t(m_ptMouse.x()) - at.x());
        m_ptMouse = at;
        return true;
    case QEvent::MouseButtonRelease:
        if (event->button() != Qt::LeftButton || !m_bButtonDown)
            return false;
        m_bButtonDown = false;
        ResumePlayback();
        InvalidateLabels();
        StartAnimation(0);
        MarkAnalysisDirty();
        return true;
    default:
        return false;
    }
}

// --- the time picker ---

COleDateTime CVmView::OnTimePickerFocus() const
{
    return GetTimeAt(0);
}

void CVmView::OnTimePickerChange(int hour, int minute, int second)
{
    if (m_Display.IsLive())
        return;
    const COleDateTime picked = Navigation::TimeOfDayNear(GetTimeAt(0), hour, minute, second);
    if (picked.IsValid())
        ScrollTo(TimeToPixel(picked));
}

// --- the status panes ---

void CVmView::RegisterStatusPanes()
{
    CCommandMap::OnUpdate(ID_INDICATOR_LENGTH, [this](CCmdUI& ui) {
        ui.Enable();
        double seconds = 0;
        const CSampleRangeList& selection = m_Display.m_Selection;
        if (m_Display.IsLive()) {
            // What the record holds so far.
            for (qsizetype i = 0; m_pDoc && i < m_pDoc->m_Chunks.GetSize(); ++i) {
                const CChunk* chunk = m_pDoc->m_Chunks[i];
                if (chunk->m_dSamplingRate > 0)
                    seconds += double(chunk->GetSampleCount()) / chunk->m_dSamplingRate;
            }
        } else {
            const double pixels = selection.IsEmpty() ? double(m_Display.m_nScrollX) : double(selection.GetLength());
            seconds = pixels / GetPixelsPerSecond();
        }
        const QString span = FormatSpan(COleDateTimeSpan(seconds / 86400.0));
        ui.SetText(!m_Display.IsLive() && !selection.IsEmpty() ? u'[' + span + u']' : span);
    });
    CCommandMap::OnUpdate(ID_INDICATOR_DATE, [this](CCmdUI& ui) {
        ui.Enable();
        COleDateTime t;
        // The pointer's place is a question to the display that waits for
        // its answer, at every idle pass: asked only while over the pane.
        if (m_Display.IsLive())
            t = GetTimeAt(m_Display.m_nWriteX);
        else if (!m_wndEeg->underMouse() || !TimeAtScreenPoint(QCursor::pos(), nullptr, &t))
            t = GetTimeAt(0);
        ui.SetText(FormatTimeHMS(t, 1));
    });
    CCommandMap::OnUpdate(ID_INDICATOR_SCALES, [this](CCmdUI& ui) {
        ui.Enable();
        ui.SetText(FormatString(LoadStr(IDS_SCALES_PANE).toUtf8().constData(), GetPaperSpeed(), GetSensitivity(),
                                GetHighPass(), GetLowPass(m_Display.m_nScrollX)));
    });
    CCommandMap::OnUpdate(ID_INDICATOR_STATES, [this](CCmdUI& ui) {
        ui.Enable();
        if (Recorder* recorder = m_Display.m_pRecorder) {
            ui.SetText(recorder->GetEventStates().GetStateText(AppGetTime()));
        } else if (m_pDoc) {
            const COleDateTime t = GetTimeAt(0);
            CEventStateList states;
            m_pDoc->GetEventStates(t, states);
            ui.SetText(states.GetStateText(t));
        }
    });
}
