#pragma once
// The rows of the montage editor's list (list control 1045): the traces or
// the pseudo-electrodes of the edited montage, by tab, in two columns (the
// name, then the properties or the members). A typed name reaches the
// montage once the editor has closed; a refused one is told and the old
// name stays.

#include <QAbstractTableModel>

class MontageEditorModel;

class MontageEditorListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    /// A trace row's colour index (0..7).
    static constexpr int ColorRole = Qt::UserRole;

    explicit MontageEditorListModel(MontageEditorModel& editor, QObject* parent = nullptr);

    /// Shows traces (tab 0) or pseudo-electrodes (tab 1); the rows are made
    /// anew.
    void SetTab(int tab);
    int GetTab() const { return m_tab; }
    /// Makes the rows anew after rows were added, removed or moved.
    void Refill();
    /// Tells the views that row \a row shows something new.
    void RowChanged(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

Q_SIGNALS:
    /// A row's name changed.
    void renamed();

private:
    QString PropertiesText(int row) const;

    MontageEditorModel& m_editor;
    int m_tab = 0;
};
