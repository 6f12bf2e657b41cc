#pragma once
// The "Save History" tool window: the saves of the active record's
// container, the current one marked. A double click, or Enter, on another
// save shows that version of the record (as one undo step); Escape gives
// the focus back to the active view. It keeps its placement, whether it
// shows, and its column widths.

#include "core/ui/CListToolWnd.h"

class CSaveHistoryModel;
class CVmDoc;

class CSaveHistoryWnd : public CListToolWnd
{
    Q_OBJECT
public:
    enum { IDC_LIST = 260, ID_OPEN_VERSION = 266 };
    /// Where the window keeps its placement and "Visible"; the columns go
    /// under the same name followed by "List".
    static inline const QString kSection = QStringLiteral("Save History");

    explicit CSaveHistoryWnd(QWidget* owner = nullptr);
    ~CSaveHistoryWnd() override;

    /// The record whose history shows; null: none.
    void SetDocument(CVmDoc* doc);
    CVmDoc* GetDocument() const;
    /// Follows the record's history while the window shows.
    void Refresh();
    /// Shows the version of save \a row; nothing for the current one.
    void OpenVersion(int row);

    CSaveHistoryModel* GetModel() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OpenSelectedVersion();

    CSaveHistoryModel* m_model = nullptr;
};
