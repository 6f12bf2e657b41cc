/*
 * Sets up a bare main window around an MDI area and announces its closing through closed().
 */
#include "shell/ui/CEmptyMainFrame.h"

#include "core/strings/StringIds.h"
#include "core/strings/StringTable.h"
#include "shell/Pictures.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMdiArea>

CEmptyMainFrame::CEmptyMainFrame(QWidget* parent) : QMainWindow(parent), m_pMdiArea(new QMdiArea(this))
{
    InitPictureResources();
    setObjectName(QLatin1String(kWindowName));
    setWindowTitle(LoadStr(IDS_APP_TITLE));
    // Every window of the program, document frames too, shows the icon.
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/velmora.svg")));
    setCentralWidget(m_pMdiArea);
}

void CEmptyMainFrame::closeEvent(QCloseEvent* event)
{
    // The window hides only after this handler returns, so receivers called directly by closed()
    // still find it on screen.
    event->accept();
    Q_EMIT closed();
}
