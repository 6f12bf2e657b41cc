#pragma once
// Messages between threads and windows: one event type that carries a
// message number, two parameters and an optional payload. Workers post them
// to objects of the user-interface thread; the payload holds a reference, so
// what it points to lives until the message has been handled or dropped.

#include "core/CRefObject.h"
#include "platform/WinTypes.h"

#include <QEvent>
#include <QObject>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

class AppMessageEvent : public QEvent
{
public:
    // The one event type of application messages, registered on first use.
    static QEvent::Type EventType();

    AppMessageEvent(UINT message, WPARAM wParam, LPARAM lParam, std::any payload = {});

    UINT message() const { return m_message; }
    WPARAM wParam() const { return m_wParam; }
    LPARAM lParam() const { return m_lParam; }

    // The payload when it was posted as exactly std::shared_ptr<T> or
    // CRefPtr<T>, else null.
    template <class T>
    T* payload() const
    {
        if (auto* shared = std::any_cast<std::shared_ptr<T>>(&m_payload))
            return shared->get();
        if constexpr (std::is_base_of_v<CRefObject, T>) {
            if (auto* held = std::any_cast<CRefPtr<T>>(&m_payload))
                return held->get();
        }
        return nullptr;
    }

    // What the handler answers to a sent message.
    LRESULT result() const { return m_result; }
    void setResult(LRESULT result) { m_result = result; }

private:
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
    std::any m_payload;
    LRESULT m_result = 0;
};

// Queues the message for \a target's thread; safe from any thread. The
// target must outlive the posting thread's use of the pointer (Qt drops the
// queued messages of a deleted object, and their payloads with them).
// Returns false for a null target.
bool postAppMessage(QObject* target, UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                    std::any payload = {});

// Delivers the message at once, on the caller's thread, which must be the
// target's; returns the handler's result (0 when nothing handled it).
LRESULT sendAppMessage(QObject* target, UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                       std::any payload = {});

// Handlers by message number, the receiving end of a window's messages.
class CAppMessageMap
{
public:
    using Handler = std::function<LRESULT(const AppMessageEvent&)>;

    void On(UINT message, Handler handler);
    // Handles \a event when it is an application message with a handler;
    // true when it was an application message at all.
    bool Dispatch(QEvent* event) const;

private:
    std::unordered_map<UINT, Handler> m_handlers;
};

// Mixes message dispatch into a QObject or widget class:
//   class CMainFrame : public CMessageReceiver<QMainWindow> { ... };
// and, in its constructor, m_messages.On(WM_DRV_NEWDATA, ...).
template <class Base>
class CMessageReceiver : public Base
{
public:
    using Base::Base;

protected:
    bool event(QEvent* e) override { return m_messages.Dispatch(e) || Base::event(e); }

    CAppMessageMap m_messages;
};
