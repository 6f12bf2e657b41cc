/*
 * Paints the bar with the current Qt style and turns mouse input into WM_HSCROLL messages for the
 * owner. The mouse handlers mostly record state: what is held, where the mouse is and whether it
 * moved. OnTimer reads that state on each tick and does the hovering, the thumb tracking and the
 * repeats. Every part's place is computed anew by ScrollBarGeometry from m_info and the widget's
 * size, so painting and hit testing agree without a stored layout. The bar does not move its own
 * thumb: it moves when SetScrollInfo brings a new position.
 */
#include "display/ui/CMyScrollBar.h"

#include "core/drawing/CDC.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "display/PaneRects.h"
#include "display/ViewServices.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <cstdlib>

namespace {

// Ticks after the first repeat of a held arrow that stay silent.
constexpr int kRepeatDelayTicks = 8;

} // namespace

CMyScrollBar::CMyScrollBar(QWidget* owner) : QWidget(owner), m_pOwner(owner)
{
    setObjectName(QStringLiteral("scroll_bar"));
    // Qt no longer clears the background with this set, so paintEvent has to fill the whole
    // rectangle first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt reports moves only while a button is down, and no mark could light up
    // under a hovering mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    hide();
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &CMyScrollBar::OnTimer);
    m_timer.start();
}

void CMyScrollBar::SetTicking(bool on)
{
    if (on)
        m_timer.start();
    else
        m_timer.stop();
}

int CMyScrollBar::GetArrowWidth() const
{
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

void CMyScrollBar::SetScrollInfo(const CScrollInfo& info)
{
    m_info = info;
    update();
}

CRect CMyScrollBar::GetPartRect(int part) const
{
    return ScrollBarGeometry::PartRect(part, CRect(0, 0, width(), height()), GetArrowWidth(), m_info);
}

int CMyScrollBar::GetMarkX(int i) const
{
    // An index outside the list gives -1, which InvalidateMark takes as nothing to repaint;
    // SetHotMark relies on this when it passes -1.
    if (i < 0 || size_t(i) >= m_Marks.size())
        return -1;
    return ScrollBarGeometry::MarkX(m_Marks[size_t(i)].position, CRect(0, 0, width(), height()),
                                    GetArrowWidth(), m_info);
}

void CMyScrollBar::SetMarks(std::vector<Mark> marks)
{
    m_Marks = std::move(marks);
    // The old index would name an unrelated mark of the new list, or lie past its end.
    m_nHotMark = -1;
    update();
}

void CMyScrollBar::InvalidateMark(int i)
{
    const int x = GetMarkX(i);
    // The five columns x - 2 to x + 2 are those paintEvent fills for a lit mark; the two widths
    // must change together.
    if (x >= 0)
        update(x - 2, 0, 5, height());
}

void CMyScrollBar::SetHotMark(int i)
{
    // UpdateHover may report the same mark tick after tick; returning here keeps the owner from
    // being told each time.
    if (i == m_nHotMark)
        return;
    InvalidateMark(m_nHotMark);
    InvalidateMark(i);
    m_nHotMark = i;
    if (i != -1)
        Post(kMarkHovered, i);
    else
        Q_EMIT hotMarkCleared();
}

void CMyScrollBar::Post(int code, int value)
{
    // Mark 3 clicked gives (3 << 16) + 30 = 196638. The cast to unsigned keeps the sign of a
    // negative value from spreading into a wider WPARAM.
    postAppMessage(m_pOwner, WM_HSCROLL, (WPARAM(unsigned(value)) << 16) + WPARAM(code));
}

// --- painting ---

void CMyScrollBar::DrawPart(QPainter& painter, int part, bool pressed)
{
    // A raised button face: pushed in while held, with an arrow on the
    // arrow buttons.
    QStyleOptionButton button;
    // This fills in the whole widget's rectangle and state; the part's own rectangle and its
    // raised or sunken look replace or extend them below.
    button.initFrom(this);
    button.rect = ToQRect(GetPartRect(part));
    button.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &button, &painter, this);
    if (part == ScrollBarGeometry::LeftArrow || part == ScrollBarGeometry::RightArrow) {
        QStyleOption arrow = button;
        // A quarter of the longer side stays free all round: a 16 x 16 button leaves 8 x 8 for the
        // arrow.
        const int inset = std::max(button.rect.width(), button.rect.height()) / 4;
        arrow.rect = button.rect.adjusted(inset, inset, -inset, -inset);
        if (pressed)
            arrow.rect.translate(1, 1);
        style()->drawPrimitive(part == ScrollBarGeometry::LeftArrow ? QStyle::PE_IndicatorArrowLeft
                                                                    : QStyle::PE_IndicatorArrowRight,
                               &arrow, &painter, this);
    }
}

void CMyScrollBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& palette = this->palette();
    painter.fillRect(rect(), palette.color(QPalette::Button));
    DrawPart(painter, ScrollBarGeometry::LeftArrow, m_nPressed == LeftArrow);
    DrawPart(painter, ScrollBarGeometry::RightArrow, m_nPressed == RightArrow);

    // The page areas dithered in the face and highlight colours, black
    // while held.
    for (const auto& [part, pressed] : {std::pair{ScrollBarGeometry::PageLeft, PageLeft},
                                       std::pair{ScrollBarGeometry::PageRight, PageRight}}) {
        const QRect area = ToQRect(GetPartRect(part));
        if (m_nPressed == pressed) {
            painter.fillRect(area, Qt::black);
        } else {
            // The pattern brush leaves pixels out, so this lighter fill shows through between
            // them.
            painter.fillRect(area, palette.color(QPalette::Light));
            painter.fillRect(area, QBrush(palette.color(QPalette::Button), Qt::Dense4Pattern));
        }
    }

    const CRect track = GetPartRect(ScrollBarGeometry::Track);
    // A mark at the very end of the record stays on the track.
    const auto markX = [&](int i) { return std::min(GetMarkX(i), track.right - 1); };
    const ViewServices* services = GetViewServices();
    const QColor eventColour = services ? ToQColor(services->GetViewColor(ViewColor::Event)) : QColor(Qt::darkRed);
    painter.setPen(eventColour);
    for (int i = 0; i < int(m_Marks.size()); ++i) {
        const int x = markX(i);
        painter.drawLine(x, track.top + 2, x, track.bottom - 3);
    }
    // Drawn after all the plain marks, so that the highlight covers close neighbours instead of
    // being crossed by them.
    if (m_nHotMark >= 0 && size_t(m_nHotMark) < m_Marks.size()) {
        const int x = markX(m_nHotMark);
        painter.fillRect(x - 2, track.top, 5, track.Height(), palette.color(QPalette::Highlight));
        painter.setPen(palette.color(QPalette::HighlightedText));
        painter.drawLine(x, track.top + 2, x, track.bottom - 3);
    }
    // The thumb comes last and hides the marks beneath it; UpdateHover likewise lights none while
    // the mouse is on the thumb.
    DrawPart(painter, ScrollBarGeometry::Thumb, m_nPressed == Thumb);
}

// --- mouse ---

void CMyScrollBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const CPoint at(event->position().toPoint().x(), event->position().toPoint().y());
    m_ptMouse = event->position().toPoint();
    const CRect thumb = GetPartRect(ScrollBarGeometry::Thumb);
    // The thumb goes before the page areas, and those count only while no mark is lit: a press
    // beside a lit mark clicks the mark and does not page.
    if (thumb.PtInRect(at)) {
        m_nPressed = Thumb;
        m_nDragOffset = at.x - thumb.left;
    } else if (GetPartRect(ScrollBarGeometry::LeftArrow).PtInRect(at)) {
        m_nPressed = LeftArrow;
    } else if (GetPartRect(ScrollBarGeometry::RightArrow).PtInRect(at)) {
        m_nPressed = RightArrow;
    } else if (m_nHotMark == -1) {
        if (GetPartRect(ScrollBarGeometry::PageLeft).PtInRect(at))
            m_nPressed = PageLeft;
        else if (GetPartRect(ScrollBarGeometry::PageRight).PtInRect(at))
            m_nPressed = PageRight;
    } else {
        // m_nPressed stays None, so no repeat starts, but the release still posts SB_ENDSCROLL.
        Post(kMarkClicked, m_nHotMark);
    }
    m_bButtonDown = true;
    m_nTicks = 0;
    update();
    if (m_pOwner)
        m_pOwner->setFocus(Qt::MouseFocusReason);
}

void CMyScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_nPressed = None;
    update();
    if (m_pOwner)
        m_pOwner->setFocus(Qt::MouseFocusReason);
    // The owner learns that the bar let go, so that what it paused for the
    // bar goes on.
    if (std::exchange(m_bButtonDown, false))
        Post(SB_ENDSCROLL);
}

void CMyScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (at != m_ptMouse) {
        m_ptMouse = at;
        m_bMoved = true;
    }
}

void CMyScrollBar::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // While a part is held Qt keeps sending moves from outside the widget, so the drag goes on and
    // the position must not be reset.
    if (m_nPressed != None)
        return;
    m_ptMouse = QPoint(-1, -1);
    SetHotMark(-1);
    unsetCursor();
}

// --- the tick ---

void CMyScrollBar::UpdateHover()
{
    const CPoint at(m_ptMouse.x(), m_ptMouse.y());
    int nearest = -1;
    if (GetPartRect(ScrollBarGeometry::Track).PtInRect(at) && !GetPartRect(ScrollBarGeometry::Thumb).PtInRect(at)) {
        // The comparison is strict: a mark 4 pixels away lights up, one 5 away does not. Of two
        // equally near the first in the list wins, so with marks at 100 and 106 a mouse at 103
        // lights the one at 100.
        int best = kHotDistance;
        for (int i = 0; i < int(m_Marks.size()); ++i) {
            const int distance = std::abs(GetMarkX(i) - at.x);
            if (distance < best) {
                best = distance;
                nearest = i;
            }
        }
    }
    if (nearest >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    SetHotMark(nearest);
}

void CMyScrollBar::OnTimer()
{
    switch (m_nPressed) {
    case None:
        if (m_bMoved)
            UpdateHover();
        break;
    case Thumb:
        if (m_bMoved) {
            const CRect track = GetPartRect(ScrollBarGeometry::Track);
            // The thumb's wanted left edge, counted from the track's. With the track at 17 and a
            // thumb at 50 grabbed at 60, the drag offset is 10; a mouse at 80 gives 53, a thumb
            // starting at 70.
            const int offset = m_ptMouse.x() - track.left - m_nDragOffset;
            const int position =
                ScrollBarGeometry::DragPosition(offset, CRect(0, 0, width(), height()), GetArrowWidth(), m_info);
            // Cleared before the message is sent, so that a move arriving while the owner handles
            // it is kept for the next tick.
            m_bMoved = false;
            sendAppMessage(m_pOwner, WM_HSCROLL, (WPARAM(unsigned(position)) << 16) + SB_THUMBTRACK);
        }
        break;
    default:
        // A press sets the count to 0, so the first tick acts, the next eight are silent, and from
        // the ninth after it on, about 450 ms later, each tick repeats.
        if (m_nTicks == 0 || m_nTicks > kRepeatDelayTicks) {
            // Read afresh on each acting tick, as the owner may have moved the thumb after the
            // last step. Paging ends once the thumb reaches the mouse, so it does not run past it.
            const CRect thumb = GetPartRect(ScrollBarGeometry::Thumb);
            if (m_nPressed == LeftArrow)
                Post(SB_LINELEFT);
            else if (m_nPressed == RightArrow)
                Post(SB_LINERIGHT);
            else if (m_nPressed == PageLeft && m_ptMouse.x() < thumb.left)
                Post(SB_PAGELEFT);
            else if (m_nPressed == PageRight && m_ptMouse.x() >= thumb.right)
                Post(SB_PAGERIGHT);
        }
        break;
    }
    ++m_nTicks;
}
