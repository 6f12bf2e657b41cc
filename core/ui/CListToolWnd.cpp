/*
 * Builds the list of a tool window and joins it to the window's commands, menu and sizing.
 * CreateList must come first, since EditItem and SetListMenu use the list without a check. After
 * that an idle callback asks for the list's update, and the event filter opens the context menu
 * once SetListMenu has given it commands.
 */
#include "core/ui/CListToolWnd.h"

#include "core/messages/CCmdUI.h"
#include "core/messages/CIdleHook.h"
#include "core/ui/ElidedHeaderLabels.h"
#include "core/ui/MenuUtils.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyle>
#include <QTreeView>

CListToolWnd::CListToolWnd(const QString& section, const QString& title, CShortcutTable* table, QWidget* owner)
    : CToolWnd(section, title, table, owner)
{
}

void CListToolWnd::CreateList(int id)
{
    m_list = new QTreeView(this);
    m_list->setObjectName(QString::number(id));
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Keeps the header's length equal to the sum of the column widths, which FirstWidth relies on;
    // a stretched last section would fill the list instead.
    m_list->header()->setStretchLastSection(false);
    ElideHeaderLabels(m_list->header());
    SetContent(m_list);
    CreateAccelerators(m_list);
    // The list's own update, asked on idle while the window shows: whoever
    // fills the rows answers it (the montage list's view refills them).
    m_pIdle = new CIdleHook(this);
    // The id that names the list is also the command id of its update, so the handler must be
    // registered under the same number.
    m_pIdle->Add([this, id](int) {
        if (isVisible()) {
            CCmdUI ui{UINT(id)};
            ui.DoUpdate(*this);
        }
        return false;
    });
}

void CListToolWnd::EditItem(const QModelIndex& index)
{
    // The list opens a row for editing on its own (a new interval, a rename
    // asked elsewhere) while another window may have the keyboard.
    if (isVisible()) {
        window()->activateWindow();
        m_list->setFocus(Qt::OtherFocusReason);
    }
    m_list->edit(index);
}

void CListToolWnd::SetListMenu(std::span<const UINT> ids)
{
    m_listMenu.assign(ids.begin(), ids.end());
    // Calling this again replaces the commands; Qt keeps a single entry for a filter installed
    // twice. An empty menu leaves the event to the base class.
    m_list->installEventFilter(this);
}

bool CListToolWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::ContextMenu && !m_listMenu.empty()) {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        const QPoint at = GetContextMenuPoint(menu->globalPos(), menu->reason() == QContextMenuEvent::Keyboard, m_list);
        TrackContextMenu(at, m_listMenu, *this, this);
        return true;
    }
    return CToolWnd::eventFilter(watched, event);
}

int CListToolWnd::FirstWidth() const
{
    if (!m_list || m_list->isHeaderHidden())
        return 0;
    // With columns of 300 pixels together, a frame of 1 and a scroll bar of 16, this gives 300 + 2
    // + 16 = 318.
    return m_list->header()->length() + 2 * m_list->frameWidth()
           + m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
}

QPoint CListToolWnd::GetContextMenuPoint(QPoint point, bool fromKeyboard, const QTreeView* list)
{
    if (!fromKeyboard)
        return point;
    QPoint at(0, 0);
    const QItemSelectionModel* selection = list->selectionModel();
    const QModelIndexList rows = selection ? selection->selectedRows() : QModelIndexList();
    if (!rows.isEmpty()) {
        // The selection model promises no row order, so the topmost row is searched for.
        QModelIndex first = rows.front();
        for (const QModelIndex& row : rows)
            if (row.row() < first.row())
                first = row;
        const QRect r = list->visualRect(first);
        // A row with left 0, top 36 and height 18 has bottom 53, so the menu opens at (20, 59) in
        // the viewport before the mapping to the screen.
        at = QPoint(r.left() + 20, r.bottom() + 1 + 5);
    }
    return list->viewport()->mapToGlobal(at);
}
