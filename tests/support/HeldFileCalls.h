#pragma once
// A disk that holds the calls of the file layer a test picks, in whichever
// thread makes them, until the test lets them go: a slow disk, at the
// moment the test chooses. Goes in as the file layer's fault hook.

#include "platform/CFile.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vmtest {

class HeldFileCalls
{
public:
    using Pick = std::function<bool(CFile::Fault fault, const QString& path)>;

    /// Holds every call \a pick chooses. With \a atMost, it lets go by
    /// itself after that long, so that code that never lets the test go on
    /// fails it instead of hanging it.
    explicit HeldFileCalls(Pick pick, std::chrono::seconds atMost = {}) : m_pick(std::move(pick))
    {
        CFile::SetFaultHook([this](CFile::Fault fault, const QString& path) {
            if (!m_pick(fault, path))
                return 0;
            std::unique_lock lock(m_mutex);
            ++m_held;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_letGo; });
            return 0;
        });
        if (atMost.count() > 0)
            m_watchdog = std::thread([this, atMost] {
                std::unique_lock lock(m_mutex);
                m_changed.wait_for(lock, atMost, [this] { return m_letGo; });
                m_letGo = true;
                m_changed.notify_all();
            });
    }
    ~HeldFileCalls()
    {
        LetGo();
        if (m_watchdog.joinable())
            m_watchdog.join();
        CFile::SetFaultHook({});
    }
    HeldFileCalls(const HeldFileCalls&) = delete;
    HeldFileCalls& operator=(const HeldFileCalls&) = delete;

    /// Until a call is held.
    void WaitUntilHolding()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held > 0 || m_letGo; });
    }
    /// True until the calls were let go, by the test or by themselves.
    bool IsHolding()
    {
        const std::lock_guard lock(m_mutex);
        return !m_letGo;
    }
    /// The held calls go on, and later ones are not held.
    void LetGo()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_letGo = true;
        }
        m_changed.notify_all();
    }

private:
    const Pick m_pick;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_held = 0;
    bool m_letGo = false;
    std::thread m_watchdog;
};

} // namespace vmtest
