#include "core/ui/AfterFirstPicture.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

// Watches the window for its first exposure: the widgets paint inside that
// event, so work posted from it runs after the picture is on the screen.
class FirstPictureWatch : public QObject
{
public:
    FirstPictureWatch(QWindow* window, QObject* context, std::function<void()> work, int fallbackMs)
        : QObject(context), m_window(window), m_work(std::move(work))
    {
        if (m_window)
            m_window->installEventFilter(this);
        QTimer::singleShot(fallbackMs, this, [this] { Fire(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed())
            QTimer::singleShot(0, this, [this] { Fire(); });
        return false;
    }

private:
    void Fire()
    {
        if (!m_work)
            return;
        if (m_window)
            m_window->removeEventFilter(this);
        const std::function<void()> work = std::exchange(m_work, {});
        deleteLater();
        work();
    }

    QPointer<QWindow> m_window;
    std::function<void()> m_work;
};

} // namespace

void RunAfterFirstPicture(QWidget* window, QObject* context, std::function<void()> work, int fallbackMs)
{
    new FirstPictureWatch(window ? window->windowHandle() : nullptr, context, std::move(work), fallbackMs);
}
