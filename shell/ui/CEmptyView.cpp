/*
 * Paints a white pane and reports the activation of the MDI window around it. Each change of
 * parent makes HookFrame look for that window again, and its state changes are then posted to the
 * main window as WM_VIEW_ACTIVATE.
 */
#include "shell/ui/CEmptyView.h"

#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "shell/CToolbarMode.h"
#include "shell/ui/CVmApp.h"

#include <QMdiSubWindow>

CEmptyView::CEmptyView(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setFocusPolicy(Qt::StrongFocus);
}

CEmptyView::~CEmptyView()
{
    disconnect(m_frameConnection);
}

bool CEmptyView::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        HookFrame();
    return QWidget::event(event);
}

void CEmptyView::HookFrame()
{
    // Dropping the old connection first keeps at most one, so a moved view neither reports twice
    // nor follows its former window.
    disconnect(m_frameConnection);
    // The record window holds the view inside its own widget.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) {
            m_frameConnection =
                connect(frame, &QMdiSubWindow::windowStateChanged, this, &CEmptyView::OnFrameStateChanged);
            return;
        }
    }
}

void CEmptyView::OnFrameStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState)
{
    // The exclusive or keeps only the bits that changed: maximizing an already active window posts
    // nothing, while gaining or losing activation posts 1 or 0.
    if ((oldState ^ newState) & Qt::WindowActive)
        if (const CVmApp* app = CVmApp::Instance())
            postAppMessage(app->GetMainWnd(), WM_VIEW_ACTIVATE, CToolbarMode::kView,
                           (newState & Qt::WindowActive) ? 1 : 0);
}
