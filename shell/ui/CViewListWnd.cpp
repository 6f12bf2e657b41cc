/*
 * Shows a model that comes and goes in a list that stays, with an empty model of the same columns
 * standing in when there is none. ShowModel swaps the models, carries the column widths across and
 * watches the new selection. Selections travel both ways: the user's reach OnUserSelection as
 * sorted rows, while those set through ApplySelection are held back by m_bApplying, so they do not
 * echo.
 */
#include "shell/ui/CViewListWnd.h"

#include "core/strings/StringTable.h"
#include "core/ui/CListColumns.h"
#include "core/ui/CMyToolBar.h"
#include "core/ui/MenuUtils.h"
#include "core/ui/WindowPlacement.h"
#include "shell/ui/ToolbarPictures.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>

CViewListWnd::CViewListWnd(const QString& section, UINT titleId, CShortcutTable* table, QWidget* owner, int listId,
                           std::span<const Column> columns, std::span<const UINT> toolbar,
                           std::span<const UINT> menu, int quarter)
    : CListToolWnd(section, LoadStr(titleId), table, owner), m_empty(new QStandardItemModel(0, int(columns.size()), this))
{
    GetToolBar()->SetButtons(toolbar, *this, CommandIcon);
    CreateList(listId);
    QTreeView* list = GetList();
    QStringList titles;
    for (const Column& c : columns)
        titles << LoadStr(c.titleId);
    m_empty->setHorizontalHeaderLabels(titles);
    // The empty model gives the header its sections, which must exist before their widths can be
    // set below.
    list->setModel(m_empty);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // No click or key in the list starts editing by itself; EditRow starts it from code.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->header()->setSectionsClickable(true);
    list->header()->setSectionResizeMode(QHeaderView::Interactive);
    for (int i = 0; i < int(columns.size()); ++i) {
        const Column& c = columns[size_t(i)];
        const int readable = ReadableColumnWidth(list, i, c.texts ? c.texts() : QStringList(), c.icon,
                                                 LoadStrInEach(c.titleId));
        // The larger one wins: a width of 60 where the texts need 85 gives 85.
        list->header()->resizeSection(i, std::max(c.width, readable));
    }
    // Loaded after the computed widths, so that those the user left take their place.
    LoadListColumnWidths(list, GetSection() + QStringLiteral("List"));
    SetListMenu(menu);
    // The model is looked up at each click, so one connection serves every model shown, and a
    // click without one does nothing.
    connect(list->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (m_viewModel)
            m_viewModel->sort(column);
    });
    WatchSelection();
    OnCreate(RightSixth(quarter, quarter + 1));
}

CViewListWnd::~CViewListWnd()
{
    SaveListColumnWidths(GetList(), GetSection() + QStringLiteral("List"));
}

void CViewListWnd::ShowModel(QAbstractItemModel* model)
{
    // A null model needs the second check: m_viewModel also turns null by itself when its model is
    // destroyed, and the list must then still be given the empty one.
    if (model == m_viewModel && (model || GetList()->model() == m_empty))
        return;
    QTreeView* list = GetList();
    QHeaderView* header = list->header();
    std::vector<int> widths;
    // Taken before setModel, which has the header lay out its sections anew, and put back after it
    // for the columns both models have.
    for (int i = 0; i < header->count(); ++i)
        widths.push_back(header->sectionSize(i));
    m_viewModel = model;
    list->setModel(model ? model : m_empty);
    for (int i = 0; i < std::min(header->count(), int(widths.size())); ++i)
        header->resizeSection(i, widths[size_t(i)]);
    WatchSelection();
}

// Must run after each setModel: the list then has a new selection model, and a connection to the
// one before hears nothing of it.
void CViewListWnd::WatchSelection()
{
    connect(GetList()->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_bApplying && m_viewModel)
            OnUserSelection(SelectedRows());
    });
}

void CViewListWnd::EditRow(int row)
{
    if (QAbstractItemModel* m = GetViewModel(); m && row >= 0 && row < m->rowCount())
        EditItem(m->index(row, 0));
}

QList<int> CViewListWnd::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : GetList()->selectionModel()->selectedRows())
        rows << index.row();
    // The selection model promises no order, and rows picked with Ctrl come as they were clicked.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CViewListWnd::ApplySelection(const QList<int>& rows, int visible)
{
    QTreeView* list = GetList();
    QAbstractItemModel* model = list->model();
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QItemSelection selection;
    const int last = model->columnCount() - 1;
    for (qsizetype i = 0; i < sorted.size();) {
        qsizetype j = i;
        // Gathers neighbouring rows into one range, and the <= lets duplicates through: 5, 2, 3,
        // 3, 9 sorted gives the ranges 2 to 3, 5 and 9.
        while (j + 1 < sorted.size() && sorted[j + 1] <= sorted[j] + 1)
            ++j;
        // A range that reaches outside the model is skipped whole.
        if (sorted[i] >= 0 && sorted[j] < model->rowCount())
            selection.select(model->index(sorted[i], 0), model->index(sorted[j], last));
        i = j + 1;
    }
    // selectionChanged arrives during the calls below, so the flag must be up before the first and
    // down only after the last.
    m_bApplying = true;
    list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (visible >= 0 && visible < model->rowCount()) {
        const QModelIndex index = model->index(visible, 0);
        // NoUpdate moves only the current row and leaves the selection just made as it is.
        list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        list->scrollTo(index);
    }
    m_bApplying = false;
}

