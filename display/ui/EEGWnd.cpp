/*
 * Passes the pane's paint, mouse and context menu events straight on to its view, keeping only the
 * last mouse position as state of its own.
 */
#include "display/ui/EEGWnd.h"

#include "core/drawing/CDC.h"
#include "display/PaneRects.h"
#include "display/ui/CVmView.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

EEGWnd::EEGWnd(CVmView* view) : QWidget(view), m_pView(view)
{
    setObjectName(QStringLiteral("EEG"));
    // Every pixel is drawn: no erase before the paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
}

void EEGWnd::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    CDC dc(&painter);
    // QRect::right() is one less than left plus width, while the rectangle passed on ends past its
    // last pixel: left 10 and width 5 give 15, not 14.
    for (const QRect& r : MergePaneRects(event->region()))
        m_pView->PaintPaneRect(dc, CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()));
}

void EEGWnd::mousePressEvent(QMouseEvent* event)
{
    m_pView->OnPaneMouse(event);
}

void EEGWnd::mouseReleaseEvent(QMouseEvent* event)
{
    m_pView->OnPaneMouse(event);
}

void EEGWnd::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_pView->OnPaneMouse(event);
}

void EEGWnd::mouseMoveEvent(QMouseEvent* event)
{
    // Rounded to whole pixels: a move from 10.2 to 10.4 stays at 10 and is not forwarded.
    const QPoint at = event->position().toPoint();
    if (at == m_lastMove)
        return;
    m_lastMove = at;
    m_pView->OnPaneMouse(event);
}

void EEGWnd::contextMenuEvent(QContextMenuEvent* event)
{
    m_pView->OnPaneContextMenu(event->globalPos(), event->reason() == QContextMenuEvent::Keyboard);
}
