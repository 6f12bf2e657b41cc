/*
 * Forwards messages under the lock SetTarget also takes, so changing the target waits for a
 * running post.
 */
#include "shell/CWindowDriverHost.h"

void CWindowDriverHost::SetTarget(QObject* target)
{
    std::lock_guard lock(m_lock);
    m_target = target;
}

void CWindowDriverHost::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard lock(m_lock);
    if (m_target)
        postAppMessage(m_target, message, wParam, lParam);
}
