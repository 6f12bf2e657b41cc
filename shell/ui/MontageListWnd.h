#pragma once
// The montages of the active record ("Montage list"): the view fills the
// list and handles selection and renames; the window adds moving a montage
// by dragging its row, which sends NM_MOVE_MONTAGE (1079) with the last
// place shown, also when the button goes up outside the list.

#include "core/ui/CListToolWnd.h"

#include <QPointer>

#include <functional>

class CListDragger;
#include "model/MontageListModel.h"
class QIdentityProxyModel;

class MontageListWnd : public CListToolWnd
{
    Q_OBJECT
public:
    static constexpr UINT IDS_TITLE = 226;
    static constexpr int IDC_LIST = 227;
    static constexpr UINT NM_MOVE_MONTAGE = 1079;

    explicit MontageListWnd(QWidget* owner);
    ~MontageListWnd() override;

    /// Where NM_MOVE_MONTAGE goes with its target row: the active view.
    void SetNotify(std::function<void(UINT code, int target)> notify) { m_notify = std::move(notify); }
    void SetModel(MontageListModel* model);
    MontageListModel* GetModel() const { return m_model; }
    CListDragger* GetDragger() const { return m_pDragger; }

protected:
    void RecalcLayout() override;

private:
    QIdentityProxyModel* m_proxy;
    QPointer<MontageListModel> m_model;
    CListDragger* m_pDragger;
    std::function<void(UINT, int)> m_notify;
    bool m_bApplying = false;
};
