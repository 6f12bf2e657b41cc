#pragma once
// A list window whose rows the active EEG view supplies (events,
// intervals): it shows the view's model, passes the user's selection,
// column clicks and renames back to it, and shows the selection, scrolling
// and renaming the view asks for. Without a view the list is empty. The
// column widths stay as the user set them when the view changes, and are
// kept under "<section>List".

#include "core/ui/CListToolWnd.h"

#include <QPointer>

#include <span>
#include <vector>

#include <QAbstractItemModel>
class QStandardItemModel;

class CViewListWnd : public CListToolWnd
{
    Q_OBJECT
public:
    struct Column {
        UINT titleId;
        int width;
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
