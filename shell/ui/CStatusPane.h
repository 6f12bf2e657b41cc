#pragma once
// One pane of the status bar: as wide as it was measured, but giving way
// when the window is narrower than all panes together.

#include <QLabel>

class CStatusPane : public QLabel
{
    Q_OBJECT
public:
    explicit CStatusPane(QWidget* parent = nullptr) : QLabel(parent) {}

    void SetPaneWidth(int width)
    {
        m_nWidth = width;
        updateGeometry();
    }
    QSize sizeHint() const override { return {m_nWidth, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

private:
    int m_nWidth = 0;
};
