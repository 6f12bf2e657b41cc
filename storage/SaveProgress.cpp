/*
 * Keeps one process-wide factory behind a mutex and makes progress objects from it.
 */
#include "storage/SaveProgress.h"

#include <mutex>

namespace {

std::mutex g_mutex;
SaveProgressFactory g_factory;

} // namespace

void SetSaveProgressFactory(SaveProgressFactory factory)
{
    std::lock_guard lock(g_mutex);
    g_factory = std::move(factory);
}

std::unique_ptr<CSaveProgress> CreateSaveProgress()
{
    // Copied so that the factory runs unlocked and may itself call SetSaveProgressFactory.
    SaveProgressFactory factory;
    {
        std::lock_guard lock(g_mutex);
        factory = g_factory;
    }
    return factory ? factory() : nullptr;
}
