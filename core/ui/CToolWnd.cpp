/*
 * Lays out a floating window's bars and content, keeps its state in a profile section and passes
 * on commands. A derived window makes its bars and content first and then calls OnCreate, which
 * restores placement and flags. RecalcLayout applies the bar flags to the widgets, so code that
 * changes a flag calls it afterwards. setVisible records the user's shows and hides, and m_bQuiet
 * is set around those the window makes itself, so that they are not recorded. An event filter on
 * the owner lets the window go and come back with it.
 */
#include "core/ui/CToolWnd.h"

#include "core/keys/CShortcutTable.h"
#include "core/settings/Profile.h"
#include "core/ui/CAccelActions.h"
#include "core/ui/CMyToolBar.h"
#include "core/ui/WindowPlacement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>

namespace {
const QString kVisible = QStringLiteral("Visible");
const QString kToolbar = QStringLiteral("Toolbar");
const QString kStatusbar = QStringLiteral("Statusbar");

QRect WorkArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen a fixed area stands in, so that the placement arithmetic has something to
    // work on.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}
} // namespace

CToolWnd::CToolWnd(const QString& section, const QString& title, CShortcutTable* table, QWidget* owner)
    : QWidget(owner, Qt::Tool), m_pShortcuts(table), m_strSection(section), m_wndToolBar(new CMyToolBar(this))
{
    setObjectName(section);
    setWindowTitle(title);
    // The window does not count when Qt decides whether the last window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setGeometry(100, 100, 400, 400);
    if (owner)
        owner->installEventFilter(this);
}

CToolWnd::~CToolWnd()
{
    WriteProfileInt(m_strSection, kToolbar, m_bToolBar ? 1 : 0);
    WriteProfileInt(m_strSection, kStatusbar, m_bStatusBar ? 1 : 0);
    SaveWindowPlacement(this, m_strSection);
}

void CToolWnd::DropToolBar()
{
    // The QPointer reads null after the delete, which makes RecalcLayout clear m_bToolBar.
    delete m_wndToolBar;
    RecalcLayout();
}

QStatusBar* CToolWnd::CreateStatusBar()
{
    // A second call returns the bar made by the first.
    if (!m_wndStatusBar) {
        m_wndStatusBar = new QStatusBar(this);
        m_wndStatusBar->setSizeGripEnabled(false);
    }
    return m_wndStatusBar;
}

void CToolWnd::SetContent(QWidget* content)
{
    m_content = content;
    setFocusProxy(content);
    RecalcLayout();
}

QRect CToolWnd::RightSixth(int from, int to)
{
    const QRect area = WorkArea();
    // A work area of 1920 x 1040 at (0, 0) with quarters 1 to 2 gives left 1600, top 260 and
    // bottom 520, a rectangle of 320 x 260. Top and bottom use the same formula, so a window
    // ending at quarter 2 meets one starting there without a gap. right() is the last pixel
    // inside, hence the + 1 below.
    const int left = area.left() + area.width() * 5 / 6;
    const int top = area.top() + area.height() * from / 4;
    const int bottom = area.top() + area.height() * to / 4;
    return QRect(left, top, area.right() + 1 - left, bottom - top);
}

QRect CToolWnd::FirstPlace(const QRect& defaultFrame) const
{
    // The search works on outer frames, and the margins come off its result because the caller
    // needs the inside. Hidden siblings are given this window's margins in place of their own.
    const QMargins frame = WindowFrameMargins(this);
    std::vector<QRect> others;
    if (const QWidget* owner = parentWidget())
        for (const CToolWnd* other : owner->findChildren<CToolWnd*>(Qt::FindDirectChildrenOnly))
            if (other != this && other->m_bPlaced)
                others.push_back(other->isVisible() ? other->frameGeometry() : other->geometry().marginsAdded(frame));
    // FirstWidth is an inside width, so the frame's sides are added: 300 with sides of 8 asks for
    // 316. A 0 must stay 0, or the sides alone would pass for a wanted width.
    const int width = FirstWidth();
    return FirstFloatingPlace(defaultFrame, width > 0 ? width + frame.left() + frame.right() : 0, WorkArea(),
                              frame.top(), others)
        .marginsRemoved(frame);
}

void CToolWnd::OnCreate(const QRect& defaultFrame)
{
    const bool visible = GetProfileInt(m_strSection, kVisible, 0) != 0;
    const QRect first = FirstPlace(defaultFrame);
    // Should restoring show or hide the window, setVisible must not record it as the user's
    // choice.
    m_bQuiet = true;
    RestoreWindowPlacement(this, m_strSection, false, &first);
    m_bQuiet = false;
    m_bPlaced = true;
    // Both bars default to on; RecalcLayout then clears the flag of a bar that does not exist.
    m_bToolBar = GetProfileInt(m_strSection, kToolbar, 1) != 0;
    m_bStatusBar = GetProfileInt(m_strSection, kStatusbar, 1) != 0;
    RecalcLayout();
    if (!visible)
        return;
    const QWidget* owner = parentWidget();
    if (!owner || owner->isVisible()) {
        m_bQuiet = true;
        show();
        m_bQuiet = false;
    } else {
        // The owner is not up yet: eventFilter shows the window when the owner's Show event
        // arrives.
        m_bShowWithOwner = true;
    }
}

void CToolWnd::CreateAccelerators(QWidget* keyWidget)
{
    // The keys are built once; without a table, or on a second call, nothing happens.
    if (!m_pShortcuts || m_pAccelerators)
        return;
    m_pShortcuts->BuildAccelTable(m_accelTable);
    m_pAccelerators = new CAccelActions(keyWidget, Qt::WidgetWithChildrenShortcut, m_accelTable, [this] { return this; });
}

QRect CToolWnd::GetPartRect(int part) const
{
    const QRect client = rect();
    // Heights come from the size hints, not the current geometry, because RecalcLayout asks for
    // the parts before it places the bars. In a client 400 high with bars of 30 and 20, the status
    // bar starts at 380 and the content gets the 350 between them.
    const int top = m_bToolBar && m_wndToolBar ? m_wndToolBar->sizeHint().height() : 0;
    const int bottom = m_bStatusBar && m_wndStatusBar ? m_wndStatusBar->sizeHint().height() : 0;
    switch (part) {
    case PartToolbar: return QRect(client.left(), client.top(), client.width(), top);
    case PartStatusbar: return QRect(client.left(), client.bottom() + 1 - bottom, client.width(), bottom);
    default: return client.adjusted(0, top, 0, -bottom);
    }
}

void CToolWnd::RecalcLayout()
{
    // A missing bar loses its flag here, so a toggle command cannot leave it marked as on.
    if (!m_wndToolBar)
        m_bToolBar = false;
    if (!m_wndStatusBar)
        m_bStatusBar = false;
    if (m_wndToolBar) {
        if (m_bToolBar)
            m_wndToolBar->setGeometry(GetPartRect(PartToolbar));
        m_wndToolBar->setVisible(m_bToolBar);
    }
    if (m_wndStatusBar) {
        if (m_bStatusBar)
            m_wndStatusBar->setGeometry(GetPartRect(PartStatusbar));
        m_wndStatusBar->setVisible(m_bStatusBar);
    }
    if (m_content)
        m_content->setGeometry(GetPartRect(PartContent));
}

void CToolWnd::FocusActiveView()
{
    QWidget* view = GetActiveView();
    if (!view)
        return;
    // The view's window is activated first, since a widget gets the keyboard focus only in the
    // active window.
    view->window()->activateWindow();
    view->setFocus(Qt::OtherFocusReason);
}

// The window's own ids come first, then CCommandMap, then the owner's route. OnUpdateCommand and
// HasCommandHandler follow the same order and must name the same ids, or an item's state would not
// match what its command does.
bool CToolWnd::OnCommand(UINT id)
{
    switch (id) {
    case ID_TOGGLE_TOOLBAR:
        m_bToolBar = !m_bToolBar;
        RecalcLayout();
        return true;
    case ID_TOGGLE_STATUSBAR:
        m_bStatusBar = !m_bStatusBar;
        RecalcLayout();
        return true;
    case ID_CANCEL:
        FocusActiveView();
        return true;
    default:
        break;
    }
    if (CCommandMap::OnCommand(id))
        return true;
    return m_pOwnerRoute && m_pOwnerRoute->OnCommand(id);
}

bool CToolWnd::OnUpdateCommand(UINT id, CCmdUI& ui)
{
    switch (id) {
    case ID_TOGGLE_TOOLBAR:
        ui.Enable(m_wndToolBar != nullptr);
        ui.SetCheck(m_bToolBar ? 1 : 0);
        return true;
    case ID_TOGGLE_STATUSBAR:
        ui.Enable(m_wndStatusBar != nullptr);
        ui.SetCheck(m_bStatusBar ? 1 : 0);
        return true;
    case ID_CANCEL:
        ui.Enable();
        return true;
    default:
        break;
    }
    if (CCommandMap::OnUpdateCommand(id, ui))
        return true;
    return m_pOwnerRoute && m_pOwnerRoute->OnUpdateCommand(id, ui);
}

bool CToolWnd::HasCommandHandler(UINT id) const
{
    return id == ID_TOGGLE_TOOLBAR || id == ID_TOGGLE_STATUSBAR || id == ID_CANCEL
           || CCommandMap::HasCommandHandler(id) || (m_pOwnerRoute && m_pOwnerRoute->HasCommandHandler(id));
}

void CToolWnd::setVisible(bool visible)
{
    // Taken before the base call changes it, so that showing a window already up writes nothing.
    const bool changed = visible != isVisible();
    QWidget::setVisible(visible);
    // A show settles a pending one; otherwise the owner's next Show could bring back a window the
    // user had hidden since.
    if (visible)
        m_bShowWithOwner = false;
    // Only the user's shows and hides while the owner shows: hiding with
    // the owner, as the main window goes, keeps what the user chose.
    const QWidget* owner = parentWidget();
    if (changed && !m_bQuiet && (!owner || owner->isVisible()))
        WriteProfileInt(m_strSection, kVisible, visible ? 1 : 0);
}

void CToolWnd::closeEvent(QCloseEvent* event)
{
    // The close is refused and turned into a hide, which goes through setVisible and is recorded
    // like the user's other hides.
    event->ignore();
    hide();
}

void CToolWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RecalcLayout();
}

bool CToolWnd::eventFilter(QObject* watched, QEvent* event)
{
    // m_bShowWithOwner links the two branches: only a window that was up when its owner hid, or
    // that OnCreate left waiting, is shown again. A spontaneous Hide comes from the window system,
    // as when the owner is minimized, and is left out.
    if (watched == parentWidget() && event->type() == QEvent::Show && m_bShowWithOwner) {
        m_bShowWithOwner = false;
        m_bQuiet = true;
        show();
        m_bQuiet = false;
    } else if (watched == parentWidget() && event->type() == QEvent::Hide && !event->spontaneous()
               && isVisible()) {
        // Qt leaves a tool window up when its owner goes: it goes along,
        // as the main window closes, and comes back with it.
        m_bQuiet = true;
        hide();
        m_bQuiet = false;
        m_bShowWithOwner = true;
    }
    return QWidget::eventFilter(watched, event);
}
