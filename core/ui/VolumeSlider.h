#pragma once
// The sound volume control of the video windows: a wedge from 0 to a
// maximum (0xFFFF is full volume; a larger maximum allows gain above it)
// with one thumb. While the thumb is dragged the volume shows in a tip as
// a percentage of 0xFFFF, and the parent is told with WM_VOLUME_CHANGED
// (wParam 1) on each change and WM_SLIDER_CHANGED (0x100 + 1 after a drag,
// 0x100 else) when the button is released.

#include "platform/WinTypes.h"

#include <QWidget>

class CTipWnd;

class VolumeSlider : public QWidget
{
    Q_OBJECT
public:
    explicit VolumeSlider(QWidget* parent = nullptr);

    // Places the slider in \a parent (which is told of changes) as child
    // \a id, with positions 0 to \a maximum.
    bool Create(const QRect& rect, QWidget* parent, int id, int maximum);
    void SetPos(int pos);
    int GetPos() const { return m_pos; }
    int GetMaximum() const { return m_maximum; }
    bool IsDragging() const { return m_dragging != 0; }
    QRect GetTrackRect() const;
    QRect GetThumbRect() const;
    CTipWnd* GetTip() const { return m_tip; }

Q_SIGNALS:
    // Emitted with each message posted to the parent.
    void Notified(int message, int wParam);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Notify(UINT message, int wParam);

    int m_pos = 1;
    CTipWnd* m_tip;
    int m_maximum = 0xFFFF;
    int m_dragging = 0;
};
