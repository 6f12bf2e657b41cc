#pragma once
// The events of the active record ("Events"): the view fills the list and
// carries out its commands; the window shows the rows and passes the
// user's selection, column clicks, renames and double clicks on.

#include "shell/ui/CViewListWnd.h"

class EventListModel;

class EventsList : public CViewListWnd
{
    Q_OBJECT
public:
    static constexpr UINT IDS_TITLE = 204;
    static constexpr int IDC_LIST = 276;

    explicit EventsList(QWidget* owner);

    /// The rows of the active view; null: none.
    void SetModel(EventListModel* model);
    EventListModel* GetModel() const;

protected:
    void OnUserSelection(const QList<int>& rows) override;
};
