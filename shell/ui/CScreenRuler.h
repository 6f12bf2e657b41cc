#pragma once
// The ruler of the view settings: ticks every millimetre-ten at the scale
// being set, numbered every 30 mm. Dragging it with the mouse stretches it
// until it matches a real ruler held to the screen.

#include <QWidget>

class CScreenRuler : public QWidget
{
    Q_OBJECT
public:
    static constexpr int IDC = 1021;

    explicit CScreenRuler(QWidget* parent = nullptr);

    int GetScale() const { return m_nScale; }
    void SetScale(int scale);
    bool IsDragging() const { return m_bDragging; }

Q_SIGNALS:
    /// While dragging, each new scale.
    void scaleChanged(int scale);
    /// The drag ended.
    void dragFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QSize sizeHint() const override;

private:
    int m_nScale = 100;
    bool m_bDragging = false;
    int m_nPressOffset = 0;
    int m_nPressScale = 0;
};
