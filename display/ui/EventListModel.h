#pragma once
// The rows of the events list window's list control (276) over a view's
// shown events: the text, the time of day and the comment, and beside the
// current event the side of the pane its label lies on. The view fills it
// on its update pass (CVmView::UpdateEventList); the window shows the
// selection and scroll requests it signals and reports the user's
// selection, column clicks and renames back.

#include <QAbstractTableModel>
#include <QList>

#include <vector>

class COleDateTime;
class CVmEvent;
class CVmView;

class EventListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    /// The side image of a row: 0 the label lies right of the pane, 1 on
    /// it, 2 left of it; -1 for every row but the current event's.
    static constexpr int SideImageRole = Qt::UserRole;

    explicit EventListModel(CVmView& view, QObject* parent = nullptr);

    /// An event's time of day as its row shows it.
    static QString TimeText(const COleDateTime& time);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    /// The text may be edited while exactly one event that the user may
    /// change is selected.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// A new text of the selected event, as an undo step.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    /// A click on a column's header: that column sorts, again the same one
    /// reverses.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    /// The event of \a row; null beyond the rows.
    CVmEvent* EventAt(int row) const;
    /// The user selected \a rows.
    void SelectRows(const QList<int>& rows);
    /// A double click: the focus goes to the view.
    void ActivateRow(int row);

    // What the view's refresh tells the window.
    void Reset();
    void RowChanged(int row);
    /// The rows are the same events, whose texts may have changed.
    void AllRowsChanged();
    void SetSelectedRows(const QList<int>& rows, int visible);
    void RequestVisible(int row);
    void RequestEdit(int row);

Q_SIGNALS:
    /// The rows to show selected, and one to scroll into view (-1: none).
    void selectionChanged(const QList<int>& rows, int visibleRow);
    void visibleRequested(int row);
    void editRequested(int row);

private:
    CVmView& m_view;
    int m_nRows = 0;
};
