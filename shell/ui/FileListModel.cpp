/*
 * Presents the index's shown items as a flat table without keeping rows of its own: counts, cells
 * and headers are worked out from m_index and kColumnIds at each call. Views therefore learn of a
 * change only through the signals sent here, so a change to the shown list has to be announced by
 * UpdateItem() for one record or Reset() for the whole.
 */
#include "shell/ui/FileListModel.h"

#include "core/strings/StringTable.h"
#include "shell/ui/ListPictures.h"

#include <QFileInfo>

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_index.Shown().size());
}

int FileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(kColumnIds.size());
}

int FileListModel::ColumnOf(UINT id)
{
    for (size_t i = 0; i < kColumnIds.size(); ++i)
        if (kColumnIds[i] == id)
            return int(i);
    return -1;
}

CFileListItem* FileListModel::ItemAt(int row) const
{
    const auto& shown = m_index.Shown();
    // The pointer is borrowed from the index, which keeps the item; a row outside the list gives
    // null, and data() turns that into an empty value.
    return row >= 0 && row < int(shown.size()) ? shown[size_t(row)].get() : nullptr;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    const CFileListItem* item = ItemAt(index.row());
    if (!item || index.column() < 0 || index.column() >= int(kColumnIds.size()))
        return {};
    const UINT id = kColumnIds[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return item->GetColumnText(id);
    case Qt::DecorationRole:
        if (index.column() != m_nIconColumn)
            return {};
        {
            static const QIcon exists = ListIcon(129), missing = ListIcon(130);
            // The disk is asked at each request, so a repaint picks up a file that has come or
            // gone.
            return QFileInfo::exists(item->m_strPath) ? exists : missing;
        }
    case Qt::TextAlignmentRole:
        if (id == CFileListItem::IDC_DURATION || id == CFileListItem::IDC_SIZE || id == CFileListItem::IDC_VIDEO_SIZE)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(kColumnIds.size()))
        return {};
    if (role == Qt::DisplayRole)
        return LoadStr(kColumnIds[size_t(section)]);
    // With no rows, index(0, section) is invalid, its row is -1, and the alignment comes back
    // empty.
    if (role == Qt::TextAlignmentRole)
        return data(index(0, section), role);
    return {};
}

void FileListModel::SetIconColumn(int column)
{
    if (column == m_nIconColumn)
        return;
    m_nIconColumn = column;
    // Covers the whole width because the old column loses its picture as the new one gains it.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DecorationRole});
}

void FileListModel::Reset()
{
    beginResetModel();
    endResetModel();
}

CFileIndex::Update FileListModel::UpdateItem(const CFileListItem& facts)
{
    // A new item that passes the filter becomes the last row.
    const bool known = m_index.Find(facts.m_strPath) || m_index.Find(CFileListItem::StoredForm(facts.m_strPath));
    // Settled before the index changes, since beginInsertRows() must run while the old count
    // holds: with 5 rows shown it announces row 5.
    const bool appends = !known && m_index.MatchesFilter(facts);
    if (appends)
        beginInsertRows({}, rowCount(), rowCount());
    const CFileIndex::Update update = m_index.UpdateItem(facts);
    if (appends)
        endInsertRows();
    else if (update.shownRow >= 0)
        Q_EMIT dataChanged(index(update.shownRow, 0), index(update.shownRow, columnCount() - 1));
    return update;
}
