/*
 * Shows the montage rows as a table and turns what the user does with mouse and keys into two
 * signals, command and rowsDropped; the rows themselves are not changed here. A row drag is done
 * by hand: a press marks a candidate, a move past the drag distance starts the drag, and the
 * release reads the drop index and ends it. While the pointer is held above or below the list, a
 * timer scrolls it, because no mouse events come from a still pointer. The drag members are shared
 * by the mouse handlers, the timer and the painting, and EndDrag puts them back together.
 */
#include "model/ui/CMontageList.h"

#include "core/drawing/CDC.h"
#include "core/strings/StringTable.h"
#include "model/MontageEditorListModel.h"
#include "model/ui/TraceColorPreview.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

// A trace row shows a swatch of its colour before its name.
class TraceColorSwatches : public QStyledItemDelegate
{
public:
    // The colours are read once, when the delegate is made.
    explicit TraceColorSwatches(QObject* parent)
        : QStyledItemDelegate(parent), m_colors(TraceColors::FromView())
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant color = index.data(MontageEditorListModel::ColorRole);
        if (!color.isValid())
            return;
        // An index outside the table takes the nearest colour, so -1 gives the first and
        // kTraceColorCount the last.
        const int i = std::clamp(color.toInt(), 0, kTraceColorCount - 1);
        const int side = option->fontMetrics.height() - 4;
        QPixmap swatch(side, side);
        swatch.fill(ToQColor(m_colors.traces[size_t(i)]));
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->icon = QIcon(swatch);
        option->decorationSize = QSize(side, side);
    }

private:
    TraceColors m_colors;
};

} // namespace

CMontageList::CMontageList(QWidget* parent) : QTableView(parent)
{
    setObjectName(QString::number(IDC_LIST));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The scroll bar then counts pixels, which the wheel step and the drag scrolling rely on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setShowGrid(false);
    setWordWrap(false);
    // Qt's own drag stays off; the mouse handlers below do the dragging.
    setDragEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
    setItemDelegateForColumn(0, new TraceColorSwatches(this));
    m_scrollTimer.setInterval(kScrollPeriodMs);
    connect(&m_scrollTimer, &QTimer::timeout, this, &CMontageList::OnScrollTimer);
    connect(this, &QAbstractItemView::doubleClicked, this, [this] { Q_EMIT command(ID_PROPERTIES); });
}

// Qt gives the rows in no promised order, so they are sorted: rows 5 and then 2 chosen with Ctrl
// come back as 2, 5. Without a model there is no selection model, and the answer is empty.
std::vector<int> CMontageList::SelectedRows() const
{
    std::vector<int> rows;
    if (selectionModel())
        for (const QModelIndex& index : selectionModel()->selectedRows())
            rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CMontageList::SelectOnly(int row)
{
    SelectRange(row, row);
}

// A range that does not fit is refused whole and the choice stays: with 5 rows, 3 to 5 does
// nothing. Row -1 of an invalid index ends here too.
void CMontageList::SelectRange(int first, int last)
{
    if (!model() || first < 0 || last >= model()->rowCount())
        return;
    QItemSelection rows(model()->index(first, 0), model()->index(last, model()->columnCount() - 1));
    selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current row without touching the choice just made.
    selectionModel()->setCurrentIndex(model()->index(last, 0), QItemSelectionModel::NoUpdate);
    scrollTo(model()->index(last, 0));
}

// With 5 rows, a point on row 2 gives 2, to insert before it, and the empty space below the rows
// gives 5.
int CMontageList::DropIndexAt(QPoint viewportPoint) const
{
    if (!model() || !viewport()->rect().contains(viewportPoint))
        return -1;
    const int row = rowAt(viewportPoint.y());
    return row >= 0 ? row : model()->rowCount();
}

void CMontageList::mousePressEvent(QMouseEvent* event)
{
    m_dragCandidate = false;
    m_clickDeferred = false;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QTableView::mousePressEvent(event);
        return;
    }
    m_pressPos = event->position().toPoint();
    // The base class would choose the pressed row alone at once, and a drag of several rows would
    // lose the others. So it does not see this press.
    if (event->modifiers() == Qt::NoModifier && selectionModel()->isRowSelected(index.row())) {
        m_clickDeferred = true;
        m_dragCandidate = true;
        setFocus(Qt::MouseFocusReason);
        return;
    }
    QTableView::mousePressEvent(event);
    // Asked after the base class has applied the press: a row that the press left unchosen cannot
    // start a drag.
    m_dragCandidate = selectionModel()->isRowSelected(index.row());
}

void CMontageList::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // The distance is the sum of both axes: 6 pixels across and 4 down make 10.
    if (!m_dragging && m_dragCandidate && (event->buttons() & Qt::LeftButton)
        && (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
        m_clickDeferred = false;
    }
    if (!m_dragging) {
        // The base class was not given a deferred press, so it is not given the moves that follow
        // either.
        if (!m_clickDeferred)
            QTableView::mouseMoveEvent(event);
        return;
    }
    UpdateDrop(pos);
    // Started on each move, wherever the pointer is; OnScrollTimer stops it again when there is
    // nothing to scroll.
    if (!m_scrollTimer.isActive())
        m_scrollTimer.start();
}

void CMontageList::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging) {
        // Read before EndDrag sets it to -1. The drag is over before the signal goes out, so a
        // receiver that changes the rows meets no drag state.
        const int drop = m_dropIndex;
        EndDrag();
        if (drop >= 0)
            Q_EMIT rowsDropped(drop);
        return;
    }
    m_dragCandidate = false;
    if (m_clickDeferred) {
        m_clickDeferred = false;
        // The click that waited: the row alone.
        SelectOnly(indexAt(m_pressPos).row());
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void CMontageList::UpdateDrop(QPoint viewportPoint)
{
    // Kept also for points outside the viewport, since the timer scrolls by it.
    m_lastPos = viewportPoint;
    const int drop = DropIndexAt(viewportPoint);
    if (drop != m_dropIndex) {
        m_dropIndex = drop;
        viewport()->update();
    }
    viewport()->setCursor(drop >= 0 ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
}

void CMontageList::EndDrag()
{
    m_dragging = false;
    m_dragCandidate = false;
    m_dropIndex = -1;
    m_scrollTimer.stop();
    viewport()->unsetCursor();
    viewport()->update();
}

void CMontageList::OnScrollTimer()
{
    // Measured against the whole list, not the viewport, so a pointer over the column header does
    // not scroll. A timer stopped here starts again with the next move.
    const QPoint pos = viewport()->mapTo(this, m_lastPos);
    if (!m_dragging || pos.x() < 0 || pos.x() >= width()) {
        m_scrollTimer.stop();
        return;
    }
    const int step = verticalHeader()->defaultSectionSize();
    QScrollBar* bar = verticalScrollBar();
    if (pos.y() < 0)
        bar->setValue(bar->value() - step);
    else if (pos.y() >= height())
        bar->setValue(bar->value() + step);
    else
        m_scrollTimer.stop();
}

void CMontageList::wheelEvent(QWheelEvent* event)
{
    // Only the direction counts: a turn of -120 and one of -240 both go 50 pixels down.
    QScrollBar* bar = verticalScrollBar();
    // Turned towards the user: down.
    bar->setValue(bar->value() + (event->angleDelta().y() < 0 ? kWheelStep : -kWheelStep));
    event->accept();
}

void CMontageList::keyPressEvent(QKeyEvent* event)
{
    int id = 0;
    // Enter on the number pad carries KeypadModifier, so that one is let through as well.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            id = ID_PROPERTIES;
            break;
        case Qt::Key_Delete:
            id = ID_DELETE;
            break;
        case Qt::Key_Insert:
            id = ID_ADD_NEW;
            break;
        case Qt::Key_F2:
            id = ID_RENAME;
            break;
        default:
            break;
        }
    }
    // The keys are the list's only while rows are chosen; else Enter is
    // the dialog's. Enter that ends a label edit reaches the list too: it
    // only ends the edit.
    if (id && state() != EditingState && !SelectedRows().empty()) {
        event->accept();
        Q_EMIT command(id);
        return;
    }
    QTableView::keyPressEvent(event);
}

void CMontageList::contextMenuEvent(QContextMenuEvent* event)
{
    // popup() returns at once, so the menu lives on the heap and deletes itself when closed. Its
    // commands go out even when no row is chosen, unlike those of the keys.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const int id : {ID_PROPERTIES, ID_ADD_NEW, ID_DELETE}) {
        // The command's number is also the number of its text in the string table.
        QAction* action = menu->addAction(LoadStr(UINT(id)));
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { Q_EMIT command(id); });
    }
    menu->popup(event->globalPos());
}

void CMontageList::paintEvent(QPaintEvent* event)
{
    // The rows are painted first, so that the marker lies on top of them.
    QTableView::paintEvent(event);
    if (!m_dragging || m_dropIndex < 0 || !model())
        return;
    const int rows = model()->rowCount();
    int y = 0;
    if (m_dropIndex < rows)
        y = visualRect(model()->index(m_dropIndex, 0)).top();
    else if (rows > 0)
        y = visualRect(model()->index(rows - 1, 0)).bottom() - 1;
    QPainter painter(viewport());
    painter.fillRect(QRect(0, y, viewport()->width(), 2), palette().color(QPalette::Text));
}
