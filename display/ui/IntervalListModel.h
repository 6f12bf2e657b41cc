#pragma once
// The rows of the intervals list window's list control (3037) over a
// view's named intervals: the name, the start as time of day and the
// duration. The view fills it on its update pass (CVmView::
// UpdateIntervalList), which changes only the texts that differ; the
// window shows the selection and edit requests it signals and reports the
// user's selection, column clicks and renames back.

#include "core/CRefObject.h"
#include "model/ARange.h"

#include <QAbstractTableModel>
#include <QList>

#include <vector>

class CVmView;

class IntervalListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Row {
        CRefPtr<ARange> interval;
        QString texts[3]; // name, start, duration
    };

    explicit IntervalListModel(CVmView& view, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    /// The name may be edited.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// A new name of the row's interval, as an undo step.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    /// A click on a column's header.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    /// The interval of \a row; null beyond the rows.
    ARange* IntervalAt(int row) const;
    /// The user selected \a rows; \a focused: the list has the keyboard
    /// focus.
    void SelectRows(const QList<int>& rows, bool focused);

    /// The duration as the list shows it: "%H:%M:%S" from an hour on, else
    /// "%M:%S".
    static QString DurationText(const COleDateTimeSpan& span);

    // What the view's refresh tells the window.
    /// Takes \a rows: a new count resets the list, else only the texts that
    /// differ change.
    void SetRows(std::vector<Row> rows);
    void SetSelectedRows(const QList<int>& rows, int visible);
    void RequestEdit(int row);
    /// Texts written by the last SetRows, for those who check it.
    int m_nTextsWritten = 0;

Q_SIGNALS:
    void selectionChanged(const QList<int>& rows, int visibleRow);
    void editRequested(int row);

private:
    CVmView& m_view;
    std::vector<Row> m_rows;
};
