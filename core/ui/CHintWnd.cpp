#include "core/ui/CHintWnd.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

// A one-pixel border, then three pixels across and two down.
constexpr int kMarginX = 1 + 3;
constexpr int kMarginY = 1 + 2;

} // namespace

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
    const QFontMetrics metrics(font());
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    return QSize(width + 2 * kMarginX, 2 * kMarginY + int(lines.size()) * metrics.height());
}

QRect CHintWnd::Place(QSize size, QPoint at, int flags, const QRect& bounds)
{
    int left = at.x() - size.width() / 2;
    if (flags & kRightAtX)
        left = at.x() - size.width();
    else if (flags & kLeftAtX)
        left = at.x();
    int top = at.y() - size.height() / 2;
    if (flags & kBottomAtY)
        top = at.y() - size.height();
    else if (flags & kTopAtY)
        top = at.y();
    QRect box(QPoint(left, top), size);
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
    if (parent != parentWidget())
        setParent(parent, windowFlags());
    m_lines = text.split(u'\n');
    QRect bounds;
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
    const QRect r = rect();
    const QPalette& p = palette();
    painter.fillRect(r, p.color(QPalette::Light));
    painter.fillRect(r.adjusted(1, 1, -1, -1), p.color(QPalette::ToolTipBase));
    painter.setPen(Qt::black);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.bottomRight(), r.topRight());
    painter.setPen(p.color(QPalette::ToolTipText));
    const int lineHeight = QFontMetrics(font()).height();
    for (int i = 0; i < int(m_lines.size()); ++i)
        painter.drawText(QRect(kMarginX, kMarginY + i * lineHeight, r.width(), lineHeight),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_lines[i]);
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
    if (event->timerId() == m_timer.timerId() && m_cursor() != m_ptCursor)
        Hide();
    QWidget::timerEvent(event);
}
