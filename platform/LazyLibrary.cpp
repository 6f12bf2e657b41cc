/*
 * Opens a library on the first Load or Symbol call and passes the news to one process-wide hook.
 */
#include "platform/LazyLibrary.h"

#include <atomic>
#include <cstdio>
#include <dlfcn.h>

namespace {

std::atomic<void (*)()> s_openedHook{nullptr};

} // namespace

void LazyLibrary::SetOpenedHook(void (*hook)())
{
    s_openedHook.store(hook);
}

bool LazyLibrary::Load()
{
    // A failed dlopen spends the flag too, so a missing library is reported once and not tried
    // again. Other threads wait here until the handle is settled.
    std::call_once(m_once, [this] {
        m_handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            std::fprintf(stderr, "%s cannot be opened: %s\n", m_soname, dlerror());
        else if (void (*hook)() = s_openedHook.load())
            hook();
    });
    return m_handle != nullptr;
}

void* LazyLibrary::Symbol(const char* name)
{
    if (!Load())
        return nullptr;
    void* address = dlsym(m_handle, name);
    if (!address)
        std::fprintf(stderr, "%s has no %s\n", m_soname, name);
    return address;
}
