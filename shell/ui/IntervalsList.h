#pragma once
// The named intervals of the active record ("Intervals"): the view fills
// the list and carries out its commands; the window shows the rows and
// passes the user's selection, column clicks and renames on.

#include "shell/ui/CViewListWnd.h"

class IntervalListModel;

class IntervalsList : public CViewListWnd
{
    Q_OBJECT
public:
    static constexpr UINT IDS_TITLE = 236;
    static constexpr int IDC_LIST = 3037;

    explicit IntervalsList(QWidget* owner);

    void SetModel(IntervalListModel* model);
    IntervalListModel* GetModel() const;

protected:
    void OnUserSelection(const QList<int>& rows) override;
};
