/*
 * Shows how many of the posted steps have run while the program finishes its work. The window
 * stays hidden until the first SetProgress, which sizes, centres and shows it; later calls only
 * update the bar.
 */
#include "shell/ui/CExitWaitWnd.h"

#include "core/strings/ResFormat.h"
#include "core/strings/StringIds.h"
#include "core/strings/StringTable.h"
#include "shell/ShellStrings.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

CExitWaitWnd::CExitWaitWnd()
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setWindowTitle(LoadStr(IDS_APP_TITLE));
    // Qt leaves this window out when it decides whether the last window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_text = new QLabel(LoadStr(IDS_EXIT_WAIT_TEXT), this);
    m_text->setWordWrap(true);
    m_bar = new QProgressBar(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    setMinimumWidth(420);
}

CExitWaitWnd::~CExitWaitWnd() = default;

void CExitWaitWnd::SetProgress(const CExitWait::Progress& progress)
{
    // The bar takes int, so larger counts are capped: 3000000000 posted steps give a range up to
    // 2147483647, while the text still shows the full number.
    constexpr std::uint64_t most = std::numeric_limits<int>::max();
    m_bar->setRange(0, int(std::min(progress.posted, most)));
    m_bar->setValue(int(std::min(progress.run, most)));
    m_bar->setFormat(FormatResString(IDS_EXIT_WAIT_STEPS, QString::number(progress.run),
                                     QString::number(progress.posted)));
    if (isVisible())
        return;
    adjustSize();
    // Fixed only after adjustSize has fitted the layout, and before centring, which uses the final
    // size.
    setFixedSize(size());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
}

void CExitWaitWnd::closeEvent(QCloseEvent* event)
{
    // The program ends by itself once the records are durable; going
    // earlier would leave them to chance.
    event->ignore();
}
