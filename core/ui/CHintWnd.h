#pragma once
// A hint of one or more lines beside the mouse cursor, in the tool tips'
// colours, that goes as soon as the mouse moves or is clicked. It never
// takes the focus from the window below it.

#include "core/ui/TipBox.h"

#include <QBasicTimer>
#include <QStringList>
#include <QWidget>

#include <functional>

class CHintWnd : public QWidget
{
    Q_OBJECT
public:
    // Where ShowAt puts the box: its left (1) or right (2) edge at x, else
    // centred; its top (4) or bottom (8) at y, else centred.
    static constexpr int kLeftAtX = tipbox::kLeftAtX;
    static constexpr int kRightAtX = tipbox::kRightAtX;
    static constexpr int kTopAtY = tipbox::kTopAtY;
    static constexpr int kBottomAtY = tipbox::kBottomAtY;
    // How often it looks whether the cursor moved.
    static constexpr int kCursorCheckMs = 500;

    explicit CHintWnd(QWidget* parent = nullptr);

    // Shows \a text (lines separated by "\n") at the screen point (x, y),
    // held inside the window of \a parent, which owns the hint.
    bool ShowAt(QWidget* parent, const QString& text, int x, int y, int flags);
    void Hide();
    const QStringList& GetLines() const { return m_lines; }

    // The size \a lines take, margins included.
    QSize SizeFor(const QStringList& lines) const;
    // The box of \a size at \a at by \a flags, moved inside \a bounds.
    static QRect Place(QSize size, QPoint at, int flags, const QRect& bounds);
    // How the cursor is read; tests give their own.
    void SetCursorSource(std::function<QPoint()> cursor) { m_cursor = std::move(cursor); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QPoint m_ptCursor; // where the cursor was when the hint showed
    QStringList m_lines;
    QBasicTimer m_timer;
    std::function<QPoint()> m_cursor;
};
