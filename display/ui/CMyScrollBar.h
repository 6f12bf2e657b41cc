#pragma once
// The horizontal scroll bar under the EEG view's trace pane. Drawn by
// itself, so that its track carries a one-pixel mark for every event of the
// record; the mark under the mouse lights up with a hand cursor, and a
// click on it asks the owner to centre its event. Otherwise it acts as a
// standard scroll bar. It tells its owner everything with WM_HSCROLL
// messages, wParam = (value << 16) + code: posted, except the thumb's
// tracking, which is sent, so that a slow repaint of the owner does not
// queue up positions.
//
// Hover, thumb tracking and the arrows' and page areas' repeat run on a
// 50 ms tick rather than on every mouse move.
//
// User-interface thread only.

#include "display/ScrollBarGeometry.h"
#include "model/CVmEvent.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <vector>

class CMyScrollBar : public QWidget
{
    Q_OBJECT
public:
    /// The codes of its WM_HSCROLL messages.
    enum Code : int {
        SB_LINELEFT = 0,
        SB_LINERIGHT = 1,
        SB_PAGELEFT = 2,
        SB_PAGERIGHT = 3,
        SB_THUMBPOSITION = 4,
        SB_THUMBTRACK = 5,   // value: the new position
        SB_ENDSCROLL = 8,    // the button that pressed the bar went up
        kMarkClicked = 30,   // value: the mark's index
        kMarkHovered = 31,   // value: the mark's index
    };
    static constexpr int kTickMs = 50;
    /// A mark lights up with the mouse nearer than this.
    static constexpr int kHotDistance = 5;

    struct Mark {
        int position = 0; // on the bar's scale
        CRefPtr<CVmEvent> event;
    };

    /// A bar that reports to \a owner, its parent. Hidden until shown.
    explicit CMyScrollBar(QWidget* owner);

    void SetScrollInfo(const CScrollInfo& info);
    const CScrollInfo& GetScrollInfo() const { return m_info; }
    /// A part of ScrollBarGeometry in the bar's client rectangle.
    CRect GetPartRect(int part) const;
    /// -1 when \a i is no mark.
    int GetMarkX(int i) const;
    /// Lights mark \a i up (-1: none); a new one is told to the owner.
    void SetHotMark(int i);
    int GetHotMark() const { return m_nHotMark; }
    /// Replaces the marks; none is lit up then.
    void SetMarks(std::vector<Mark> marks);
    const std::vector<Mark>& GetMarks() const { return m_Marks; }
    /// The arrows' width, the system's.
    int GetArrowWidth() const;

    /// One tick of the 50 ms timer.
    void OnTimer();
    /// Whether the timer ticks by itself (tests tick it by hand).
    void SetTicking(bool on);

Q_SIGNALS:
    /// No mark is lit up any more: what its hint showed is gone.
    void hotMarkCleared();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    /// What the left button holds down.
    enum Pressed : int { None = 0, Thumb = 1, LeftArrow = 2, RightArrow = 3, PageLeft = 4, PageRight = 5 };

    void Post(int code, int value = 0);
    void UpdateHover();
    void InvalidateMark(int i);
    void DrawPart(QPainter& painter, int part, bool pressed);

    QPointer<QWidget> m_pOwner;
    CScrollInfo m_info;
    int m_nDragOffset = 0;
    int m_nPressed = None;
    bool m_bButtonDown = false; // a press waits for its release
    QPoint m_ptMouse{-1, -1};
    bool m_bMoved = false;
    std::vector<Mark> m_Marks;
    int m_nHotMark = -1;
    int m_nTicks = 0;
    QTimer m_timer;
};
