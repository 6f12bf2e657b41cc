/*
 * Shows a montage model's rows with pictures and keeps the current row the same in list and model.
 * The list stays on one picture proxy for life, and SetModel() changes only the source behind it.
 * A row the user picks goes to the model's SelectRow(), while the model's own row changes come
 * back by signal under m_bApplying, which keeps them from being sent to the model again. Drops are
 * passed to m_notify rather than carried out here.
 */
#include "shell/ui/MontageListWnd.h"

#include "core/keys/ShortcutTables.h"
#include "core/strings/StringTable.h"
#include "core/ui/CListDragger.h"
#include "core/ui/CMyToolBar.h"
#include "core/ui/MenuUtils.h"
#include "core/ui/WindowPlacement.h"
#include "model/MontageListModel.h"
#include "shell/ui/ListPictures.h"
#include "shell/ui/ToolbarPictures.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QTreeView>

namespace {

constexpr UINT kMontagesToolbar[] = {33849, 33852, 33848, 33850, 33851, 33854, 33853, 33855, 33856};
constexpr UINT kMontagesMenu[] = {33849, 33852, 33848, 33850, 33851, 33854, 33853, 0, CToolWnd::ID_TOGGLE_TOOLBAR};
const QString kColumns = QStringLiteral("MontageListWndList");

// The rows with their pictures: a montage of the record only, of the
// library, the default one.
class MontagePictures : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DecorationRole)
            return QIdentityProxyModel::data(index, role);
        static const QIcon icons[] = {ListIcon(336), ListIcon(337), ListIcon(338)};
        const int image = QIdentityProxyModel::data(index, MontageListModel::ImageRole).toInt();
        // Image 2 gives picture 338, and a number outside 0 to 2 gives none. A row without an
        // image value reads as 0 and gets the first picture.
        return image >= 0 && image < 3 ? QVariant(icons[image]) : QVariant();
    }
};

} // namespace

MontageListWnd::MontageListWnd(QWidget* owner)
    : CListToolWnd(QStringLiteral("MontageListWnd"), LoadStr(IDS_TITLE), &g_MontageListShortcuts, owner),
      m_proxy(new MontagePictures(this))
{
    GetToolBar()->SetButtons(kMontagesToolbar, *this, CommandIcon);
    CreateList(IDC_LIST);
    QTreeView* list = GetList();
    list->setModel(m_proxy);
    list->setHeaderHidden(true);
    list->header()->setStretchLastSection(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetListMenu(kMontagesMenu);
    // Must follow setModel(), which gives the list a new selection model. Since the proxy is never
    // replaced, this connection outlasts changes of the source.
    connect(list->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (!m_bApplying && m_model)
            m_model->SelectRow(current.isValid() ? current.row() : -1);
    });
    m_pDragger = new CListDragger(list);
    m_pDragger->SetCursors(ListCursor(ListCursorKind::Drag), ListCursor(ListCursorKind::NoDrop));
    // The last place shown counts, wherever the button goes up.
    m_pDragger->dropped = [this](const CListDragger::Drop& drop) {
        // A negative target means no row was hit, and nothing is sent.
        if (drop.target >= 0 && m_notify)
            m_notify(NM_MOVE_MONTAGE, drop.target);
    };
    OnCreate(RightSixth(3, 4));
}

MontageListWnd::~MontageListWnd()
{
    if (m_model)
        SaveListColumns(GetList(), kColumns);
}

void MontageListWnd::SetModel(MontageListModel* model)
{
    if (model == m_model)
        return;
    if (m_model) {
        // Saved while the header still has the old model's columns; changing the source would
        // reset them.
        SaveListColumns(GetList(), kColumns);
        // Cuts both lambdas connected below, so the old model can no longer move the row or start
        // an edit here.
        disconnect(m_model, nullptr, this, nullptr);
    }
    m_model = model;
    m_proxy->setSourceModel(model);
    if (!model)
        return;
    // Has to wait for the source, because the header has no sections to restore before it.
    RestoreListColumns(GetList(), kColumns);
    RecalcLayout();
    connect(model, &MontageListModel::currentRowChanged, this, [this](int row) {
        // setCurrentIndex() emits currentRowChanged before it returns, so the flag needs to cover
        // just this block.
        m_bApplying = true;
        if (row >= 0 && row < m_proxy->rowCount()) {
            const QModelIndex index = m_proxy->index(row, 0);
            GetList()->setCurrentIndex(index);
            GetList()->scrollTo(index);
        } else {
            GetList()->clearSelection();
        }
        m_bApplying = false;
    });
    connect(model, &MontageListModel::editRequested, this, [this](int row) {
        if (row >= 0 && row < m_proxy->rowCount())
            EditItem(m_proxy->index(row, 0));
    });
}

void MontageListWnd::RecalcLayout()
{
    CListToolWnd::RecalcLayout();
    // Without a list or a column there is no section 0 to size, and the base layout is all that
    // happens.
    if (QTreeView* list = GetList(); list && list->header()->count() > 0)
        list->header()->resizeSection(0, list->viewport()->width());
}

