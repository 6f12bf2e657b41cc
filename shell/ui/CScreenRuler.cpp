/*
 * Draws a ruler whose scale is the width in pixels of 30 units, and lets a mouse drag change it. A
 * left press records its offset and the scale at that moment; each move works out a new scale from
 * these, stores it through SetScale and emits scaleChanged. SetScale itself only repaints, so a
 * caller that sets the scale gets no signal back.
 */
#include "shell/ui/CScreenRuler.h"

#include "shell/ScreenRuler.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

CScreenRuler::CScreenRuler(QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::number(IDC));
    setCursor(Qt::SizeHorCursor);
    setMinimumHeight(40);
}

QSize CScreenRuler::sizeHint() const
{
    return {420, 44};
}

void CScreenRuler::SetScale(int scale)
{
    if (scale == m_nScale)
        return;
    m_nScale = scale;
    update();
}

void CScreenRuler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    const QColor grey(128, 128, 128);
    const QColor white(255, 255, 255);
    const int shortEnd = r.top() + r.height() * 3 / 5;
    QFont font = p.font();
    // The numbers stand below the short ticks: at height 44 those end at 26, which leaves a font
    // of 16 pixels.
    font.setPixelSize(std::max(8, r.height() - shortEnd - 2));
    p.setFont(font);
    int x = r.left();
    for (int d = 0; d < 400 && x < r.right(); d += 10) {
        // Multiplying before dividing keeps rounding from adding up: at scale 100 the ticks for
        // 10, 20 and 30 stand at 33, 66 and 100.
        x = r.left() + d * m_nScale / 30;
        const bool major = d % 30 == 0;
        const int bottom = major ? r.bottom() : shortEnd;
        p.setPen(grey);
        p.drawLine(x, r.top(), x, bottom);
        p.setPen(white);
        p.drawLine(x + 1, r.top(), x + 1, bottom);
        if (major) {
            p.setPen(grey);
            p.drawText(QPoint(x + 4, r.bottom() - p.fontMetrics().descent()), QString::number(d));
        }
    }
    p.setPen(grey);
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.setPen(white);
    p.drawLine(r.left() + 1, r.top() + 1, r.right(), r.top() + 1);
}

void CScreenRuler::mousePressEvent(QMouseEvent* event)
{
    const int offset = int(event->position().x());
    // Past this check the press offset kept for the drag is at least 1.
    if (event->button() != Qt::LeftButton || offset <= 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_bDragging = true;
    m_nPressOffset = offset;
    m_nPressScale = m_nScale;
}

void CScreenRuler::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bDragging)
        return;
    // Each move counts from the press, not from the move before, so rounding does not pile up
    // during a long drag.
    const int scale = RulerDragScale(int(event->position().x()), m_nPressOffset, m_nPressScale);
    if (scale != m_nScale) {
        SetScale(scale);
        Q_EMIT scaleChanged(scale);
    }
}

void CScreenRuler::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_bDragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_bDragging = false;
    Q_EMIT dragFinished();
}
