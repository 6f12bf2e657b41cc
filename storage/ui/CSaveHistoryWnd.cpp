#include "storage/ui/CSaveHistoryWnd.h"

#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "core/ui/WindowPlacement.h"
#include "storage/StorageStrings.h"
#include "storage/ui/CSaveHistoryModel.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QShortcut>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const QString kVisible = QStringLiteral("Visible");
constexpr int kColumnWidths[CSaveHistoryModel::ColumnCount] = {10, 70, 200, 70};

QString ColumnsSection()
{
    return CSaveHistoryWnd::kSection + QStringLiteral("List");
}

// Until the user places it: the right sixth of the work area, from a
// quarter to half of its height.
QRect DefaultRect()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int left = area.left() + area.width() * 5 / 6;
    const int top = area.top() + area.height() / 4;
    return QRect(left, top, area.right() + 1 - left, area.top() + area.height() / 2 - top);
}

} // namespace

CSaveHistoryWnd::CSaveHistoryWnd(QWidget* owner)
    : QWidget(owner, Qt::Tool), m_model(new CSaveHistoryModel(this)), m_list(new QTreeView(this))
{
    setWindowTitle(LoadStr(IDS_SAVE_HISTORY));
    m_list->setObjectName(QString::number(IDC_LIST));
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::NoContextMenu);
    m_list->header()->setStretchLastSection(false);
    for (int i = 0; i < CSaveHistoryModel::ColumnCount; ++i)
        m_list->header()->resizeSection(i, kColumnWidths[i]);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);

    const QRect defaultRect = DefaultRect();
    RestoreWindowPlacement(this, kSection, false, &defaultRect);
    LoadListColumnWidths(m_list, ColumnsSection());

    connect(m_list, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) { OpenVersion(index.row()); });
    // While the focus is anywhere in the window.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter})
        connect(new QShortcut(key, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut),
                &QShortcut::activated, this, &CSaveHistoryWnd::OpenSelectedVersion);
    connect(new QShortcut(Qt::Key_Escape, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut),
            &QShortcut::activated, this, &QWidget::hide);
    if (GetProfileInt(kSection, kVisible, 0) != 0)
        show();
}

CSaveHistoryWnd::~CSaveHistoryWnd()
{
    SaveListColumnWidths(m_list, ColumnsSection());
    SaveWindowPlacement(this, kSection);
    WriteProfileInt(kSection, kVisible, isVisible() ? 1 : 0);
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
    if (!doc || row < 0 || row == doc->m_nHistoryIndex)
        return;
    doc->LoadSaveHistoryItem(row);
    m_model->Refresh();
}

void CSaveHistoryWnd::OpenSelectedVersion()
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        OpenVersion(rows.first().row());
}
