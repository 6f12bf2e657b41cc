/*
 * Builds the main window around an MDI area and ties menus, toolbars, status panes, shortcuts and
 * floating list windows to one command router. The constructor registers the handlers; LoadFrame
 * must follow, because it makes the bars that full screen and closing rely on. After that,
 * OnIdleUpdate keeps the menu set, the toolbars, the panes and the lists in step with the active
 * child window. The list windows are made on first need by CreateToolWindows. On closing,
 * closeEvent records the open documents and the placement, and DestroyWindow stores the settings.
 */
#include "shell/ui/CMainFrame.h"

#include "acquisition/CVmDrv.h"
#include "core/log/CLogFile.h"
#include "core/keys/ShortcutTables.h"
#include "core/messages/AppMessages.h"
#include "core/messages/CIdleHook.h"
#include "core/messages/UpdateHints.h"
#include "core/messages/UserPrompts.h"
#include "core/settings/Profile.h"
#include "core/strings/MenuTable.h"
#include "core/strings/StringIds.h"
#include "core/strings/ResFormat.h"
#include "core/text/TextFormat.h"
#include "core/ui/CAccelActions.h"
#include "core/ui/CHintWnd.h"
#include "core/ui/CKeyPreTranslator.h"
#include "core/ui/CommandActions.h"
#include "core/ui/MenuResources.h"
#include "core/ui/MenuUtils.h"
#include "core/ui/WindowPlacement.h"
#include "display/ui/CVmView.h"
#include "display/ViewServices.h"
#include "model/CVmEvent.h"
#include "platform/CHotplugWatcher.h"
#include "shell/SeTranslator.h"
#include "shell/ShellCommandIds.h"
#include "shell/ShellStrings.h"
#include "shell/ToolbarLayout.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CCustDlg.h"
#include "shell/ui/CDateStatusBar.h"
#include "shell/ui/CLinkLevelPane.h"
#include "shell/ui/CStatusPane.h"
#include "shell/ui/CToolbarCustomizeDlg.h"
#include "shell/ui/CVmApp.h"
#include "shell/ui/CVmDocTemplate.h"
#include "shell/ui/ToolbarPictures.h"
#include "shell/ui/AddEventListWnd.h"
#include "shell/ui/EventsList.h"
#include "shell/ui/EventsSummaryWnd.h"
#include "shell/ui/IntervalsList.h"
#include "shell/ui/IntervalsSummaryWnd.h"
#include "shell/ui/MontageListWnd.h"
#include "shell/ui/FileList.h"
#include "display/ui/EventListModel.h"
#include "display/ui/IntervalListModel.h"
#include "model/MontageListModel.h"
#include "storage/CVmDoc.h"
#include "storage/ui/CSaveHistoryWnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWidgetAction>

#include <algorithm>

namespace {

const QString kToolbarVisible = QStringLiteral("ToolbarVisible");
const QString kBarState = QStringLiteral("BarState61");
const QString kMainFrame = QStringLiteral("MainFrame");

// The status panes after the message pane, and the texts their widths are
// measured on.
struct PaneEntry {
    UINT id;
    const char* widthText;
};
// CreateStatusBar creates and measures the panes in this order, and UpdatePanes walks the same
// table, so a new row here is enough to have a pane made, sized and updated. The texts are UTF-8.
const PaneEntry kPanes[] = {
    {ID_INDICATOR_SCALES, "120мм, 1000мкВ, [0.15-35]Гц"},
    {ID_INDICATOR_STATES, "Бодрствование Глаза закрыты Гипервентиляция(00:00)"},
    {ID_INDICATOR_LENGTH, "0d:00:00:00"},
    {ID_INDICATOR_DATE, "0d:00:00:00"},
    {ID_INDICATOR_DEVICE, "RS-232"},
};

// Commands whose update the view answers; without a view they are off.
constexpr UINT kViewDriven[] = {ID_COMBO_MONTAGE, ID_COMBO_SENSITIVITY, ID_COMBO_SPEED, ID_COMBO_LOWPASS,
                                ID_COMBO_HIGHPASS, ID_EEG_MONITOR, ID_EEG_RECORD};

// The floating list windows and how their command shows them. The summary
// windows have nothing to show yet: their commands stay greyed.
struct ToolWindowEntry {
    UINT id;
    // True shows the window with showNormal(), which also undoes a minimised or maximised state;
    // false uses show(), which keeps that state.
    bool showNormal;
    // False greys the command in its update handler. The window itself is still made with the
    // others.
    bool offered = true;
};
constexpr ToolWindowEntry kToolWindows[] = {
    {ID_FILES_INDEX, false},
    {ID_WINDOW_EVENTS, true},
    {ID_WINDOW_INTERVALS, true},
    {ID_WINDOW_MONTAGES, true},
    {ID_WINDOW_EVENT_TEMPLATES, true},
    {ID_SAVE_HISTORY, true},
    {ID_WINDOW_EVENTS_SUMMARY, true, false},
    {ID_WINDOW_INTERVALS_SUMMARY, true, false},
};

// The palette entries that stand on the view toolbar as controls.
constexpr UINT kControls[] = {ID_COMBO_MONTAGE,  ID_COMBO_SPEED,    ID_COMBO_SENSITIVITY,
                              ID_COMBO_LOWPASS,  ID_COMBO_HIGHPASS, ID_SLIDER_TOLERANCE};

constexpr UINT kFramePopup[] = {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_CUSTOMIZE_TOOLBAR_MENU};
constexpr UINT kViewToolbarPopup[] = {ID_CUSTOMIZE_TOOLBAR_MENU};

bool Contains(const QWidget* outer, const QWidget* inner)
{
    // isAncestorOf() is false for the widget itself, so equality is tested apart. A null on either
    // side gives false, which lets callers pass the result of childAt() unchecked.
    return outer && inner && (outer == inner || outer->isAncestorOf(inner));
}

} // namespace

CMainFrame::CMainFrame(CVmApp& app, QWidget* parent)
    : CMessageReceiver<QMainWindow>(parent), m_app(app),
      m_router([this] { return Route(); }),
      m_pIdle(std::make_unique<CIdleHook>()), m_pMdiArea(new QMdiArea(this)), m_wndHint(new CHintWnd(this))
{
    setObjectName(QLatin1String(kWindowName));
    setWindowTitle(LoadStr(IDS_APP_TITLE));
    setCentralWidget(m_pMdiArea);
    // Made before any action or menu exists, because CreateAction and BuildMenus work through it.
    m_pUpdater = std::make_unique<CCommandUpdater>(m_router, *m_pIdle);
    // The hook may run before LoadFrame has made the bars; OnIdleUpdate then finds no view toolbar
    // and returns at once.
    m_pIdle->Add([this](int) {
        OnIdleUpdate();
        return false;
    });
    // Four calls go through replaceable members: new data, cursor position, showing a hint and
    // hiding it. These are the defaults; SetNewDataHandler, SetCursorSource and SetHintPresenter
    // swap them.
    m_onNewData = [this] { m_app.m_Recorder.Poll(); };
    m_cursor = [] { return QCursor::pos(); };
    m_showHint = [this](const QString& text, QPoint at, int flags) {
        m_wndHint->ShowAt(this, text, at.x(), at.y(), flags);
    };
    m_hideHint = [this] { m_wndHint->Hide(); };
    // One SetPhoticTimer call gives one PhoticTick; a further tick needs another start.
    m_photicTimer.setSingleShot(true);
    connect(&m_photicTimer, &QTimer::timeout, this, [this] {
        // The stop comes before the tick: if PhoticTick starts the timer again, a stop after it
        // would cancel the new run.
        m_photicTimer.stop();
        m_app.PhoticTick();
    });
    m_hintTimer.setSingleShot(true);
    connect(&m_hintTimer, &QTimer::timeout, this, &CMainFrame::OnHintTimer);
    // The slots exist from now on with their show style, but their window pointers stay null until
    // CreateToolWindows fills them.
    for (const ToolWindowEntry& entry : kToolWindows)
        m_toolWindows[entry.id].showNormal = entry.showNormal;
    RegisterMessages();
    RegisterCommands();
}

CMainFrame::~CMainFrame()
{
    // The updater's actions go with the window; it must not outlive them.
    m_pUpdater.reset();
}

void CMainFrame::RegisterMessages()
{
    m_messages.On(WM_DRV_NEWDATA, [this](const AppMessageEvent&) { return OnNewData(); });
    m_messages.On(WM_DRV_HOSTWARNING, [this](const AppMessageEvent&) { return OnHostWarning(); });
    m_messages.On(WM_DRV_BEEP, [](const AppMessageEvent&) {
        QApplication::beep();
        return LRESULT(0);
    });
    m_messages.On(WM_VIEW_ACTIVATE, [this](const AppMessageEvent& e) {
        // Only a message with a nonzero lParam passes its request on. No bar is touched here:
        // OnIdleUpdate applies what m_mode.Update() returns.
        if (e.lParam() != 0)
            m_mode.Request(int(e.wParam()));
        return LRESULT(0);
    });
    m_messages.On(WM_MASTER_MODE, [this](const AppMessageEvent&) {
        // The message may come before LoadFrame has made the bar. Nothing is lost then, since
        // LoadFrame sets the same visibility itself.
        if (m_wndToolBarMaster)
            m_wndToolBarMaster->setVisible(m_app.IsMasterMode());
        return LRESULT(0);
    });
    m_messages.On(WM_PATIENT_BUTTON, [this](const AppMessageEvent&) { return OnPatientButton(); });
    m_messages.On(WM_COMMAND, [this](const AppMessageEvent& e) {
        const UINT command = UINT(e.wParam());
        // A command that arrives as a message runs only if the application still calls it current
        // for the given lParam; otherwise it is dropped.
        if (m_app.IsCommandCurrent(command, e.lParam()))
            m_router.OnCommand(command);
        return 0;
    });
}

// These handlers form the frame's own place in the command route. For the view-driven commands and
// the status panes they are the answer that is left when no view gives one, which is why the
// combos are simply disabled here.
void CMainFrame::RegisterCommands()
{
    for (const ToolWindowEntry& entry : kToolWindows) {
        const UINT id = entry.id;
        On(id, [this, id] { ToggleToolWindow(id); });
        OnUpdate(id, [this, id, offered = entry.offered](CCmdUI& ui) {
            // Offered before the window is made: the command makes it.
            const QWidget* window = m_toolWindows[id].window;
            ui.Enable(offered);
            ui.SetCheck(window && window->isVisible() ? 1 : 0);
        });
    }
    On(ID_VIEW_FULL_SCREEN, [this] { SetFullScreen(!m_bFullScreen); });
    OnUpdate(ID_VIEW_FULL_SCREEN, [this](CCmdUI& ui) {
        ui.Enable();
        ui.SetCheck(m_bFullScreen ? 1 : 0);
    });
    On(ID_VIEW_TOOLBAR, [this] { ApplyToolbarVisibility(m_mode.ToggleVisible()); });
    OnUpdate(ID_VIEW_TOOLBAR, [this](CCmdUI& ui) {
        ui.Enable();
        ui.SetCheck(m_mode.IsToolbarVisible() ? 1 : 0);
    });
    On(ID_VIEW_STATUS_BAR, [this] { m_wndStatusBar->setVisible(!m_wndStatusBar->isVisible()); });
    OnUpdate(ID_VIEW_STATUS_BAR, [this](CCmdUI& ui) {
        // Off during full screen: SetFullScreen has hidden the bar and puts its earlier state back
        // on leaving, so a toggle in between would be overwritten.
        ui.Enable(!m_bFullScreen);
        ui.SetCheck(m_wndStatusBar && m_wndStatusBar->isVisible() ? 1 : 0);
    });
    On(ID_CUSTOMIZE_TOOLBAR, [this] { OnCustomize(); });
    On(ID_CUSTOMIZE_TOOLBAR_MENU, [this] { OnCustomize(); });
    // Posted instead of called, so the menu command and a WM_PATIENT_BUTTON message from elsewhere
    // end in the same OnPatientButton.
    On(ID_PATIENT_BUTTON, [this] { postAppMessage(this, WM_PATIENT_BUTTON, 0, 0); });
    // The settings sheet: on the page used last, or on the spectral page.
    On(ID_SETTINGS, [this] { m_app.OnSettings(-1); });
    On(ID_ANALYSIS_SETUP, [this] { m_app.OnSettings(CCustDlg::IDD_SPECTRAL); });
    for (UINT id : {ID_SETTINGS, ID_ANALYSIS_SETUP})
        OnUpdate(id, [](CCmdUI& ui) { ui.Enable(); });
    for (UINT id : {ID_LIST_COMMAND_A, ID_LIST_COMMAND_B})
        OnUpdate(id, [](CCmdUI& ui) { ui.Enable(); });
    for (UINT id : kViewDriven)
        OnUpdate(id, [](CCmdUI& ui) { ui.Enable(false); });
    // The slider is a plain control on the toolbar: nothing disables it.
    OnUpdate(ID_SLIDER_TOLERANCE, [this](CCmdUI& ui) {
        ui.Enable();
        const ViewServices* services = GetViewServices();
        // The slider follows the stored tolerance only while the user is not working on it;
        // otherwise an idle update could pull it back during a drag or between two key steps.
        if (m_sldTolerance && services && !m_sldTolerance->hasFocus() && !m_sldTolerance->isSliderDown()) {
            // Without the blocker, setValue() would emit valueChanged and store the value that was
            // just read.
            const QSignalBlocker quiet(m_sldTolerance);
            m_sldTolerance->setValue(services->GetMouseTolerance());
        }
    });

    On(ID_WINDOW_CASCADE, [this] { Cascade(); });
    // The orientation is the direction in which the area is divided: horizontal tiles are
    // full-width strips stacked from top to bottom, hence Qt::Vertical.
    On(ID_WINDOW_TILE_HORZ, [this] { ArrangeTiles(Qt::Vertical); });
    On(ID_WINDOW_TILE_VERT, [this] { ArrangeTiles(Qt::Horizontal); });
    for (UINT id : {ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT})
        OnUpdate(id, [this](CCmdUI& ui) { ui.Enable(!m_pMdiArea->subWindowList().isEmpty()); });
    On(ID_APP_EXIT, [this] { close(); });
    On(ID_ABNORMAL_TERMINATE, [] { AbnormalTerminate(); });
    OnUpdate(ID_APP_EXIT, [](CCmdUI& ui) { ui.Enable(); });

    // The status panes without a view.
    OnUpdate(ID_INDICATOR_SCALES, [this](CCmdUI& ui) {
        ui.Enable();
        ui.SetText(FormatTimeHMS(m_app.GetTime(), 0));
    });
    OnUpdate(ID_INDICATOR_DEVICE, [this](CCmdUI& ui) {
        CVmDrv* driver = m_app.GetDriver();
        const QString name = driver ? driver->GetDeviceName() : QString();
        const int level = driver ? driver->GetLinkLevel() : 0;
        // Without a driver the name is empty and the level 0. The level needs a direct call to the
        // pane because UpdatePanes carries over only the text and the enabled state.
        if (name != m_strDeviceName || level != m_nLinkLevel) {
            m_strDeviceName = name;
            m_nLinkLevel = level;
            if (m_pDevicePane)
                m_pDevicePane->SetLinkLevel(level);
        }
        ui.Enable();
        ui.SetText(m_strDeviceName);
    });
}

// The order is binding. CreateToolBars and CreateViewControls fill m_ToolbarPalette before
// SetViewToolbarLayout looks ids up in it, and the bars, panes and menus all exist before the
// closing OnIdleUpdate. False means that a toolbar is missing; the steps after that check have
// then not run.
bool CMainFrame::LoadFrame()
{
    // A missing setting reads as 1, so the toolbars are on at a first start. DestroyWindow writes
    // the value back.
    m_mode = CToolbarMode(GetProfileInt(kProductSection, kToolbarVisible, 1) != 0);
    CreateToolBars();
    if (!m_wndToolBarMain || !m_wndToolBarView || !m_wndToolBarMaster)
        return false;
    CreateViewControls();
    SetViewToolbarLayout(ToolbarLayout::Load());
    CreateStatusBar();
    // The timer needs no handler: each tick wakes the event loop, which then
    // runs the idle updates again.
    m_statusTimer.start(kStatusTimerMs);
    addToolBar(Qt::TopToolBarArea, m_wndToolBarMain);
    addToolBar(Qt::TopToolBarArea, m_wndToolBarView);
    addToolBar(Qt::TopToolBarArea, m_wndToolBarMaster);
    m_wndToolBarMaster->setVisible(m_app.IsMasterMode());
    CreateMenus();
    CreateAccelerators();
    const UsbSystem& usb = m_app.GetUsbSystem();
    // The monitor is optional: without a factory the watcher gets null, and Describe() then tells
    // the log what it works with.
    m_pHotplug = new CHotplugWatcher(usb.m_strDeviceFolder, usb.m_createMonitor ? usb.m_createMonitor() : nullptr, this);
    MainLog().Printf("Devices that come and go are told by %s\n", qPrintable(m_pHotplug->Describe()));
    connect(m_pHotplug, &CHotplugWatcher::devicesChanged, this, &CMainFrame::OnDevicesChanged);
    // The first pass is run by hand, so the menu bar, the toolbars and the panes are right before
    // the event loop first becomes idle.
    OnIdleUpdate();
    return true;
}

QToolBar* CMainFrame::MakeToolBar(const char* name, std::span<const UINT> ids)
{
    auto* bar = new QToolBar(QString::fromLatin1(name), this);
    // saveState() identifies toolbars by their object names, so these must differ from each other
    // and stay the same between runs.
    bar->setObjectName(QString::fromLatin1(name));
    bar->setAllowedAreas(Qt::AllToolBarAreas);
    bar->setIconSize(QSize(16, 16));
    for (UINT id : ids) {
        if (id == ID_SEPARATOR) {
            bar->addSeparator();
            continue;
        }
        QAction* action = m_pUpdater->CreateAction(id, bar);
        action->setIcon(CommandIcon(id));
        bar->addAction(action);
    }
    m_pUpdater->WatchBar(bar);
    // Must come after the actions are added: widgetForAction() finds a button only for an action
    // that is already on the bar.
    WatchTips(bar);
    return bar;
}

void CMainFrame::CreateToolBars()
{
    m_wndToolBarMaster = MakeToolBar("Master", ToolbarLayout::MasterButtons());
    m_wndToolBarMain = MakeToolBar("Main", ToolbarLayout::MainButtons());
    // Starts empty; SetViewToolbarLayout fills it from the palette according to the stored layout.
    m_wndToolBarView = MakeToolBar("View", {});
    for (UINT id : ToolbarLayout::ViewPalette()) {
        // Each id gets one action, even if the palette names it twice. The ids in kControls are
        // left out because CreateViewControls puts a combo or the slider under the same key.
        if (id == ID_SEPARATOR || m_ToolbarPalette.count(id)
            || std::find(std::begin(kControls), std::end(kControls), id) != std::end(kControls))
            continue;
        // The parent is the frame and not the bar: an action that the user takes off the toolbar
        // stays in the palette and can be put back later.
        QAction* action = m_pUpdater->CreateAction(id, this);
        action->setIcon(CommandIcon(id));
        m_ToolbarPalette[id] = action;
    }
}

QComboBox* CMainFrame::MakeCombo(UINT id, int width, bool editable)
{
    auto* combo = new QComboBox(this);
    // The command id serves as the object name; eventFilter turns it back into a number for the
    // tip and for the command sent on leaving the combo.
    combo->setObjectName(QString::number(id));
    combo->setFixedWidth(width);
    combo->setEditable(editable);
    // By default Qt adds a typed text to the list when Enter is pressed. Here the items have to
    // remain the application's scale table.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setFont(QFont(QStringLiteral("Segoe UI"), 8));
    combo->installEventFilter(this);
    // An editable combo has a line edit as a child widget, which gets events of its own, so both
    // are watched. The montage combo is not editable and has none.
    if (QLineEdit* edit = combo->lineEdit()) {
        edit->installEventFilter(this);
        // Typed digits stay as typed: completing "12" to the listed
        // "120 mm/s" would apply 120.
        combo->setCompleter(nullptr);
    }
    // A choice goes to the active view as the combo's command; the view
    // reads the combo back.
    connect(combo, &QComboBox::activated, this, [this, id] { m_router.OnControlCommand(id); });
    auto* action = new QWidgetAction(this);
    // The action owns the combo from here on. Taking the action off the toolbar hides the combo
    // without deleting it, so the m_cb pointers stay valid while the layout changes.
    action->setDefaultWidget(combo);
    action->setText(CommandShortName(id));
    // GetViewToolbarLayout reads this id back from the action when the layout is saved.
    SetCommandId(action, id);
    // Off until a view takes them over.
    action->setEnabled(false);
    m_ToolbarPalette[id] = action;
    return combo;
}

void CMainFrame::FillValueCombo(QComboBox* combo, const std::vector<double>& values, UINT unitId)
{
    combo->clear();
    for (double v : values)
        combo->addItem(FormatValueUnitRes(v, unitId));
    // Adding to an empty combo selects the first item, which would show a scale that no view has
    // set. Index -1 leaves the field blank instead.
    combo->setCurrentIndex(-1);
}

void CMainFrame::RefillScaleCombos()
{
    // A refill clears the shown values too; they stay blank until a view writes its own.
    FillValueCombo(m_cbSpeed, m_app.m_xScaleTab, IDS_UNIT_MM_PER_S);
    FillValueCombo(m_cbSensitivity, m_app.m_yScaleTab, IDS_UNIT_UV_PER_MM);
    FillValueCombo(m_cbLowPass, m_app.m_lpScaleTab, IDS_UNIT_HZ);
    FillValueCombo(m_cbHighPass, m_app.m_hpScaleTab, IDS_UNIT_HZ);
}

void CMainFrame::CreateViewControls()
{
    // The controls stand on the view toolbar in place of their buttons.
    m_cbMontage = MakeCombo(ID_COMBO_MONTAGE, 240, false);
    m_cbSpeed = MakeCombo(ID_COMBO_SPEED, 80, true);
    m_cbSensitivity = MakeCombo(ID_COMBO_SENSITIVITY, 120, true);
    m_cbLowPass = MakeCombo(ID_COMBO_LOWPASS, 80, true);
    m_cbHighPass = MakeCombo(ID_COMBO_HIGHPASS, 80, true);
    RefillScaleCombos();

    m_sldTolerance = new QSlider(Qt::Horizontal, this);
    m_sldTolerance->setObjectName(QString::number(ID_SLIDER_TOLERANCE));
    m_sldTolerance->setRange(0, 10);
    m_sldTolerance->setFixedSize(80, 16);
    m_sldTolerance->setTickPosition(QSlider::TicksAbove);
    m_sldTolerance->setTickInterval(1);
    // The slider takes the focus by Tab and not by a click, so using the mouse on it does not take
    // the keys away from the record.
    m_sldTolerance->setFocusPolicy(Qt::TabFocus);
    m_sldTolerance->installEventFilter(this);
    // The tolerance is taken when the slider lets go of the mouse (and on
    // each step by key or click); then the view has the focus again.
    const auto storeTolerance = [this] {
        // Without an active view there is nowhere to store the tolerance, and the new value is
        // dropped; the slider still moves.
        if (ViewServices* services = GetViewServices())
            services->SetMouseTolerance(m_sldTolerance->value());
    };
    connect(m_sldTolerance, &QSlider::sliderReleased, this, [this, storeTolerance] {
        storeTolerance();
        FocusActiveView();
    });
    connect(m_sldTolerance, &QSlider::valueChanged, this, [this, storeTolerance] {
        // A drag from 2 to 7 passes here with the slider down and stores nothing; sliderReleased
        // then stores 7 once.
        if (!m_sldTolerance->isSliderDown())
            storeTolerance();
    });
    auto* action = new QWidgetAction(this);
    action->setDefaultWidget(m_sldTolerance);
    action->setText(CommandShortName(ID_SLIDER_TOLERANCE));
    SetCommandId(action, ID_SLIDER_TOLERANCE);
    m_ToolbarPalette[ID_SLIDER_TOLERANCE] = action;
}

std::vector<UINT> CMainFrame::GetViewToolbarLayout() const
{
    std::vector<UINT> ids;
    // Read from the bar itself, so ids that SetViewToolbarLayout skipped are not in the result,
    // and the order is the one on screen.
    for (const QAction* action : m_wndToolBarView->actions())
        ids.push_back(action->isSeparator() ? ID_SEPARATOR : CommandId(action));
    return ids;
}

void CMainFrame::SetViewToolbarLayout(std::span<const UINT> ids)
{
    // clear() takes the actions off the bar but does not delete them. Palette actions are wanted
    // again, while the separators were made for the old layout alone and would pile up, so they
    // are deleted next.
    m_wndToolBarView->clear();
    qDeleteAll(m_viewSeparators);
    m_viewSeparators.clear();
    for (UINT id : ids) {
        if (id == ID_SEPARATOR) {
            m_viewSeparators.append(m_wndToolBarView->addSeparator());
            continue;
        }
        const auto it = m_ToolbarPalette.find(id);
        // An unknown id, as a stored layout may hold, is skipped, and so is a repeat, since an
        // action can stand on a bar just once: A, B, A gives A, B.
        if (it == m_ToolbarPalette.end() || m_wndToolBarView->actions().contains(it->second))
            continue;
        m_wndToolBarView->addAction(it->second);
    }
    // The buttons were made anew for this layout, so the event filter has to be installed on them
    // again. A combo that already had the filter still has it once.
    WatchTips(m_wndToolBarView);
}

void CMainFrame::OnViewToolbarChanged(std::span<const UINT> ids)
{
    SetViewToolbarLayout(ids);
    // Saves what the bar took, not what was asked for, so skipped ids do not return at the next
    // start.
    ToolbarLayout::Save(GetViewToolbarLayout());
}

void CMainFrame::WatchTips(QToolBar* bar)
{
    for (QAction* action : bar->actions())
        if (QWidget* w = bar->widgetForAction(action))
            w->installEventFilter(this);
}

void CMainFrame::CreateStatusBar()
{
    m_wndStatusBar = new CDateStatusBar(this);
    std::vector<UINT> ids;
    for (const PaneEntry& pane : kPanes)
        ids.push_back(pane.id);
    // The callback makes the label for each id. The device pane is the one that draws bars, and
    // its pointer is kept so that the link level can be passed to it later.
    m_wndStatusBar->SetIndicators(ids, [this](UINT id) -> QLabel* {
        if (id != ID_INDICATOR_DEVICE)
            return new CStatusPane;
        m_pDevicePane = new CLinkLevelPane;
        return m_pDevicePane;
    });
    const QFontMetrics metrics(m_wndStatusBar->font());
    for (const PaneEntry& pane : kPanes) {
        QLabel* label = m_wndStatusBar->GetPane(pane.id);
        // Text width plus the frame on both sides and 4 spare pixels: a text of 100 with a frame
        // of 1 gives 106. The texts are samples for measuring and are not shown.
        int width = metrics.horizontalAdvance(QString::fromUtf8(pane.widthText)) + 2 * label->frameWidth() + 4;
        if (pane.id == ID_INDICATOR_DEVICE) {
            // Drawn by us, without borders; the bars come before the name.
            label->setFrameStyle(QFrame::NoFrame);
            // The bars' share comes from the font height: 15 gives (5 + 1) * (15 / 5 + 1) + 2 = 26
            // more pixels.
            width += CLinkLevelPane::BarsWidth(metrics.height());
        }
        m_wndStatusBar->SetPaneWidth(pane.id, width);
    }
    setStatusBar(m_wndStatusBar);

    // The time picker shows the active view's time at its left edge, and the
    // view jumps to the time of day picked.
    QTimeEdit* picker = m_wndStatusBar->GetTimeEditor();
    connect(m_wndStatusBar, &CDateStatusBar::timeEditFocused, this, [this, picker] {
        if (auto* view = qobject_cast<CVmView*>(m_app.GetActiveEegView())) {
            const COleDateTime t = view->OnTimePickerFocus();
            // Without the blocker, setTime() would emit timeChanged and send the view to the time
            // it already shows, cut to whole seconds.
            const QSignalBlocker quiet(picker);
            picker->setTime(QTime(t.GetHour(), t.GetMinute(), t.GetSecond()));
        }
    });
    connect(picker, &QTimeEdit::timeChanged, this, [this](QTime time) {
        if (auto* view = qobject_cast<CVmView*>(m_app.GetActiveEegView()))
            view->OnTimePickerChange(time.hour(), time.minute(), time.second());
    });
}

void CMainFrame::CreateMenus()
{
    for (UINT id : {IDR_MAINFRAME, IDR_RECORD}) {
        const MenuItem* menu = LoadMenuResource(id);
        if (!menu)
            continue;
        // Both menu sets are built once and kept; ApplyMenu later swaps them on the menu bar.
        m_menus[id] = BuildMenus(*menu, *m_pUpdater, this);
        for (QMenu* popup : m_menus[id]) {
            const QList<QAction*> actions = popup->actions();
            const auto has = [&actions](UINT command) {
                return std::any_of(actions.begin(), actions.end(),
                                   [command](const QAction* a) { return CommandId(a) == command; });
            };
            // The popups that need a list filled in are recognised by a command they hold, not by
            // their position, so menus can be reordered in the resource.
            if (has(ID_WINDOW_CASCADE))
                connect(popup, &QMenu::aboutToShow, this, [this, popup] { FillWindowList(popup); });
            if (has(ID_FILE_MRU_FILE1))
                connect(popup, &QMenu::aboutToShow, this, [this, popup] { FillRecentFileList(popup); });
            // After the items' update, which may set their texts.
            QList<QMenu*> submenus = popup->findChildren<QMenu*>();
            // findChildren() returns the submenus without the popup itself, which needs the key
            // texts as well.
            submenus.prepend(popup);
            // Qt runs slots in the order they were connected, so on a popup this also follows the
            // filling of the window and file lists. Each submenu is connected by itself because it
            // sends its own aboutToShow.
            for (QMenu* submenu : submenus)
                connect(submenu, &QMenu::aboutToShow, this, [this, submenu] { UpdateMenuKeys(submenu); });
        }
    }
    ApplyMenu(IDR_MAINFRAME);
}

void CMainFrame::CreateAccelerators()
{
    // Each table is loaded before its accelerators are built, so that keys changed by the user are
    // in them.
    g_MainShortcuts.LoadFromRegistry();
    g_MainShortcuts.BuildAccelTable(m_hAccelTable);
    g_ViewShortcuts.LoadFromRegistry();
    g_ViewShortcuts.BuildAccelTable(g_hViewAccel);
    m_pAccelerators = new CAccelActions(this, Qt::WindowShortcut, m_hAccelTable, [this] { return &m_router; });
    CKeyPreTranslator& keys = CKeyPreTranslator::Instance();
    keys.AddHook(this, [this](const KeyStroke& key, QWidget* focus) { return OnTemplateKey(key, focus); });
    // The bars are no place of work: a key there (after a menu was closed
    // with Escape, in a tool bar's combo box) is the active record's.
    keys.AddRedirect(this, [this](QWidget* focus) -> QWidget* {
        // Null leaves the key where it is: with no focus, with the focus in another window such as
        // a floating list, or with the focus already inside the MDI area. With no active record
        // the result is null as well.
        if (!focus || focus->window() != this || m_pMdiArea->isAncestorOf(focus))
            return nullptr;
        return m_app.GetActiveEegView();
    });
    const auto lookup = [](const CShortcutTable& table) -> CAppSettings::KeyTextLookup {
        // The lookup holds the table by reference, so a key changed later shows in the tips
        // without a new list. The tables therefore have to live as long as these lookups are used.
        return [&table](UINT id) { return table.GetKeyText(id); };
    };
    // The order decides which key a tip shows: GetCommandTipText takes the first table that has
    // one, so the view's key comes before the main one.
    SetShortcutTables({lookup(g_ViewShortcuts), lookup(g_MainShortcuts), lookup(g_MontageListShortcuts),
                       lookup(g_EventsListShortcuts), lookup(g_IntervalsListShortcuts),
                       lookup(g_AddEventListShortcuts)});
}

// Runs each time a menu opens, so a changed shortcut shows without rebuilding the menus. The
// view's keys are written only while a record window is there to take them.
void CMainFrame::UpdateMenuKeys(QMenu* menu)
{
    if (GetActiveChild())
        UpdateMenuText(g_ViewShortcuts, menu);
    UpdateMenuText(g_MainShortcuts, menu);
}

// Looks for an event template whose m_strSpare equals the typed text and returns the action that
// inserts it; the first match wins. An empty function means that no template takes the key, as
// when no record is active.
std::function<void()> CMainFrame::OnTemplateKey(const KeyStroke& key, QWidget* focus)
{
    QWidget* view = m_app.GetActiveEegView();
    if (!view || !CKeyPreTranslator::IsWithin(focus, this))
        return {};
    for (const CRefPtr<CVmEvent>& t : m_app.m_EventTemplates) {
        if (!t || t->m_strSpare.isEmpty() || t->m_strSpare != key.text)
            continue;
        // The action runs after this method has returned. By then the view may be closed or the
        // template gone from the list, so the view is held by a QPointer, tested below, and the
        // template by its own reference.
        return [this, view = QPointer<QWidget>(view), t = CRefPtr<CVmEvent>(t)] {
            // Zero: the view stamps it with the time now.
            t->m_time = COleDateTime();
            if (view && m_insertEvent)
                m_insertEvent(view, *t);
        };
    }
    return {};
}

void CMainFrame::SetEventInserter(std::function<void(QWidget*, CVmEvent&)> insert)
{
    m_insertEvent = std::move(insert);
}

const QList<QMenu*>& CMainFrame::GetMenus(UINT id) const
{
    // Lets the method return a reference even for an id whose menu was not built. CreateMenus
    // skips a resource that fails to load, and the menu bar is then left empty.
    static const QList<QMenu*> none;
    const auto it = m_menus.find(id);
    return it != m_menus.end() ? it->second : none;
}

void CMainFrame::ApplyMenu(UINT id)
{
    // OnIdleUpdate calls this on each pass; without the test the menu bar would be cleared and
    // filled again every time.
    if (id == m_nMenuId)
        return;
    m_nMenuId = id;
    QMenuBar* bar = menuBar();
    // clear() takes the popups off the bar without deleting them; m_menus still lists them for the
    // next switch.
    bar->clear();
    for (QMenu* popup : GetMenus(id))
        bar->addMenu(popup);
}

void CMainFrame::FillWindowList(QMenu* menu)
{
    // Removes what the last opening added: the window entries by their ids, the separator by its
    // property. The fixed commands of this menu must therefore have ids below ID_FIRST_MDICHILD.
    // The loop runs over a copy of the list, so deleting inside it does not disturb it.
    for (QAction* action : menu->actions())
        if (CommandId(action) >= ID_FIRST_MDICHILD || action->property("windowList").toBool())
            delete action;
    const QList<QMdiSubWindow*> windows = m_pMdiArea->subWindowList();
    if (windows.isEmpty())
        return;
    menu->addSeparator()->setProperty("windowList", true);
    const QMdiSubWindow* current = m_pMdiArea->currentSubWindow();
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* window = windows[i];
        QAction* action = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(window->windowTitle()));
        SetCommandId(action, ID_FIRST_MDICHILD + UINT(i));
        action->setCheckable(true);
        action->setChecked(window == current);
        // The entry acts directly and does not pass through the router. The QPointer covers a
        // window that is closed between the filling of the menu and the choice.
        connect(action, &QAction::triggered, this, [this, window = QPointer<QMdiSubWindow>(window)] {
            if (window)
                m_pMdiArea->setActiveSubWindow(window);
        });
    }
}

void CMainFrame::FillRecentFileList(QMenu* menu)
{
    QAction* first = nullptr;
    for (QAction* action : menu->actions()) {
        const UINT id = CommandId(action);
        // The first entry stays, since it marks the place of the list and holds the placeholder
        // text; the later ones are deleted and made anew on each opening.
        if (id == ID_FILE_MRU_FILE1)
            first = action;
        else if (id > ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST)
            delete action;
    }
    if (!first)
        return;
    // The menu's own text stands while the list is empty.
    if (!first->property("placeholder").isValid())
        first->setProperty("placeholder", first->text());
    const CRecentFileList& list = m_app.m_RecentFiles;
    // The menu has a fixed range of ids for recent files; files beyond it are not listed.
    const qsizetype count = std::min<qsizetype>(list.Files().size(), ID_FILE_MRU_LAST - ID_FILE_MRU_FILE1 + 1);
    if (count == 0) {
        first->setText(first->property("placeholder").toString());
        first->setStatusTip(QString());
        return;
    }
    const QList<QAction*> actions = menu->actions();
    // value() gives null when the first entry is the last action of the menu, and insertAction()
    // with null appends, so the list may also end the menu. Inserting before one fixed action
    // keeps the files in order.
    QAction* const after = actions.value(actions.indexOf(first) + 1);
    for (qsizetype i = 0; i < count; ++i) {
        QAction* action = i == 0 ? first : m_pUpdater->CreateAction(ID_FILE_MRU_FILE1 + UINT(i), menu);
        if (i > 0)
            menu->insertAction(after, action);
        QString name = list.GetDisplayName(int(i));
        // An ampersand in a name is doubled, as a single one would mark an access key: the first
        // file a&b becomes "&1 a&&b" and shows as "1 a&b" with the 1 underlined.
        action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(name.replace(u'&', QStringLiteral("&&"))));
        action->setStatusTip(list.Files()[i]);
        action->setEnabled(true);
    }
}

CChildFrame* CMainFrame::GetActiveChild() const
{
    // currentSubWindow() still names the record window while another top-level window is active,
    // whereas activeSubWindow() would then be null. Commands given from a floating list need that.
    return qobject_cast<CChildFrame*>(m_pMdiArea->currentSubWindow());
}

QToolBar* CMainFrame::GetToolBar(UINT resource) const
{
    switch (resource) {
    case ToolbarLayout::kMainToolbar: return m_wndToolBarMain;
    case ToolbarLayout::kViewToolbar: return m_wndToolBarView;
    case ToolbarLayout::kMasterToolbar: return m_wndToolBarMaster;
    default: return nullptr;
    }
}

QComboBox* CMainFrame::GetToolbarCombo(UINT id) const
{
    switch (id) {
    case ID_COMBO_MONTAGE: return m_cbMontage;
    case ID_COMBO_SENSITIVITY: return m_cbSensitivity;
    case ID_COMBO_SPEED: return m_cbSpeed;
    case ID_COMBO_LOWPASS: return m_cbLowPass;
    case ID_COMBO_HIGHPASS: return m_cbHighPass;
    default: return nullptr;
    }
}

CommandRoute CMainFrame::Route()
{
    CommandRoute route;
    if (CChildFrame* child = GetActiveChild()) {
        // The cast goes from the widget to its command side and gives null for a view that takes
        // no commands. Without a child window the view, document and child frame entries are left
        // unset.
        route.activeView = dynamic_cast<CCmdTarget*>(child->GetActiveView());
        route.document = child->GetDocumentTarget();
        route.childFrame = dynamic_cast<CCmdTarget*>(child);
    }
    route.mainFrame = this;
    route.application = &m_app;
    return route;
}

void CMainFrame::OnIdleUpdate()
{
    if (!m_wndToolBarView)
        return;
    const bool childActive = GetActiveChild() != nullptr;
    // An empty result means there is nothing to apply, so the bars are not shown or hidden again
    // on each idle pass.
    if (const auto visibility = m_mode.Update(childActive))
        ApplyToolbarVisibility(*visibility);
    ApplyMenu(childActive ? IDR_RECORD : IDR_MAINFRAME);
    UpdatePanes();
    UpdateToolWindows();
}

void CMainFrame::CreateToolWindows()
{
    if (m_bToolWindowsMade)
        return;
    // Set before the work, so that a nested call during it returns at once and does not make a
    // second set of windows.
    m_bToolWindowsMade = true;
    // The view is looked up at each notification and not now: the list windows outlast single
    // records and serve whichever one is active.
    auto activeView = [this] { return qobject_cast<CVmView*>(m_app.GetActiveEegView()); };
    m_pTemplates = new AddEventListWnd(m_app, this);
    m_pTemplates->SetNotify([activeView](UINT code, CVmEvent* t) {
        if (CVmView* view = activeView())
            view->OnAddEventNotify(code, t);
    });
    m_pEventsList = new EventsList(this);
    m_pIntervalsList = new IntervalsList(this);
    m_pMontageList = new MontageListWnd(this);
    m_pMontageList->SetNotify([activeView](UINT, int target) {
        if (CVmView* view = activeView())
            view->GetMontageListModel()->MoveCurrentTo(target);
    });
    m_pSaveHistory = new CSaveHistoryWnd(this);
    m_wndFileList = new FileList(this);
    m_wndFileList->SetOpener([this](const QString& path) { m_app.OpenDocumentFile(path); });
    const std::pair<UINT, CToolWnd*> windows[] = {
        {ID_FILES_INDEX, m_wndFileList},
        {ID_WINDOW_EVENT_TEMPLATES, m_pTemplates},
        {ID_WINDOW_EVENTS, m_pEventsList},
        {ID_WINDOW_INTERVALS, m_pIntervalsList},
        {ID_WINDOW_MONTAGES, m_pMontageList},
        {ID_SAVE_HISTORY, m_pSaveHistory},
        {ID_WINDOW_EVENTS_SUMMARY, new EventsSummaryWnd(this)},
        {ID_WINDOW_INTERVALS_SUMMARY, new IntervalsSummaryWnd(this)},
    };
    for (const auto& [id, window] : windows) {
        window->SetOwnerRoute(&m_router);
        // Like activeView above, this is a lookup and not a fixed pointer, so a window does not
        // keep hold of a closed view.
        window->SetActiveViewSource([this] { return m_app.GetActiveEegView(); });
        m_toolWindows[id].window = window;
    }
    UpdateToolWindows();
    // The records opened before the index window was made enter it now.
    if (const CVmDocTemplate* documents = m_app.GetDocTemplate())
        for (CVmDoc* doc : documents->GetDocuments())
            if (!doc->m_bQuiet && !doc->IsEmpty() && !doc->GetPathName().isEmpty())
                m_wndFileList->UpdateItem(doc);
}

FileList* CMainFrame::GetFileList() const
{
    // Null until CreateToolWindows has run; unlike GetToolWindow, this does not make the windows.
    return m_wndFileList;
}

void CMainFrame::UpdateToolWindows()
{
    // The list models come from the active view. Without one the lists are given null, so they do
    // not go on using the models of a record that is no longer active.
    auto* view = qobject_cast<CVmView*>(m_app.GetActiveEegView());
    if (m_pSaveHistory) {
        m_pSaveHistory->SetDocument(view ? view->GetDocument() : nullptr);
        m_pSaveHistory->Refresh();
    }
    if (m_pEventsList)
        m_pEventsList->SetModel(view ? view->GetEventListModel() : nullptr);
    if (m_pIntervalsList)
        m_pIntervalsList->SetModel(view ? view->GetIntervalListModel() : nullptr);
    if (m_pMontageList) {
        MontageListModel* montages = view ? view->GetMontageListModel() : nullptr;
        // Compared first, because the forced refresh below belongs to a change of view and must
        // not run on each idle pass.
        if (montages != m_pMontageList->GetModel()) {
            m_pMontageList->SetModel(montages);
            // The new view's rows and selection show at once.
            if (view) {
                view->GetMontageLibrary().m_bListRefresh = true;
                montages->Refresh();
            }
        }
    }
}

void CMainFrame::UpdatePanes()
{
    // A hidden bar, as in full screen, costs no update work; the panes catch up in the first pass
    // after it shows again.
    if (!m_wndStatusBar || !m_wndStatusBar->isVisible())
        return;
    for (const PaneEntry& pane : kPanes) {
        QLabel* label = m_wndStatusBar->GetPane(pane.id);
        CCmdUI ui(pane.id);
        // A pane that no target answers for is blanked and disabled, so it does not keep the text
        // of a record that has closed.
        if (!m_router.OnUpdateCommand(pane.id, ui)) {
            ui.Enable(false);
            ui.SetText(QString());
        }
        // A handler that set no text leaves the old one standing. An equal text is not set again,
        // which spares a repaint on each idle pass.
        if (ui.Text() && *ui.Text() != label->text())
            label->setText(*ui.Text());
        if (ui.Enabled())
            label->setEnabled(*ui.Enabled());
    }
}

void CMainFrame::UpdateStatusBar()
{
    // Does more than its name says: menu, toolbars, panes and list windows are all brought up to
    // date now, without waiting for the event loop to become idle.
    OnIdleUpdate();
    m_pUpdater->UpdateBars();
}

void CMainFrame::ApplyToolbarVisibility(const CToolbarMode::Visibility& v)
{
    // The Master bar is left alone here: its visibility follows the master mode, set in LoadFrame
    // and on WM_MASTER_MODE.
    m_wndToolBarMain->setVisible(v.main);
    m_wndToolBarView->setVisible(v.view);
}

QWidget* CMainFrame::GetToolWindow(UINT id)
{
    CreateToolWindows();
    // find() is used because operator[] would add an empty slot for an unknown id; such an id
    // gives null.
    const auto it = m_toolWindows.find(id);
    return it == m_toolWindows.end() ? nullptr : it->second.window.data();
}

void CMainFrame::ShowToolWindow(UINT id, bool show)
{
    // Hiding does not make the windows just to hide them; before they exist, the slot's null
    // pointer ends the call below.
    if (show)
        CreateToolWindows();
    const auto it = m_toolWindows.find(id);
    if (it == m_toolWindows.end() || !it->second.window || it->second.window->isVisible() == show)
        return;
    // Shown for the recording, not asked for: the keys stay with the record.
    QWidget* window = it->second.window;
    const bool quiet = window->testAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    // A toggle is right here only because the test above found the visible state to differ from
    // the one wanted.
    ToggleToolWindow(id);
    // Put back, so that a later toggle by the user activates the window as usual.
    window->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
}

void CMainFrame::ToggleToolWindow(UINT id)
{
    CreateToolWindows();
    const ToolWindowSlot& slot = m_toolWindows[id];
    QWidget* window = slot.window;
    if (!window)
        return;
    if (window->isVisible()) {
        window->hide();
        return;
    }
    if (slot.showNormal)
        window->showNormal();
    else
        window->show();
    // Asked for, it takes the keys, as shown windows do under a window
    // manager; without one nothing would, and the view kept the keys and
    // the hint it shows over the new window.
    if (!window->testAttribute(Qt::WA_ShowWithoutActivating))
        window->activateWindow();
}

void CMainFrame::FocusIntervalsList()
{
    QWidget* list = GetToolWindow(ID_WINDOW_INTERVALS);
    // The command toggles the window, so running it on a visible list would hide it. It is used
    // only for a hidden list, which it shows and activates.
    if (list && list->isVisible())
        list->setFocus();
    else
        m_router.OnCommand(ID_WINDOW_INTERVALS);
}

void CMainFrame::ArrangeTiles(Qt::Orientation orientation)
{
    QList<QMdiSubWindow*> windows = m_pMdiArea->subWindowList();
    windows.removeIf([](const QMdiSubWindow* w) { return w->isMinimized(); });
    if (windows.isEmpty())
        return;
    const QRect area = m_pMdiArea->viewport()->rect();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        // Done before setGeometry(), since a maximised window would not take its place among the
        // tiles.
        windows[i]->showNormal();
        if (orientation == Qt::Vertical) {
            // Both edges are computed from the whole height, not by adding up a rounded one, so
            // the tiles meet without gaps: 100 pixels for 3 windows give tops 0, 33, 66 and
            // heights 33, 33, 34.
            const int top = area.height() * i / n;
            windows[i]->setGeometry(0, top, area.width(), area.height() * (i + 1) / n - top);
        } else {
            const int left = area.width() * i / n;
            windows[i]->setGeometry(left, 0, area.width() * (i + 1) / n - left, area.height());
        }
    }
}

void CMainFrame::Cascade()
{
    // The stacking order runs from the bottom window to the top one. Raising them in this order
    // below keeps it, and the topmost window ends in front.
    QList<QMdiSubWindow*> windows = m_pMdiArea->subWindowList(QMdiArea::StackingOrder);
    windows.removeIf([](const QMdiSubWindow* w) { return w->isMinimized(); });
    if (windows.isEmpty())
        return;
    // The active window first: while it is maximised the area keeps
    // maximising whatever it raises.
    QMdiSubWindow* active = m_pMdiArea->activeSubWindow();
    if (active && !active->isMinimized())
        active->showNormal();
    // One size for all, each a title bar lower and further right than the
    // one below it, starting over at the corner when the next would not fit.
    const QRect area = m_pMdiArea->viewport()->rect();
    QStyleOptionTitleBar option;
    option.initFrom(windows.front());
    // At least 1, because the step is a divisor below.
    const int step = std::max(windows.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option), 1);
    const QSize size = QSize(area.width() * 3 / 4, area.height() * 3 / 4).expandedTo(windows.front()->minimumSizeHint());
    // How many windows fit before the row starts over. An area of 1000 x 800 with windows of 750 x
    // 600 and a step of 25 gives min(250, 200) / 25 + 1 = 9, so the tenth window is at the corner
    // again. If the minimum size exceeds the area, the result is 1 and all windows lie at the
    // corner.
    const int fitting =
        std::max(1, std::min(area.width() - size.width(), area.height() - size.height()) / step + 1);
    for (int i = 0; i < int(windows.size()); ++i) {
        QMdiSubWindow* window = windows[i];
        window->showNormal();
        window->setGeometry(QRect(QPoint(i % fitting, i % fitting) * step, size));
        window->raise();
    }
}

void CMainFrame::SetShortcutTables(std::vector<CAppSettings::KeyTextLookup> tables)
{
    m_shortcutTables = std::move(tables);
}

QString CMainFrame::GetCommandTipText(UINT id) const
{
    QString tip = CommandShortName(id);
    if (id != 0 && !tip.isEmpty()) {
        // The first table with a key for the command wins. A name "Save" with the key "Ctrl+S"
        // gives "Save (Ctrl+S)"; an empty lookup function is passed over.
        for (const CAppSettings::KeyTextLookup& table : m_shortcutTables) {
            const QString key = table ? table(id) : QString();
            if (!key.isEmpty()) {
                tip += QStringLiteral(" (") + key + u')';
                break;
            }
        }
    }
    // The cut comes after the key is added, so an overlong name loses the key text first.
    return tip.left(kMaxTipLength);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // A button carries its id on its action, a combo or the slider in its object name. A name
        // that is not a number, such as that of a combo's line edit, gives 0, and the event then
        // goes the ordinary way.
        UINT id = 0;
        if (const auto* button = qobject_cast<QToolButton*>(watched); button && button->defaultAction())
            id = CommandId(button->defaultAction());
        else
            id = watched->objectName().toUInt();
        if (id != 0) {
            const QString tip = GetCommandTipText(id);
            const auto* help = static_cast<QHelpEvent*>(event);
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), tip, qobject_cast<QWidget*>(watched));
            // Stops the event here, so Qt does not show the action's own tip as well.
            return true;
        }
    } else if (event->type() == QEvent::FocusOut
               && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        // Leaving a value combo applies what it shows: the active view reads
        // it back.
        for (QComboBox* combo : {m_cbSpeed, m_cbSensitivity, m_cbLowPass, m_cbHighPass}) {
            // The line edit counts as its combo. Opening the drop-down list also takes the focus
            // away, but with PopupFocusReason, which the condition above leaves out; otherwise the
            // old value would be applied before a choice is made. The montage combo is missing
            // because it has no typed value.
            if (combo && (watched == combo || watched == combo->lineEdit())) {
                m_router.OnControlCommand(combo->objectName().toUInt());
                break;
            }
        }
    } else if (event->type() == QEvent::KeyPress) {
        // Enter or Escape in a combo gives the focus back to the view, which
        // then reads what was typed.
        const int key = static_cast<QKeyEvent*>(event)->key();
        const auto* widget = qobject_cast<QWidget*>(watched);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
            && Contains(m_wndToolBarView, widget)) {
            // Moving the focus is what applies the value: the combo then gets a FocusOut, and the
            // branch above sends its command. With no active view the focus stays where it is.
            FocusActiveView();
            // Swallowed, so that the combo does not act on Enter as well and send its command a
            // second time.
            return true;
        }
    }
    // FocusOut events go on to here even when a command was sent, because the widget has to see
    // them to end its own editing state.
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::FocusActiveView()
{
    if (CChildFrame* child = GetActiveChild())
        if (QWidget* view = child->GetActiveView())
            view->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::contextMenuEvent(QContextMenuEvent* event)
{
    // The view toolbar offers Customize, every other place the frame's own
    // menu: Qt's list of bars would show and hide them past the toolbar
    // mode and the master mode.
    const bool viewToolbar = Contains(m_wndToolBarView, childAt(event->pos()));
    TrackContextMenu(event->globalPos(), viewToolbar ? std::span<const UINT>(kViewToolbarPopup) : kFramePopup,
                     m_router, this);
    event->accept();
}

void CMainFrame::OnCustomize()
{
    CToolbarCustomizeDlg dialog(*this, this);
    dialog.exec();
}

LRESULT CMainFrame::OnNewData()
{
    m_onNewData();
    return 0;
}

void CMainFrame::SetNewDataHandler(std::function<void()> handler)
{
    // The handler must be callable, since OnNewData calls it without a test. It replaces the
    // polling of the recorder.
    m_onNewData = std::move(handler);
}

LRESULT CMainFrame::OnHostWarning()
{
    // One box at a time: the warnings of a driver that keeps finding the
    // two devices apart would otherwise stack up.
    if (m_bHostWarningOpen)
        return 0;
    // Set before the box opens: the box runs an event loop of its own, in which the same message
    // can arrive again and enter this method.
    m_bHostWarningOpen = true;
    AfxMessageBox(IDS_HOST_WARNING, MB_ICONWARNING);
    m_bHostWarningOpen = false;
    return 0;
}

LRESULT CMainFrame::OnPatientButton()
{
    CVmEvent event;
    event.m_strLabel = LoadStr(IDS_PATIENT_BUTTON);
    m_app.m_Recorder.AddEvent(&event);
    // A button.wav beside the program replaces the plain beep. The beep is also used when the file
    // exists but cannot be played, so the press is acknowledged either way.
    const QString sound = QCoreApplication::applicationDirPath() + QStringLiteral("/button.wav");
    if (!QFileInfo::exists(sound) || !m_app.PlaySoundFile(sound))
        QApplication::beep();
    // Comes after AddEvent, so that the views already find the new event when they update.
    m_app.UpdateAllDocViews(nullptr, HINT_MODIFIED);
    return 0;
}

void CMainFrame::OnDevicesChanged()
{
    m_app.SelectUsbDriver();
}

void CMainFrame::SetPhoticTimer(int ms)
{
    // Starting a timer that is already running restarts it, so only the latest request counts.
    m_photicTimer.start(ms);
}

void CMainFrame::SetCursorSource(std::function<QPoint()> cursor)
{
    m_cursor = std::move(cursor);
}

void CMainFrame::SetHintPresenter(std::function<void(const QString&, QPoint, int)> show, std::function<void()> hide)
{
    // Both functions are called without a test and have to match: what the first one shows, the
    // second must be able to hide.
    m_showHint = std::move(show);
    m_hideHint = std::move(hide);
}

void CMainFrame::ShowCursorHint(const QString& text, QPoint position, int flags, int delayMs)
{
    const QWidget* active = QApplication::activeWindow();
    // Only for this window and the windows it owns.
    bool ours = active == this;
    // Climbs from the active window through its parents, so a floating list made with the frame as
    // parent counts too. While another program is in front there is no active window, and no hint
    // is shown.
    for (const QWidget* w = active; w && !ours; w = w->parentWidget())
        ours = w == this;
    if (!ours)
        return;
    m_strHint = text;
    m_ptHint = position;
    m_nHintFlags = flags;
    // Kept for comparison in OnHintTimer: a mouse that moved during the delay has left the place
    // the hint was meant for.
    m_ptHintCursor = m_cursor();
    if (delayMs > 0)
        m_hintTimer.start(delayMs);
    else
        OnHintTimer();
}

void CMainFrame::OnHintTimer()
{
    // The earlier hint goes in either case, even when the new one is then dropped because the
    // mouse moved.
    HideCursorHint();
    const QPoint cursor = m_cursor();
    if (cursor != m_ptHintCursor)
        return;
    m_showHint(m_strHint, m_ptHint, m_nHintFlags);
    m_bHintShown = true;
}

void CMainFrame::HideCursorHint()
{
    // Also cancels a hint that is still waiting for its delay, so none appears after this call.
    m_hintTimer.stop();
    if (m_bHintShown) {
        m_hideHint();
        m_bHintShown = false;
    }
}

void CMainFrame::SetFullScreen(bool on)
{
    // Also protects the remembered states: entering twice would record the status bar as hidden.
    // DestroyWindow relies on this when it calls with false outside full screen.
    if (on == m_bFullScreen)
        return;
    if (on) {
        // Qt keeps the normal geometry across full screen itself.
        m_bWasMaximized = isMaximized();
        // Remembered before hiding, so a status bar that the user had turned off does not come
        // back on leaving.
        m_bStatusWasVisible = m_wndStatusBar->isVisible();
        m_wndStatusBar->hide();
        menuBar()->hide();
        showFullScreen();
    } else {
        menuBar()->show();
        m_wndStatusBar->setVisible(m_bStatusWasVisible);
        if (m_bWasMaximized)
            showMaximized();
        else
            showNormal();
    }
    m_bFullScreen = on;
}

QStringList CMainFrame::CollectOpenedDocs() const
{
    QStringList docs;
    const QList<QMdiSubWindow*> stack = m_pMdiArea->subWindowList(QMdiArea::StackingOrder);
    // With no current window the index is -1 and the result is empty. With A, B, C from bottom to
    // top and C active, the result is C, B, A; windows above the active one are not listed.
    const qsizetype active = stack.indexOf(m_pMdiArea->currentSubWindow());
    // From the active window down the stacking order, while they are
    // record windows.
    for (qsizetype i = active; i >= 0; --i) {
        const auto* frame = qobject_cast<const CChildFrame*>(stack[i]);
        if (!frame)
            break;
        const QString path = frame->GetDocumentPathName();
        // A record without a path has not been saved to a file and could not be opened again by
        // name.
        if (!path.isEmpty())
            docs << path;
    }
    return docs;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Taken before the windows close, since afterwards there is nothing left to list. If the
    // closing is refused, the next attempt overwrites it.
    m_app.m_OpenedDocs = CollectOpenedDocs();
    // A start that comes while the windows close is taken by whichever
    // program goes on: this one when an answer keeps it, else its own.
    m_app.HoldStarts(true);
    if (!m_app.IsQuittingWithoutQuestions()) {
        // Each record window may ask to save its record, and may refuse.
        m_pMdiArea->closeAllSubWindows();
        // A window that is still there means a refusal: new starts are accepted again and the
        // program goes on.
        if (!m_pMdiArea->subWindowList().isEmpty()) {
            m_app.HoldStarts(false);
            event->ignore();
            return;
        }
    }
    // The place is taken while the window still shows: once it is hidden,
    // a window manager may take its maximised state away before it is kept.
    m_closingPlacement = GetWindowPlacement(this);
    // In full screen the window does not count as maximised, so the state from before full screen
    // is kept instead.
    if (m_bFullScreen)
        m_closingPlacement->maximized = m_bWasMaximized;
    event->accept();
    // Sent last, so the list of documents and the placement are ready for whoever listens.
    Q_EMIT closed();
}

void CMainFrame::DestroyWindow(bool savePlacement)
{
    m_statusTimer.stop();
    // Leaves full screen before anything is stored, so that the menu bar and the status bar are
    // back in their normal state.
    SetFullScreen(false);
    WriteProfileInt(kProductSection, kToolbarVisible, m_mode.IsToolbarVisible() ? 1 : 0);
    // Needs the toolbars still alive, as saveState() reads their places from the window.
    WriteProfileBinary(kBarState, QStringLiteral("State"), saveState());
    // Prefers the placement that closeEvent took while the window was showing; without a
    // closeEvent, the present one is used.
    if (savePlacement)
        WriteWindowPlacement(m_closingPlacement.value_or(GetWindowPlacement(this)), kMainFrame);
}
