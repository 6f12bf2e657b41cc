#pragma once
// A tool window whose content is a list: the focus goes on to the list,
// the window's keys act while the focus is on the list (not while a row's
// label is edited), and the list's own update is asked on idle. The list
// shows a model row by row with one height for all rows, so a long list
// costs what its visible rows cost.

#include "core/ui/CToolWnd.h"

#include <span>
#include <vector>

class CIdleHook;
class QModelIndex;
class QTreeView;

class CListToolWnd : public CToolWnd
{
    Q_OBJECT
public:
    CListToolWnd(const QString& section, const QString& title, CShortcutTable* table, QWidget* owner);

    QTreeView* GetList() const { return m_list; }
    /// Opens \a index of the list for editing, with the keyboard on the
    /// editor when the window shows: what the user types next is the name.
    void EditItem(const QModelIndex& index);

    /// Where a context menu of the list opens, in screen pixels: \a point
    /// as given, or for a menu opened from the keyboard (\a fromKeyboard)
    /// 20 pixels right of the left edge and 5 below the bottom edge of the
    /// first selected row, else the list's top left corner.
    static QPoint GetContextMenuPoint(QPoint point, bool fromKeyboard, const QTreeView* list);

protected:
    /// The list as the window's content, with its keys; derived windows call
    /// it while they are made.
    void CreateList(int id);
    /// The commands of the list's context menu (0: a separator), opened by
    /// the mouse or the keyboard at GetContextMenuPoint.
    void SetListMenu(std::span<const UINT> ids);
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// The list's columns as they show, whole, beside the rows' scroll bar;
    /// 0 without a header.
    int FirstWidth() const override;

private:
    QTreeView* m_list = nullptr;
    CIdleHook* m_pIdle = nullptr;
    std::vector<UINT> m_listMenu;
};
