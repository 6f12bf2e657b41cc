#pragma once
// The small popup above a slider's thumb that shows the value being set:
// lines in the status-bar font, placed at a screen point by flags. It never
// takes the focus from the window below it.

#include "core/ui/TipBox.h"

#include <QStringList>
#include <QWidget>

class CTipWnd : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLeftAtX = tipbox::kLeftAtX;
    static constexpr int kRightAtX = tipbox::kRightAtX;
    static constexpr int kTopAtY = tipbox::kTopAtY;
    static constexpr int kBottomAtY = tipbox::kBottomAtY;

    explicit CTipWnd(QWidget* owner = nullptr);

    // Hidden, 10 x 10 at (0, 0), owned by \a owner.
    bool Create(QWidget* owner);
    // Shows \a text (lines separated by "\n") at the screen point (x, y),
    // placed by \a flags (kLeftAtX or kRightAtX, kTopAtY or kBottomAtY;
    // centred on the point where neither is given).
    void Show(int x, int y, const QString& text, int flags);
    void Hide() { hide(); }
    const QStringList& GetLines() const { return m_lines; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_lines;
};
