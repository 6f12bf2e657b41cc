/*
 * Shows the event rows of the active view and sends the user's double clicks and selection back to
 * the model. The columns, toolbar and menu are tables handed to the base class, which also holds
 * the bound model; GetModel casts it back on each use, so the handlers work on the model bound at
 * that moment and do nothing when there is none.
 */
#include "shell/ui/EventsList.h"

#include "core/keys/ShortcutTables.h"
#include "core/strings/StringTable.h"
#include "display/ui/EventListModel.h"
#include "model/EventStringIds.h"
#include "platform/COleDateTime.h"
#include "shell/ShellStrings.h"

#include <QTreeView>

namespace {

// The names the program gives events, in each language.
QStringList EventNames()
{
    static constexpr UINT ids[] = {IDS_EVENT_EO,         IDS_EVENT_EC,       IDS_EVENT_HV,        IDS_EVENT_HV_END,
                                   IDS_EVENT_AWAKE,      IDS_EVENT_DROWSY,   IDS_EVENT_SLEEP,     IDS_EVENT_PHOTIC_ON,
                                   IDS_EVENT_PHOTIC_OFF, IDS_EVENT_SOUND_ON, IDS_EVENT_SOUND_OFF, IDS_PATIENT_BUTTON};
    QStringList names;
    for (const UINT id : ids)
        names << LoadStrInEach(id);
    return names;
}

QStringList TimesOfDay()
{
    return {EventListModel::TimeText(COleDateTime(2000, 1, 1, 20, 0, 0))};
}

// "Event" (beside the current event's picture), "Time", "Comment".
constexpr CViewListWnd::Column kEventsColumns[] = {{136, 100, EventNames, true}, {130, 70, TimesOfDay}, {131, 100}};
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
    // No connection is made when BindModel declines the model, so such a call adds no second
    // handler for the same signal.
    if (!BindModel(model))
        return;
    connect(model, &EventListModel::visibleRequested, this, [this](int row) {
        // The row is checked against the model bound now, which may hold fewer rows: with 5 rows,
        // 4 is the last accepted and 5 is ignored.
        if (EventListModel* m = GetModel(); m && row >= 0 && row < m->rowCount())
            GetList()->scrollTo(m->index(row, 0));
    });
}

void EventsList::OnUserSelection(const QList<int>& rows)
{
    if (EventListModel* model = GetModel())
        model->SelectRows(rows);
}
