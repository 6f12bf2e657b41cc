/*
 * Presents a record's save history as a flat, read-only table. Read copies the history into a
 * snapshot, m_shown, and the row count and cells are answered from that copy alone. A change in
 * the record therefore appears only after SetDocument or Refresh has replaced the snapshot, which
 * both do inside a model reset so that views ask again.
 */
#include "storage/ui/CSaveHistoryModel.h"

#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "storage/StorageStrings.h"
#include "storage/ui/StoragePictures.h"

CSaveHistoryModel::CSaveHistoryModel(QObject* parent) : QAbstractTableModel(parent)
{
    // The positions match the value of ImageRole: 1 is the current save.
    m_images[0] = StoragePicture(QStringLiteral("list/344.svg"));
    m_images[1] = StoragePicture(QStringLiteral("list/343.svg"));
}

void CSaveHistoryModel::SetDocument(CVmDoc* doc)
{
    if (doc == m_doc)
        return;
    beginResetModel();
    m_doc = doc;
    m_shown = Read();
    endResetModel();
}

// Copies values rather than item pointers, so the rows outlast changes to the history. Without a
// record there are no rows, and current stays -1, which matches no row.
CSaveHistoryModel::Shown CSaveHistoryModel::Read() const
{
    Shown shown;
    if (!m_doc)
        return shown;
    const CSaveHistoryArray& history = m_doc->m_SaveHistory;
    for (qsizetype i = 0; i < history.GetSize(); ++i) {
        const CVmDocSaveHistoryItem* item = history[i];
        shown.rows.emplace_back(item->m_Date.m_dt, item->m_nKind, item->m_nParentIndex, item->m_nOffset);
    }
    shown.current = m_doc->m_nHistoryIndex;
    return shown;
}

// An equal snapshot returns early, since a reset would cost views their selection. If the record
// was deleted, m_doc has become null and the table empties.
void CSaveHistoryModel::Refresh()
{
    Shown now = Read();
    if (now == m_shown)
        return;
    beginResetModel();
    m_shown = std::move(now);
    endResetModel();
}

QString CSaveHistoryModel::KindText(int kind)
{
    switch (kind) {
    case CVmDocSaveHistoryItem::kSavedByUser: return LoadStr(IDS_HISTORY_SAVED_BY_USER);
    case CVmDocSaveHistoryItem::kRestored: return LoadStr(IDS_HISTORY_RESTORED);
    case CVmDocSaveHistoryItem::kSavedAtRecordStop: return LoadStr(IDS_HISTORY_SAVED_AT_STOP);
    default: break;
    }
    // Kinds from kRestoredToVersion upwards carry the version in the number: kRestoredToVersion +
    // 3 yields version 3. Other unknown kinds give an empty text.
    if (kind >= CVmDocSaveHistoryItem::kRestoredToVersion)
        return FormatString(LoadStr(IDS_HISTORY_RESTORED_TO).toUtf8().constData(),
                            kind - CVmDocSaveHistoryItem::kRestoredToVersion);
    return {};
}

int CSaveHistoryModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(m_shown.rows.size());
}

int CSaveHistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CSaveHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_shown.rows.size()))
        return {};
    const auto& [date, kind, parentIndex, offset] = m_shown.rows[size_t(index.row())];
    const int image = index.row() == m_shown.current ? 1 : 0;
    // Answered for every column, whereas the picture itself is given for the number column only.
    if (role == ImageRole)
        return image;
    if (role == Qt::DecorationRole && index.column() == ColumnNumber)
        return m_images[image];
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    // Rows are numbered from 0 by their place in the history.
    case ColumnNumber: return QString::number(index.row());
    case ColumnTime: return COleDateTime(date).FormatForUser();
    case ColumnComment: return KindText(kind);
    case ColumnPrevious: return QString::number(parentIndex);
    default: return {};
    }
}

QVariant CSaveHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only column titles are supplied; the first column already numbers the rows.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColumnNumber: return QStringLiteral("#");
    case ColumnTime: return LoadStr(IDS_TIME);
    case ColumnComment: return LoadStr(IDS_COMMENT);
    case ColumnPrevious: return LoadStr(IDS_HISTORY_PREVIOUS);
    default: return {};
    }
}
