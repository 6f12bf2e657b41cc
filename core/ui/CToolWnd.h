#pragma once
// A floating tool window owned by the main window: a toolbar at the top,
// an optional status bar at the bottom and one content widget between
// them. It keeps in a profile section named after it whether it shows
// ("Visible", written on every explicit show and hide while its owner
// shows), whether its bars show ("Toolbar", "Statusbar") and its
// placement. Closing only hides it.
//
// Commands it does not handle go to its owner's route (which reaches the
// active view first); Escape gives the focus to the active view. Its
// shortcut table's keys act while the focus is in it.

#include "core/keys/CAccelTable.h"
#include "core/messages/CCmdTarget.h"
#include "core/ui/CMyToolBar.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class CAccelActions;
class CShortcutTable;
class QStatusBar;

class CToolWnd : public QWidget, public CCommandMap
{
    Q_OBJECT
public:
    static constexpr UINT ID_TOGGLE_TOOLBAR = 33865;   // "Show or hide toolbar"
    static constexpr UINT ID_TOGGLE_STATUSBAR = 237;   // "Show statusbar"
    static constexpr UINT ID_CANCEL = 2;               // Escape
    enum Part { PartToolbar = 0, PartStatusbar = 1, PartContent = 2 };

    /// A hidden window at (100, 100, 400 x 400) titled \a title, keeping
    /// its state in \a section; \a table (may be null) gives its keys.
    CToolWnd(const QString& section, const QString& title, CShortcutTable* table, QWidget* owner);
    ~CToolWnd() override;

    const QString& GetSection() const { return m_strSection; }
    CMyToolBar* GetToolBar() const { return m_wndToolBar; }
    /// For a window without a toolbar.
    void DropToolBar();
    QStatusBar* GetStatusBar() const { return m_wndStatusBar; }
    /// Makes the status bar (the list windows have none).
    QStatusBar* CreateStatusBar();
    QWidget* GetContent() const { return m_content; }
    void SetContent(QWidget* content);

    /// Where commands go that the window does not handle: the owner's
    /// route. Null: nowhere.
    void SetOwnerRoute(CCmdTarget* route) { m_pOwnerRoute = route; }
    /// The active EEG view, which Escape focuses; null when none is open.
    void SetActiveViewSource(std::function<QWidget*()> source) { m_activeView = std::move(source); }
    QWidget* GetActiveView() const { return m_activeView ? m_activeView() : nullptr; }

    bool IsToolbarOn() const { return m_bToolBar; }
    bool IsStatusbarOn() const { return m_bStatusBar; }
    /// Part 0 the toolbar, 1 the status bar, 2 the content, in client
    /// pixels; a bar that is off or missing gets an empty part.
    QRect GetPartRect(int part) const;
    virtual void RecalcLayout();

    /// The right sixth of the work area from quarter \a from to quarter
    /// \a to of its height: where the list windows stand, frame included,
    /// until moved.
    static QRect RightSixth(int from, int to);

    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(UINT id, CCmdUI& ui) override;
    bool HasCommandHandler(UINT id) const override;

    void setVisible(bool visible) override;

protected:
    /// After the derived window made its bars and content: places the
    /// window (where nothing is kept, or what is kept is damaged, at its
    /// first place: its frame at \a defaultFrame, as wide as FirstWidth
    /// asks, clear of the title bars of its owner's tool windows placed
    /// before, as FirstFloatingPlace finds it), reads the bars' flags, lays
    /// out and shows the window when it was shown last time (once the owner
    /// shows).
    void OnCreate(const QRect& defaultFrame);
    /// The width of the inside the content needs at the first place (0:
    /// none beyond the default frame's).
    virtual int FirstWidth() const { return 0; }
    /// The widget whose focus lets the window's keys act (the window).
    void CreateAccelerators(QWidget* keyWidget);
    /// Gives the focus to the active view; nothing without one.
    void FocusActiveView();

    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    CShortcutTable* m_pShortcuts;

private:
    /// The inside of the window at its first place.
    QRect FirstPlace(const QRect& defaultFrame) const;

    QString m_strSection;
    QPointer<CMyToolBar> m_wndToolBar;
    QStatusBar* m_wndStatusBar = nullptr;
    QPointer<QWidget> m_content;
    bool m_bToolBar = true;
    bool m_bStatusBar = true;
    bool m_bQuiet = false;         // a show or hide that is no user's
    bool m_bShowWithOwner = false; // "Visible" was 1 and the owner hides yet
    bool m_bPlaced = false;        // later tool windows keep clear of it
    CCmdTarget* m_pOwnerRoute = nullptr;
    std::function<QWidget*()> m_activeView;
    CAccelTable m_accelTable;
    CAccelActions* m_pAccelerators = nullptr;
};
