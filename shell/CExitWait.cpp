/*
 * Holds the exit until two independent strands finish: a one-off save callback on a worker thread,
 * and the queue's run count catching up with its posted count. Run polls both between rounds of
 * event processing and shares just one atomic flag with the worker.
 */
#include "shell/CExitWait.h"

#include "platform/DurableQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// How often the wait looks at the queue, and shows it.
constexpr int kTickMs = 50;

} // namespace

CExitWait::CExitWait(std::shared_ptr<DurableQueue> queue, std::function<void()> saveSettings)
    : m_pQueue(std::move(queue)), m_saveSettings(std::move(saveSettings))
{
}

bool CExitWait::Run(const Hooks& hooks)
{
    const DurableQueue::Progress start = m_pQueue ? m_pQueue->GetProgress() : DurableQueue::Progress{};
    // True from the start when there is no callback, so the loop then waits for the queue alone.
    // Declared before the thread, so that it outlives the join in the jthread's destructor.
    std::atomic<bool> saved{!m_saveSettings};
    std::jthread saving;
    if (m_saveSettings) {
        try {
            saving = std::jthread([&] {
                m_saveSettings();
                saved = true;
            });
        } catch (const std::system_error&) {
            // No thread to spare: saved here, however long that takes.
            m_saveSettings();
            saved = true;
        }
    }
    QElapsedTimer since;
    since.start();
    // Wakes the loop to look again.
    QTimer tick;
    tick.start(kTickMs);
    bool letGo = false;
    for (;;) {
        const DurableQueue::Progress now = m_pQueue ? m_pQueue->GetProgress() : start;
        if (saved && now.run >= now.posted)
            break;
        if (since.elapsed() >= kNoticeableMs) {
            // Marked even when no hook was given: the result tells that the moment came.
            if (saved && !std::exchange(letGo, true) && hooks.letGo)
                hooks.letGo();
            if (hooks.show) {
                const std::uint64_t settings = m_saveSettings ? 1 : 0;
                // Steps pending at the start count too: with 10 of 13 run then, 12 run now and the
                // settings unsaved, this shows 2 of 4.
                hooks.show({now.run - start.run + (saved ? settings : 0), now.posted - start.run + settings});
            }
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return letGo;
}
