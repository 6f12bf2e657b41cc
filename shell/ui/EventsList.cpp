#include "shell/ui/EventsList.h"

#include "core/keys/ShortcutTables.h"
#include "display/ui/EventListModel.h"

#include <QTreeView>

namespace {
constexpr CViewListWnd::Column kEventsColumns[] = {{136, 100}, {130, 70}, {131, 100}}; // "Event", "Time", "Comment"
constexpr UINT kEventsToolbar[] = {33094, 33877, 33092, 33095, 0, 33902, 33901};
constexpr UINT kEventsMenu[] = {33094, 33092, 33095, 333, 0, CToolWnd::ID_TOGGLE_TOOLBAR};
} // namespace

EventsList::EventsList(QWidget* owner)
    : CViewListWnd(QStringLiteral("EventsList"), IDS_TITLE, &g_EventsListShortcuts, owner, IDC_LIST, kEventsColumns, kEventsToolbar,
                   kEventsMenu, 1)
{
    connect(GetList(), &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (EventListModel* model = GetModel())
            model->ActivateRow(index.row());
    });
}

EventListModel* EventsList::GetModel() const
{
    return qobject_cast<EventListModel*>(GetViewModel());
}

void EventsList::SetModel(EventListModel* model)
{
    if (!BindModel(model))
        return;
    connect(model, &EventListModel::visibleRequested, this, [this](int row) {
        if (EventListModel* m = GetModel(); m && row >= 0 && row < m->rowCount())
            GetList()->scrollTo(m->index(row, 0));
    });
}

void EventsList::OnUserSelection(const QList<int>& rows)
{
    if (EventListModel* model = GetModel())
        model->SelectRows(rows);
}
