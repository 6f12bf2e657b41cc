#include "shell/ui/CChildFrame.h"

#include "core/settings/Profile.h"
#include "shell/CAppSettings.h"

#include <QCloseEvent>
#include <QMdiArea>

namespace {

const QString kChildMaximized = QStringLiteral("ChildMaximized");

} // namespace

CChildFrame::CChildFrame(QWidget* view, QWidget* parent) : QMdiSubWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    if (view)
        setWidget(view);
    m_stateConnection = connect(this, &QMdiSubWindow::windowStateChanged, this, &CChildFrame::OnWindowStateChanged);
}

CChildFrame::~CChildFrame()
{
    // The base class still changes the state while it is destroyed.
    disconnect(m_stateConnection);
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    if (m_closeGuard && !m_closeGuard()) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

bool CChildFrame::IsChildMaximizedSet()
{
    return GetProfileInt(kProductSection, kChildMaximized, 1) != 0;
}

void CChildFrame::ActivateFrame()
{
    QMdiArea* area = mdiArea();
    if (!isVisible())
        TakeDefaultSize();
    if (IsChildMaximizedSet())
        showMaximized();
    else
        show();
    if (area)
        area->setActiveSubWindow(this);
}

void CChildFrame::TakeDefaultSize()
{
    // Only an area on the screen has a size to take a share of; until then
    // the frame waits for its first restore.
    const QMdiArea* area = mdiArea();
    if (!area || !area->isVisible())
        return;
    const QSize room = area->viewport()->size();
    resize(QSize(room.width() * 3 / 4, room.height() * 3 / 4).expandedTo(minimumSizeHint()));
    m_bSized = true;
}

void CChildFrame::OnWindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState)
{
    // A frame that opened maximised has no size of its own to come back to:
    // restored, it would shrink to its title bar.
    constexpr Qt::WindowStates size = Qt::WindowMaximized | Qt::WindowMinimized;
    if (!m_bSized && (oldState & Qt::WindowMaximized) && !(newState & size))
        TakeDefaultSize();
    // Only a size change of the active frame speaks for the user: not its
    // activation, and not the frames that follow it (the area maximises or
    // restores them all together).
    const QMdiArea* area = mdiArea();
    if (!area || area->activeSubWindow() != this || (oldState & size) == (newState & size)
        || (newState & Qt::WindowMinimized))
        return;
    WriteProfileInt(kProductSection, kChildMaximized, (newState & Qt::WindowMaximized) ? 1 : 0);
}

void CChildFrame::SetCaptionSource(std::function<QString()> caption)
{
    m_caption = std::move(caption);
    OnUpdateFrameTitle();
}

void CChildFrame::SetFrameTitle(const QString& title)
{
    m_strTitle = title;
    OnUpdateFrameTitle();
}

void CChildFrame::SetWindowNumber(int number)
{
    m_nWindow = number;
    OnUpdateFrameTitle();
}

void CChildFrame::OnUpdateFrameTitle()
{
    QString text = m_caption ? m_caption() : m_strTitle;
    if (m_nWindow > 0)
        text += QStringLiteral(":%1").arg(m_nWindow);
    setWindowTitle(text);
}
