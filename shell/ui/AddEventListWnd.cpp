/*
 * Shows the application's event templates as a list from which they are inserted into the active
 * view, renamed, deleted, reordered and given keys. The model keeps no rows of its own but reads
 * m_settings.m_EventTemplates, so the window changes that vector first and then tells the model. A
 * label edited in the list travels from setData to RenameRow. Each lasting change is saved at once
 * with SaveEventTemplates. The insert command goes out through m_notify, while a drop on a pane
 * goes straight to the view.
 */
#include "shell/ui/AddEventListWnd.h"

#include "core/keys/ShortcutTables.h"
#include "core/messages/CommandIds.h"
#include "core/strings/StringTable.h"
#include "core/ui/CListDragger.h"
#include "core/ui/CMyToolBar.h"
#include "core/ui/MenuUtils.h"
#include "display/ui/CVmView.h"
#include "model/CVmEvent.h"
#include "shell/CAppSettings.h"
#include "shell/EventTemplates.h"
#include "shell/ui/CShortcutKeyDlg.h"
#include "shell/ui/ListPictures.h"
#include "shell/ui/ToolbarPictures.h"

#include <QAbstractListModel>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>

// The rows over the application's templates.
class TemplateListModel : public QAbstractListModel
{
public:
    TemplateListModel(AddEventListWnd& wnd, CAppSettings& settings)
        : QAbstractListModel(&wnd), m_wnd(&wnd), m_settings(settings)
    {
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A valid parent is a row, and rows have no children; without this the tree view would see
        // the whole list again under each one.
        return parent.isValid() ? 0 : int(m_settings.m_EventTemplates.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The vector can shrink before the view hears of it, so the row is checked against its
        // present size.
        if (!index.isValid() || size_t(index.row()) >= m_settings.m_EventTemplates.size())
            return {};
        const CVmEvent& t = *m_settings.m_EventTemplates[size_t(index.row())];
        if (role == Qt::DisplayRole)
            return EventTemplates::RowText(t);
        if (role == Qt::EditRole)
            return t.m_strLabel; // the bare label, not the key
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        // RenameRow reports the changed row itself, so nothing is emitted here; a refused name
        // returns false and the old label stays.
        return role == Qt::EditRole && m_wnd && m_wnd->RenameRow(index.row(), value.toString());
    }
    /// The window is going: an editor still open commits nothing.
    void Detach() { m_wnd = nullptr; }
    // Used whenever rows are added, removed or moved. It clears the view's selection, so a caller
    // that wants a row selected must select it afterwards.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    void RowChanged(int row) { Q_EMIT dataChanged(index(row), index(row)); }

private:
    AddEventListWnd* m_wnd;
    CAppSettings& m_settings;
};

namespace {
constexpr UINT kTemplatesToolbar[] = {AddEventListWnd::ID_INSERT, AddEventListWnd::ID_UNDO_INSERT, 0,
                             AddEventListWnd::ID_NEW,    AddEventListWnd::ID_EDIT,        AddEventListWnd::ID_DELETE,
                             AddEventListWnd::ID_SHORTCUT};
constexpr UINT kTemplatesMenu[] = {AddEventListWnd::ID_INSERT, AddEventListWnd::ID_UNDO_INSERT, AddEventListWnd::ID_NEW,
                          AddEventListWnd::ID_EDIT,   AddEventListWnd::ID_DELETE,      AddEventListWnd::ID_SHORTCUT,
                          0,                          CToolWnd::ID_TOGGLE_TOOLBAR};
} // namespace

AddEventListWnd::AddEventListWnd(CAppSettings& settings, QWidget* owner)
    : CListToolWnd(QStringLiteral("AddEventListWnd"), LoadStr(IDS_TITLE), &g_AddEventListShortcuts, owner),
      m_settings(settings), m_model(new TemplateListModel(*this, settings)), m_dragLabel(new QLabel(this, Qt::ToolTip))
{
    GetToolBar()->SetButtons(kTemplatesToolbar, *this, CommandIcon);
    CreateList(IDC_LIST);
    QTreeView* list = GetList();
    list->setModel(m_model);
    list->setHeaderHidden(true);
    list->header()->setStretchLastSection(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts only through explicit edit() calls, which leaves the double click free to
    // insert.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetListMenu(kTemplatesMenu);
    connect(list, &QTreeView::doubleClicked, this, [this] { OnInsert(); });

    // The dragger reports back through three callbacks: OverPane decides whether a place outside
    // the list takes the drop and shows the label, leaveOutside hides it, and Dropped carries the
    // drop out.
    m_pDragger = new CListDragger(list);
    m_pDragger->SetCursors(ListCursor(ListCursorKind::Drag), ListCursor(ListCursorKind::NoDrop));
    m_pDragger->overOutside = [this](QPoint global) { return OverPane(global); };
    m_pDragger->leaveOutside = [this] { m_dragLabel->hide(); };
    m_pDragger->dropped = [this](const CListDragger::Drop& d) { Dropped(d.source, d.state, d.target, d.global); };
    // Keeps the label from taking mouse events meant for the pane beneath it.
    m_dragLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dragLabel->setAutoFillBackground(true);
    m_dragLabel->setBackgroundRole(QPalette::Highlight);
    m_dragLabel->setForegroundRole(QPalette::HighlightedText);

    m_hvKey = [] { return g_ViewShortcuts.GetKeyText(ID_EVENT_HYPERVENTILATION); };
    // No value means the dialog was cancelled; an empty text is still an answer and replaces the
    // key.
    m_keyPrompt = [this](const QString& key) -> std::optional<QString> {
        CShortcutKeyDlg dialog(this);
        dialog.SetText(key);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.GetText();
    };

    auto selected = [this](CCmdUI& ui) { ui.Enable(GetSelectedRow() >= 0); };
    On(ID_INSERT, [this] { OnInsert(); });
    OnUpdate(ID_INSERT, selected);
    On(ID_UNDO_INSERT, [this] {
        if (m_notify)
            m_notify(NM_ADD_EVENT_UNDO, nullptr);
    });
    // Always enabled, because this window keeps no record of what was inserted; the receiver of
    // the notification deals with it.
    OnUpdate(ID_UNDO_INSERT, [](CCmdUI& ui) { ui.Enable(); });
    On(ID_NEW, [this] { OnNew(); });
    OnUpdate(ID_NEW, [](CCmdUI& ui) { ui.Enable(); });
    On(ID_EDIT, [this] {
        if (const int row = GetSelectedRow(); row >= 0)
            GetList()->edit(m_model->index(row));
    });
    OnUpdate(ID_EDIT, selected);
    On(ID_DELETE, [this] { OnDelete(); });
    OnUpdate(ID_DELETE, selected);
    On(ID_SHORTCUT, [this] { OnSetupShortcut(); });
    OnUpdate(ID_SHORTCUT, selected);

    OnCreate(RightSixth(0, 1));
}

AddEventListWnd::~AddEventListWnd()
{
    // The model is a child object and is destroyed only after this body, by the base class. An
    // editor closing in between would otherwise reach RenameRow of a window already partly gone.
    m_model->Detach();
}

int AddEventListWnd::GetSelectedRow() const
{
    const QModelIndexList rows = GetList()->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void AddEventListWnd::SelectRow(int row)
{
    const QModelIndex index = m_model->index(row);
    GetList()->setCurrentIndex(index);
    GetList()->scrollTo(index);
}

void AddEventListWnd::Refill()
{
    m_model->Reset();
}

void AddEventListWnd::RecalcLayout()
{
    CListToolWnd::RecalcLayout();
    // The only column is given the viewport's full width again at each layout.
    if (QTreeView* list = GetList())
        list->header()->resizeSection(0, list->viewport()->width());
}

CVmView* AddEventListWnd::ActiveView() const
{
    // Null when no view is active or the active one is of another class; callers must check.
    return qobject_cast<CVmView*>(GetActiveView());
}

void AddEventListWnd::OnInsert()
{
    const int row = GetSelectedRow();
    if (row < 0 || !m_notify)
        return;
    // The receiver gets the template itself, not a copy, and the settings still own it.
    m_notify(NM_ADD_EVENT_INSERT, m_settings.m_EventTemplates[size_t(row)].get());
}

void AddEventListWnd::OnNew()
{
    CRefPtr<CVmEvent> t(new CVmEvent);
    t->m_strLabel = LoadStr(IDS_NEW_EVENT);
    m_settings.m_EventTemplates.push_back(t);
    // Saved before the label is edited, so cancelling the edit leaves a template with the default
    // label.
    m_settings.SaveEventTemplates();
    m_model->Reset();
    const int row = int(m_settings.m_EventTemplates.size()) - 1;
    SelectRow(row);
    GetList()->edit(m_model->index(row));
}

void AddEventListWnd::OnDelete()
{
    const int row = GetSelectedRow();
    if (row < 0)
        return;
    m_settings.m_EventTemplates.erase(m_settings.m_EventTemplates.begin() + row);
    m_settings.SaveEventTemplates();
    // The reset leaves no row selected, which disables the commands that need one until the user
    // picks again.
    m_model->Reset();
}

void AddEventListWnd::OnSetupShortcut()
{
    const int row = GetSelectedRow();
    if (row < 0 || !m_keyPrompt)
        return;
    CVmEvent& t = *m_settings.m_EventTemplates[size_t(row)];
    const std::optional<QString> key = m_keyPrompt(t.m_strSpare);
    if (!key)
        return;
    // Brought to a single line before it is stored and saved with the template.
    t.m_strSpare = EventTemplates::OneLine(*key);
    m_model->RowChanged(row);
    m_settings.SaveEventTemplates();
}

bool AddEventListWnd::RenameRow(int row, const QString& text)
{
    if (row < 0 || size_t(row) >= m_settings.m_EventTemplates.size())
        return false;
    // Rename also gets the hyperventilation label and its present shortcut text. When it refuses,
    // nothing is saved or redrawn.
    if (!EventTemplates::Rename(*m_settings.m_EventTemplates[size_t(row)], text, LoadStr(IDS_HV),
                                m_hvKey ? m_hvKey() : QString()))
        return false;
    m_model->RowChanged(row);
    m_settings.SaveEventTemplates();
    return true;
}

bool AddEventListWnd::OverPane(QPoint global)
{
    CVmView* view = ActiveView();
    QWidget* pane = nullptr;
    if (!view || !view->TimeAtScreenPoint(global, &pane, nullptr) || !pane)
        return false;
    // The callback brings only a screen point, so the dragged template is taken from the
    // selection.
    const QModelIndexList rows = GetList()->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return false;
    const CVmEvent& t = *m_settings.m_EventTemplates[size_t(rows.front().row())];
    // Font and text come first, since the label's size follows from both.
    m_dragLabel->setFont(pane->font());
    m_dragLabel->setText(t.m_strLabel);
    m_dragLabel->adjustSize();
    // The bottom-left corner at the cursor, just above it, so that the
    // label is never what lies under the cursor.
    const QSize size = m_dragLabel->sizeHint();
    // With the cursor at y 300 and a label 20 high, the top is 280 and the last row 299.
    m_dragLabel->setGeometry(QRect(QPoint(global.x(), global.y() - size.height()), size));
    m_dragLabel->show();
    return true;
}

void AddEventListWnd::Dropped(int source, int state, int target, QPoint global)
{
    m_dragLabel->hide();
    if (state == CListDragger::InList) {
        // A negative result means no move took place, so neither the list nor the profile is
        // touched.
        if (EventTemplates::Move(m_settings.m_EventTemplates, source, target) < 0)
            return;
        // The target counts rows before the dragged one is taken out. Moving row 1 to 4 lands at
        // 3, as the rows after it close up; moving row 4 to 1 lands at 1.
        const int landed = source < target ? target - 1 : target;
        m_model->Reset();
        SelectRow(landed);
        m_settings.SaveEventTemplates();
    } else if (state == CListDragger::Outside) {
        CVmView* view = ActiveView();
        QWidget* pane = nullptr;
        // The pane is looked up anew at the drop point instead of being remembered from the drag.
        if (!view || source < 0 || size_t(source) >= m_settings.m_EventTemplates.size()
            || !view->TimeAtScreenPoint(global, &pane, nullptr) || !pane)
            return;
        // The template itself carries the drop time during the insertion. No save belongs in this
        // branch, because that time is only temporary.
        CVmEvent& t = *m_settings.m_EventTemplates[size_t(source)];
        // The label's left edge is the cursor's column.
        t.m_time = view->GetTimeAt(pane->mapFromGlobal(global).x());
        // Moves the keyboard from this list to the view that received the event.
        view->setFocus(Qt::OtherFocusReason);
        view->InsertEvent(&t);
        // The view took a copy; the template stays timeless, as its keys
        // and Enter expect.
        t.m_time = COleDateTime();
    }
}

