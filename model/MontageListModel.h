#pragma once
// The rows of the montage list window (list control 227) over a view's
// montage list: one row per montage with its name and its picture. The
// view refills it on its update pass (Refresh); the window reports what the
// user does through SelectRow, setData (a rename) and MoveCurrentTo.

#include <QAbstractListModel>

class MontageLibrary;

class MontageListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    /// The row's picture: 0 a montage of the record only, 1 a library
    /// montage, 2 the default one.
    static constexpr int ImageRole = Qt::UserRole;

    explicit MontageListModel(MontageLibrary& library, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// A new name: the rename runs once the editor has closed.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    /// Fills the rows again when the list asks for it: the rows follow the
    /// list, currentRowChanged tells which row to select, and a montage
    /// waiting for a new name gets editRequested.
    void Refresh();
    /// The user selected \a row (-1: none).
    void SelectRow(int row);
    /// The user dragged the current montage before \a row.
    void MoveCurrentTo(int row);

Q_SIGNALS:
    void currentRowChanged(int row);
    void editRequested(int row);

private:
    MontageLibrary& m_library;
    int m_nRows = 0; // the rows as last filled
};
