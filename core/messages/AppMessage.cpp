/*
 * Carries application messages through Qt's event system. Posting allocates an event that Qt's
 * queue owns and deletes; sending uses one on the stack and reads the result back from it. On the
 * receiving side Dispatch recognises the event by its registered type, finds the handler by
 * message number and stores the handler's answer in the event.
 */
#include "core/messages/AppMessage.h"

#include <QCoreApplication>
#include <QThread>

QEvent::Type AppMessageEvent::EventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

AppMessageEvent::AppMessageEvent(UINT message, WPARAM wParam, LPARAM lParam, std::any payload)
    : QEvent(EventType()),
      m_message(message),
      m_wParam(wParam),
      m_lParam(lParam),
      m_payload(std::move(payload))
{
}

bool postAppMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam, std::any payload)
{
    if (!target)
        return false;
    QCoreApplication::postEvent(target,
                                new AppMessageEvent(message, wParam, lParam, std::move(payload)));
    return true;
}

LRESULT sendAppMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam,
                       std::any payload)
{
    if (!target)
        return 0;
    Q_ASSERT(target->thread() == QThread::currentThread());
    AppMessageEvent event(message, wParam, lParam, std::move(payload));
    QCoreApplication::sendEvent(target, &event);
    return event.result();
}

void CAppMessageMap::On(UINT message, Handler handler)
{
    m_handlers[message] = std::move(handler);
}

bool CAppMessageMap::Dispatch(QEvent* event) const
{
    if (event->type() != AppMessageEvent::EventType())
        return false;
    auto* message = static_cast<AppMessageEvent*>(event);
    if (auto it = m_handlers.find(message->message()); it != m_handlers.end()) {
        message->setResult(it->second(*message));
        message->accept();
    } else {
        // Still reported as an application message, so CMessageReceiver does not pass it to its
        // base class; the result stays 0.
        message->ignore();
    }
    return true;
}
