/*
 * Lists the saves of the document held by the model and loads one of them on request, then has the
 * model read again so that the list follows. The document pointer lives in the model alone. A
 * double click and the open command both end in OpenVersion, which turns away the rows that must
 * not be loaded. A refresh asked for while the window is hidden is skipped and made up for when it
 * shows.
 */
#include "storage/ui/CSaveHistoryWnd.h"

#include "core/keys/ShortcutTables.h"
#include "core/strings/StringTable.h"
#include "core/ui/WindowPlacement.h"
#include "storage/StorageStrings.h"
#include "storage/ui/CSaveHistoryModel.h"

#include <QHeaderView>
#include <QTreeView>

namespace {

constexpr int kColumnWidths[CSaveHistoryModel::ColumnCount] = {10, 70, 200, 70};

QString ColumnsSection()
{
    return CSaveHistoryWnd::kSection + QStringLiteral("List");
}

} // namespace

CSaveHistoryWnd::CSaveHistoryWnd(QWidget* owner)
    : CListToolWnd(kSection, LoadStr(IDS_SAVE_HISTORY), &g_SaveHistoryShortcuts, owner),
      m_model(new CSaveHistoryModel(this))
{
    DropToolBar();
    CreateList(IDC_LIST);
    QTreeView* list = GetList();
    list->setModel(m_model);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setContextMenuPolicy(Qt::NoContextMenu);
    // The header has sections only once the model is set, so these defaults must come after
    // setModel and before the kept widths.
    for (int i = 0; i < CSaveHistoryModel::ColumnCount; ++i)
        list->header()->resizeSection(i, kColumnWidths[i]);
    LoadListColumnWidths(list, ColumnsSection());
    connect(list, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) { OpenVersion(index.row()); });
    On(ID_OPEN_VERSION, [this] { OpenSelectedVersion(); });
    // Until the user places it: the right sixth of the work area, from a
    // quarter to half of its height, or beside the events list there.
    OnCreate(RightSixth(1, 2));
}

CSaveHistoryWnd::~CSaveHistoryWnd()
{
    SaveListColumnWidths(GetList(), ColumnsSection());
}

void CSaveHistoryWnd::SetDocument(CVmDoc* doc)
{
    m_model->SetDocument(doc);
}

CVmDoc* CSaveHistoryWnd::GetDocument() const
{
    return m_model->GetDocument();
}

void CSaveHistoryWnd::Refresh()
{
    if (isVisible())
        m_model->Refresh();
}

void CSaveHistoryWnd::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->Refresh();
}

void CSaveHistoryWnd::OpenVersion(int row)
{
    CVmDoc* doc = GetDocument();
    // An invalid index has row -1. The current save is turned away too: with m_nHistoryIndex at 2,
    // row 2 ends here and row 1 is loaded.
    if (!doc || row < 0 || row == doc->m_nHistoryIndex)
        return;
    doc->LoadSaveHistoryItem(row);
    m_model->Refresh();
}

void CSaveHistoryWnd::OpenSelectedVersion()
{
    const QModelIndexList rows = GetList()->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        OpenVersion(rows.first().row());
}
