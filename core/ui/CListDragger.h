#pragma once
// Moving a list's row by dragging it: while the button is held the row
// under the cursor (or the end, below the last row) is marked with a line
// where the dragged row would land, the list scrolls when the cursor leaves
// it above or below, and outside the list another place (the trace pane)
// may take the row. The owner decides on the release what happens.

#include <QCursor>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <functional>

class QTreeView;
class QWidget;

class CListDragger : public QObject
{
    Q_OBJECT
public:
    static constexpr int kScrollMs = 25;
    enum State { None = 0, InList = 1, Outside = 2 };

    struct Drop {
        int source = -1;     // the dragged row
        State state = None;  // where the cursor was at the release
        int target = -1;     // the insertion index shown last (-1: none)
        QPoint global;       // where the button went up
    };

    explicit CListDragger(QTreeView* list);
    ~CListDragger() override;

    /// Outside the list: whether the screen point is a place that takes the
    /// row (it may show its own feedback there).
    std::function<bool(QPoint global)> overOutside;
    /// The outside feedback goes.
    std::function<void()> leaveOutside;
    /// The button went up.
    std::function<void(const Drop& drop)> dropped;

    void SetCursors(const QCursor& drag, const QCursor& noDrop);

    /// The insertion index under the screen point: the row under it, the
    /// row count below the last row, -1 outside the rows' area.
    static int HitInsertIndex(const QTreeView* list, QPoint global);
    /// The two-pixel line before \a target (after the last row for the
    /// row count), in viewport pixels.
    static QRect MarkRect(const QTreeView* list, int target);

    // The steps of a drag, as the mouse gives them.
    void Begin(int source);
    void Move(QPoint global);
    void Release(QPoint global);
    /// One autoscroll step; the timer stops when the cursor is back.
    void ScrollStep();

    bool IsDragging() const { return m_nSource >= 0; }
    State GetState() const { return m_state; }
    int GetTarget() const { return m_nTarget; }
    /// The insertion mark, a child of the list's viewport.
    QWidget* GetMark() const { return m_mark; }
    bool IsScrolling() const { return m_timer.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ClearFeedback();
    void SetCursor(bool canDrop);

    QPointer<QTreeView> m_list;
    // Compared first, so that events of a viewport whose list is being
    // destroyed never look at the list.
    QPointer<QWidget> m_viewport;
    QWidget* m_mark;
    QTimer m_timer;
    QCursor m_dragCursor{Qt::DragMoveCursor};
    QCursor m_noDropCursor{Qt::ForbiddenCursor};
    bool m_bCursorSet = false;
    int m_nSource = -1;
    int m_nTarget = -1;
    State m_state = None;
    QPoint m_ptPress;
    int m_nPressRow = -1;
    QPoint m_ptLast;
};
