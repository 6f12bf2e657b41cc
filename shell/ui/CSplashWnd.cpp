/*
 * Shows a picture window that ends through its own timer or through an event filter on the
 * application. Create renders the picture, places and paints the window and then starts both.
 * Either end calls close, which also deletes the window, so it must be made with new, and whoever
 * keeps a pointer to it must notice the deletion.
 */
#include "shell/ui/CSplashWnd.h"

#include "shell/Pictures.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimerEvent>

CSplashWnd::CSplashWnd(const QString& version, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_strVersion(version)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
}

bool CSplashWnd::eventFilter(QObject* watched, QEvent* event)
{
    // On top of everything, it would hide what the user must answer.
    if (event->type() == QEvent::Show && watched != this && watched->isWidgetType()) {
        const auto* widget = static_cast<const QWidget*>(watched);
        if (widget->isWindow() && widget->isModal())
            close();
    }
    return QWidget::eventFilter(watched, event);
}

bool CSplashWnd::Create()
{
    InitPictureResources();
    QSvgRenderer renderer(QStringLiteral(":/pictures/splash.svg"));
    // Nothing is shown yet, so no close will delete the window: after false it is still the
    // caller's to delete.
    if (!renderer.isValid())
        return false;
    QPixmap picture(renderer.defaultSize());
    // A new pixmap starts with undefined contents, which would show wherever the drawing leaves
    // gaps.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    renderer.render(&painter);
    painter.end();
    m_bmpSplash = picture;

    setFixedSize(m_bmpSplash.size());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // On a screen 1920 wide that starts at 0, a picture 600 wide goes to x = 660.
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    show();
    // Paints now, without waiting for an event loop to deliver the paint event.
    repaint();
    m_timer.start(kShowMs, this);
    // On the application the filter sees the events of other objects too, hence the checks in
    // eventFilter.
    QCoreApplication::instance()->installEventFilter(this);
    return true;
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_bmpSplash);
    if (m_strVersion.isEmpty())
        return;
    // The text's bottom sits on the picture's bottom edge, centred.
    const QFontMetrics metrics(painter.font());
    const int x = (m_bmpSplash.width() - metrics.horizontalAdvance(m_strVersion)) / 2;
    const int y = m_bmpSplash.height() - metrics.descent();
    painter.setPen(Qt::black);
    painter.drawText(x, y, m_strVersion);
}

void CSplashWnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // A QBasicTimer repeats until it is stopped.
    m_timer.stop();
    close();
}
