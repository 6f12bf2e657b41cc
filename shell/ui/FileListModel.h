#pragma once
// The rows of the record file index: the items that pass the filter, in
// display order, one model column per index column in default order.

#include "shell/CFileIndex.h"

#include <QAbstractTableModel>

#include <array>

class FileListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr std::array<UINT, 7> kColumnIds = {
        CFileListItem::IDC_DATE,      CFileListItem::IDC_NAME, CFileListItem::IDC_DURATION,
        CFileListItem::IDC_FILE_NAME, CFileListItem::IDC_SIZE, CFileListItem::IDC_ID,
        CFileListItem::IDC_VIDEO_SIZE};

    explicit FileListModel(CFileIndex& index, QObject* parent = nullptr) : QAbstractTableModel(parent), m_index(index) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /// The model column of column id \a id; -1 for none.
    static int ColumnOf(UINT id);
    CFileListItem* ItemAt(int row) const;
    /// The model column that shows whether the file exists.
    void SetIconColumn(int column);

    /// The shown items changed as a whole (filter, sort, removal).
    void Reset();
    /// CFileIndex::UpdateItem, announcing the row it adds or changes.
    CFileIndex::Update UpdateItem(const CFileListItem& facts);

private:
    CFileIndex& m_index;
    int m_nIconColumn = 0;
};
