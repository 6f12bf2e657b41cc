/*
 * Turns drags of a thumb into positions and reports them. The thumb's rectangle is not stored:
 * GetThumbRect derives it from m_pos, m_maximum and the width for painting, hit testing and the
 * tip. A press on it sets m_dragging, moves then go through SetPos and Notify, and the release
 * clears the flag. SetPos alone repaints but reports nothing.
 */
#include "core/ui/VolumeSlider.h"

#include "core/drawing/ButtonFaces.h"
#include "core/drawing/CDC.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/ui/CTipWnd.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

VolumeSlider::VolumeSlider(QWidget* parent) : QWidget(parent), m_tip(new CTipWnd(this))
{
    // Qt does not clear the background with this set, so paintEvent has to fill the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
}

bool VolumeSlider::Create(const QRect& rect, QWidget* parent, int id, int maximum)
{
    // GetThumbRect divides by the maximum, so it must not be 0.
    m_maximum = std::max(maximum, 1);
    setParent(parent);
    setObjectName(QString::number(id));
    m_tip->Create(this);
    setGeometry(rect);
    show();
    return true;
}

QRect VolumeSlider::GetTrackRect() const
{
    return QRect(QPoint(10, 5), QPoint(width() - 10 - 1, 22 - 1));
}

QRect VolumeSlider::GetThumbRect() const
{
    const QRect track = GetTrackRect();
    // In a widget 120 wide the track is 100 wide from 10, so the full position centres the thumb
    // at 110.
    const int centre = track.left() + int(qint64(m_pos) * track.width() / m_maximum);
    return QRect(QPoint(centre - 5, 2), QPoint(centre + 5 - 1, 25 - 1));
}

void VolumeSlider::SetPos(int pos)
{
    if (pos == m_pos)
        return;
    // The rectangle follows m_pos, so the old place is marked before the change and the new one
    // after.
    update(GetThumbRect());
    m_pos = pos;
    update(GetThumbRect());
}

void VolumeSlider::Notify(UINT message, int wParam)
{
    postAppMessage(parentWidget(), message, WPARAM(wParam), 0);
    Q_EMIT Notified(int(message), wParam);
}

void VolumeSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CDC dc(&painter);
    const QPalette& p = palette();
    const COLORREF face = FromQColor(p.color(QPalette::Button));
    const COLORREF light = FromQColor(p.color(QPalette::Light));
    const COLORREF shadow = FromQColor(p.color(QPalette::Shadow));
    dc.FillSolidRect(CRect(0, 0, width(), height()), face);

    // The wedge: the slope, then down the right side and back along the bottom.
    const QRect track = GetTrackRect();
    const int left = track.left();
    const int right = track.right();
    const int top = track.top();
    const int bottom = track.bottom();
    CPen oldPen = dc.SelectObject(CPen(PS_SOLID, 1, shadow));
    dc.MoveTo(left, bottom);
    dc.LineTo(right, top);
    dc.SelectObject(CPen(PS_SOLID, 1, light));
    dc.LineTo(right, bottom);
    dc.LineTo(left, bottom);
    dc.SelectObject(oldPen);

    const QRect thumb = GetThumbRect();
    // QRect's right and bottom still belong to the rectangle, CRect's do not, hence the + 1.
    dc.FillSolidRect(CRect(thumb.left(), thumb.top(), thumb.right() + 1, thumb.bottom() + 1),
                     m_dragging ? MixColours(RGB(255, 255, 255), face) : face);
    dc.Draw3dRect(thumb.x(), thumb.y(), thumb.width(), thumb.height(), light, shadow);
}

void VolumeSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !GetThumbRect().contains(event->position().toPoint()))
        return;
    m_dragging = 1;
    update(GetThumbRect());
}

void VolumeSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const QRect track = GetTrackRect();
    const qint64 x = event->position().toPoint().x() - track.left();
    // The pointer may leave the track, hence the clamp. 50 pixels along a track of 100 with
    // maximum 0xFFFF give 32767, which the tip shows as 49.
    const int pos = int(std::clamp<qint64>(x * m_maximum / std::max(track.width(), 1), 0, m_maximum));
    if (pos != m_pos) {
        SetPos(pos);
        Notify(WM_VOLUME_CHANGED, 1);
    }
    const QPoint at = mapToGlobal(QPoint(GetThumbRect().left() + 5, 0));
    m_tip->Show(at.x(), at.y(), QString::number(qint64(m_pos) * 100 / 0xFFFF), CTipWnd::kBottomAtY);
}

void VolumeSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Kept for the message, since the flag is cleared first and a slot run directly by Notified
    // finds IsDragging false.
    const int dragging = m_dragging;
    update(GetThumbRect());
    m_tip->Hide();
    m_dragging = 0;
    Notify(WM_SLIDER_CHANGED, 0x100 + dragging);
}
