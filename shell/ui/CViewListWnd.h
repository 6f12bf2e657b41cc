#pragma once
// A list window whose rows the active EEG view supplies (events,
// intervals): it shows the view's model, passes the user's selection,
// column clicks and renames back to it, and shows the selection, scrolling
// and renaming the view asks for. Without a view the list is empty. The
// column widths stay as the user set them when the view changes, and are
// kept under "<section>List".

#include "core/ui/CListToolWnd.h"

#include <QAbstractItemModel>
#include <QPointer>

#include <span>
#include <vector>

class QStandardItemModel;

class CViewListWnd : public CListToolWnd
{
    Q_OBJECT
public:
    struct Column {
        UINT titleId;
        /// Pixels at least; wider where the title in either language, or a
        /// text of \a texts, needs more.
        int width;
        /// The texts of a set form the column shows, in each language; null:
        /// none.
        QStringList (*texts)() = nullptr;
        /// The rows show a picture in this column.
        bool icon = false;
    };

    /// \a quarter: the window stands in that quarter of the work area's
    /// right sixth until moved.
    CViewListWnd(const QString& section, UINT titleId, CShortcutTable* table, QWidget* owner, int listId,
                 std::span<const Column> columns, std::span<const UINT> toolbar, std::span<const UINT> menu,
                 int quarter);
    ~CViewListWnd() override;

    /// The rows shown; null: none.
    QAbstractItemModel* GetViewModel() const { return m_viewModel; }

protected:
    /// Shows \a model (null: the empty list), keeping the column widths.
    void ShowModel(QAbstractItemModel* model);
    /// Shows \a model in place of the view's model before and follows its
    /// selection and edit requests; false when it is null or shown already.
    template <class Model>
    bool BindModel(Model* model)
    {
        QAbstractItemModel* old = GetViewModel();
        if (old == model && model)
            return false;
        if (old)
            disconnect(old, nullptr, this, nullptr);
        ShowModel(model);
        if (!model)
            return false;
        connect(model, &Model::selectionChanged, this, &CViewListWnd::ApplySelection);
        connect(model, &Model::editRequested, this, &CViewListWnd::EditRow);
        return true;
    }
    /// Starts editing row \a row's first column, when the row is there.
    void EditRow(int row);
    /// Selects \a rows and scrolls \a visible (-1: none) into view, without
    /// telling the view again.
    void ApplySelection(const QList<int>& rows, int visible);
    /// The rows selected now, in order.
    QList<int> SelectedRows() const;
    /// The user changed the selection.
    virtual void OnUserSelection(const QList<int>& rows) = 0;

private:
    void WatchSelection();

    QStandardItemModel* m_empty;
    QPointer<QAbstractItemModel> m_viewModel;
    bool m_bApplying = false;
};
