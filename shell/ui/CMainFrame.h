#pragma once
// The main window: the record windows inside it, the three toolbars (the
// "Main" toolbar while no record's window is active, the "View" toolbar
// with its combo boxes and slider, which the user may customise, and the
// "Master" toolbar of the service mode), the menus, and the status bar
// with the time, the device's link level and name. It is the window the
// drivers post to: new data runs the recorder's poll here. It also follows
// HID devices coming and going, shows cursor hints, and switches to full
// screen.
//
// Commands go to the active view, its document, its frame, this window,
// then the application; the bars and panes refresh when the program is
// idle and at least twice a second, the menus each time they open.

#include "core/keys/CAccelTable.h"
#include "core/messages/AppMessage.h"
#include "core/messages/CCommandRouter.h"
#include "core/ui/WindowPlacement.h"
#include "shell/CAppSettings.h"
#include "shell/CToolbarMode.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class CAccelActions;
class CChildFrame;
class CCommandUpdater;
class CDateStatusBar;
class CHintWnd;
class CHotplugWatcher;
class CIdleHook;
class CLinkLevelPane;
class AddEventListWnd;
class CSaveHistoryWnd;
class EventsList;
class IntervalsList;
class MontageListWnd;
class FileList;
class CVmApp;
class CVmEvent;
class QAction;
class QComboBox;
class QMdiArea;
class QMenu;
class QSlider;
struct KeyStroke;
class QToolBar;

class CMainFrame : public CMessageReceiver<QMainWindow>, public CCommandMap
{
    Q_OBJECT
public:
    /// The window's name, as the single-instance socket is named.
    static constexpr const char* kWindowName = "TarvikVelmora6Main";
    /// The menus: without a record's window, and with one.
    static constexpr UINT IDR_MAINFRAME = 128;
    static constexpr UINT IDR_RECORD = 129;
    /// How often the bars and panes refresh at least.
    static constexpr int kStatusTimerMs = 500;
    /// Tool tips are cut to this many characters.
    static constexpr int kMaxTipLength = 80;

    explicit CMainFrame(CVmApp& app, QWidget* parent = nullptr);
    ~CMainFrame() override;

    /// Makes the toolbars, the combo boxes, the status bar and the menus,
    /// and starts watching HID devices. False when a toolbar cannot be made.
    bool LoadFrame();
    /// Before the window goes: leaves full screen and keeps
    /// "ToolbarVisible", the bars' state and, with \a savePlacement, the
    /// window's placement.
    void DestroyWindow(bool savePlacement);

    QMdiArea* GetMdiArea() const { return m_pMdiArea; }
    /// The active record window, also while the program is in the
    /// background; null when there is none.
    CChildFrame* GetActiveChild() const;
    CDateStatusBar* GetStatusBar() const { return m_wndStatusBar; }
    CLinkLevelPane* GetDevicePane() const { return m_pDevicePane; }
    /// The toolbar of resource 31000, 203 or 318.
    QToolBar* GetToolBar(UINT resource) const;
    /// The combo box of command 32794, 32796, 32797, 32834 or 32844.
    QComboBox* GetToolbarCombo(UINT id) const;
    /// Fills the speed, sensitivity and filter combos from the
    /// application's value lists again.
    void RefillScaleCombos();
    QSlider* GetToleranceSlider() const { return m_sldTolerance; }
    CCommandRouter& GetRouter() { return m_router; }
    CHotplugWatcher* GetHotplugWatcher() const { return m_pHotplug; }
    CToolbarMode& GetToolbarMode() { return m_mode; }
    /// The menu in force: IDR_MAINFRAME or IDR_RECORD.
    UINT GetMenuId() const { return m_nMenuId; }
    /// The top-level menus of menu \a id.
    const QList<QMenu*>& GetMenus(UINT id) const;

    /// Shows \a text at the screen point \a position, placed by \a flags
    /// (CHintWnd::ShowAt), after \a delayMs (at once for 0) when the cursor
    /// has not moved meanwhile; only while this window or one it owns is
    /// active.
    void ShowCursorHint(const QString& text, QPoint position, int flags, int delayMs);
    void HideCursorHint();
    bool IsHintShown() const { return m_bHintShown; }
    CHintWnd* GetHintWnd() const { return m_wndHint; }

    bool IsFullScreen() const { return m_bFullScreen; }
    void SetFullScreen(bool on);

    /// Focuses the interval list when it shows, else opens it.
    void FocusIntervalsList();
    /// The record file index window; null before the tool windows exist.
    FileList* GetFileList() const;
    /// Refreshes the bars, the panes and the toolbar mode now.
    void UpdateStatusBar();

    /// The tool tip of a command: the short name of its string, followed by
    /// its key from the first shortcut table that has one.
    QString GetCommandTipText(UINT id) const;
    /// The shortcut tables asked for tool tips, in order (LoadFrame sets
    /// the EEG view's, this window's and the list windows').
    void SetShortcutTables(std::vector<CAppSettings::KeyTextLookup> tables);
    /// This window's accelerators, made from the main window's shortcut
    /// table (the hot-keys settings rebuild them).
    CAccelTable& GetAccelTable() { return m_hAccelTable; }
    CAccelActions* GetAccelerators() const { return m_pAccelerators; }
    /// How the key of an event template puts its event into the active
    /// view's record (the view's InsertEvent); unset, the key does nothing.
    void SetEventInserter(std::function<void(QWidget* view, CVmEvent& event)> insert);

    /// The view toolbar's command ids (0: separator), left to right.
    std::vector<UINT> GetViewToolbarLayout() const;
    /// Shows these palette entries on the view toolbar; others are skipped.
    void SetViewToolbarLayout(std::span<const UINT> ids);
    /// A customisation changed the view toolbar: lay it out and keep it.
    void OnViewToolbarChanged(std::span<const UINT> ids);

    /// Arms the photic timer: the application's photic tick after \a ms.
    void SetPhoticTimer(int ms);
    bool IsPhoticTimerActive() const { return m_photicTimer.isActive(); }

    /// The floating list windows, hidden unless they showed at the last
    /// end. They are made when first needed, or once the main window drew
    /// its first picture; made again, nothing happens.
    void CreateToolWindows();
    /// The floating list window that command \a id shows and hides, made
    /// if it is not yet.
    QWidget* GetToolWindow(UINT id);
    /// Shows or hides the tool window \a id; nothing when it is not there.
    void ShowToolWindow(UINT id, bool show);

    /// What WM_DRV_NEWDATA runs; the recorder's poll unless replaced.
    void SetNewDataHandler(std::function<void()> handler);
    /// How the cursor is read and a hint shown; tests replace them.
    void SetCursorSource(std::function<QPoint()> cursor);
    void SetHintPresenter(std::function<void(const QString& text, QPoint at, int flags)> show,
                          std::function<void()> hide);

Q_SIGNALS:
    /// The window closed (the user, or an orderly quit).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ToolWindowSlot {
        QPointer<QWidget> window;
        bool showNormal = true;
    };

    void RegisterMessages();
    void RegisterCommands();
    void CreateToolBars();
    QToolBar* MakeToolBar(const char* name, std::span<const UINT> ids);
    void CreateViewControls();
    QComboBox* MakeCombo(UINT id, int width, bool editable);
    void FillValueCombo(QComboBox* combo, const std::vector<double>& values, UINT unitId);
    void CreateStatusBar();
    void CreateMenus();
    void ApplyMenu(UINT id);
    void FillWindowList(QMenu* menu);
    /// The recent files in place of the File menu's "Recent File" item.
    void FillRecentFileList(QMenu* menu);
    void WatchTips(QToolBar* bar);
    void CreateAccelerators();
    /// The key texts of the view's and this window's tables after the TABs.
    void UpdateMenuKeys(QMenu* menu);
    /// An event template's key while a view is active: inserts its event.
    std::function<void()> OnTemplateKey(const KeyStroke& key, QWidget* focus);
    void ApplyToolbarVisibility(const CToolbarMode::Visibility& v);
    void OnIdleUpdate();
    /// The list windows follow the active view.
    void UpdateToolWindows();
    void UpdatePanes();
    CommandRoute Route();
    void FocusActiveView();

    LRESULT OnNewData();
    LRESULT OnHostWarning();
    LRESULT OnPatientButton();
    void OnDevicesChanged();
    void OnHintTimer();
    void OnCustomize();
    void ToggleToolWindow(UINT id);
    void ArrangeTiles(Qt::Orientation orientation);
    /// Restores every record window that is not minimised and lays them
    /// over one another.
    void Cascade();
    QStringList CollectOpenedDocs() const;

    CVmApp& m_app;
    CCommandRouter m_router;
    std::unique_ptr<CIdleHook> m_pIdle;
    std::unique_ptr<CCommandUpdater> m_pUpdater;
    QMdiArea* m_pMdiArea;

    QToolBar* m_wndToolBarMain = nullptr;
    QToolBar* m_wndToolBarView = nullptr;
    QToolBar* m_wndToolBarMaster = nullptr;
    // Every entry of the view toolbar's palette that is no separator.
    std::map<UINT, QAction*> m_ToolbarPalette;
    QList<QAction*> m_viewSeparators;
    QComboBox* m_cbMontage = nullptr;
    QComboBox* m_cbSpeed = nullptr;
    QComboBox* m_cbSensitivity = nullptr;
    QComboBox* m_cbLowPass = nullptr;
    QComboBox* m_cbHighPass = nullptr;
    QSlider* m_sldTolerance = nullptr;
    CToolbarMode m_mode;

    CDateStatusBar* m_wndStatusBar = nullptr;
    CLinkLevelPane* m_pDevicePane = nullptr;
    QString m_strDeviceName;
    int m_nLinkLevel = -1;
    QTimer m_statusTimer;

    std::map<UINT, QList<QMenu*>> m_menus;
    UINT m_nMenuId = 0;

    QTimer m_photicTimer;

    QTimer m_hintTimer;
    QString m_strHint;
    QPoint m_ptHintCursor;
    QPoint m_ptHint;
    int m_nHintFlags = 0;
    bool m_bHintShown = false;
    CHintWnd* m_wndHint;
    std::function<QPoint()> m_cursor;
    std::function<void(const QString&, QPoint, int)> m_showHint;
    std::function<void()> m_hideHint;

    CAccelTable m_hAccelTable;
    CAccelActions* m_pAccelerators = nullptr;
    std::function<void(QWidget*, CVmEvent&)> m_insertEvent;

    std::optional<WindowPlacement> m_closingPlacement; // taken as the window closed
    bool m_bFullScreen = false;
    bool m_bWasMaximized = false;
    bool m_bStatusWasVisible = true;
    bool m_bHostWarningOpen = false;

    std::map<UINT, ToolWindowSlot> m_toolWindows;
    QPointer<CSaveHistoryWnd> m_pSaveHistory;
    QPointer<FileList> m_wndFileList;
    QPointer<AddEventListWnd> m_pTemplates;
    QPointer<EventsList> m_pEventsList;
    QPointer<IntervalsList> m_pIntervalsList;
    QPointer<MontageListWnd> m_pMontageList;
    bool m_bToolWindowsMade = false;
    std::vector<CAppSettings::KeyTextLookup> m_shortcutTables;
    std::function<void()> m_onNewData;
    CHotplugWatcher* m_pHotplug = nullptr;
};
