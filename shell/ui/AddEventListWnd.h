#pragma once
// The list of event templates ("New events list"): the named marks a
// technician drops into the record. Enter or a double click inserts the
// selected one into the active view, Ctrl + Z takes the last insertion
// back; templates are made, renamed, given a key, deleted and reordered
// here, and a template dragged onto the trace pane lands at the time under
// its label's left edge. Every change is kept at once.

#include "core/ui/CListToolWnd.h"

#include <functional>
#include <optional>

class CAppSettings;
class CListDragger;
class CVmEvent;
class CVmView;
class QLabel;
class QStandardItemModel;
class TemplateListModel;

class AddEventListWnd : public CListToolWnd
{
    Q_OBJECT
public:
    static constexpr UINT IDS_TITLE = 234;
    static constexpr int IDC_LIST = 235;
    static constexpr UINT ID_INSERT = 33859;
    static constexpr UINT ID_UNDO_INSERT = 33860;
    static constexpr UINT ID_NEW = 33861;
    static constexpr UINT ID_EDIT = 33862;
    static constexpr UINT ID_DELETE = 33863;
    static constexpr UINT ID_SHORTCUT = 33876;
    static constexpr UINT IDS_NEW_EVENT = 2540;
    static constexpr UINT IDS_HV = 2543;

    /// The templates are \a settings'; \a owner the main window.
    AddEventListWnd(CAppSettings& settings, QWidget* owner);
    ~AddEventListWnd() override;

    /// Where NM_INSERT_TEMPLATE (1080, with the template) and
    /// NM_UNDO_INSERT (1081, null) go: the active view.
    void SetNotify(std::function<void(UINT code, CVmEvent* t)> notify) { m_notify = std::move(notify); }
    /// Asks for a key text, starting from the one given; none: cancelled.
    void SetKeyPrompt(std::function<std::optional<QString>(const QString&)> prompt) { m_keyPrompt = std::move(prompt); }
    /// The key text of the view's "Event Hyperventilation", which a
    /// template named "HV" takes.
    void SetHvKeySource(std::function<QString()> source) { m_hvKey = std::move(source); }

    /// The rows again from the templates.
    void Refill();
    /// The selected row; -1 for none.
    int GetSelectedRow() const;
    void SelectRow(int row);
    /// A new label for row \a row, as the list's label editing gives it.
    bool RenameRow(int row, const QString& text);
    CListDragger* GetDragger() const { return m_pDragger; }
    /// The label shown on the trace pane while a template is dragged there.
    QLabel* GetDragLabel() const { return m_dragLabel; }

protected:
    void RecalcLayout() override;

private:
    void OnInsert();
    void OnNew();
    void OnDelete();
    void OnSetupShortcut();
    bool OverPane(QPoint global);
    void Dropped(int source, int state, int target, QPoint global);
    CVmView* ActiveView() const;

    CAppSettings& m_settings;
    TemplateListModel* m_model;
    CListDragger* m_pDragger;
    QLabel* m_dragLabel;
    std::function<void(UINT, CVmEvent*)> m_notify;
    std::function<std::optional<QString>(const QString&)> m_keyPrompt;
    std::function<QString()> m_hvKey;
};
