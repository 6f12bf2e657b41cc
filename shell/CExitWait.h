#pragma once
// The last part of an exit, once the windows went: the settings are saved
// on a thread of their own while every step given to the durable queue
// runs, and the event loop goes on meanwhile. When that takes long enough
// to notice (a slow disk), the program lets go of what a new start needs as
// soon as the settings are saved, so that a start meanwhile becomes a
// program of its own, and shows how far the steps are.

#include <cstdint>
#include <functional>
#include <memory>

class DurableQueue;

class CExitWait
{
public:
    /// The steps since the wait began, the settings' save one of them: run
    /// of posted.
    struct Progress {
        std::uint64_t run = 0;
        std::uint64_t posted = 0;
    };
    /// What the wait does as it goes; each may be left empty.
    struct Hooks {
        /// Once, when the wait is noticeable and the settings are saved.
        std::function<void()> letGo;
        /// Again and again while the wait is noticeable.
        std::function<void(const Progress&)> show;
    };

    /// Longer than this, and the wait is noticed.
    static constexpr int kNoticeableMs = 500;

    /// \a saveSettings runs on a thread of its own.
    CExitWait(std::shared_ptr<DurableQueue> queue, std::function<void()> saveSettings);

    /// Runs the event loop until the settings are saved and every step
    /// posted ran; true when it let go.
    bool Run(const Hooks& hooks);

private:
    std::shared_ptr<DurableQueue> m_pQueue;
    std::function<void()> m_saveSettings;
};
