/*
 * Configures the general list window with this list's columns, commands and shortcuts, and ties it
 * to an interval model. The base class holds the bound model; it is fetched from there at each
 * use, so no second pointer can go stale.
 */
#include "shell/ui/IntervalsList.h"

#include "core/keys/ShortcutTables.h"
#include "display/ui/IntervalListModel.h"

#include <QTreeView>

namespace {
// The headers the view's model gives: name, start, duration.
constexpr CViewListWnd::Column kIntervalsColumns[] = {{205, 100}, {130, 70}, {206, 100}};
constexpr UINT kIntervalsToolbar[] = {33085, 33087, 33086};
constexpr UINT kIntervalsMenu[] = {33085, 33087, 33086, 0, CToolWnd::ID_TOGGLE_TOOLBAR};
} // namespace

IntervalsList::IntervalsList(QWidget* owner)
    : CViewListWnd(QStringLiteral("IntervalsList"), IDS_TITLE, &g_IntervalsListShortcuts, owner, IDC_LIST, kIntervalsColumns,
                   kIntervalsToolbar, kIntervalsMenu, 2)
{
}

IntervalListModel* IntervalsList::GetModel() const
{
    // Null when no model is bound or it is of another type, hence the test in OnUserSelection().
    return qobject_cast<IntervalListModel*>(GetViewModel());
}

void IntervalsList::SetModel(IntervalListModel* model)
{
    BindModel(model);
}

void IntervalsList::OnUserSelection(const QList<int>& rows)
{
    if (IntervalListModel* model = GetModel())
        model->SelectRows(rows, GetList()->hasFocus());
}
