/*
 * Shows the view's list of shown events as a flat table of three columns, without a copy of its
 * own. Cells are read from the view on demand through EventAt, and edits, sorting and selection go
 * back to the view, which does the work. The model keeps only the row count announced at the last
 * Reset, so the view has to call Reset after its list changes in length. The remaining calls turn
 * the view's requests into signals.
 */
#include "display/ui/EventListModel.h"

#include "core/strings/StringTable.h"
#include "display/ui/CVmView.h"
#include "model/CVmEvent.h"

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <array>

namespace {

// The side pictures: a triangle pointing right, a dot, a triangle pointing
// left.
QIcon SideIcon(int side)
{
    // Drawn once, on the first call, and not at program start, because a QPixmap needs the
    // application object to exist.
    static const std::array<QIcon, 3> icons = [] {
        std::array<QIcon, 3> made;
        for (int i = 0; i < 3; ++i) {
            QPixmap pixmap(12, 12);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 96, 192));
            if (i == 1) {
                painter.drawEllipse(QRectF(3, 3, 6, 6));
            } else {
                const QPolygonF right({QPointF(3, 2), QPointF(10, 6), QPointF(3, 10)});
                const QPolygonF left({QPointF(9, 2), QPointF(2, 6), QPointF(9, 10)});
                painter.drawPolygon(i == 0 ? right : left);
            }
            // The painter has to let go of the pixmap before the icon is made from it.
            painter.end();
            made[size_t(i)] = QIcon(pixmap);
        }
        return made;
    }();
    // Sides outside 0 to 2 get an empty icon instead of an index beyond the array.
    return side >= 0 && side < 3 ? icons[size_t(side)] : QIcon();
}

} // namespace

EventListModel::EventListModel(CVmView& view, QObject* parent) : QAbstractTableModel(parent), m_view(view) {}

int EventListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_nRows;
}

int EventListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

// The row is checked against both the announced count and the view's list, since the list can
// shrink before the next Reset: with 5 rows announced and 3 events left, row 4 gives null.
CVmEvent* EventListModel::EventAt(int row) const
{
    // Nothing while a refill is pending.
    if (m_view.m_nEventsDirty == 1 || row < 0 || row >= m_nRows || size_t(row) >= m_view.m_ShownEvents.size())
        return nullptr;
    return m_view.m_ShownEvents[size_t(row)];
}

QString EventListModel::TimeText(const COleDateTime& time)
{
    return time.Format(QStringLiteral("%H:%M:%S"));
}

QVariant EventListModel::data(const QModelIndex& index, int role) const
{
    const CVmEvent* e = EventAt(index.row());
    if (!e)
        return {};
    // Compared by address, so another event with the same text and time is not marked.
    const bool current = e == m_view.m_pCurrentEvent;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case 0: return e->GetText();
        case 1: return TimeText(e->m_time);
        case 2: return e->m_strComment;
        default: return {};
        }
    case Qt::DecorationRole:
        return index.column() == 0 && current ? QVariant(SideIcon(m_view.m_nCurrentEventSide)) : QVariant();
    case SideImageRole:
        return current ? m_view.m_nCurrentEventSide : -1;
    default:
        return {};
    }
}

QVariant EventListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    constexpr UINT kTitles[] = {136, 130, 131}; // "Event", "Time", "Comment"
    return section >= 0 && section < 3 ? QVariant(LoadStr(kTitles[section])) : QVariant();
}

Qt::ItemFlags EventListModel::flags(const QModelIndex& index) const
{
    if (!EventAt(index.row()))
        return Qt::NoItemFlags;
    // Rows have no children: said here, the list's layout asks no further.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0 && m_view.CanRenameEvent())
        f |= Qt::ItemIsEditable;
    return f;
}

bool EventListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The index only decides whether an edit is allowed; the rename itself acts on the view's
    // selected event. When the view refuses, no change is signalled.
    if (role != Qt::EditRole || index.column() != 0 || !EventAt(index.row()))
        return false;
    if (!m_view.RenameSelectedEvent(value.toString()))
        return false;
    Q_EMIT dataChanged(index, index);
    return true;
}

// The order asked for is ignored: the view gets only the column and settles the direction itself.
void EventListModel::sort(int column, Qt::SortOrder)
{
    m_view.OnEventColumnClick(column);
}

void EventListModel::SelectRows(const QList<int>& rows)
{
    m_view.OnEventRowsSelected(std::vector<int>(rows.begin(), rows.end()));
}

void EventListModel::ActivateRow(int)
{
    m_view.setFocus();
}

void EventListModel::Reset()
{
    beginResetModel();
    // Changed between the begin and end calls, so that attached views do not meet the new count
    // before they are told of the reset.
    m_nRows = int(m_view.m_ShownEvents.size());
    endResetModel();
}

void EventListModel::RowChanged(int row)
{
    if (row >= 0 && row < m_nRows)
        Q_EMIT dataChanged(index(row, 0), index(row, 2));
}

void EventListModel::AllRowsChanged()
{
    if (m_nRows > 0)
        Q_EMIT dataChanged(index(0, 0), index(m_nRows - 1, 2));
}

void EventListModel::SetSelectedRows(const QList<int>& rows, int visible)
{
    Q_EMIT selectionChanged(rows, visible);
}

void EventListModel::RequestVisible(int row)
{
    Q_EMIT visibleRequested(row);
}

void EventListModel::RequestEdit(int row)
{
    Q_EMIT editRequested(row);
}
