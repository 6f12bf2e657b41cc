#pragma once
// The trace pane of an EEG view. It draws nothing itself: each repaint's
// rectangles, merged into full-height strips, are painted by the view
// through the shared surface. The mouse goes to the view.

#include <QPoint>
#include <QWidget>

class CVmView;

class EEGWnd : public QWidget
{
    Q_OBJECT
public:
    explicit EEGWnd(CVmView* view);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CVmView* m_pView;
    QPoint m_lastMove{-1, -1}; // the last position forwarded
};
