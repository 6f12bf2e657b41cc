/*
 * Turns a press and a long enough move on a list's row into a drag, and hands the result to the
 * owner's callback. The event filter on the viewport feeds the steps in order: Begin stores the
 * row, Move works out where it would land and shows that, and Release packs the outcome into a
 * Drop. Each Move clears the previous feedback before it shows new feedback, so m_state names what
 * is on show now. A timer started by Move scrolls the list while the last cursor position lies
 * above or below it. No row is moved here: that is left to the dropped callback.
 */
#include "core/ui/CListDragger.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>

namespace {

// The line painted where the row would land: two pixels in the text
// colour, over the rows.
class InsertMark : public QWidget
{
public:
    explicit InsertMark(QWidget* parent) : QWidget(parent)
    {
        // The mark lies over the rows, so without this it would take the mouse events the
        // viewport's filter needs.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Text));
    }
};

} // namespace

// The dragger is a child of the list and the mark a child of its viewport, so Qt deletes both with
// the list.
CListDragger::CListDragger(QTreeView* list)
    : QObject(list), m_list(list), m_viewport(list->viewport()), m_mark(new InsertMark(list->viewport()))
{
    m_timer.setInterval(kScrollMs);
    connect(&m_timer, &QTimer::timeout, this, &CListDragger::ScrollStep);
    list->viewport()->installEventFilter(this);
}

CListDragger::~CListDragger()
{
    // The override cursor belongs to the whole application and would stay if the dragger went in
    // the middle of a drag.
    if (m_bCursorSet)
        QApplication::restoreOverrideCursor();
}

void CListDragger::SetCursors(const QCursor& drag, const QCursor& noDrop)
{
    m_dragCursor = drag;
    m_noDropCursor = noDrop;
}

int CListDragger::HitInsertIndex(const QTreeView* list, QPoint global)
{
    const QWidget* viewport = list->viewport();
    const QPoint p = viewport->mapFromGlobal(global);
    if (!viewport->rect().contains(p))
        return -1;
    // The x is fixed near the left edge, so a cursor to the right of the last column still finds
    // the row at its height.
    const QModelIndex hit = list->indexAt(QPoint(3, p.y()));
    if (hit.isValid())
        return hit.row();
    return list->model() ? list->model()->rowCount(list->rootIndex()) : 0;
}

QRect CListDragger::MarkRect(const QTreeView* list, int target)
{
    const QAbstractItemModel* model = list->model();
    const int rows = model ? model->rowCount(list->rootIndex()) : 0;
    const int width = list->viewport()->width();
    if (rows == 0)
        return QRect(0, 0, width, 2);
    // Any target from the row count up marks the end. QRect::bottom() is the last pixel inside,
    // hence the + 1: a last row with top 80 and height 20 has bottom 99, y becomes 100, and the
    // line covers pixels 99 and 100.
    const bool end = target >= rows;
    const QRect row = list->visualRect(model->index(end ? rows - 1 : target, 0, list->rootIndex()));
    const int y = end ? row.bottom() + 1 : row.top();
    return QRect(row.left(), y - 1, width - row.left(), 2);
}

void CListDragger::Begin(int source)
{
    m_nSource = source;
    m_nTarget = -1;
    m_state = None;
}

void CListDragger::ClearFeedback()
{
    // Depends on the state set by the last Move, so it must run before m_state changes. m_nTarget
    // is kept, which is why a drop outside can still carry the last index.
    if (m_state == InList)
        m_mark->hide();
    else if (m_state == Outside && leaveOutside)
        leaveOutside();
    m_state = None;
}

void CListDragger::SetCursor(bool canDrop)
{
    const QCursor& cursor = canDrop ? m_dragCursor : m_noDropCursor;
    // Override cursors stack. One is pushed per drag and then changed in place, so the single
    // restore in Release brings back the earlier cursor.
    if (m_bCursorSet) {
        QApplication::changeOverrideCursor(cursor);
    } else {
        QApplication::setOverrideCursor(cursor);
        m_bCursorSet = true;
    }
}

void CListDragger::Move(QPoint global)
{
    if (!IsDragging() || !m_list)
        return;
    m_ptLast = global;
    ClearFeedback();
    const int index = HitInsertIndex(m_list, global);
    if (index >= 0) {
        m_state = InList;
        m_nTarget = index;
        m_mark->setGeometry(MarkRect(m_list, index));
        m_mark->show();
        m_mark->raise();
        SetCursor(true);
    } else if (overOutside && overOutside(global)) {
        m_state = Outside;
        SetCursor(true);
    } else {
        SetCursor(false);
    }
    // Started wherever the cursor is; the first ScrollStep stops it when there is nothing to
    // scroll.
    if (!m_timer.isActive())
        m_timer.start();
}

void CListDragger::ScrollStep()
{
    if (!m_list) {
        m_timer.stop();
        return;
    }
    // The frame is the whole list in screen pixels, header included, to match m_ptLast. The cursor
    // must be within its left and right edges for scrolling to go on.
    const QRect frame(m_list->mapToGlobal(QPoint(0, 0)), m_list->size());
    const bool inside = m_ptLast.x() >= frame.left() && m_ptLast.x() <= frame.right();
    QScrollBar* bar = m_list->verticalScrollBar();
    if (inside && m_ptLast.y() < frame.top())
        bar->setValue(bar->value() - 1);
    else if (inside && m_ptLast.y() > frame.bottom())
        bar->setValue(bar->value() + 1);
    else
        m_timer.stop();
}

void CListDragger::Release(QPoint global)
{
    if (!IsDragging())
        return;
    m_timer.stop();
    // The drop is filled before ClearFeedback resets the state, and the drag is over before the
    // callback runs, so the handler sees IsDragging() false and the normal cursor.
    Drop drop;
    drop.source = m_nSource;
    drop.state = m_state;
    drop.target = m_nTarget;
    drop.global = global;
    ClearFeedback();
    m_nSource = -1;
    m_nTarget = -1;
    if (m_bCursorSet) {
        QApplication::restoreOverrideCursor();
        m_bCursorSet = false;
    }
    if (dropped)
        dropped(drop);
}

bool CListDragger::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_viewport || watched != m_viewport)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        break;
    default:
        return QObject::eventFilter(watched, event);
    }
    if (!m_list)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_ptPress = mouse->position().toPoint();
            const QModelIndex hit = m_list->indexAt(m_ptPress);
            // The press is only remembered and still reaches the list, so clicking and selecting
            // work as usual.
            m_nPressRow = hit.isValid() ? hit.row() : -1;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->buttons() & Qt::LeftButton))
            break;
        // The distance is the sum of both axes: with a start distance of 10, a move by 6 and 4
        // begins the drag. The row dragged is the one pressed, not the one now under the cursor.
        if (!IsDragging() && m_nPressRow >= 0
            && (mouse->position().toPoint() - m_ptPress).manhattanLength() >= QApplication::startDragDistance()) {
            Begin(m_nPressRow);
            m_nPressRow = -1;
        }
        if (IsDragging()) {
            Move(mouse->globalPosition().toPoint());
            // Moves during a drag are kept from the list, which would otherwise handle them
            // itself, for instance by extending the selection.
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_nPressRow = -1;
        if (mouse->button() == Qt::LeftButton && IsDragging()) {
            Release(mouse->globalPosition().toPoint());
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
