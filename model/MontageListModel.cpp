/*
 * Shows the montage list as flat rows and carries the user's actions back to it. Names and
 * pictures are read from the library at each request, while the row count is the one taken at the
 * last Refresh. Refresh does nothing until the library's refresh flag is set, and a rename is
 * queued instead of being run inside setData.
 */
#include "model/MontageListModel.h"

#include "model/MontageLibrary.h"

MontageListModel::MontageListModel(MontageLibrary& library, QObject* parent)
    : QAbstractListModel(parent), m_library(library)
{
}

int MontageListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : m_nRows;
}

QVariant MontageListModel::data(const QModelIndex& index, int role) const
{
    // The list may have changed since the rows were filled.
    const CMontage* montage = index.isValid() ? m_library.GetAt(index.row()) : nullptr;
    if (!montage)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return montage->m_strName;
    case ImageRole:
        return m_library.GetImage(index.row());
    default:
        return {};
    }
}

Qt::ItemFlags MontageListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable
                           : Qt::NoItemFlags;
}

bool MontageListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const CMontage* montage = index.isValid() && role == Qt::EditRole ? m_library.GetAt(index.row()) : nullptr;
    if (!montage)
        return false;
    // A rename may remove rows, which the editor closing now must not see.
    const quint64 serial = montage->GetSerial();
    const QString text = value.toString();
    QMetaObject::invokeMethod(
        this,
        [this, serial, text] {
            // The serial still finds the montage if its row has moved meanwhile; if it is gone, a
            // null is passed on.
            m_library.OnMontageEndLabelEdit(m_library.FindBySerial(serial), text);
            // A refused name shows the old one again.
            m_library.m_bListRefresh = true;
            Refresh();
        },
        Qt::QueuedConnection);
    return true;
}

void MontageListModel::Refresh()
{
    if (!m_library.m_bListRefresh)
        return;
    // Raised before any signal goes out, since a selection made in answer to one comes back
    // through SelectRow.
    m_library.m_bListFilling = true;
    const int rows = m_library.GetSize();
    // A reset makes attached views drop their selection, so equal counts, say 5 and 5, only
    // announce changed contents.
    if (rows != m_nRows) {
        beginResetModel();
        m_nRows = rows;
        endResetModel();
    } else if (rows > 0) {
        Q_EMIT dataChanged(index(0), index(rows - 1));
    }
    Q_EMIT currentRowChanged(m_library.GetCurrentIndex());
    if (const CMontage* montage = m_library.FindBySerial(m_library.m_nPendingRename))
        Q_EMIT editRequested(m_library.IndexOf(montage));
    // One request per pending rename; otherwise the next refill would open the editor again.
    m_library.m_nPendingRename = 0;
    m_library.m_bListFilling = false;
    m_library.m_bListRefresh = false;
}

void MontageListModel::SelectRow(int row)
{
    m_library.OnMontageListItemChanged(row);
}

void MontageListModel::MoveCurrentTo(int row)
{
    m_library.OnMontageListMove(row);
}
