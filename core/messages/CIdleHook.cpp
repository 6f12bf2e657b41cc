/*
 * Runs the handlers when the event dispatcher is about to block and wakes it again while one of
 * them asks for another round; m_rearmed lets OnAwake tell that wake-up from a real event, which
 * resets the count.
 */
#include "core/messages/CIdleHook.h"

#include <QAbstractEventDispatcher>
#include <QThread>

CIdleHook::CIdleHook(QObject* parent) : QObject(parent)
{
    auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    Q_ASSERT(dispatcher);
    if (!dispatcher)
        return;
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CIdleHook::OnAboutToBlock);
    connect(dispatcher, &QAbstractEventDispatcher::awake, this, &CIdleHook::OnAwake);
}

int CIdleHook::Add(Handler handler)
{
    // Handles start at 1 and rise, so RunIdle's walk from 0 meets handlers in the order they were
    // added.
    m_handlers.emplace(m_nextHandle, std::move(handler));
    return m_nextHandle++;
}

void CIdleHook::Remove(int handle)
{
    m_handlers.erase(handle);
}

bool CIdleHook::RunIdle()
{
    // A handler that opens a dialog runs a nested loop, which would come
    // back here.
    if (m_running)
        return false;
    m_running = true;
    bool more = false;
    // Handlers may add or remove handlers: walk by handle, looking each up.
    for (int handle = 0;;) {
        auto it = m_handlers.upper_bound(handle);
        if (it == m_handlers.end())
            break;
        handle = it->first;
        // The copy keeps the callable alive if the handler removes itself while running.
        const Handler handler = it->second;
        more |= handler(m_count);
    }
    m_running = false;
    return more;
}

void CIdleHook::OnAboutToBlock()
{
    if (!RunIdle()) {
        m_count = 0;
        return;
    }
    ++m_count;
    m_rearmed = true;
    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread()))
        dispatcher->wakeUp();
}

void CIdleHook::OnAwake()
{
    if (m_rearmed)
        m_rearmed = false;
    else
        m_count = 0;
}
