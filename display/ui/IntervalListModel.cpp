/*
 * Holds its own copy of the interval rows, each a counted reference and three ready-made texts,
 * and serves the list from it. The view replaces the rows through SetRows, which signals as little
 * as it can, so selection and scrolling survive an update that keeps the count. Renames, sorting
 * and selection are passed to the view and change nothing here directly.
 */
#include "display/ui/IntervalListModel.h"

#include "core/strings/StringTable.h"
#include "display/ui/CVmView.h"

#include <cmath>

IntervalListModel::IntervalListModel(CVmView& view, QObject* parent) : QAbstractTableModel(parent), m_view(view) {}

int IntervalListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int IntervalListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

// The row holds the reference and the caller gets a bare pointer, which a later SetRows may
// release.
ARange* IntervalListModel::IntervalAt(int row) const
{
    return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)].interval.get() : nullptr;
}

QVariant IntervalListModel::data(const QModelIndex& index, int role) const
{
    if (!IntervalAt(index.row()) || index.column() < 0 || index.column() > 2)
        return {};
    if (role == Qt::DisplayRole || (role == Qt::EditRole && index.column() == 0))
        return m_rows[size_t(index.row())].texts[index.column()];
    return {};
}

QVariant IntervalListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    constexpr UINT kTitles[] = {205, 130, 206}; // "Intertval", "Time", "Duration"
    return section >= 0 && section < 3 ? QVariant(LoadStr(kTitles[section])) : QVariant();
}

Qt::ItemFlags IntervalListModel::flags(const QModelIndex& index) const
{
    if (!IntervalAt(index.row()))
        return Qt::NoItemFlags;
    // Rows have no children: said here, the list's layout asks no further.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool IntervalListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    ARange* interval = IntervalAt(index.row());
    if (role != Qt::EditRole || index.column() != 0 || !interval)
        return false;
    // No dataChanged here: a changed name is signalled when SetRows writes it.
    return m_view.RenameInterval(interval, value.toString());
}

void IntervalListModel::sort(int column, Qt::SortOrder)
{
    m_view.OnIntervalColumnClick(column);
}

void IntervalListModel::SelectRows(const QList<int>& rows, bool focused)
{
    m_view.OnIntervalRowsSelected(std::vector<int>(rows.begin(), rows.end()), focused);
}

QString IntervalListModel::DurationText(const COleDateTimeSpan& span)
{
    // Rounded before it is split, so 3599.6 seconds become 3600 and show as 01:00:00, never as
    // 59:60. 3725 gives 01:02:05, and 65 gives 01:05 without hours.
    const long long seconds = std::llround(span.GetTotalSeconds());
    const long long hours = seconds / 3600;
    const int minutes = int(seconds / 60 % 60), rest = int(seconds % 60);
    if (hours != 0)
        return QStringLiteral("%1:%2:%3").arg(hours, 2, 10, QChar(u'0')).arg(minutes, 2, 10, QChar(u'0')).arg(rest, 2, 10, QChar(u'0'));
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QChar(u'0')).arg(rest, 2, 10, QChar(u'0'));
}

void IntervalListModel::SetRows(std::vector<Row> rows)
{
    m_nTextsWritten = 0;
    if (rows.size() != m_rows.size()) {
        beginResetModel();
        m_rows = std::move(rows);
        // Counted from m_rows, as the argument has been moved from; 5 rows count as 15 texts.
        m_nTextsWritten = int(m_rows.size()) * 3;
        endResetModel();
        return;
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        Row& shown = m_rows[r];
        // Taken over even when all the texts match, since two intervals can read alike and
        // IntervalAt must return the one now in this row.
        shown.interval = rows[r].interval;
        for (int c = 0; c < 3; ++c) {
            if (shown.texts[c] == rows[r].texts[c])
                continue;
            shown.texts[c] = rows[r].texts[c];
            ++m_nTextsWritten;
            // Signalled cell by cell, so that equal texts cause no repaint.
            Q_EMIT dataChanged(index(int(r), c), index(int(r), c));
        }
    }
}

void IntervalListModel::SetSelectedRows(const QList<int>& rows, int visible)
{
    Q_EMIT selectionChanged(rows, visible);
}

void IntervalListModel::RequestEdit(int row)
{
    Q_EMIT editRequested(row);
}
