#pragma once
// The drivers' way to the main window: posts their messages to it while it
// exists. The window lets go before it goes, so a worker never posts to a
// window that is being destroyed.

#include "acquisition/DriverHost.h"

#include <mutex>

class CWindowDriverHost final : public DriverHost
{
public:
    /// \a target (null: none) receives the messages from now on.
    void SetTarget(QObject* target);

    void Post(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::mutex m_lock;
    QObject* m_target = nullptr;
};
