/*
 * Shows a box of text lines held inside a window or screen and takes it away once the mouse stirs.
 * ShowAt places the box, notes the cursor position and starts a timer; a mouse event on the box,
 * or a timer check that finds the cursor elsewhere, ends in Hide, which stops the timer too.
 */
#include "core/ui/CHintWnd.h"

#include "core/ui/TipBox.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

CHintWnd::CHintWnd(QWidget* parent) : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFont(QApplication::font("QStatusBar"));
    // The cursor disappears over the hint.
    setCursor(Qt::BlankCursor);
    m_cursor = [] { return QCursor::pos(); };
}

QSize CHintWnd::SizeFor(const QStringList& lines) const
{
    return tipbox::Size(QFontMetrics(font()), lines);
}

QRect CHintWnd::Place(QSize size, QPoint at, int flags, const QRect& bounds)
{
    QRect box = tipbox::Place(size, at, flags);
    // Right and bottom are corrected first, left and top last, so a box too large for the bounds
    // keeps its start in view: 150 wide in 0 to 99, it moves to left -50, then to 0.
    if (box.right() > bounds.right())
        box.moveRight(bounds.right());
    if (box.bottom() > bounds.bottom())
        box.moveBottom(bounds.bottom());
    if (box.left() < bounds.left())
        box.moveLeft(bounds.left());
    if (box.top() < bounds.top())
        box.moveTop(bounds.top());
    return box;
}

bool CHintWnd::ShowAt(QWidget* parent, const QString& text, int x, int y, int flags)
{
    // setParent without flags would make this a plain child widget, so the tool tip flags are
    // passed along.
    if (parent != parentWidget())
        setParent(parent, windowFlags());
    m_lines = text.split(u'\n');
    QRect bounds;
    // With no parent and no screen at the point, the bounds are the box's own size at (x, y),
    // which puts its top left corner there whatever the flags.
    if (parent)
        bounds = parent->window()->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::screenAt(QPoint(x, y)))
        bounds = screen->geometry();
    else
        bounds = QRect(QPoint(x, y), SizeFor(m_lines));
    m_ptCursor = m_cursor();
    setGeometry(Place(SizeFor(m_lines), QPoint(x, y), flags, bounds));
    show();
    raise();
    update();
    m_timer.start(kCursorCheckMs, this);
    return true;
}

void CHintWnd::Hide()
{
    m_timer.stop();
    hide();
}

void CHintWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    tipbox::Paint(painter, rect(), palette(), QFontMetrics(font()), m_lines);
}

void CHintWnd::mouseMoveEvent(QMouseEvent*)
{
    Hide();
}

void CHintWnd::mousePressEvent(QMouseEvent*)
{
    Hide();
}

void CHintWnd::timerEvent(QTimerEvent* event)
{
    // Moves outside the box send it no mouse events; comparing positions catches them.
    if (event->timerId() == m_timer.timerId() && m_cursor() != m_ptCursor)
        Hide();
    QWidget::timerEvent(event);
}
